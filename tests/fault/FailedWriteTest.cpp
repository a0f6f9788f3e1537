// Writes that fail (a full disk, a folder that cannot be written, a folder that is a file):
// the run exits 1 with a message naming the output, every file it would have replaced is left
// byte for byte as it was, and no temporary file remains.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "FaultSupport.h"
#include "bench/FlowsheetGenerator.h"

namespace {

using namespace bffault;

enum class Fault { kFullDisk, kReadOnlyFolder, kFolderIsAFile };

struct WriteCase {
  const char* name;
  Fault fault;
  std::vector<std::string> args;  // paths relative to the scratch folder, the child's folder
  const char* failing;            // the output that cannot be written
  // Full disk: an output written before the failing one that must still fit ("" for none).
  const char* fits = "";
};

void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << c.name;
}

// Every file and folder under `root` with its bytes: what a run may not change.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(e.path(), root).string();
    files[name] = e.is_directory() ? std::string("<folder>") : ReadBytes(e.path());
  }
  return files;
}

std::string Names(const std::map<std::string, std::string>& files) {
  std::string text;
  for (const auto& [name, bytes] : files) text += name + "\n";
  return text;
}

class FailedWrite : public ::testing::TestWithParam<WriteCase> {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<Scratch>(std::string("write-") + GetParam().name);
    // A model whose picture is larger than its JSON diagram, so that a size limit can let the
    // diagram through and stop the picture.
    WriteBytes(*dir_ / "model.json",
               ReadBytes(fs::path(BF_SOURCE_DIR) / "tests/data/pumparound-no-base.json"));
    WriteBytes(*dir_ / "old-model.json",
               ReadBytes(fs::path(BF_SOURCE_DIR) / "tests/data/small-train.json"));
    WriteBytes(*dir_ / "UTILITY.json", bfgen::GenerateUtilityJson());
    WriteBytes(*dir_ / "blocker", "a file where a folder is expected\n");
    fs::create_directory(*dir_ / "out");
  }
  void TearDown() override {
    if (dir_) fs::permissions(*dir_ / "out", fs::perms::owner_all, fs::perm_options::add);
  }

  // The outputs of earlier runs, from another model than the one the failing runs draw.
  void MakeOldOutputs() {
    const std::vector<std::vector<std::string>> runs = {
        {"draw", "old-model.json", "-o", "out/plant.db", "--svg", "out/plant.svg"},
        {"draw", "old-model.json", "-o", "out/plant.json", "--svg", "out/picture.svg"},
        {"convert", "old-model.json", "out/copy.db"},
        {"convert", "old-model.json", "out/copy.json"},
        {"render", "out/plant.db", "-o", "out/render.svg", "--title", "old"}};
    for (const auto& args : runs) {
      const CliRun run = RunCli(args, Child());
      ASSERT_TRUE(run.Exited(0)) << run;
    }
  }

  ChildSetup Child() const {
    ChildSetup setup;
    setup.folder = dir_->path().string();
    return setup;
  }

  std::unique_ptr<Scratch> dir_;
};

