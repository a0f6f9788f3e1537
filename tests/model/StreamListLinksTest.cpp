#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostapi/PointerList.h"
#include "model/BlockList.h"
#include "model/Codes.h"
#include "model/Port.h"
#include "model/Stream.h"
#include "model/StreamList.h"
#include "shapes/Block.h"
#include "shapes/SimpleBlock.h"

namespace {

struct Line {
  int x1, y1, x2, y2;
  std::string name;
  bool operator==(const Line& o) const {
    return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2 && name == o.name;
  }
};

std::vector<Line> Lines(PointerList& links) {
  std::vector<Line> lines;
  for (Link* l = links.GetFirst(); l; l = l->next) {
    auto* info = static_cast<StreamInfoLink*>(l);
    lines.push_back({info->StartX(), info->StartY(), info->EndX(), info->EndY(), info->GetName()});
  }
  return lines;
}

// The edge blocks plus two equipment blocks, A at (160, 100) and B at (240, 50).
class CrossLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    Port::MakeID(ID_RESET);
    blocks_.initlist();
    a_ = Add("A", 160, 100);
    b_ = Add("B", 240, 50);
  }
  Block* Add(const char* name, int x, int y) {
    Block* block = new SimpleBlock();
    block->SetName(blocks_.CopyName(name));
    block->x = x;
    block->y = y;
    blocks_.additem(block);
    return block;
  }
  // A stream with the given ends and ports (null for none).
  Stream* AddStream(const char* name, const char* source, const char* sink, Port* sourcePort,
                    Port* sinkPort) {
    auto* s = new Stream(0, streams_.CopyName(source), streams_.CopyName(sink));
    s->SetName(streams_.CopyName(name));
    s->sourcePort = sourcePort;
    s->sinkPort = sinkPort;
    streams_.additem(s);
    return s;
  }
  Port* MakePort(int dx, int dy) {
    Port* p = streams_.MakePort(PORT_FEED);
    p->dx = dx;
    p->dy = dy;
    return p;
  }

  BlockList blocks_;
  StreamList streams_;
  Block* a_ = nullptr;
  Block* b_ = nullptr;
};

TEST_F(CrossLinks, EndPointsOfEachKindOfLine) {
  AddStream("FEED", "**LEFT**", "A", nullptr, MakePort(-20, -3));
  AddStream("PRODUCT", "B", "**RIGHT**", MakePort(20, 0), nullptr);
  AddStream("MIDDLE", "A", "B", MakePort(20, 7), MakePort(-20, -7));
  AddStream("THROUGH", "**LEFT**", "**RIGHT**", nullptr, nullptr);
  AddStream("ORPHAN", "A", "NO SUCH BLOCK", MakePort(20, 0), MakePort(-20, 0));
  // A pseudo stream has one port and is linked like a feed; the store leaves it undrawn.
  AddStream("{i}B", "**LEFT**", "B", nullptr, MakePort(0, 0));
  // A middle stream that lost its sink port has no line.
  AddStream("HALF", "A", "B", MakePort(20, 0), nullptr);

  streams_.InsertBlocksIntoStreams(&blocks_);
  EXPECT_EQ(streams_.FindStream("FEED")->sourceBlock, blocks_.getfirst());
  EXPECT_EQ(streams_.FindStream("FEED")->sinkBlock, a_);
  EXPECT_EQ(streams_.FindStream("ORPHAN")->sinkBlock, nullptr);

  PointerList links;
  streams_.InsertionPointsToList(&links);
  const std::vector<Line> expected = {
      {1, 97, 140, 97, "FEED"},
      {260, 50, 2998, 50, "PRODUCT"},
      {180, 107, 220, 43, "MIDDLE"},
      {1, 50, 240, 50, "{i}B"},
  };
  EXPECT_EQ(Lines(links), expected);
}

// Each end gets the block FindBlock finds: the first of its name, none for a missing name.
TEST_F(CrossLinks, EndsTakeTheFirstBlockOfTheirName) {
  Block* secondA = Add("A", 320, 50);
  Block* nameless = new SimpleBlock();
  blocks_.additem(nameless);
  Stream* ab = AddStream("AB", "A", "B", nullptr, nullptr);
  Stream* toNowhere = AddStream("LOOSE", "B", "NO SUCH BLOCK", nullptr, nullptr);
  auto* open = new Stream();
  open->SetName(streams_.CopyName("OPEN"));
  streams_.additem(open);

  streams_.InsertBlocksIntoStreams(&blocks_);
  EXPECT_EQ(blocks_.FindBlock("A"), a_);
  EXPECT_NE(secondA, a_);
  EXPECT_EQ(ab->sourceBlock, a_);
  EXPECT_EQ(ab->sinkBlock, b_);
  EXPECT_EQ(toNowhere->sourceBlock, b_);
  EXPECT_EQ(toNowhere->sinkBlock, nullptr);
  EXPECT_EQ(open->sourceBlock, nullptr);
  EXPECT_EQ(open->sinkBlock, nullptr);
  for (Stream* s = streams_.getfirst(); s; s = s->next) {
    EXPECT_EQ(s->sourceBlock, blocks_.FindBlock(s->sourceName)) << s->name;
    EXPECT_EQ(s->sinkBlock, blocks_.FindBlock(s->sinkName)) << s->name;
  }
}

TEST_F(CrossLinks, BoundaryArraysIndexedByPortIdentifier) {
  streams_.AssignBoundaryStreams();
  ASSERT_NE(streams_.feedDx, nullptr);
  EXPECT_EQ(streams_.feedDx[0], -1);
  EXPECT_EQ(streams_.productDy[0], -1);

  MakePort(0, 0);  // identifiers 1 and 2 go to ports of no stream
  MakePort(0, 0);
  Port* feed = MakePort(-20, 4);  // identifier 3
  ASSERT_EQ(feed->id, 3);
  AddStream("FEED", "**LEFT**", "A", nullptr, feed);
  Port* out = MakePort(20, -7);  // identifier 4
  AddStream("PRODUCT", "B", "**RIGHT**", out, nullptr);
  AddStream("MIDDLE", "A", "B", MakePort(1, 1), MakePort(2, 2));

  int* earlier = streams_.feedDx;
  streams_.AssignBoundaryStreams();
  EXPECT_NE(streams_.feedDx, earlier);
  // numports is 4 here (three streams, four ports), so the arrays have five entries.
  const std::vector<int> feedDx(streams_.feedDx, streams_.feedDx + 5);
  const std::vector<int> feedDy(streams_.feedDy, streams_.feedDy + 5);
  const std::vector<int> productDx(streams_.productDx, streams_.productDx + 5);
  const std::vector<int> productDy(streams_.productDy, streams_.productDy + 5);
  EXPECT_EQ(feedDx, (std::vector<int>{-1, -1, -1, -20, -1}));
  EXPECT_EQ(feedDy, (std::vector<int>{-1, -1, -1, 4, -1}));
  EXPECT_EQ(productDx, (std::vector<int>{-1, -1, -1, -1, 20}));
  EXPECT_EQ(productDy, (std::vector<int>{-1, -1, -1, -1, -7}));
  // Ports 5 and 6 (the middle stream's) lie beyond the arrays and are not recorded.
}

}  // namespace
