/*
 * Runs the blockflow program's render and check commands on JSON diagrams and judges them by exit
 * code, console output and the files they leave. Paths are quoted with Q and passed to RunCli,
 * which merges standard error into the output, so messages and reports are searched in one string.
 * Rendered pictures go through the XML and PNG tools and then through text searches, while check
 * reports are read both as text and as parsed JSON. Tests that write files do so in a ScratchDir
 * of their own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "PictureTools.h"
#include "RunCli.h"

namespace fs = std::filesystem;
using bftest::Q;
using bftest::RunCli;

namespace {

const fs::path kFixtures = fs::path(BF_SOURCE_DIR) / "tests" / "data" / "render";

TEST(RenderCommand, DrawsAHandWrittenDiagram) {
  bftest::ScratchDir dir("render");
  const fs::path svg = dir / "flowsheet.svg";
  const auto r = RunCli("render " + Q(kFixtures / "flowsheet.json") + " --model " +
                        Q(kFixtures / "models.json") + " -o " + Q(svg));
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("6 blocks, 7 streams"), std::string::npos) << r.output;
  EXPECT_TRUE(bftest::WellFormedXml(svg));
  std::string why;
  // This leaves a PNG and a blank SVG and PNG beside the picture, so the picture has to lie in the
  // scratch folder.
  EXPECT_TRUE(bftest::RendersNotBlank(svg, &why)) << why;
  const std::string text = bftest::ReadFile(svg);
  // Angle brackets, ampersand and quotes must reach the SVG as entities; written raw they would be
  // read as markup.
  EXPECT_NE(text.find("&lt;b&gt;&amp;&quot;x&quot;"), std::string::npos);
  // Without the model every block is a box: five flowsheet boxes and the band's one.
  const fs::path plain = dir / "plain.svg";
  ASSERT_EQ(RunCli("render " + Q(kFixtures / "flowsheet.json") + " -o " + Q(plain)).code, 0);
  const std::string boxes = bftest::ReadFile(plain);
  int rects = 0;
  // The corner radius attribute stands for one box, and resuming at the next character counts each
  // occurrence once.
  for (auto at = boxes.find("rx=\"1.5\""); at != std::string::npos;
       at = boxes.find("rx=\"1.5\"", at + 1))
    ++rects;
  EXPECT_EQ(rects, 6);
  // No vessel, valve or exchanger icon: the one path is the arrowhead's.
  EXPECT_EQ(boxes.find("<path"), boxes.rfind("<path"));
  EXPECT_EQ(boxes.find("<circle"), std::string::npos);
}

TEST(RenderCommand, BadInputChangesNoOutput) {
  // The constructor empties its folder, so a name shared with another test could wipe that test's
  // files when both run at once.
  bftest::ScratchDir dir("render-bad");
  const fs::path out = dir / "out.svg";
  const std::string old = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n";
  bftest::WriteFile(out, old);
  // The record announces 2 points but only one follows, so reading it has to fail and name the
  // object and slot.
  bftest::WriteFile(dir / "badrecord.json",
                    "{\"blockflow\": \"odb\", \"version\": 1, \"objects\": {\n"
                    " \"S-9\": {\"slots\": {\"Vertices\": \"2;0,0,0\"}}}}\n");
  bftest::WriteFile(dir / "norecords.json",
                    "{\"blockflow\": \"odb\", \"version\": 1, \"objects\": {\"X\": {}}}");
  bftest::WriteFile(dir / "text.db", "not a database\n");
  struct Case {
    const char* what;
    std::string args;
    std::string mentions;
  } const cases[] = {
      {"missing diagram", Q(dir / "missing.db"), "missing.db"},
      {"malformed record", Q(dir / "badrecord.json"), "object \"S-9\", slot \"Vertices\""},
      {"no records", Q(dir / "norecords.json"), "norecords.json"},
      {"not a database", Q(dir / "text.db"), "text.db"},
      {"missing model", Q(kFixtures / "flowsheet.json") + " --model " + Q(dir / "m.json"),
       "m.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = RunCli("render " + c.args + " -o " + Q(out));
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_NE(r.output.find(c.mentions), std::string::npos) << r.output;
    EXPECT_EQ(bftest::ReadFile(out), old);
  }
  // Failed runs may leave no partial or temporary file behind, nor create the missing.db or m.json
  // they were asked to read.
  EXPECT_EQ(bftest::FolderListing(dir.path()),
            "badrecord.json\nnorecords.json\nout.svg\ntext.db\n");
}

TEST(CheckCommand, CleanDiagramPassesAndReportsMetrics) {
  auto r = RunCli("check " + Q(kFixtures / "flowsheet.json"));
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("invalid lines: 0"), std::string::npos) << r.output;
  r = RunCli("check --json " + Q(kFixtures / "flowsheet.json"));
  ASSERT_EQ(r.code, 0) << r.output;
  // The whole output is parsed, so a passing check must print nothing besides the JSON, not even
  // on standard error.
  const auto report = nlohmann::json::parse(r.output);
  EXPECT_EQ(report["paths"], 6);  // the unconnected stream is not a routed line
  EXPECT_EQ(report["invalidPaths"], 0);
  EXPECT_EQ(report["bends"], 4);
}

// A line through a block, and one that does not start at its port, are reported and fail.
TEST(CheckCommand, FaultyLinesFail) {
  bftest::ScratchDir dir("check-bad");
  // Insertion points are block centres: A spans x 60 to 100, C 140 to 180 and B 220 to 260.
  // THROUGH runs at y 50 from 100 to 220 and so crosses C. SLANTED changes x and y together, which
  // makes it the only line counted in notOrthogonal.
  bftest::WriteFile(dir / "faulty.json", R"({"blockflow": "odb", "version": 1, "objects": {
    "**MAXIMUMS**": {"slots": {"Xloc": 1000, "Yloc": 1080}},
    "A": {"slots": {"Insertion Point": "80,50,0", "Height": "30", "Width": "40"}},
    "B": {"slots": {"Insertion Point": "240,50,0", "Height": "30", "Width": "40"}},
    "C": {"slots": {"Insertion Point": "160,50,0", "Height": "30", "Width": "40"}},
    "THROUGH": {"slots": {"Vertices": "2;100,50,0;220,50,0", "Tag Position": "120,100,0",
                          "Status": "In Middle", "Source Face": "Right", "Sink Face": "Left"}},
    "SLANTED": {"slots": {"Vertices": "2;1,120,0;220,60,0", "Status": "From Left",
                          "Source Face": "No Port", "Sink Face": "Left"}}}})");
  auto r = RunCli("check " + Q(dir / "faulty.json"));
  EXPECT_EQ(r.code, 1) << r.output;
  EXPECT_NE(r.output.find("invalid lines: 2"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("faulty.json: 2 invalid lines"), std::string::npos) << r.output;
  r = RunCli("check --json " + Q(dir / "faulty.json"));
  EXPECT_EQ(r.code, 1);
  // On failure a message follows the report in the merged output, so the text is cut after its
  // last closing brace before parsing.
  const auto report = nlohmann::json::parse(r.output.substr(0, r.output.rfind('}') + 1));
  EXPECT_EQ(report["invalidPaths"], 2);
  EXPECT_EQ(report["notOrthogonal"], 1);
  // A database without the bounds record is not a block diagram.
  bftest::WriteFile(dir / "nobounds.json", R"({"blockflow": "odb", "version": 1, "objects": {}})");
  r = RunCli("check " + Q(dir / "nobounds.json"));
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.output.find("nobounds.json"), std::string::npos) << r.output;
}

}  // namespace