TEST_P(FailedWrite, ExitsOneNamingTheOutputAndLeavesEveryFileAsItWas) {
  const WriteCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(MakeOldOutputs());
  ChildSetup setup = Child();
  std::string reason;
  switch (c.fault) {
    case Fault::kFullDisk: {
      // Sizes from the same run with room to write, then a limit that cuts the failing output.
      const CliRun free = RunCli(c.args, Child());
      ASSERT_TRUE(free.Exited(0)) << free;
      const auto failingSize = fs::file_size(*dir_ / c.failing);
      const auto fitsSize = *c.fits ? fs::file_size(*dir_ / c.fits) : 0;
      ASSERT_LT(fitsSize, failingSize)
          << "the case needs " << c.fits << " smaller than " << c.failing;
      setup.fileSizeLimit = (fitsSize + failingSize) / 2;
      ASSERT_NO_FATAL_FAILURE(MakeOldOutputs());
      reason = std::strerror(EFBIG);
      break;
    }
    case Fault::kReadOnlyFolder:
      fs::permissions(*dir_ / "out", static_cast<fs::perms>(0555));
      // Root writes whatever the mode bits say: the run is made as an unprivileged user.
      setup.unprivileged = geteuid() == 0;
      if (setup.unprivileged && !RunCli({"validate", "model.json"}, setup).Exited(0))
        GTEST_SKIP() << "an unprivileged user cannot run the program on " << dir_->path();
      reason = "cannot be written";
      break;
    case Fault::kFolderIsAFile:
      reason = "is not a folder";
      break;
  }
  const auto before = Snapshot(dir_->path());

  const CliRun run = RunCli(c.args, setup);
  fs::permissions(*dir_ / "out", fs::perms::owner_all, fs::perm_options::add);

  EXPECT_TRUE(run.Exited(1)) << run;
  EXPECT_EQ(run.output.rfind("blockflow: ", 0), 0u) << run;
  EXPECT_NE(run.output.find(c.failing), std::string::npos) << run;
  EXPECT_NE(run.output.find(reason), std::string::npos) << "expected \"" << reason << "\"; " << run;
  const auto after = Snapshot(dir_->path());
  EXPECT_EQ(Names(after), Names(before)) << "files appeared or went away";
  for (const auto& [name, bytes] : before) {
    auto it = after.find(name);
    if (it != after.end()) {
      EXPECT_TRUE(it->second == bytes) << name << " was changed";
    }
  }
}

const std::vector<std::string> kDrawSqlite = {"draw",         "model.json", "-o",
                                              "out/plant.db", "--svg",      "out/plant.svg"};
const std::vector<std::string> kDrawJson = {"draw",           "model.json", "-o",
                                            "out/plant.json", "--svg",      "out/picture.svg"};
const std::vector<std::string> kRender = {"render", "out/plant.db", "-o", "out/render.svg"};
const std::vector<std::string> kConvertToSqlite = {"convert", "model.json", "out/copy.db"};
const std::vector<std::string> kConvertToJson = {"convert", "model.json", "out/copy.json"};

INSTANTIATE_TEST_SUITE_P(
    Outputs, FailedWrite,
    ::testing::Values(
        WriteCase{"FullDiskSqliteDiagram", Fault::kFullDisk, kDrawSqlite, "out/plant.db"},
        WriteCase{"FullDiskJsonDiagram", Fault::kFullDisk, kDrawJson, "out/plant.json"},
        WriteCase{"FullDiskPictureAfterItsDiagram", Fault::kFullDisk, kDrawJson, "out/picture.svg",
                  "out/plant.json"},
        WriteCase{"FullDiskRender", Fault::kFullDisk, kRender, "out/render.svg"},
        WriteCase{"FullDiskConvertToSqlite", Fault::kFullDisk, kConvertToSqlite, "out/copy.db"},
        WriteCase{"FullDiskConvertToJson", Fault::kFullDisk, kConvertToJson, "out/copy.json"},
        WriteCase{"ReadOnlyDraw", Fault::kReadOnlyFolder, kDrawSqlite, "out/plant.db"},
        WriteCase{"ReadOnlyRender", Fault::kReadOnlyFolder, kRender, "out/render.svg"},
        WriteCase{"ReadOnlyConvertToSqlite", Fault::kReadOnlyFolder, kConvertToSqlite,
                  "out/copy.db"},
        WriteCase{"ReadOnlyConvertToJson", Fault::kReadOnlyFolder, kConvertToJson, "out/copy.json"},
        WriteCase{"FolderIsAFileDiagram",
                  Fault::kFolderIsAFile,
                  {"draw", "model.json", "-o", "blocker/plant.db", "--svg", "out/plant.svg"},
                  "blocker/plant.db"},
        WriteCase{"FolderIsAFilePicture",
                  Fault::kFolderIsAFile,
                  {"draw", "model.json", "-o", "out/plant.db", "--svg", "blocker/plant.svg"},
                  "blocker/plant.svg"},
        WriteCase{"FolderIsAFileRender",
                  Fault::kFolderIsAFile,
                  {"render", "out/plant.db", "-o", "blocker/render.svg"},
                  "blocker/render.svg"},
        WriteCase{"FolderIsAFileConvert",
                  Fault::kFolderIsAFile,
                  {"convert", "model.json", "blocker/copy.json"},
                  "blocker/copy.json"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
