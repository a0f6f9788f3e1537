// The store driver: drawing ranges and bounds, blocks as obstacles and records, routing and
// the range test, on flowsheets whose blocks the test places itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/BlockList.h"
#include "model/Port.h"
#include "model/StreamList.h"
#include "shapes/Block.h"
#include "store/DrawingChecks.h"
#include "store/StoreFixtures.h"
#include "support/ProcessDiagram.h"

namespace {

using storetest::ReadRecords;

TEST(SetDrawingRanges, StepsBy80WithAMarginOfAtLeast40AndAMinimumOf1000) {
  auto d = bftest::MakeDiagram("store-ranges", "");
  ASSERT_TRUE(d && d->valid);
  struct Case {
    int largest;
    int range;
  };
  const std::vector<Case> cases = {
      {0, 1000},    {-50, 1000},  {920, 1000},  {960, 1040},  {1000, 1040},
      {1030, 1080}, {1040, 1120}, {1079, 1120}, {1080, 1120}, {1081, 1160},
      {1110, 1160}, {1120, 1200}, {5000, 5040},
  };
  for (const Case& c : cases) {
    d->SetDrawingRanges(c.largest, 0);
    EXPECT_EQ(d->xRange, c.range) << "x " << c.largest;
    EXPECT_EQ(d->yRange, 1000);
    d->SetDrawingRanges(0, c.largest);
    EXPECT_EQ(d->yRange, c.range) << "y " << c.largest;
    EXPECT_EQ(d->xRange, 1000);
  }
}

TEST(StoreDrawingBounds, WritesXlocAndYlocAsNumbersAndReplacesTheOldRecord) {
  auto d = bftest::MakeDiagram("store-bounds", "");
  ASSERT_TRUE(d && d->valid);
  d->StoreDrawingBounds(1200, 1160);
  char object[] = "**MAXIMUMS**";
  char slot[] = "Ymax";
  char value[] = "1040";
  ASSERT_EQ(d->AddToBlkDigSlot(object, slot, value), 1);
  d->StoreDrawingBounds(1000, 1080);
  CzoODB db(0, "mem:store-bounds-out", 0);
  double x = 0, y = 0;
  ASSERT_TRUE(db.GetValue("**MAXIMUMS**", "Xloc", x, nullptr, 0));
  ASSERT_TRUE(db.GetValue("**MAXIMUMS**", "Yloc", y, nullptr, 0));
  EXPECT_EQ(x, 1000);
  EXPECT_EQ(y, 1080);
  const storetest::Record r = ReadRecords("mem:store-bounds-out").At("**MAXIMUMS**");
  EXPECT_EQ(r.SlotNames(), (std::vector<std::string>{"Xloc", "Yloc"}));
}

TEST(StoreDiagramData, NoEquipmentGivesTheMinimumDrawing) {
  auto d = bftest::MakeDiagram("store-empty", "");
  ASSERT_TRUE(d && d->valid);
  d->blockList->initlist();
  d->StoreDiagramData(d->blockList, d->streamList);
  EXPECT_EQ(d->xRange, 1000);
  EXPECT_EQ(d->yRange, 1000);
  const storetest::Records records = ReadRecords("mem:store-empty-out");
  // Only the bounds: the four edge blocks never reach the database.
  EXPECT_EQ(records.order, (std::vector<std::string>{"**MAXIMUMS**"}));
  EXPECT_EQ(records.At("**MAXIMUMS**").Get("Xloc"), "1000");
  EXPECT_EQ(records.At("**MAXIMUMS**").Get("Yloc"), "1080");
}

// A column with a feed, an overhead product, a side stream to a stripper and its bottoms to a
// heater, a receiver that only takes the overhead (so it has a pseudo outlet), and a block with
// only an outlet (a pseudo inlet).
const char kColumnTrain[] = R"(
  "_parent_object_": {"slots": {"AREA": null}},
  "AREA": {"slots": {"__CLASS_ID__": 205, "T-1": null, "SS-1": null, "H-1": null,
                     "D-1": null, "SRC": null}},
  "T-1": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "COLUMN", "Feed 1": "FEED",
                    "Overhead vapor product": "OVHD", "Bottoms Product": "BTMS",
                    "SIDE EXCHANGER INLET STREAM": "SIDE", "Feed 2": "MAKEUP"}},
  "SS-1": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "SIDESTRIPPER", "Feed 1": "SIDE",
                     "Bottoms Product": "KERO"}},
  "H-1": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "HEATER", "INLET STREAM": "BTMS",
                    "EXIT STREAM": "RESID"}},
  "D-1": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "DRUM2", "Feed 1": "OVHD"}},
  "SRC": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "FEEDER", "EXIT STREAM": "MAKEUP"}}
)";

// Runs the stages up to the block links, then puts each named block on its grid point.
struct Placed {
  const char* block;
  int column;
  int row;
};

void BuildAndPlace(Diagram& d, const std::vector<Placed>& places) {
  d.ExtractObjectNames();
  Port::MakeID(ID_RESET);
  d.OrganizePass1();
  d.blockList->initlist();
  d.blockList->BuildBlocks(d.streamList);
  d.blockList->InsertStreamsIntoBlocks(d.streamList);
  d.streamList->InsertBlocksIntoStreams(d.blockList);
  for (const Placed& p : places) {
    Block* b = d.blockList->FindBlock(p.block);
    ASSERT_NE(b, nullptr) << p.block;
    storetest::PlaceAt(*d.blockList, *b, p.column, p.row);
  }
}

