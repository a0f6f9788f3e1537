/*
 * Checks the stream table that OrganizePass1 builds from the block names, row by row and in list
 * order. Block by block, a stream named in a slot is claimed as inlet or outlet, which sets its
 * sink or source end; an end that no block claims is then tied to the left or right edge. A stream
 * claimed twice at the same end gets a renamed twin, and an ordinary block without inlets or
 * without outlets gets a dummy stream. The names must be there first, from ExtractObjectNames or
 * added by hand; GetDrawingData runs the whole sequence.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagram/Diagram.h"
#include "model/BoundaryNames.h"
#include "model/Codes.h"
#include "model/Port.h"
#include "model/Stream.h"
#include "model/StreamList.h"
#include "support/ProcessDiagram.h"

namespace {

// Table uses this for a null port, so a row tells the two apart only as long as no real port code
// is 0.
constexpr int kNoPort = 0;

// One row of the stream table: name, source and sink names, and the port code at each end
// (kNoPort for a boundary end, which has no port).
struct Row {
  std::string name;
  std::string source;
  int sourceCode;
  std::string sink;
  int sinkCode;
};

bool operator==(const Row& a, const Row& b) {
  return a.name == b.name && a.source == b.source && a.sourceCode == b.sourceCode &&
         a.sink == b.sink && a.sinkCode == b.sinkCode;
}

// GoogleTest finds this operator by argument-dependent lookup and prints readable rows on a
// failure instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << "{" << r.name << ": " << r.source << " (" << r.sourceCode << ") -> " << r.sink
            << " (" << r.sinkCode << ")}";
}

std::vector<Row> Table(StreamList& list) {
  std::vector<Row> rows;
  for (Stream* s = list.getfirst(); s; s = s->next) {
    // A null name is shown as "(null)" because building a std::string from a null pointer is
    // undefined.
    rows.push_back({s->name ? s->name : "(null)", s->sourceName ? s->sourceName : "(null)",
                    s->sourcePort ? s->sourcePort->portCode : kNoPort,
                    s->sinkName ? s->sinkName : "(null)",
                    s->sinkPort ? s->sinkPort->portCode : kNoPort});
  }
  return rows;
}

// Every boundary end points to the shared edge texts, and has no port.
void ExpectSharedBoundaries(StreamList& list) {
  for (Stream* s = list.getfirst(); s; s = s->next) {
    if (std::string(s->sourceName) == "**LEFT**") {
      // The text was compared above; here EXPECT_EQ on character pointers compares addresses, so a
      // private copy of the same text fails.
      EXPECT_EQ(s->sourceName, BOUNDARY_LEFT) << s->name;
      EXPECT_EQ(s->sourcePort, nullptr) << s->name;
    }
    if (std::string(s->sinkName) == "**RIGHT**") {
      EXPECT_EQ(s->sinkName, BOUNDARY_RIGHT) << s->name;
      EXPECT_EQ(s->sinkPort, nullptr) << s->name;
    }
  }
}

// A flowsheet with a column, a pumparound tied to it (visited first), a side exchanger, a
// calculator, a stream claimed twice as an inlet, a block with only outlets, one with only
// inlets, a block whose inlet and outlet share a name, and a block listed in two areas.
const std::string kScenario = R"(
  "_parent_object_": {"slots": {"AREA-1": null, "AREA-2": null}},
  "AREA-1": {"slots": {"__CLASS_ID__": 205, "PA-1": null, "T-100": null, "SX-1": null,
                       "CALC-1": null, "H-1": null}},
  "AREA-2": {"slots": {"__CLASS_ID__": 205, "H-2": null, "SRC-1": null, "LOOP-1": null,
                       "H-1": null}},
  "PA-1": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "PUMPAROUND", "BASE BLOCK": "T-100",
                     "Feed 1": "PA-DRAW", "EXIT STREAM": "PA-RET"}},
  "T-100": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "COLUMN",
                      "Feed 1": "CRUDE", "Feed 2": "MAKEUP", "SIDE EXCHANGER EXIT STREAM": "SX-OUT",
                      "Overhead vapor product": "OVHD", "Bottoms Product": "RESID",
                      "SIDE EXCHANGER INLET STREAM": "SX-IN"}},
  "SX-1": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "HEATX",
                     "INLET STREAM": "SX-IN", "EXIT STREAM": "SX-OUT"}},
  "CALC-1": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "CALCULATOR",
                       "Feed 1": "RESID", "EXIT STREAM": "CALC-OUT"}},
  "H-1": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "HEATER",
                    "Feed 1": "RESID", "EXIT STREAM": "H1-OUT"}},
  "H-2": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "HEATER", "INLET STREAM": "RESID"}},
  "SRC-1": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "FEEDER", "EXIT STREAM": "MAKEUP"}},
  "LOOP-1": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "MIXER",
                       "Feed 1": "LOOP", "EXIT STREAM": "LOOP"}}
)";

// PA-1 comes first and fills both ends of its two streams, its own and that of its base block
// T-100. This is why PA-DRAW and PA-RET precede the column's own streams and are complete without
// a claim by the column.
TEST(OrganizePass1, WholeScenarioStreamByStream) {
  auto d = bftest::MakeDiagram("pass1-scenario", kScenario);
  ASSERT_EQ(d->valid, 1) << CzoODB::LastDiagnostic();
  d->ExtractObjectNames();
  d->OrganizePass1();
  // MAKEUP, SX-OUT and SX-IN start with one end from T-100 and get the other when SRC-1 or SX-1 is
  // visited; the row keeps its place. On the column, "SIDE EXCHANGER EXIT STREAM" is an inlet and
  // "SIDE EXCHANGER INLET STREAM" an outlet, as the slots are named from the exchanger's side.
  // RESID goes to H-1 because CALC-1 claims nothing, so H-2 finds the sink taken and gets the twin
  // numbered 1. The second visit to H-1 adds no row.
  const std::vector<Row> expected = {
      {"PA-DRAW", "T-100", PORT_OUTLET, "PA-1", PORT_PA_DRAW},
      {"PA-RET", "PA-1", PORT_INLET, "T-100", PORT_PA_RETURN},
      {"CRUDE", "**LEFT**", kNoPort, "T-100", PORT_FEED},
      {"MAKEUP", "SRC-1", PORT_OUTLET, "T-100", PORT_FEED},
      {"SX-OUT", "SX-1", PORT_OUTLET, "T-100", PORT_INLET},
      {"OVHD", "T-100", PORT_OVHD_VAPOR, "**RIGHT**", kNoPort},
      {"RESID", "T-100", PORT_BOTTOMS, "H-1", PORT_FEED},
      {"SX-IN", "T-100", PORT_OUTLET, "SX-1", PORT_INLET},
      {"H1-OUT", "H-1", PORT_OUTLET, "**RIGHT**", kNoPort},
      {"RESID  <<dup #1>>", "**LEFT**", kNoPort, "H-2", PORT_INLET},
      {"{o}H-2", "H-2", PORT_DUMMY_OUTLET, "**RIGHT**", kNoPort},
      {"{i}SRC-1", "**LEFT**", kNoPort, "SRC-1", PORT_DUMMY_INLET},
  };
  const std::vector<Row> table = Table(*d->streamList);
  ASSERT_EQ(table.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(table[i], expected[i]) << i;
  ExpectSharedBoundaries(*d->streamList);
  // Twelve streams have 24 ends; six of them are boundary ends without a port, which leaves 18.
  EXPECT_EQ(d->streamList->numports(), 18);
  // No stream of the calculator or of the block whose inlet and outlet share a name.
  EXPECT_EQ(d->streamList->FindStream("CALC-OUT"), nullptr);
  EXPECT_EQ(d->streamList->FindStream("LOOP"), nullptr);
}

// The column's claims come first, so its ends keep PORT_FEED and PORT_OVHD_LIQUID where the
// scenario above has PORT_PA_RETURN and PORT_OUTLET. The pumparound's ends have the same codes in
// both orders, although other slots name its streams here.
TEST(OrganizePass1, ColumnVisitedFirstKeepsItsPortCodes) {
  auto d = bftest::MakeDiagram("pass1-column-first", R"(
    "_parent_object_": {"slots": {"AREA": null}},
    "AREA": {"slots": {"__CLASS_ID__": 205, "T-1": null, "PA-1": null}},
    "T-1": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "COLUMN",
                      "Feed 3": "PA-RET", "Overhead liquid product": "PA-DRAW"}},
    "PA-1": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "PUMPAROUND", "BASE BLOCK": "T-1",
                       "INLET STREAM": "PA-DRAW", "Bottoms Product": "PA-RET"}})");
  ASSERT_EQ(d->valid, 1);
  d->ExtractObjectNames();
  d->OrganizePass1();
  const std::vector<Row> expected = {
      {"PA-RET", "PA-1", PORT_INLET, "T-1", PORT_FEED},
      {"PA-DRAW", "T-1", PORT_OVHD_LIQUID, "PA-1", PORT_PA_DRAW},
  };
  EXPECT_EQ(Table(*d->streamList), expected);
}

// With no base block to name, the ends facing the column still get their ports and do not become
// boundary ends.
TEST(OrganizePass1, PumparoundWithoutBaseBlockIsTiedToNoBlock) {
  auto d = bftest::MakeDiagram("pass1-no-base", R"(
    "_parent_object_": {"slots": {"AREA": null}},
    "AREA": {"slots": {"__CLASS_ID__": 205, "PA-1": null}},
    "PA-1": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "PUMPAROUND",
                       "Feed 1": "D", "EXIT STREAM": "R"}})");
  ASSERT_EQ(d->valid, 1);
  d->ExtractObjectNames();
  d->OrganizePass1();
  const std::vector<Row> expected = {
      {"D", "", PORT_OUTLET, "PA-1", PORT_PA_DRAW},
      {"R", "PA-1", PORT_INLET, "", PORT_PA_RETURN},
  };
  EXPECT_EQ(Table(*d->streamList), expected);
}

// A chain: S1 feeds B1, S2 joins B1 to B2, S3 joins B2 to B3, and S4 leaves B3. B2 has no "ITEM
// MODEL", which the tests below depend on.
const std::string kThreeBlocks = R"(
  "_parent_object_": {"slots": {"AREA": null}},
  "AREA": {"slots": {"__CLASS_ID__": 205, "B1": null, "B2": null, "B3": null}},
  "B1": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "MIXER", "Feed 1": "S1",
                   "EXIT STREAM": "S2"}},
  "B2": {"slots": {"__CLASS_ID__": 405, "Feed 1": "S2", "EXIT STREAM": "S3"}},
  "B3": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "MIXER", "Feed 1": "S3",
                   "EXIT STREAM": "S4"}}
)";

// The loop stops at B2 rather than skipping it, so B3, though complete, adds neither S3 nor S4. S2
// has only its source by then, and the boundary pass gives it the right edge.
TEST(OrganizePass1, UnreadableItemModelEndsTheBlockLoopButNotTheBoundaryPass) {
  auto d = bftest::MakeDiagram("pass1-unreadable", kThreeBlocks);
  ASSERT_EQ(d->valid, 1);
  d->ExtractObjectNames();
  d->OrganizePass1();
  const std::vector<Row> expected = {
      {"S1", "**LEFT**", kNoPort, "B1", PORT_FEED},
      {"S2", "B1", PORT_OUTLET, "**RIGHT**", kNoPort},
  };
  EXPECT_EQ(Table(*d->streamList), expected);
}

TEST(OrganizePass1, EmptyBlockNameEndsTheBlockLoop) {
  auto d = bftest::MakeDiagram("pass1-empty-name", kThreeBlocks);
  ASSERT_EQ(d->valid, 1);
  // The list is filled by hand, without ExtractObjectNames. B3 is handled, the second entry stops
  // the loop, and B1 after it would have added S1 and S2.
  d->AddToBlockNamesList(const_cast<char*>("B3"));
  d->AddToBlockNamesList(const_cast<char*>(""));
  d->AddToBlockNamesList(const_cast<char*>("B1"));
  d->OrganizePass1();
  const std::vector<Row> expected = {
      {"S3", "**LEFT**", kNoPort, "B3", PORT_FEED},
      {"S4", "B3", PORT_OUTLET, "**RIGHT**", kNoPort},
  };
  EXPECT_EQ(Table(*d->streamList), expected);
}

TEST(OrganizePass1, BlockInTwoAreasClaimsItsStreamsOnce) {
  auto d = bftest::MakeDiagram("pass1-two-areas", R"(
    "_parent_object_": {"slots": {"A1": null, "A2": null}},
    "A1": {"slots": {"__CLASS_ID__": 205, "B": null}},
    "A2": {"slots": {"__CLASS_ID__": 205, "B": null}},
    "B": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "MIXER", "Feed 1": "S",
                    "EXIT STREAM": "P"}})");
  ASSERT_EQ(d->valid, 1);
  d->ExtractObjectNames();
  ASSERT_EQ(d->blockNames.GetLength(), 2);  // both entries are kept
  // A second round of claims would find the sink of S and the source of P taken and add renamed
  // twins, so the repeated block must add nothing.
  d->OrganizePass1();
  const std::vector<Row> expected = {
      {"S", "**LEFT**", kNoPort, "B", PORT_FEED},
      {"P", "B", PORT_OUTLET, "**RIGHT**", kNoPort},
  };
  EXPECT_EQ(Table(*d->streamList), expected);
}

TEST(OrganizePass1, CalculatorsContributeNoStreams) {
  auto d = bftest::MakeDiagram("pass1-calculators", R"(
    "_parent_object_": {"slots": {"AREA": null}},
    "AREA": {"slots": {"__CLASS_ID__": 205, "C1": null, "C2": null, "C3": null}},
    "C1": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "CALCULATOR", "Feed 1": "X"}},
    "C2": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "STREAM CALCULATOR",
                     "EXIT STREAM": "Y"}},
    "C3": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "calculator", "Feed 1": "Z"}})");
  ASSERT_EQ(d->valid, 1);
  d->ExtractObjectNames();
  d->OrganizePass1();
  // The match is exact and case-sensitive: "calculator" is an ordinary model, so C3 keeps its feed
  // and, having no outlet, gets the dummy stream {o}C3. C1 and C2 do not even get dummies.
  const std::vector<Row> expected = {
      {"Z", "**LEFT**", kNoPort, "C3", PORT_FEED},
      {"{o}C3", "C3", PORT_DUMMY_OUTLET, "**RIGHT**", kNoPort},
  };
  EXPECT_EQ(Table(*d->streamList), expected);
}

TEST(OrganizePass1, StreamsProducedTwiceGoToTheRightEdge) {
  auto d = bftest::MakeDiagram("pass1-produced-twice", R"(
    "_parent_object_": {"slots": {"AREA": null}},
    "AREA": {"slots": {"__CLASS_ID__": 205, "A": null, "B": null, "C": null}},
    "A": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "M", "Feed 1": "F1", "EXIT STREAM": "P"}},
    "B": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "M", "Feed 1": "F2", "EXIT STREAM": "P"}},
    "C": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "M", "Feed 1": "F3", "EXIT STREAM": "P"}})");
  ASSERT_EQ(d->valid, 1);
  bftest::DiagnosticLog log;
  d->ExtractObjectNames();
  d->OrganizePass1();
  // The first producer keeps the name; B and C find the source of P taken and get twins numbered 1
  // and 2. No block consumes any of the three, so each ends at the right edge.
  const std::vector<Row> expected = {
      {"F1", "**LEFT**", kNoPort, "A", PORT_FEED},
      {"P", "A", PORT_OUTLET, "**RIGHT**", kNoPort},
      {"F2", "**LEFT**", kNoPort, "B", PORT_FEED},
      {"P  <<dup #1>>", "B", PORT_OUTLET, "**RIGHT**", kNoPort},
      {"F3", "**LEFT**", kNoPort, "C", PORT_FEED},
      {"P  <<dup #2>>", "C", PORT_OUTLET, "**RIGHT**", kNoPort},
  };
  EXPECT_EQ(Table(*d->streamList), expected);
  // One message for each of the two renamed streams.
  EXPECT_EQ(log.texts.size(), 2u);
}

TEST(OrganizePass1, ManyStreamsAndLongNamesAreHandledWhole) {
  // 45 feeds on one block (beyond 39 per side) and names beyond 79 characters with a suffix.
  std::string feeds;
  for (int i = 0; i < 45; ++i)
    feeds += std::string(i ? ", " : "") + "\"F" + std::to_string(i) + "\"";
  const std::string longName(120, 'L');
  auto d =
      bftest::MakeDiagram("pass1-many", R"(
    "_parent_object_": {"slots": {"AREA": null}},
    "AREA": {"slots": {"__CLASS_ID__": 205, "BIG": null, "OTHER": null}},
    "BIG": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "MIXER", "Feed 1": [)" +
                                            feeds + R"(], "EXIT STREAM": ")" + longName + R"("}},
    "OTHER": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "MIXER",
                        "EXIT STREAM": ")" + longName +
                                            R"("}})");
  ASSERT_EQ(d->valid, 1);
  d->ExtractObjectNames();
  d->OrganizePass1();
  // 45 feeds, one long-named outlet of BIG, and two streams of OTHER: the renamed outlet and the
  // dummy inlet it gets for having no feed.
  ASSERT_EQ(d->streamList->numlinks(), 45 + 1 + 2);
  for (int i = 0; i < 45; ++i) {
    Stream* s = d->streamList->FindStream(("F" + std::to_string(i)).c_str());
    ASSERT_NE(s, nullptr) << i;
    EXPECT_STREQ(s->sinkName, "BIG");
    EXPECT_EQ(s->sinkPort->portCode, PORT_FEED);
  }
  // 120 characters plus a 12-character suffix make 132; a name cut short would not be found.
  Stream* renamed = d->streamList->FindStream((longName + "  <<dup #1>>").c_str());
  ASSERT_NE(renamed, nullptr);
  EXPECT_STREQ(renamed->sourceName, "OTHER");
}

TEST(OrganizePass1, UnusableDiagramBuildsNoTable) {
  bftest::MemDb("pass1-unusable", kThreeBlocks);
  CzoQorLib::SetCurrentProjectScenario("P", "S");
  Diagram::SetProcFileName(const_cast<char*>("mem:pass1-unusable"));
  Diagram::SetBlkDigFileName(const_cast<char*>(""));
  Diagram d;
  ASSERT_EQ(d.valid, 0);
  // Gives the block loop something to work on; with an empty name list the test would prove
  // little.
  d.AddToBlockNamesList(const_cast<char*>("B1"));
  d.OrganizePass1();  // must not reach for the missing stream list
  EXPECT_EQ(d.streamList, nullptr);
}

TEST(GetDrawingData, RunsNamesPortRestartAndStreamTable) {
  auto d = bftest::MakeDiagram("pass1-pipeline", kThreeBlocks);
  ASSERT_EQ(d->valid, 1);
  // Moves the identifier counter on, so that a first port with identifier 1 shows a restart.
  for (int i = 0; i < 5; ++i) Port::MakeID(ID_NEXT);
  d->GetDrawingData();
  EXPECT_EQ(d->blockNames.GetLength(), 3);
  ASSERT_EQ(d->streamList->numlinks(), 2);
  // Port identifiers restart for the drawing: the first port made is 1.
  EXPECT_EQ(d->streamList->getfirst()->sinkPort->id, 1);
  // S2 is the last stream, and its source port is the second one made: the left edge of S1 took no
  // identifier.
  EXPECT_EQ(d->streamList->tail->sourcePort->id, 2);
}

}  // namespace
