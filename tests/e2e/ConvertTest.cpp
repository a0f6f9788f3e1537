/*
 * Drives the command-line program through RunCli and judges it by exit code, output text and the
 * files it leaves behind. The convert tests take the three-block example or a broken input, mostly
 * in a scratch folder, and compare the parsed "objects" rather than raw file text. The last test
 * covers the program's own usage errors and information options.
 */
#include <gtest/gtest.h>
#include <algorithm>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "RunCli.h"

namespace fs = std::filesystem;
using bftest::Q;
using bftest::RunCli;

namespace {

const fs::path kExample = fs::path(BF_SOURCE_DIR) / "examples" / "three-block.json";

// ordered_json keeps keys in file order and compares objects entry by entry in that order, so a
// reordered result counts as different. Plain nlohmann::json sorts its keys and would hide that.
nlohmann::ordered_json ParseJson(const fs::path& p) {
  return nlohmann::ordered_json::parse(bftest::ReadFile(p));
}

// Names of the files in a folder, sorted, to show that a run left nothing else behind.
std::string Listing(const fs::path& dir) {
  // directory_iterator gives no fixed order, hence the sort. Each name ends in a newline, the last
  // one too, and an empty folder gives an empty text.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string text;
  for (const auto& n : names) text += n + "\n";
  return text;
}

TEST(ConvertCommand, RoundTripThroughSqliteKeepsEverything) {
  bftest::ScratchDir dir("roundtrip");
  const auto db = dir / "plant.db";
  const auto back = dir / "plant.json";
  auto r = RunCli("convert " + Q(kExample) + " " + Q(db));
  ASSERT_EQ(r.code, 0) << r.output;
  // The count belongs to the example file: adding or removing an object there means changing it
  // here.
  EXPECT_NE(r.output.find("14 objects"), std::string::npos) << r.output;
  r = RunCli("convert " + Q(db) + " " + Q(back));
  ASSERT_EQ(r.code, 0) << r.output;
  // Same objects, classes, slots, kinds, units and order.
  EXPECT_EQ(ParseJson(back)["objects"], ParseJson(kExample)["objects"]);
  EXPECT_EQ(Listing(dir.path()), "plant.db\nplant.json\n");
}

TEST(ConvertCommand, ReplacesAnExistingOutputWhole) {
  bftest::ScratchDir dir("replace");
  const auto out = dir / "out.json";
  // A valid database whose one object is absent from the example, so merging into the old file
  // instead of replacing it would leave OLD behind.
  bftest::WriteFile(out, "{\"blockflow\": \"odb\", \"version\": 1, \"objects\": {\"OLD\": {}}}");
  auto r = RunCli("convert " + Q(kExample) + " " + Q(out));
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_FALSE(ParseJson(out)["objects"].contains("OLD"));
  EXPECT_EQ(ParseJson(out)["objects"], ParseJson(kExample)["objects"]);
}

// Bad input: exit 1, a message naming the file, and no output changed or left behind.
TEST(ConvertCommand, BadInputIsRefusedAndChangesNothing) {
  bftest::ScratchDir dir("bad");
  const std::string previous = "{\"blockflow\": \"odb\", \"version\": 1, \"objects\": {}}";
  const auto out = dir / "out.json";
  bftest::WriteFile(out, previous);
  bftest::WriteFile(dir / "broken.json", "{\"blockflow\": \"odb\",\n \"version\": 1,\n \"objects\": {\n");
  bftest::WriteFile(dir / "text.db", "this is not a database\n");
  // Well-formed apart from its version number, so a refusal can't come from the JSON parser.
  bftest::WriteFile(dir / "future.json", "{\"blockflow\": \"odb\", \"version\": 99, \"objects\": {}}");
  struct Case {
    const char* what;
    std::string in;
    std::string out;
    std::string mentions;
  };
  const Case cases[] = {
      {"missing input", (dir / "missing.json").string(), out.string(), "missing.json"},
      {"malformed JSON", (dir / "broken.json").string(), out.string(), "line"},
      {"not a database", (dir / "text.db").string(), out.string(), "text.db"},
      {"unknown version", (dir / "future.json").string(), out.string(), "future.json"},
      {"output folder missing", kExample.string(), (dir / "nowhere" / "x.db").string(),
       "nowhere"},
      {"output is not a database name", kExample.string(), (dir / "out.txt").string(), "out.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = RunCli("convert " + Q(c.in) + " " + Q(c.out));
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_NE(r.output.find(c.mentions), std::string::npos) << r.output;
    // This is the outer `out`, not `c.out`: the earlier output is checked even in the cases that
    // aim at another path.
    EXPECT_EQ(bftest::ReadFile(out), previous);
  }
  EXPECT_EQ(Listing(dir.path()), "broken.json\nfuture.json\nout.json\ntext.db\n");
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  EXPECT_FALSE(fs::exists(dir / "out.txt"));
}

// /proc takes no new files, not even from root.
TEST(ConvertCommand, UnwritableOutputFolder) {
  for (const char* out : {"/proc/blockflow-out.db", "/proc/blockflow-out.json"}) {
    SCOPED_TRACE(out);
    const auto r = RunCli("convert " + Q(kExample) + " " + out);
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_NE(r.output.find("blockflow-out"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(out));
  }
}

// Exit code 2 marks a command line that can't be used, as opposed to 1 for bad input in the tests
// above. Information options exit with 0.
TEST(Program, UsageErrorsAndInformation) {
  struct Case {
    std::string args;
    int code;
    std::string mentions;
  } const cases[] = {
      {"", 2, "convert"},
      {"convert onlyone.json", 2, "OUT"},
      {"frobnicate", 2, "frobnicate"},
      {"--help", 0, "convert"},
      {"--version", 0, "blockflow "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const auto r = RunCli(c.args);
    EXPECT_EQ(r.code, c.code) << r.output;
    EXPECT_NE(r.output.find(c.mentions), std::string::npos) << r.output;
  }
}

}  // namespace