TEST(StoreDiagramData, ColumnOnTheLowestRowKeepsItsBottomsLine) {
  auto d = bftest::MakeDiagram("store-lowest-row", kColumnTrain);
  ASSERT_TRUE(d && d->valid);
  bftest::DiagnosticLog log;
  // The column's centre y is 1000, so the y range is 1040 and its bottoms port lies at 1050:
  // beyond the range, inside the drawing.
  BuildAndPlace(*d,
                {{"SRC", 0, 17}, {"T-1", 2, 19}, {"SS-1", 4, 17}, {"H-1", 4, 15}, {"D-1", 4, 13}});
  d->StoreDiagramData(d->blockList, d->streamList);
  d->GenerateUnconnectedItems(d->blockList, d->streamList, d->unconnectedBlocks,
                              d->unconnectedStreams);
  d->StoreUnconnectedItems(d->unconnectedBlocks, d->unconnectedStreams);
  EXPECT_EQ(d->yRange, 1040);
  const storetest::Records records = ReadRecords("mem:store-lowest-row-out");
  ASSERT_TRUE(records.Has("BTMS"));
  std::vector<storetest::Point> path;
  ASSERT_TRUE(storetest::ParseVertices(records.At("BTMS").Get("Vertices"), path));
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front().y, 1050);
  EXPECT_EQ(records.At("BTMS").Get("Source Face"), "Bottom");
  EXPECT_EQ(records.At("**MAXIMUMS**").Get("Yloc"), "1120");

  const storetest::DrawingSummary sum = storetest::CheckDrawing(*d, records);
  EXPECT_EQ(sum.blockRecords, 5);
  // FEED, OVHD, BTMS, SIDE, MAKEUP, KERO, RESID; {o}D-1 and {i}SRC are pseudo streams.
  EXPECT_EQ(sum.streamRecords, 7);
  EXPECT_EQ(sum.pseudoStreams, 2);
  EXPECT_EQ(sum.geometry.endFaultPaths, 0) << geomcheck::ReportText(sum.geometry);
  EXPECT_TRUE(log.texts.empty()) << log.texts.front();
}

TEST(StoreDiagramData, StreamWithAnEndOutsideTheAreaIsReportedAndNotStored) {
  auto d = bftest::MakeDiagram("store-outside", kColumnTrain);
  ASSERT_TRUE(d && d->valid);
  bftest::DiagnosticLog log;
  BuildAndPlace(*d, {{"SRC", 0, 1}, {"T-1", 2, 2}, {"SS-1", 4, 1}, {"H-1", 4, 3}, {"D-1", 4, 0}});
  // Moved after the ranges were taken: the heater's lines end beyond the drawing.
  Block* heater = d->blockList->FindBlock("H-1");
  heater->x = 1100;
  d->StoreDiagramData(d->blockList, d->streamList);
  const storetest::Records records = ReadRecords("mem:store-outside-out");
  EXPECT_EQ(d->xRange, 1000);
  EXPECT_FALSE(records.Has("BTMS"));
  EXPECT_FALSE(records.Has("RESID"));
  EXPECT_TRUE(records.Has("FEED"));
  EXPECT_TRUE(records.Has("KERO"));
  int outside = 0;
  for (const std::string& t : log.texts)
    if (t.find("outside the drawing") != std::string::npos) ++outside;
  EXPECT_EQ(outside, 2);
}

TEST(StoreDiagramData, RoutesEveryLineInsideTheArea) {
  auto d = bftest::MakeDiagram("store-routes", kColumnTrain);
  ASSERT_TRUE(d && d->valid);
  BuildAndPlace(*d, {{"SRC", 0, 1}, {"T-1", 2, 2}, {"SS-1", 4, 1}, {"H-1", 4, 3}, {"D-1", 4, 0}});
  d->StoreDiagramData(d->blockList, d->streamList);
  d->GenerateUnconnectedItems(d->blockList, d->streamList, d->unconnectedBlocks,
                              d->unconnectedStreams);
  d->StoreUnconnectedItems(d->unconnectedBlocks, d->unconnectedStreams);
  const storetest::Records records = ReadRecords("mem:store-routes-out");
  const storetest::DrawingSummary sum = storetest::CheckDrawing(*d, records);
  EXPECT_EQ(sum.streamRecords, 7);
  EXPECT_EQ(sum.geometry.paths, 7);
  // The feed comes from the left edge, the products leave at the right edge.
  EXPECT_EQ(records.At("FEED").Get("Status"), "From Left");
  EXPECT_EQ(records.At("FEED").Get("Sink Face"), "Left");
  EXPECT_EQ(records.At("OVHD").Get("Source Face"), "Top");
  EXPECT_EQ(records.At("OVHD").Get("Sink Face"), "Left");
  EXPECT_EQ(records.At("KERO").Get("Status"), "To Right");
  EXPECT_EQ(records.At("KERO").Get("Source Face"), "Bottom");
  EXPECT_EQ(records.At("SIDE").Get("Source Face"), "Right");
  EXPECT_EQ(records.At("D-1").Get("Outlets"), "{o}D-1");
  EXPECT_EQ(records.At("SRC").Get("Inlets"), "{i}SRC");
}

}  // namespace
