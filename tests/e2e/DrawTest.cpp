/*
 * Runs draw, check, convert and render on the bundled examples and on small models written here,
 * then checks the results against each other. For an example, draw writes a diagram database and
 * an SVG; the summary's counts are compared with the checker's JSON report and the labels in the
 * picture, and later runs must reproduce the same SVG. Other tests cover output names, the choice
 * of utility database, diagnostics, escaping and refused input. Each drawing test works in its own
 * scratch folder, where exact listings reveal stray files.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "PictureTools.h"
#include "RunCli.h"

namespace fs = std::filesystem;
using bftest::Q;
using bftest::RunCli;

namespace {

const fs::path kExamples = fs::path(BF_SOURCE_DIR) / "examples";

// The JSON report in the output of `check --json`.
nlohmann::json CheckReport(const std::string& output) {
  // Cuts from the first opening brace to the last closing one, so plain text around the report is
  // tolerated if it holds no braces. Parsing doesn't throw: the null value returned here and the
  // discarded value from bad JSON both fail the caller's is_object() test.
  const auto begin = output.find('{');
  const auto end = output.rfind('}');
  if (begin == std::string::npos || end == std::string::npos) return nlohmann::json();
  return nlohmann::json::parse(output.substr(begin, end - begin + 1), nullptr, false);
}

struct Summary {
  // Tells a real count of zero from a summary line that wasn't found, so check it before using the
  // counts.
  bool ok = false;
  int blocks = 0, streams = 0, unconnected = 0;
};

Summary ParseSummary(const std::string& output) {
  // Accepts singular and plural: "drew x.db: 3 blocks, 1 stream drawn, 0 unconnected items" gives
  // 3, 1 and 0. A change to the program's wording has to be matched here.
  static const std::regex line(
      "drew [^\n]*: ([0-9]+) blocks?, ([0-9]+) streams? drawn, ([0-9]+) unconnected items?");
  std::smatch m;
  Summary s;
  if (!std::regex_search(output, m, line)) return s;
  s.ok = true;
  s.blocks = std::stoi(m[1]);
  s.streams = std::stoi(m[2]);
  s.unconnected = std::stoi(m[3]);
  return s;
}

// Labels of the picture (stream names, names beside small icons) that cover a flowsheet block.
// Text boxes are estimated with the renderer's average advance of 0.6 em.
std::vector<std::string> LabelsOverBlocks(const nlohmann::json& diagram, const std::string& svg,
                                          int* labelCount) {
  struct R {
    std::string name;
    int l, r, t, b;
  };
  std::vector<R> rects;
  // The diagram is const, so operator[] can't add a missing key: the "**MAXIMUMS**" record and its
  // "Yloc" must exist. Boxes centred below this limit are skipped further down.
  const int yRange = diagram["objects"]["**MAXIMUMS**"]["slots"]["Yloc"].get<int>() - 80;
  for (const auto& [name, object] : diagram["objects"].items()) {
    const auto& slots = object["slots"];
    if (!slots.contains("Insertion Point")) continue;
    int x = 0, y = 0, z = 0;
    // The insertion point is the centre of the box, and y grows downwards. "100,200,0" with width
    // 40 and height 20 gives l=80, r=120, t=190, b=210.
    std::sscanf(slots["Insertion Point"].get<std::string>().c_str(), "%d,%d,%d", &x, &y, &z);
    if (y > yRange) continue;
    const int w = std::stoi(slots["Width"].get<std::string>());
    const int h = std::stoi(slots["Height"].get<std::string>());
    rects.push_back(R{name, x - w / 2, x + w / 2, y - h / 2, y + h / 2});
  }
  std::vector<std::string> faults;
  const auto labels = svg.find("class=\"labels\"");
  // Reported as a fault, because a picture without the group would otherwise pass as having no
  // overlaps.
  if (labels == std::string::npos) return {"no labels group"};
  // Depends on the attribute order x, y, font-size. If the renderer changed that order nothing
  // would match, and the caller's minimum label count would catch it.
  static const std::regex text(
      "<text x=\"([-0-9.]+)\" y=\"([-0-9.]+)\" font-size=\"([0-9.]+)\"[^>]*>([^<]*)</text>");
  // The regex iterators point into this string, so it has to outlive the loop.
  const std::string rest = svg.substr(labels);
  for (auto it = std::sregex_iterator(rest.begin(), rest.end(), text); it != std::sregex_iterator();
       ++it) {
    const double x = std::stod((*it)[1]), y = std::stod((*it)[2]), f = std::stod((*it)[3]);
    const double w = static_cast<double>((*it)[4].length()) * f * 0.6;
    // Adds to the caller's counter without resetting it, so the caller starts it at zero.
    ++*labelCount;
    for (const auto& r : rects) {
      // The label is centred on x with y as its baseline. Five characters at size 10 are taken as
      // 30 wide, and with y=100 the box runs from 92.5 to 102. The comparisons are strict, so
      // boxes that merely touch don't count.
      if (x - w / 2 < r.r && x + w / 2 > r.l && y - f * 0.75 < r.b && y + f * 0.2 > r.t)
        faults.push_back((*it)[4].str() + " over " + r.name);
    }
  }
  return faults;
}

// The parameter is an example's base name, used for the model file, the scratch folder and the
// outputs.
class ExampleDraw : public ::testing::TestWithParam<const char*> {};

// Every bundled example draws, its lines pass the geometry checker, and its picture is valid
// XML that librsvg renders to a picture that is not blank.
TEST_P(ExampleDraw, DrawsChecksAndRenders) {
  const std::string name = GetParam();
  bftest::ScratchDir dir(std::string("example-") + name);
  const fs::path db = dir / (name + ".db");
  const fs::path svg = dir / (name + ".svg");
  auto r = RunCli("draw " + Q(kExamples / (name + ".json")) + " -o " + Q(db) + " --svg " + Q(svg));
  ASSERT_EQ(r.code, 0) << r.output;
  const Summary summary = ParseSummary(r.output);
  ASSERT_TRUE(summary.ok) << r.output;
  EXPECT_GT(summary.blocks, 2);
  EXPECT_GT(summary.streams, 2);
  // Has to come before the later steps, which add files to the same folder.
  EXPECT_EQ(bftest::FolderListing(dir.path()), name + ".db\n" + name + ".svg\n");

  r = RunCli("check --json " + Q(db));
  EXPECT_EQ(r.code, 0) << r.output;
  const nlohmann::json report = CheckReport(r.output);
  ASSERT_TRUE(report.is_object()) << r.output;
  EXPECT_EQ(report["invalidPaths"], 0) << r.output;
  // Ties two separate runs together: the checker must find as many paths in the database as draw
  // said it drew streams.
  EXPECT_EQ(report["paths"], summary.streams);

  EXPECT_TRUE(bftest::WellFormedXml(svg));
  std::string why;
  EXPECT_TRUE(bftest::RendersNotBlank(svg, &why)) << why;

  // No label covers a block.
  r = RunCli("convert " + Q(db) + " " + Q(dir / "records.json"));
  ASSERT_EQ(r.code, 0) << r.output;
  const auto records = nlohmann::json::parse(bftest::ReadFile(dir / "records.json"));
  int labels = 0;
  for (const auto& fault : LabelsOverBlocks(records, bftest::ReadFile(svg), &labels))
    ADD_FAILURE() << fault;
  // A minimum rather than an exact count, since names beside small icons are labels too.
  EXPECT_GE(labels, summary.streams);

  // The same model gives the same picture, and `render` redraws it from the database alone.
  const fs::path again = dir / "again.svg";
  // This run stores its diagram as JSON instead of SQLite, so the byte-for-byte comparison also
  // shows that the picture doesn't depend on the kind of store.
  r = RunCli("draw " + Q(kExamples / (name + ".json")) + " -o " + Q(dir / "again.json") +
             " --svg " + Q(again));
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(bftest::ReadFile(again), bftest::ReadFile(svg));
  const fs::path rendered = dir / "rendered.svg";
  // Besides the database, render gets the model's path and a title equal to the model's name, and
  // its picture must match draw's byte for byte.
  r = RunCli("render " + Q(db) + " --model " + Q(kExamples / (name + ".json")) + " --title " +
             Q(name) + " -o " + Q(rendered));
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(bftest::ReadFile(rendered), bftest::ReadFile(svg));
}

// A name added here needs a JSON file in the examples folder with more than two blocks and more
// than two drawn streams.
INSTANTIATE_TEST_SUITE_P(Examples, ExampleDraw,
                         ::testing::Values("crude-unit", "gas-plant", "three-block"));

TEST(DrawCommand, DefaultOutputsFollowTheModelName) {
  bftest::ScratchDir dir("draw-defaults");
  // With -o but no --svg, the picture is expected beside the diagram under the same base name.
  const auto r = RunCli("draw " + Q(kExamples / "three-block.json") + " -o " +
                        Q(dir / "three-block-diagram.db"));
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(bftest::FolderListing(dir.path()), "three-block-diagram.db\nthree-block-diagram.svg\n");
}

// The UTILITY database: --utility, else the model's folder, else the bundled one.
TEST(DrawCommand, UtilityDatabaseChoice) {
  bftest::ScratchDir dir("draw-utility");
  // Copied out of the examples folder because that folder has a UTILITY.json of its own, which
  // would count as the one in the model's folder.
  fs::copy_file(kExamples / "three-block.json", dir / "plant.json");
  const std::string utility = bftest::ReadFile(kExamples / "UTILITY.json");
  // Under this name the file must be ignored until --utility points to it; the first run still has
  // to report the bundled default.
  bftest::WriteFile(dir / "site-utilities.json", utility);
  auto draw = [&](const std::string& extra) {
    return RunCli("draw --verbose " + Q(dir / "plant.json") + " -o " + Q(dir / "out.db") + extra);
  };
  auto r = draw("");
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("(the bundled default)"), std::string::npos) << r.output;
  r = draw(" --utility " + Q(dir / "site-utilities.json"));
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("site-utilities.json (--utility)"), std::string::npos) << r.output;
  // Written only after the first two runs, since its presence changes what a run without --utility
  // picks.
  bftest::WriteFile(dir / "UTILITY.json", utility);
  r = draw("");
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("(the model's folder)"), std::string::npos) << r.output;
  // A broken utility database is bad input, named with its line.
  bftest::WriteFile(dir / "UTILITY.json", "{\"blockflow\": \"odb\",\n \"version\": 1,\n");
  r = draw("");
  // A broken database in the model's folder must stop the run, not make it fall back to the
  // bundled one.
  EXPECT_EQ(r.code, 1) << r.output;
  EXPECT_NE(r.output.find("UTILITY.json"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("line"), std::string::npos) << r.output;
}

TEST(DrawCommand, VerboseShowsTheSystemsDiagnostics) {
  bftest::ScratchDir dir("draw-verbose");
  // LOOP is both feed and product of R-1, so the stream joins the block to itself. P-1 has
  // ordinary streams and gives the run something connected to draw.
  bftest::WriteFile(dir / "loop.json", R"({"blockflow": "odb", "version": 1, "objects": {
    "_parent_object_": {"slots": {"A": null}},
    "A": {"slots": {"__CLASS_ID__": 205, "R-1": null, "P-1": null}},
    "R-1": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "REACTOR", "Feed 1": "LOOP",
                      "EXIT STREAM": "LOOP"}},
    "P-1": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "PUMP", "INLET STREAM": "IN",
                      "EXIT STREAM": "OUT"}}}})");
  auto r = RunCli("draw " + Q(dir / "loop.json") + " -o " + Q(dir / "loop.db"));
  ASSERT_EQ(r.code, 0) << r.output;
  // The quiet run comes first to show that the diagnostic is absent without -v; the same model is
  // then drawn again with it.
  EXPECT_EQ(r.output.find("possesses an input stream"), std::string::npos) << r.output;
  const Summary quiet = ParseSummary(r.output);
  EXPECT_EQ(quiet.unconnected, 1) << r.output;  // R-1 has no streams of its own
  r = RunCli("draw -v " + Q(dir / "loop.json") + " -o " + Q(dir / "loop.db"));
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("Block \"R-1\" possesses an input stream"), std::string::npos)
      << r.output;
}

// A block named like markup is drawn as text in a picture that stays well-formed.
TEST(DrawCommand, NamesAreEscapedInThePicture) {
  bftest::ScratchDir dir("draw-escape");
  // In a raw string the backslashes reach the JSON parser, so the block's name is <b>&"x". The
  // display name adds an apostrophe, and the stream names carry markup characters too.
  bftest::WriteFile(dir / "odd.json", R"({"blockflow": "odb", "version": 1, "objects": {
    "_parent_object_": {"slots": {"A": null}},
    "A": {"slots": {"__CLASS_ID__": 205, "<b>&\"x\"": null}},
    "<b>&\"x\"": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "MIXER",
                            "Display Name": "Tom & Jerry's <mixer>",
                            "Feed 1": "<in>", "EXIT STREAM": "a&b"}}}})");
  const auto r = RunCli("draw " + Q(dir / "odd.json") + " -o " + Q(dir / "odd.db"));
  ASSERT_EQ(r.code, 0) << r.output;
  const std::string svg = bftest::ReadFile(dir / "odd.svg");
  EXPECT_NE(svg.find(">&lt;b&gt;&amp;&quot;x&quot;</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("Jerry&apos;s"), std::string::npos) << svg;
  EXPECT_EQ(svg.find("<b>"), std::string::npos);
  EXPECT_TRUE(bftest::WellFormedXml(dir / "odd.svg"));
  std::string why;
  EXPECT_TRUE(bftest::RendersNotBlank(dir / "odd.svg", &why, 500)) << why;
}

// Bad input: exit 1, a message naming the file, and the outputs of an earlier run unchanged.
TEST(DrawCommand, BadInputChangesNoOutput) {
  bftest::ScratchDir dir("draw-bad");
  // The old outputs needn't be a real diagram or picture, as they are only compared byte for byte.
  const std::string oldDb = "earlier diagram\n";
  const std::string oldSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n";
  const fs::path db = dir / "out.db";
  const fs::path svg = dir / "out.svg";
  bftest::WriteFile(db, oldDb);
  bftest::WriteFile(svg, oldSvg);
  bftest::WriteFile(dir / "broken.json",
                    "{\"blockflow\": \"odb\",\n \"version\": 1,\n \"objects\": {\n");
  // Valid JSON with a value that no slot accepts, so the message has to come from the loader and
  // name the slot.
  bftest::WriteFile(dir / "wrongkind.json",
                    "{\"blockflow\": \"odb\", \"version\": 1, \"objects\": {\n"
                    " \"T-1\": {\"slots\": {\"Feed 1\": true}}}}\n");
  bftest::WriteFile(dir / "text.db", "this is not a database\n");
  // Loads without error but holds no block, which separates "nothing to draw" from a file that
  // can't be read.
  bftest::WriteFile(dir / "empty.json",
                    "{\"blockflow\": \"odb\", \"version\": 1, \"objects\": {\"NOTE\": {}}}");
  fs::copy_file(kExamples / "three-block.json", dir / "model.json");
  const std::string model = (dir / "model.json").string();
  // A model whose full path is longer than the library's 511-character setting.
  fs::path deep = dir.path();
  // Three folder names of 200 characters, each with a separator, add 603 characters to the path,
  // past 511, while each name stays within the usual limit of 255 for a single file name.
  for (char c : {'a', 'b', 'c'}) deep /= std::string(200, c);
  fs::create_directories(deep);
  fs::copy_file(kExamples / "three-block.json", deep / "model.json");
  const std::string outputs = " -o " + Q(db) + " --svg " + Q(svg);
  struct Case {
    const char* what;
    std::string args;
    std::string mentions;
  } const cases[] = {
      {"missing model", Q(dir / "missing.json") + outputs, "missing.json: no such file"},
      {"malformed JSON", Q(dir / "broken.json") + outputs, "broken.json"},
      {"malformed JSON line", Q(dir / "broken.json") + outputs, "line"},
      {"slot of the wrong kind", Q(dir / "wrongkind.json") + outputs, "Feed 1"},
      {"not a database", Q(dir / "text.db") + outputs, "text.db"},
      {"output folder missing", Q(model) + " -o " + Q(dir / "nowhere" / "x.db"), "nowhere"},
      {"output folder unwritable", Q(model) + " -o /proc/blockflow-out.db", "blockflow-out.db"},
      {"picture folder unwritable", Q(model) + " -o " + Q(db) + " --svg /proc/bf.svg", "bf.svg"},
      {"output not a database name", Q(model) + " -o " + Q(dir / "out.txt"), "out.txt"},
      {"output is the model", Q(model) + " -o " + Q(model), "is the model itself"},
      {"picture is the model", Q(model) + " -o " + Q(db) + " --svg " + Q(model), "model.json"},
      {"missing utility database", Q(model) + outputs + " --utility " + Q(dir / "nope.json"),
       "nope.json"},
      {"nothing to draw", Q(dir / "empty.json") + outputs, "empty.json: no blocks found"},
      {"model path too long", Q(deep / "model.json") + outputs, "characters long"},
  };
  // Taken once all the inputs exist and before the first run, so any difference later comes from
  // the program.
  const std::string before = bftest::FolderListing(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = RunCli("draw " + c.args);
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_NE(r.output.find(c.mentions), std::string::npos) << r.output;
    // The C++ runtime prints this word when an exception goes uncaught, so a crash can't pass for
    // an orderly refusal.
    EXPECT_EQ(r.output.find("terminate"), std::string::npos) << r.output;
    // Matters most when just the picture's folder is unwritable: the diagram could be written by
    // then, yet the old one must still be there.
    EXPECT_EQ(bftest::ReadFile(db), oldDb);
    EXPECT_EQ(bftest::ReadFile(svg), oldSvg);
    EXPECT_EQ(bftest::FolderListing(dir.path()), before);
  }
  // Two of the cases name the model as an output, so it must come through unchanged. It is a copy,
  // which keeps the bundled example out of reach.
  EXPECT_EQ(bftest::ReadFile(dir / "model.json"), bftest::ReadFile(kExamples / "three-block.json"));
}

TEST(DrawCommand, UsageErrors) {
  // The model files named here aren't created, so exit code 2 rather than 1 shows that the command
  // line is judged before any file is opened.
  struct Case {
    std::string args;
    std::string mentions;
  } const cases[] = {
      {"draw", "MODEL"},
      {"draw a.json --colour red", "--colour"},
      {"draw a.json b.json", "b.json"},
      {"render", "DIAGRAM"},
      {"check", "DIAGRAM"},
      {"validate", "MODEL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const auto r = RunCli(c.args);
    EXPECT_EQ(r.code, 2) << r.output;
    EXPECT_NE(r.output.find(c.mentions), std::string::npos) << r.output;
  }
  const auto help = RunCli("--help");
  EXPECT_EQ(help.code, 0);
  for (const char* verb : {"draw", "render", "convert", "check", "validate"})
    EXPECT_NE(help.output.find(verb), std::string::npos) << verb;
}

}  // namespace
