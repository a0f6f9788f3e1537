// A draw killed at random moments: the outputs it replaces are always whole (the previous ones
// or the new ones), and what a killed run leaves behind never stops the next run, which
// removes it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>

#include "FaultSupport.h"
#include "bench/FlowsheetGenerator.h"

namespace {

using namespace bffault;

constexpr unsigned kDefaultSeed = 20261222;
constexpr int kDefaultKillsPerStore = 60;
// A full run follows every this many kills, with the leftovers of all of them in place.
constexpr int kKillsBetweenFullRuns = 4;

int EnvInt(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::atoi(text) : fallback;
}

void WriteModel(const fs::path& path, int blocks, unsigned seed) {
  bfgen::Options options;
  options.blocks = blocks;
  options.seed = seed;
  WriteBytes(path, bfgen::GenerateFlowsheetJson(options));
}

void SleepFor(std::chrono::nanoseconds d) {
  timespec ts{static_cast<time_t>(d.count() / 1000000000),
              static_cast<long>(d.count() % 1000000000)};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

// The diagram database `ext` (".db" or ".json") of a model and its picture, drawn again and
// again and killed after a random part of the time one draw takes.
class KillDuringDraw : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
#ifdef BF_FAULT_SANITIZED
    GTEST_SKIP() << "a draw under the sanitizers is too slow for a hundred kills; this test "
                    "runs in plain builds";
#endif
    const std::string ext = GetParam();
    dir_ = std::make_unique<Scratch>("kill-" + ext.substr(1));
    WriteBytes(*dir_ / "UTILITY.json", bfgen::GenerateUtilityJson());
    // The new draw takes long enough (a tenth of a second or more) to be cut at many points.
    WriteModel(*dir_ / "plant.json", 200, 1);
    WriteModel(*dir_ / "old-plant.json", 120, 2);
    diagram_ = *dir_ / ("diagram" + ext);
    svg_ = *dir_ / "diagram.svg";
    drawNew_ = {"draw",       (*dir_ / "plant.json").string(), "-o", diagram_.string(), "--svg",
                svg_.string()};

    // The first run warms the caches; the median of the next three sets the kill points.
    std::vector<double> times;
    for (int i = 0; i < 4; ++i) {
      const auto start = std::chrono::steady_clock::now();
      const CliRun run = RunCli(drawNew_);
      times.push_back(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      ASSERT_TRUE(run.Exited(0)) << run;
    }
    std::sort(times.begin() + 1, times.end());
    drawSeconds_ = times[2];
    ReadOutputs(newDigest_, newSvg_);

    const CliRun old = RunCli({"draw", (*dir_ / "old-plant.json").string(), "-o", diagram_.string(),
                               "--svg", svg_.string()});
    ASSERT_TRUE(old.Exited(0)) << old;
    oldDiagramBytes_ = ReadBytes(diagram_);
    ReadOutputs(oldDigest_, oldSvg_);
    ASSERT_NE(oldDigest_, newDigest_);
    ASSERT_NE(oldSvg_, newSvg_);
    finalListing_ = Listing(dir_->path());
  }

  void ReadOutputs(std::uint64_t& digest, std::string& svg) {
    std::string text, error;
    ASSERT_TRUE(DatabaseText(diagram_, text, error)) << error;
    digest = Digest(text);
    svg = ReadBytes(svg_);
  }

  void RestoreOld() {
    WriteBytes(diagram_, oldDiagramBytes_);
    WriteBytes(svg_, oldSvg_);
  }

  std::unique_ptr<Scratch> dir_;
  fs::path diagram_, svg_;
  std::vector<std::string> drawNew_;
  double drawSeconds_ = 0;
  std::uint64_t oldDigest_ = 0, newDigest_ = 0;
  std::string oldDiagramBytes_, oldSvg_, newSvg_;
  std::string finalListing_;
};

TEST_P(KillDuringDraw, LeavesWholeOutputsAndNothingThatStopsTheNextRun) {
  const unsigned seed = static_cast<unsigned>(EnvInt("BF_FAULT_SEED", kDefaultSeed));
  const int wanted = EnvInt("BF_FAULT_KILLS", kDefaultKillsPerStore);
  std::mt19937 rng(seed + (std::string(GetParam()) == ".db" ? 0u : 1u));
  // Kill points cover the whole run, start-up and the final renames included.
  std::uniform_real_distribution<double> part(0.0, 1.1);
  const std::set<std::string> ownFiles = {"UTILITY.json", "plant.json", "old-plant.json",
                                          diagram_.filename().string(), "diagram.svg"};

  int kills = 0, finishedFirst = 0, fullRuns = 0;
  std::set<std::string> leftovers;
  std::map<std::string, int> outcomes;
  for (int attempt = 0; kills < wanted && attempt < 3 * wanted; ++attempt) {
    RestoreOld();
    const double fraction = part(rng);
    const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(fraction * drawSeconds_));
    const std::string where = "attempt " + std::to_string(attempt) + ", seed " +
                              std::to_string(seed) + ", killed after " +
                              std::to_string(delay.count() / 1000) + " us";
    const pid_t pid = StartCli(drawNew_, {}, -1);
    ASSERT_GT(pid, 0);
    SleepFor(delay);
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (killed) {
      ++kills;
    } else {
      ++finishedFirst;
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << where;
    }

    std::string text, error;
    ASSERT_TRUE(DatabaseText(diagram_, text, error)) << where << ": " << error;
    const std::uint64_t digest = Digest(text);
    ASSERT_TRUE(digest == oldDigest_ || digest == newDigest_)
        << where << ": the diagram database is neither the old one nor the new one";
    const std::string svg = ReadBytes(svg_);
    ASSERT_TRUE(svg == oldSvg_ || svg == newSvg_)
        << where << ": the picture is neither the old one nor the new one";
    if (!killed) {
      ASSERT_TRUE(digest == newDigest_ && svg == newSvg_) << where;
    }
    ++outcomes[std::string(digest == oldDigest_ ? "old" : "new") + " diagram, " +
               (svg == oldSvg_ ? "old" : "new") + " picture"];

    // A killed run leaves only its own temporaries, which the next run recognises.
    const std::string prefix = "." + diagram_.stem().string() + ".tmp-";
    for (const auto& e : fs::directory_iterator(dir_->path())) {
      const std::string name = e.path().filename().string();
      if (ownFiles.count(name)) continue;
      leftovers.insert(name);
      EXPECT_TRUE(name.rfind(prefix, 0) == 0 || name.rfind("." + prefix, 0) == 0)
          << where << ": left " << name;
    }

    if (killed && kills % kKillsBetweenFullRuns == 0) {
      ++fullRuns;
      const std::string before = Listing(dir_->path());
      const CliRun next = RunCli(drawNew_);
      ASSERT_TRUE(next.Exited(0)) << where << ", next run with\n" << before << next;
      ASSERT_TRUE(DatabaseText(diagram_, text, error)) << where << ": " << error;
      EXPECT_EQ(Digest(text), newDigest_) << where;
      EXPECT_EQ(ReadBytes(svg_), newSvg_) << where;
      EXPECT_EQ(Listing(dir_->path()), finalListing_)
          << where << ": the next run left the temporaries of killed runs in place";
    }
  }
  EXPECT_GE(kills, wanted) << "most runs ended before their kill";

