// A run removes the temporaries that killed runs left for its own outputs, and nothing else:
// not those of live processes, of other outputs, of other users, nor anything that only looks
// like one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <set>

#include "FaultSupport.h"
#include "bench/FlowsheetGenerator.h"

namespace {

using namespace bffault;

// One entry to plant in out/. The kind comes last and defaults to a regular file, so most entries
// need only a name and a flag.
struct Planted {
  std::string name;
  bool removed;  // the run must remove it
  enum Kind { kFile, kFolder, kLink, kOtherUser } kind = kFile;
};

// Each test plants entries in a fresh scratch folder, runs the tool there, and compares the whole
// listing of out/ with the names expected to survive. Comparing whole sets catches both a leftover
// that stayed and a file wrongly deleted.
class StaleTemporaries : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        std::make_unique<Scratch>(::testing::UnitTest::GetInstance()->current_test_info()->name());
    bfgen::Options options;
    options.blocks = 12;
    WriteBytes(*dir_ / "model.json", bfgen::GenerateFlowsheetJson(options));
    WriteBytes(*dir_ / "UTILITY.json", bfgen::GenerateUtilityJson());
    fs::create_directory(*dir_ / "out");
    WriteBytes(*dir_ / "out/keep.txt", "the target of a link\n");
  }

  // Makes every planted entry in out/ and returns what must remain after the run.
  std::set<std::string> Plant(const std::vector<Planted>& planted) {
    std::set<std::string> remaining = {"keep.txt"};
    for (const Planted& p : planted) {
      const fs::path path = *dir_ / "out" / p.name;
      switch (p.kind) {
        case Planted::kFolder:
          fs::create_directory(path);
          break;
        case Planted::kLink:
          // The target is relative to the link's own folder, so it resolves to out/keep.txt.
          fs::create_symlink("keep.txt", path);
          break;
        case Planted::kFile:
        case Planted::kOtherUser:
          WriteBytes(path, "left by an earlier run\n");
          if (p.kind == Planted::kOtherUser) {
            // ASSERT_EQ would not compile here, because it needs a function returning void.
            EXPECT_EQ(chown(path.c_str(), kUnprivilegedId, kUnprivilegedId), 0);
          }
          break;
      }
      if (!p.removed) remaining.insert(p.name);
    }
    return remaining;
  }

  // Lists names without following links, so a planted link counts as itself. Names starting with a
  // dot are included.
  std::set<std::string> Remaining() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(*dir_ / "out"))
      names.insert(e.path().filename().string());
    return names;
  }

  // The arguments are relative paths such as out/plant.db, so the child has to start in the
  // scratch folder.
  CliRun Run(const std::vector<std::string>& args) {
    ChildSetup setup;
    setup.folder = dir_->path().string();
    return RunCli(args, setup);
  }

  std::unique_ptr<Scratch> dir_;
};

TEST_F(StaleTemporaries, DrawRemovesOnlyWhatDeadRunsLeftForItsOutputs) {
  // The two ids must differ: the folder planted under dead2 would otherwise take the name of the
  // file .plant.tmp-<dead>.db.
  const std::string dead = std::to_string(DeadPid());
  const std::string dead2 = std::to_string(DeadPid());
  // The test's own process outlives the run it waits for, so its id surely belongs to a live
  // process.
  const std::string live = std::to_string(getpid());
  // With dead id 4242, .plant.tmp-4242.db must go. The near misses each break one part of the
  // pattern: a leading zero in the id, an id beyond 2147483647, a suffix of five characters
  // instead of six, or a hyphen inside it.
  std::vector<Planted> planted = {
      // Left by a killed draw into out/plant.db and out/plant.svg.
      {".plant.tmp-" + dead + ".db", true},
      {".plant.tmp-" + dead + ".db-journal", true},
      {"..plant.tmp-" + dead + ".db.tmp-a1B2c3", true},
      {"..plant.tmp-" + dead + ".db.tmp-a1B2c3-journal", true},
      {".plant.tmp-" + dead2 + ".svg", true},
      // A run in progress.
      {".plant.tmp-" + live + ".db", false},
      {"..plant.tmp-" + live + ".db.tmp-Zz9Yy8", false},
      {".plant.tmp-" + live + ".svg", false},
      // Temporaries of other outputs.
      {".plant.tmp-" + dead + ".json", false},
      {".plants.tmp-" + dead + ".db", false},
      {".other.tmp-" + dead + ".svg", false},
      {".plant.db.tmp-a1B2c3", false},
      // Names that only look like ours.
      {"plant.tmp-" + dead + ".db", false},
      {".plant.tmp-" + dead + ".db.bak", false},
      {".plant.tmp-0" + dead + ".db", false},
      {".plant.tmp-" + dead + "x.db", false},
      {".plant.tmp-.db", false},
      {".plant.tmp-99999999999.db", false},
      {"..plant.tmp-" + dead + ".db.tmp-a1B2c", false},
      {"..plant.tmp-" + dead + ".db.tmp-a1B2c3.bak", false},
      {"..plant.tmp-" + dead + ".db.tmp-a1-2c3", false},
      // Not regular files.
      {".plant.tmp-" + dead2 + ".db", false, Planted::kFolder},
      {".plant.tmp-" + dead2 + ".db-journal", false, Planted::kLink},
  };
  // Giving a file to another user takes root, so the case is left out otherwise. Its name matches
  // the removable pattern, which leaves the owner as the only reason to keep it.
  if (geteuid() == 0)
    planted.push_back({"..plant.tmp-" + dead2 + ".db.tmp-q7W8e9", false, Planted::kOtherUser});
  std::set<std::string> remaining = Plant(planted);

  const CliRun run = Run({"draw", "model.json", "-o", "out/plant.db", "--svg", "out/plant.svg"});
  ASSERT_TRUE(run.Exited(0)) << run;
  remaining.insert({"plant.db", "plant.svg"});
  EXPECT_EQ(Remaining(), remaining);
}

// Render and convert clear the leftovers of their own output too.
TEST_F(StaleTemporaries, RenderAndConvertRemoveWhatDeadRunsLeftForTheirOutput) {
  const std::string dead = std::to_string(DeadPid());
  const std::string live = std::to_string(getpid());
  // The same dead id appears with .json and .db: convert writes copy.json, so only the .json
  // leftovers are its own.
  std::set<std::string> remaining = Plant({
      {".copy.tmp-" + dead + ".json", true},
      {"..copy.tmp-" + dead + ".json.tmp-AbCdEf", true},
      {".copy.tmp-" + live + ".json", false},
      {".copy.tmp-" + dead + ".db", false},
      {".picture.tmp-" + dead + ".svg", true},
      {".picture.tmp-" + live + ".svg", false},
  });
  // Draw has to come first, because render reads the out/plant.db it writes.
  const CliRun draw = Run({"draw", "model.json", "-o", "out/plant.db", "--svg", "out/plant.svg"});
  ASSERT_TRUE(draw.Exited(0)) << draw;
  const CliRun convert = Run({"convert", "model.json", "out/copy.json"});
  ASSERT_TRUE(convert.Exited(0)) << convert;
  const CliRun render = Run({"render", "out/plant.db", "-o", "out/picture.svg"});
  ASSERT_TRUE(render.Exited(0)) << render;
  remaining.insert({"plant.db", "plant.svg", "copy.json", "picture.svg"});
  // Checked once after all three commands, so a surviving entry has withstood each of them.
  EXPECT_EQ(Remaining(), remaining);
}

}  // namespace
