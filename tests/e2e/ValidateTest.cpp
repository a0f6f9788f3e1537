/*
 * Runs the program's validate command on model files and checks its exit code and printed text. A
 * model that can be read exits 0 even with findings, which are matched line by line through the
 * prefix of file name, kind and quoted object. Input that cannot be read exits 1 and is named in
 * the output. The tests share no state beyond the model folder path, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "RunCli.h"

namespace fs = std::filesystem;
using bftest::Q;
using bftest::RunCli;

namespace {

const fs::path kModels = fs::path(BF_SOURCE_DIR) / "tests" / "data" / "validate";

// One line per finding: the model, the object, and why it will not be drawn as connected.
TEST(ValidateCommand, NamesEachProblemOfTheModel) {
  const auto r = RunCli("validate " + Q(kModels / "problems.json"));
  ASSERT_EQ(r.code, 0) << r.output;
  struct Finding {
    const char* object;
    const char* says;
  } const findings[] = {
      {"block \"U-1\"", "has a number, not a text, in \"ITEM MODEL\""},
      {"block \"U-1\"", "those of the blocks after it (\"LATE-1\")"},
      {"block \"B-SHARE\"", "names \"LOOP\" both as an inlet and as an outlet"},
      {"stream \"FEED A\"", "is claimed twice as an inlet, by \"M-1\" and by \"M-2\""},
      {"stream \"FEED A\"", "\"FEED A  <<dup #1>>\""},
      {"block \"CALC-1\"", "is a calculator"},
      {"stream \"CALC IN\"", "is named only by \"CALC-1\""},
      {"stream \"ORPHAN\"", "no block names it"},
      {"block \"EMPTY-1\"", "names no stream in any inlet or outlet slot"},
      {"stream \"CW IN\"", "is a utility stream"},
      {"block \"M-2\"", "is listed in more than one area"},
      {"block \"PA-1\"", "is a pumparound without a \"BASE BLOCK\""},
      {"stream \"LATE IN\"", "is named only by \"LATE-1\""},
  };
  for (const auto& f : findings) {
    SCOPED_TRACE(f.object);
    // The prefix ties a match to the line's subject: "M-1" inside the message about "FEED A" does
    // not count as a finding on "M-1".
    const std::string line = std::string("problems.json: ") + f.object + ": ";
    const auto at = r.output.find(line);
    ASSERT_NE(at, std::string::npos) << r.output;
    // The object's finding that says this (an object may have several lines).
    bool found = false;
    for (auto p = at; p != std::string::npos; p = r.output.find(line, p + 1)) {
      // On a last line without a newline, end is npos and substr stops at the end of the text.
      const auto end = r.output.find('\n', p);
      if (r.output.substr(p, end - p).find(f.says) != std::string::npos) found = true;
    }
    EXPECT_TRUE(found) << f.says << "\n" << r.output;
  }
  // Objects drawn connected are not mentioned.
  for (const char* quiet : {"block \"M-1\"", "stream \"MIX 1\"", "stream \"MIX 2\""})
    EXPECT_EQ(r.output.find(std::string("problems.json: ") + quiet + ":"), std::string::npos)
        << quiet;
  // Table rows are not one to one with findings, since two rows may match the same line; this
  // total catches a finding that is added or lost.
  EXPECT_NE(r.output.find("9 blocks, 12 streams listed; 14 findings"), std::string::npos)
      << r.output;
}

TEST(ValidateCommand, CleanModelHasNoFindings) {
  const auto r = RunCli("validate " + Q(fs::path(BF_SOURCE_DIR) / "examples" / "gas-plant.json"));
  ASSERT_EQ(r.code, 0) << r.output;
  // The utility streams are the only notes about the bundled gas plant.
  std::size_t lines = 0, utility = 0;
  // Stepping p past each match keeps find from returning the same line forever.
  for (std::size_t p = 0; (p = r.output.find("gas-plant.json: stream", p)) != std::string::npos;
       ++p) {
    ++lines;
    const auto end = r.output.find('\n', p);
    utility += r.output.substr(p, end - p).find("utility stream") != std::string::npos;
  }
  EXPECT_EQ(lines, utility);
  EXPECT_EQ(r.output.find("gas-plant.json: block"), std::string::npos) << r.output;
}

TEST(ValidateCommand, BadInput) {
  bftest::ScratchDir dir("validate-bad");
  // The text ends before its closing brace, so it is not valid JSON; missing.json is never
  // created.
  bftest::WriteFile(dir / "broken.json", "{\"blockflow\": \"odb\",\n \"version\": 1,\n");
  for (const auto& name : {"broken.json", "missing.json"}) {
    SCOPED_TRACE(name);
    const auto r = RunCli("validate " + Q(dir / name));
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_NE(r.output.find(name), std::string::npos) << r.output;
  }
}

}  // namespace
