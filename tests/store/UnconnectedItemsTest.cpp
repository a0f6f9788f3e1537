// The unconnected items: which names become items, their band below the drawing and "Ymax".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/BlockList.h"
#include "model/Stream.h"
#include "model/StreamList.h"
#include "shapes/SimpleBlock.h"
#include "store/DrawingChecks.h"
#include "store/StoreFixtures.h"
#include "support/ProcessDiagram.h"

namespace {

using storetest::ReadRecords;

// Checks how blocks and streams that are not part of the drawing are stored in a band below it,
// and how far down "Ymax" then reaches. Items are added to the diagram's two unconnected lists,
// Store writes them, and the tests read the records back. SetUp has to store the bounds first,
// because "Ymax" is added to that existing record. The last test covers the step before, in which
// listed names that were not drawn become the items of those lists.
class UnconnectedItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    diagram_ = bftest::MakeDiagram(Tag(), "");
    ASSERT_TRUE(diagram_ && diagram_->valid);
    out_ = "mem:" + Tag() + "-out";
    // The band's positions follow from these ranges: streams take x 0 to 500, blocks start to the
    // right of 500, and y counts from 1000 downwards.
    diagram_->xRange = 1000;
    diagram_->yRange = 1000;
    diagram_->StoreDrawingBounds(1000, 1080);
  }

  static std::string Tag() {
    return std::string("store-band-") +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  // Names restart at B0 on each call, so a second call on the same diagram would repeat them. The
  // name is copied through the list that receives the block.
  void AddBlocks(int n) {
    for (int i = 0; i < n; ++i) {
      auto* b = new SimpleBlock();
      b->SetName(diagram_->unconnectedBlocks->CopyName(("B" + std::to_string(i)).c_str()));
      diagram_->unconnectedBlocks->additem(b);
    }
  }
  void AddStreams(int n) {
    for (int i = 0; i < n; ++i) {
      auto* s = new Stream();
      s->SetName(diagram_->unconnectedStreams->CopyName(("S" + std::to_string(i)).c_str()));
      diagram_->unconnectedStreams->additem(s);
    }
  }
  void Store() {
    diagram_->StoreUnconnectedItems(diagram_->unconnectedBlocks, diagram_->unconnectedStreams);
  }

  std::unique_ptr<Diagram> diagram_;
  std::string out_;
};

TEST_F(UnconnectedItemsTest, YmaxWithoutItemsIs40BelowTheRange) {
  Store();
  // The value is kept in the diagram as well as in the record, and both have to agree.
  EXPECT_EQ(diagram_->drawingYMax, 1040);
  EXPECT_EQ(ReadRecords(out_).At("**MAXIMUMS**").Get("Ymax"), "1040");
}

TEST_F(UnconnectedItemsTest, BlocksFillRowsOfTheRightHalf) {
  AddBlocks(9);
  Store();
  // Seven blocks fit in a row, 80 apart from 540 on. The eighth starts again at x 540, 60 lower.
  const storetest::Records records = ReadRecords(out_);
  // Centres 540, 620, ..., 1020: the block that crosses the range ends its row.
  const std::vector<std::string> expected = {"540,1030,0",  "620,1030,0", "700,1030,0",
                                             "780,1030,0",  "860,1030,0", "940,1030,0",
                                             "1020,1030,0", "540,1090,0", "620,1090,0"};
  for (int i = 0; i < 9; ++i) {
    const storetest::Record& r = records.At("B" + std::to_string(i));
    EXPECT_EQ(r.Get("Insertion Point"), expected[i]) << i;
    EXPECT_EQ(r.Get("Height"), "30");
    EXPECT_EQ(r.Get("Width"), "40");
    EXPECT_EQ(r.Get("Inlets"), "");
    EXPECT_EQ(r.Get("Outlets"), "");
  }
  // The second row has its centres at 1090, and the band ends 30 below them, at 1120.
  EXPECT_EQ(records.At("**MAXIMUMS**").Get("Ymax"), "1120");
}

TEST_F(UnconnectedItemsTest, YmaxFollowsTheLastBlockOrStream) {
  struct Case {
    int blocks;
    int streams;
    int ymax;
  };
  const std::vector<Case> cases = {
      {1, 0, 1060},  // one block: 60 below the range
      {0, 3, 1060},  // three lines at +15, +30, +45: 15 below the last
      {0, 1, 1040},  // one line at +15 stays above the margin
      {7, 0, 1120},  // the seventh block ends its row, so the next row is counted
      {1, 5, 1090},  // five lines reach below the block row
  };
  for (const Case& c : cases) {
    // A fresh diagram per case; the one of the fixture goes first, so that no handle of an
    // earlier diagram closes the database under the new one.
    diagram_.reset();
    CzoODB::DropMemoryDatabases();
    // SetUp uses the same tag again, since the test name has not changed. It also restores the
    // ranges and the bounds record that the next Store depends on.
    SetUp();
    AddBlocks(c.blocks);
    AddStreams(c.streams);
    Store();
    EXPECT_EQ(diagram_->drawingYMax, c.ymax) << c.blocks << " blocks, " << c.streams;
    EXPECT_EQ(ReadRecords(out_).At("**MAXIMUMS**").Get("Ymax"), std::to_string(c.ymax));
  }
}