  std::cout << "kill test (" << GetParam() << "): seed " << seed << ", one draw "
            << static_cast<int>(drawSeconds_ * 1000) << " ms, " << kills << " kills, "
            << finishedFirst << " runs finished before their kill, " << fullRuns
            << " full runs after kills; " << leftovers.size()
            << " temporaries left by killed runs;";
  for (const auto& [what, n] : outcomes) std::cout << " " << what << ": " << n << ";";
  std::cout << "\n";
}

INSTANTIATE_TEST_SUITE_P(Stores, KillDuringDraw, ::testing::Values(".db", ".json"),
                         [](const auto& info) {
                           return std::string(info.param) == ".db" ? "Sqlite" : "Json";
                         });

// A host killed while it commits a change to an SQLite diagram database leaves the rollback
// journal beside it; SQLite would play that journal into any file of the same name.
class KilledHostWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(dir_ / "UTILITY.json", bfgen::GenerateUtilityJson());
    WriteModel(dir_ / "plant.json", 40, 1);
    WriteModel(dir_ / "old-plant.json", 30, 2);
    ASSERT_TRUE(RunCli(Draw("plant.json")).Exited(0));
    std::string text, error;
    ASSERT_TRUE(DatabaseText(diagram_, text, error)) << error;
    newDigest_ = Digest(text);
    ASSERT_TRUE(RunCli(Draw("old-plant.json")).Exited(0));
    ASSERT_TRUE(DatabaseText(diagram_, text, error)) << error;
    oldDigest_ = Digest(text);
  }

  std::vector<std::string> Draw(const std::string& model) const {
    return {"draw",  (dir_ / model).string(),        "-o", diagram_.string(),
            "--svg", (dir_ / "diagram.svg").string()};
  }

  // Changes every slot of the database with a page cache too small to hold the change, so that
  // the journal is flushed and pages of the database are overwritten, then dies.
  void KillAWriterMidway() {
    const pid_t pid = fork();
    if (pid == 0) {
      sqlite3* db = nullptr;
      if (sqlite3_open_v2(diagram_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        _exit(1);
      sqlite3_exec(db, "PRAGMA cache_size = 2", nullptr, nullptr, nullptr);
      sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      sqlite3_exec(db, "UPDATE slots SET text = 'changed', kind = 'text'", nullptr, nullptr,
                   nullptr);
      sqlite3_exec(db, "DELETE FROM list_items", nullptr, nullptr, nullptr);
      raise(SIGKILL);
      _exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(fs::exists(journal_)) << "the killed writer left no journal";
  }

  Scratch dir_{std::string("host-") +
               ::testing::UnitTest::GetInstance()->current_test_info()->name()};
  fs::path diagram_ = dir_ / "diagram.db";
  fs::path journal_ = dir_ / "diagram.db-journal";
  std::uint64_t newDigest_ = 0;
  std::uint64_t oldDigest_ = 0;
};

TEST_F(KilledHostWrite, TheDrawThatReplacesTheDatabaseKeepsItsJournalOutOfTheNewOne) {
  ASSERT_NO_FATAL_FAILURE(KillAWriterMidway());
  const CliRun run = RunCli(Draw("plant.json"));
  ASSERT_TRUE(run.Exited(0)) << run;
  EXPECT_FALSE(fs::exists(journal_));
  // Opened for writing, as a host opens it: the new drawing, whole.
  std::string text, error;
  ASSERT_TRUE(DatabaseText(diagram_, text, error, 1)) << error;
  EXPECT_EQ(Digest(text), newDigest_);
}

// Reading only cannot play the journal back: the reader says why and leaves both files as they
// are; the first open for writing restores the content of before the interrupted write.
TEST_F(KilledHostWrite, AReaderNamesTheJournalAndAWriterRecovers) {
  ASSERT_NO_FATAL_FAILURE(KillAWriterMidway());
  const std::string database = ReadBytes(diagram_);
  const std::string journal = ReadBytes(journal_);
  const CliRun run = RunCli({"render", diagram_.string(), "-o", (dir_ / "p.svg").string()});
  EXPECT_TRUE(run.Exited(1)) << run;
  EXPECT_NE(run.output.find("interrupted write"), std::string::npos) << run;
  EXPECT_NE(run.output.find("diagram.db-journal"), std::string::npos) << run;
  EXPECT_EQ(ReadBytes(diagram_), database);
  EXPECT_EQ(ReadBytes(journal_), journal);
  std::string text, error;
  ASSERT_TRUE(DatabaseText(diagram_, text, error, 1)) << error;
  EXPECT_EQ(Digest(text), oldDigest_);
  EXPECT_FALSE(fs::exists(journal_));
}

TEST_F(KilledHostWrite, AJournalThatCannotBePlayedBackStopsTheDraw) {
  ASSERT_NO_FATAL_FAILURE(KillAWriterMidway());
  // The database that the journal belongs to is gone; a file that is not one took its name.
  WriteBytes(diagram_, "not a database\n");
  const std::string journal = ReadBytes(journal_);
  const std::string listing = Listing(dir_.path());
  const CliRun run = RunCli(Draw("plant.json"));
  EXPECT_TRUE(run.Exited(1)) << run;
  EXPECT_EQ(Listing(dir_.path()), listing);
  EXPECT_NE(run.output.find("diagram.db-journal"), std::string::npos) << run;
  EXPECT_EQ(ReadBytes(diagram_), "not a database\n");
  EXPECT_EQ(ReadBytes(journal_), journal);
}

}  // namespace
