// Whole drawings: GetDrawingData on the process databases of tests/data, the block-diagram
// database read back and every record checked against the flowsheet that was drawn.
//
// The golden dump of tests/data/small-train.json is tests/data/small-train.golden.txt. After a
// deliberate change of the output, regenerate it with
//   BF_UPDATE_GOLDEN=1 ./test_store --gtest_filter='Golden.*'
// and explain the change in the commit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "store/DrawingChecks.h"
#include "store/StoreFixtures.h"
#include "support/ProcessDiagram.h"

namespace {

using storetest::DiagramOnFile;
using storetest::ReadRecords;
using storetest::Records;

// CheckDrawing compares the records with whatever the Diagram built, so a flowsheet that came out
// too small would still match. These fixed totals catch that.
struct ModelCase {
  const char* file;
  int blockRecords;
  int streamRecords;
  int pseudoStreams;
  int unconnectedBlocks;
  int unconnectedStreams;
  int openEnds;  // ends whose port the store could not use, each reported once
};

// Cuts the five characters of ".json": small-train.json gives pipeline-small-train. The prefix
// alone is longer than five, so the length passed to substr cannot wrap round.
std::string TagOf(const char* file) {
  std::string tag = std::string("pipeline-") + file;
  return tag.substr(0, tag.size() - 5);
}

int CountContaining(const std::vector<std::string>& texts, const std::string& piece) {
  int n = 0;
  for (const std::string& t : texts)
    if (t.find(piece) != std::string::npos) ++n;
  return n;
}

void PrintTo(const ModelCase& c, std::ostream* out) {
  *out << c.file;
}

class PipelineModels : public ::testing::TestWithParam<ModelCase> {};

// Checks the result in two steps: CheckDrawing compares the records with the flowsheet, then the
// totals are compared with the table. The log is created after the Diagram and before
// GetDrawingData, so it is in place when the drawing reports open ends.
TEST_P(PipelineModels, EveryRecordMatchesTheDrawnFlowsheet) {
  const ModelCase& c = GetParam();
  const std::string tag = TagOf(c.file);
  auto d = DiagramOnFile(tag, c.file);
  ASSERT_TRUE(d && d->valid) << CzoODB::LastDiagnostic();
  bftest::DiagnosticLog log;
  d->GetDrawingData();
  const Records records = ReadRecords("mem:" + tag + "-out");
  const storetest::DrawingSummary sum = storetest::CheckDrawing(*d, records);
  EXPECT_EQ(sum.blockRecords, c.blockRecords);
  EXPECT_EQ(sum.streamRecords, c.streamRecords);
  EXPECT_EQ(sum.pseudoStreams, c.pseudoStreams);
  EXPECT_EQ(sum.unconnectedBlockRecords, c.unconnectedBlocks);
  EXPECT_EQ(sum.unconnectedStreamRecords, c.unconnectedStreams);
  // CheckDrawing counts a stream before it parses the vertices but adds a path only afterwards, so
  // a line with fewer than two vertices makes the two totals differ.
  EXPECT_EQ(sum.geometry.paths, c.streamRecords);
  EXPECT_EQ(CountContaining(log.texts, "; the line "), c.openEnds);
  EXPECT_EQ(CountContaining(log.texts, "outside the drawing"), 0);
  if (::testing::Test::HasFailure()) std::cerr << storetest::Dump(records);
}

INSTANTIATE_TEST_SUITE_P(Models, PipelineModels,
                         ::testing::Values(ModelCase{"small-train.json", 3, 5, 0, 1, 1, 0},
                                           ModelCase{"crude-column.json", 7, 17, 0, 0, 0, 0},
                                           ModelCase{"pumparound-no-base.json", 3, 7, 0, 0, 0, 3},
                                           ModelCase{"self-loop.json", 3, 5, 0, 0, 0, 0},
                                           ModelCase{"two-areas.json", 3, 6, 0, 1, 0, 0},
                                           ModelCase{"calculator.json", 2, 3, 0, 3, 3, 0},
                                           ModelCase{"lowest-row.json", 19, 39, 0, 0, 0, 0}),
                         [](const ::testing::TestParamInfo<ModelCase>& info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // ending goes and each hyphen changes: two-areas.json becomes
                           // two_areas.
                           std::string name = info.param.file;
                           name = name.substr(0, name.size() - 5);
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

// The example flowsheets of examples/: every record checked, whatever they hold.
class ExampleModels : public ::testing::TestWithParam<const char*> {};

TEST_P(ExampleModels, EveryRecordMatchesTheDrawnFlowsheet) {
  const std::string path = std::string(BF_SOURCE_DIR) + "/examples/" + GetParam();
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  const std::string tag = std::string("example-") + GetParam();
  ASSERT_TRUE(
      CzoODB::CreateMemoryDatabase(("mem:" + tag).c_str(), storetest::ReadFile(path).c_str()))
      << CzoODB::LastDiagnostic();
  CzoQorLib::SetCurrentProjectScenario("P", "S");
  // The file names are set on the class and not on an object, which is why this comes before d.
  // Both strings are declared ahead of d and so outlive it.
  const std::string proc = "mem:" + tag;
  const std::string out = proc + "-out";
  Diagram::SetProcFileName(const_cast<char*>(proc.c_str()));
  Diagram::SetBlkDigFileName(const_cast<char*>(out.c_str()));
  Diagram d;
  ASSERT_TRUE(d.valid);
  d.GetDrawingData();
  const storetest::DrawingSummary sum = storetest::CheckDrawing(d, ReadRecords(out));
  EXPECT_GT(sum.blockRecords, 0);
  EXPECT_EQ(sum.geometry.paths, sum.streamRecords);
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleModels,
                         ::testing::Values("three-block.json", "crude-unit.json", "gas-plant.json"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           name = name.substr(0, name.size() - 5);
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

// Draws `file` and returns its records.
Records Draw(const char* file, std::vector<std::string>* diagnostics = nullptr) {
  // The suffix keeps these databases apart from the ones PipelineModels makes for the same file:
  // self-loop.json gives pipeline-self-loop-spot.
  const std::string tag = TagOf(file) + "-spot";
  auto d = DiagramOnFile(tag, file);
  // A Diagram that cannot be built gives empty records and no failure here, so it is the caller's
  // checks on the records that fail.
  if (!d || !d->valid) return {};
  bftest::DiagnosticLog log;
  d->GetDrawingData();
  if (diagnostics) *diagnostics = log.texts;
  return ReadRecords("mem:" + tag + "-out");
}

// Expected values written as literals. CheckDrawing takes blocks and faces from the Diagram
// itself, so a port put on the wrong face could pass there and fail only against a table of these.
struct Ends {
  const char* stream;
  const char* status;
  const char* sourceBlock;
  const char* sinkBlock;
  const char* sourceFace;
  const char* sinkFace;
};

// The first missing stream ends the helper and leaves the rest of the table unchecked, while the
// calling test goes on.
void ExpectEnds(const Records& records, const std::vector<Ends>& table) {
  for (const Ends& e : table) {
    ASSERT_TRUE(records.Has(e.stream)) << e.stream;
    const storetest::Record& r = records.At(e.stream);
    EXPECT_EQ(r.Get("Status"), e.status) << e.stream;
    EXPECT_EQ(r.Get("Source Block"), e.sourceBlock) << e.stream;
    EXPECT_EQ(r.Get("Sink Block"), e.sinkBlock) << e.stream;
    EXPECT_EQ(r.Get("Source Face"), e.sourceFace) << e.stream;
    EXPECT_EQ(r.Get("Sink Face"), e.sinkFace) << e.stream;
  }
}

// The table has lines at all four faces and at both edges of the drawing, and a return, PA RETURN,
// that leaves one left face and enters another.
TEST(PipelineSpots, ColumnWithPumparoundAndSideStripper) {
  const Records records = Draw("crude-column.json");
  ExpectEnds(records, {
                          {"CRUDE", "From Left", "**LEFT**", "E-100", "No Port", "Left"},
                          {"OVHD VAPOR", "In Middle", "T-100", "V-100", "Top", "Left"},
                          {"RESIDUE", "In Middle", "T-100", "LV-100", "Bottom", "Left"},
                          {"PA DRAW", "In Middle", "T-100", "PA-1", "Right", "Left"},
                          {"PA RETURN", "In Middle", "PA-1", "T-100", "Left", "Left"},
                          {"KERO DRAW", "In Middle", "T-100", "SS-1", "Right", "Left"},
                          {"STRIP VAPOR", "In Middle", "SS-1", "T-100", "Top", "Left"},
                          {"KEROSENE", "To Right", "SS-1", "**RIGHT**", "Bottom", "No Port"},
                          {"SOUR WATER", "To Right", "V-100", "**RIGHT**", "Top", "No Port"},
                          {"CW SUPPLY", "From Left", "**LEFT**", "E-101", "No Port", "Left"},
                      });
  EXPECT_EQ(records.At("T-100").Get("Display Name"), "Atmospheric column");
  EXPECT_EQ(records.At("T-100").Get("Height"), "100");
  EXPECT_EQ(records.At("T-100").Get("Width"), "35");
  EXPECT_EQ(records.At("SS-1").Get("Height"), "40");
  EXPECT_EQ(records.At("PA-1").Get("Height"), "10");
  EXPECT_EQ(records.At("LV-100").Get("Width"), "30");
  EXPECT_EQ(records.At("CRUDE").Get("Display Name"), "Crude oil");
  // An item without a display name has no such slot at all, rather than an empty one.
  EXPECT_FALSE(records.At("HOT CRUDE").Has("Display Name"));
  // Three inlets on the column's left face and three links: two separators, no pseudo names.
  EXPECT_EQ(records.At("T-100").Get("Inlets"), "\n\n");
}

TEST(PipelineSpots, PumparoundWithoutItsColumnEndsAtTheEdges) {
  std::vector<std::string> diagnostics;
  const Records records = Draw("pumparound-no-base.json", &diagnostics);
  ExpectEnds(records, {
                          // No base block: the draw comes from the left, the return goes right.
                          {"PA1 DRAW", "From Left", "**LEFT**", "PA-1", "No Port", "Left"},
                          {"PA1 RETURN", "To Right", "PA-1", "**RIGHT**", "Left", "No Port"},
                          // The base block names a column that was never drawn.
                          {"PA2 DRAW", "In Middle", "T-200", "PA-2", "Right", "Left"},
                          {"PA2 RETURN", "To Right", "PA-2", "**RIGHT**", "Left", "No Port"},
                      });
  // An undrawn column must not gain a record just because a base block names it, and the block
  // without a name must not be stored under an empty one.
  EXPECT_FALSE(records.Has(""));
  EXPECT_FALSE(records.Has("T-299"));
  EXPECT_EQ(CountContaining(diagnostics, "\"PA2 RETURN\": its sink \"T-299\" names no drawn"), 1);
  EXPECT_EQ(CountContaining(diagnostics, "\"PA1 DRAW\": its source \"\""), 1);
  EXPECT_EQ(CountContaining(diagnostics, "A block without a name was not drawn."), 1);
}

// One block is source and sink at once, so both ends are at ports and the status is In Middle even
// though no second block is involved.
TEST(PipelineSpots, SelfLoopRunsBetweenTwoFacesOfItsBlock) {
  const Records records = Draw("self-loop.json");
  ExpectEnds(records, {
                          {"LOOP DRAW", "In Middle", "PA-9", "PA-9", "Right", "Left"},
                          {"LOOP RETURN", "In Middle", "PA-9", "PA-9", "Left", "Right"},
                      });
  EXPECT_EQ(records.At("PA-9").Get("Display Name"), "Circulation loop");
  // A self-loop is linked once, as an outlet.
  EXPECT_EQ(records.At("PA-9").Get("Inlets"), "");
  // One separator means two links, LOOP DRAW and LOOP RETURN, both on the outlet side.
  EXPECT_EQ(records.At("PA-9").Get("Outlets"), "\n");
}

TEST(PipelineSpots, BlockInTwoAreasHasOneRecord) {
  const Records records = Draw("two-areas.json");
  int dup = 0;
  for (const std::string& name : records.order)
    if (name.find("<<dup") != std::string::npos) ++dup;
  EXPECT_EQ(dup, 0);
  EXPECT_EQ(records.At("V-1").Get("Display Name"), "Knockout drum");
  EXPECT_EQ(records.At("TK-1").Get("Display Name"), "Spare tank");
  ExpectEnds(records, {{"MIXED GAS", "In Middle", "M-1", "V-1", "Right", "Left"},
                       {"CONDENSATE", "To Right", "V-1", "**RIGHT**", "Bottom", "No Port"}});
}

TEST(PipelineSpots, CalculatorAndLooseItemsGoToTheBand) {
  const Records records = Draw("calculator.json");
  for (const char* name : {"CALC-1", "SPARE-1", "TK-2"}) {
    ASSERT_TRUE(records.Has(name)) << name;
    EXPECT_EQ(records.At(name).Get("Height"), "30") << name;
  }
  EXPECT_EQ(records.At("CALC-1").Get("Display Name"), "Yield calculator");
  for (const char* name : {"YIELD DATA", "TANK LOOP", "FLARE HEADER"})
    EXPECT_EQ(records.At(name).Get("Status"), "Unconnected") << name;
  EXPECT_EQ(records.At("YIELD DATA").Get("Display Name"), "Yield data");
  // The calculator's inlet is still drawn, between the blocks that really join it.
  ExpectEnds(records, {{"EFFLUENT", "In Middle", "R-1", "V-2", "Right", "Left"}});
}

// lowest-row.json: a column listed first in its area, before eighteen parallel heater trains;
// the arrangement puts it on the lowest row, at centre y 1000.
TEST(PipelineSpots, ColumnOnTheLowestRowKeepsItsBottomsLine) {
  const Records records = Draw("lowest-row.json");
  storetest::Point column;
  ASSERT_TRUE(storetest::ParsePoint(records.At("T-20").Get("Insertion Point"), column));
  // The column is the lowest block of the flowsheet (the unconnected band has none).
  for (const std::string& name : records.order) {
    storetest::Point p;
    // Among the records only those of blocks have a Height, so streams and the bounds record are
    // passed over before their insertion point is asked for.
    if (records.At(name).Has("Height") &&
        storetest::ParsePoint(records.At(name).Get("Insertion Point"), p)) {
      EXPECT_LE(p.y, column.y) << name;
    }
  }
  // Its bottoms port lies 50 below its centre: beyond the y range, inside the drawing.
  const int yRange = storetest::ExpectedRange(column.y);
  // With the column at y 1000 the range is 1040 and the port is at 1050, past 1039 but inside the
  // drawing height of 1120 that CheckDrawing expects. A line dropped for lying outside the y range
  // would be missed here.
  EXPECT_GT(column.y + 50, yRange - 1);
  std::vector<storetest::Point> path;
  ASSERT_TRUE(storetest::ParseVertices(records.At("SPLITTER BOTTOMS").Get("Vertices"), path));
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front().x, column.x);
  EXPECT_EQ(path.front().y, column.y + 50);
  EXPECT_EQ(records.At("SPLITTER BOTTOMS").Get("Source Face"), "Bottom");
  EXPECT_EQ(records.At("SPLITTER BOTTOMS").Get("Status"), "To Right");
}

std::string TempDir() {
  const char* env = std::getenv("BF_TEST_TMP");
  // An unset or empty BF_TEST_TMP falls back to a directory under the build tree.
  // create_directories accepts one that already exists and throws if it cannot make it.
  const std::string dir = env && *env ? env : std::string(BF_BINARY_DIR) + "/tests/store/tmp";
  std::filesystem::create_directories(dir);
  return dir;
}

// Two Diagrams, one after the other, drawing into the same file: the second run's records are
// exactly those one run of the second model gives on its own.
class TwoRuns : public ::testing::TestWithParam<const char*> {};

// The first model leaves records that the second must not keep. Both are drawn into the same file
// in turn, the second also into a memory database of its own, and the two dumps must be equal.
TEST_P(TwoRuns, SecondRunReplacesEveryRecord) {
  const std::string file = TempDir() + "/two-runs" + GetParam();
  // A file left by an earlier run would spoil the first half of the test; removing one that is not
  // there is no error.
  std::filesystem::remove(file);
  std::string first = storetest::ReadFile(storetest::DataPath("small-train.json"));
  std::string second = first;
  // The second model: one display name fewer, another one changed, one more unconnected block.
  const auto replace = [&second](const std::string& from, const std::string& to) {
    // Changes the first occurrence only. The text must be in the model: when find returns npos,
    // replace throws out_of_range and the test fails instead of going on with an unedited model.
    second.replace(second.find(from), from.size(), to);
  };
  replace("\"Display Name\": \"Feed flash drum\",", "");
  replace("Level valve", "Letdown valve");
  // P-901 takes two edits, a slot beside P-900 here and its own object in front of stream_list
  // below.
  replace("\"P-900\": null", "\"P-900\": null, \"P-901\": null");
  replace("\"stream_list\"",
          "\"P-901\": { \"slots\": { \"__CLASS_ID__\": 405 } }, \"stream_list\"");
  ASSERT_TRUE(CzoODB::CreateMemoryDatabase("mem:two-runs-first", first.c_str()));
  ASSERT_TRUE(CzoODB::CreateMemoryDatabase("mem:two-runs-second", second.c_str()))
      << CzoODB::LastDiagnostic();
  CzoQorLib::SetCurrentProjectScenario("P", "S");
  // The lambda returns void, which ASSERT_TRUE needs, and a failure leaves only the lambda. The
  // Diagram is destroyed when it returns, before the file is read or drawn into again.
  const auto run = [](const std::string& proc, const std::string& out) {
    Diagram::SetProcFileName(const_cast<char*>(proc.c_str()));
    Diagram::SetBlkDigFileName(const_cast<char*>(out.c_str()));
    Diagram d;
    ASSERT_TRUE(d.valid) << CzoODB::LastDiagnostic();
    d.GetDrawingData();
  };
  run("mem:two-runs-first", file);
  const Records afterFirst = ReadRecords(file);
  // Shows that the first run really stored what the second has to remove; without this the later
  // checks could pass on a file that did not hold it.
  EXPECT_EQ(afterFirst.At("V-101").Get("Display Name"), "Feed flash drum");
  EXPECT_FALSE(afterFirst.Has("P-901"));
  run("mem:two-runs-second", file);
  run("mem:two-runs-second", "mem:two-runs-alone");
  const Records afterSecond = ReadRecords(file);
  const Records alone = ReadRecords("mem:two-runs-alone");
  EXPECT_EQ(storetest::Dump(afterSecond), storetest::Dump(alone));
  EXPECT_FALSE(afterSecond.At("V-101").Has("Display Name"));
  EXPECT_EQ(afterSecond.At("LV-101").Get("Display Name"), "Letdown valve");
  EXPECT_TRUE(afterSecond.Has("P-901"));
}

INSTANTIATE_TEST_SUITE_P(Stores, TwoRuns, ::testing::Values(".db", ".json"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param + 1);
                         });

TEST(Golden, SmallTrainDumpIsUnchanged) {
  const Records records = Draw("small-train.json");
  // Stops an empty drawing from being written as the golden dump in update mode.
  ASSERT_FALSE(records.order.empty());
  const std::string dump = storetest::Dump(records);
  const std::string path = storetest::DataPath("small-train.golden.txt");
  const char* update = std::getenv("BF_UPDATE_GOLDEN");
  // Only the exact value 1 writes the file, and the test then ends without comparing.
  if (update && std::string(update) == "1") {
    // Binary mode keeps the line ends as they are in the dump. The temporary stream is closed at
    // the end of the statement.
    std::ofstream(path, std::ios::binary) << dump;
    std::cout << "wrote " << path << "\n";
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(path))
      << path << " is missing; run with BF_UPDATE_GOLDEN=1 to write it";
  EXPECT_EQ(dump, storetest::ReadFile(path));
}

}  // namespace