TEST_F(UnconnectedItemsTest, StreamsAreShortLinesInTheLeftHalf) {
  AddStreams(3);
  Store();
  const storetest::Records records = ReadRecords(out_);
  for (int k = 0; k < 3; ++k) {
    // The third line lies at 1015 + 30 = 1045, with its tag 7 above it at 1038.
    const int y = 1015 + 15 * k;
    const storetest::Record& r = records.At("S" + std::to_string(k));
    EXPECT_EQ(r.Get("Vertices"), "2;0," + std::to_string(y) + ",0;500," + std::to_string(y) + ",0");
    EXPECT_EQ(r.Get("Tag Position"), "40," + std::to_string(y - 7) + ",0");
    EXPECT_EQ(r.Get("Status"), "Unconnected");
    EXPECT_EQ(r.Get("Source Face"), "No Port");
    EXPECT_EQ(r.Get("Sink Face"), "No Port");
    EXPECT_EQ(r.Get("Source Block"), "<empty>");
    EXPECT_EQ(r.Get("Sink Block"), "<empty>");
  }
  EXPECT_EQ(records.At("**MAXIMUMS**").Get("Ymax"), "1060");
}

TEST_F(UnconnectedItemsTest, NoBoundsRecordMeansNoYmax) {
  CzoODB db(0, out_.c_str(), 1);
  // Removes the record SetUp wrote. Store must not create it anew just to hold "Ymax", but must
  // still write the items.
  ASSERT_TRUE(db.DeleteObjects("**MAXIMUMS**"));
  AddBlocks(1);
  Store();
  const storetest::Records records = ReadRecords(out_);
  EXPECT_FALSE(records.Has("**MAXIMUMS**"));
  EXPECT_TRUE(records.Has("B0"));
}

TEST(GenerateUnconnectedItems, NamesNotDrawnBecomeItemsOnce) {
  auto d = bftest::MakeDiagram("store-generate", "");
  ASSERT_TRUE(d && d->valid);
  // The lists are filled by hand in place of the build stages. They stand for what was drawn, and
  // the names added further down stand for what the model mentions; the items are the difference.
  d->blockList->initlist();
  auto* drawn = new SimpleBlock();
  drawn->SetName(d->blockList->CopyName("DRAWN"));
  d->blockList->additem(drawn);
  auto* s = new Stream();
  s->SetName(d->streamList->CopyName("ROUTED"));
  d->streamList->additem(s);
  // A name listed twice (a block in two areas) gives one item.
  for (const char* name : {"DRAWN", "LONE", "TWICE", "TWICE", "**LEFT**"})
    d->AddToBlockNamesList(const_cast<char*>(name));
  for (const char* name : {"ROUTED", "ORPHAN", "ORPHAN"})
    d->AddToStreamNamesList(const_cast<char*>(name));
  d->GenerateUnconnectedItems(d->blockList, d->streamList, d->unconnectedBlocks,
                              d->unconnectedStreams);
  std::vector<std::string> blocks, streams;
  // The items keep the order in which their names were first listed. Their 30 by 40 size is what
  // the block records of the band show as Height and Width.
  for (Block* b : storetest::BlocksOf(d->unconnectedBlocks)) {
    blocks.push_back(b->name);
    EXPECT_EQ(b->blockType, -15);
    EXPECT_EQ(b->height, 30);
    EXPECT_EQ(b->width, 40);
  }
  for (Stream* t : storetest::StreamsOf(d->unconnectedStreams)) {
    streams.push_back(t->name);
    // Without end names and ports, such a stream is later recorded as "Unconnected" with empty
    // block slots.
    EXPECT_EQ(t->sourceName, nullptr);
    EXPECT_EQ(t->sinkName, nullptr);
    EXPECT_EQ(t->sourcePort, nullptr);
  }
  EXPECT_EQ(blocks, (std::vector<std::string>{"LONE", "TWICE"}));
  EXPECT_EQ(streams, (std::vector<std::string>{"ORPHAN"}));
}

}  // namespace
