// The four edge blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>

#include "ShapeFixtures.h"
#include "hostapi/PointerList.h"
#include "layout/BlockG.h"
#include "model/BoundaryNames.h"
#include "model/Codes.h"
#include "shapes/BoundaryBlocks.h"

namespace {

// Checks the four edge blocks: their constructor values, and that naming, placing and port calls
// leave them as they were. The parameterised suite builds a fresh block from each case's factory
// and compares it with the literals in the case, whose four ranges are listed in the order
// GetRanges fills them. The plain tests cover the shared name pointers, the identifier counter and
// the link counts.
struct EdgeCase {
  const char* name;
  std::function<Block*()> make;
  int id;
  int xMin, yMax, xMax, yMin;
  int rightSeq, leftSeq;
};

void PrintTo(const EdgeCase& c, std::ostream* os) {
  *os << c.name;
}

class EdgeBlockTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeBlockTest, ConstructorDefaults) {
  const EdgeCase& c = GetParam();
  std::unique_ptr<Block> b(c.make());
  EXPECT_EQ(b->GetID(), c.id);
  EXPECT_EQ(b->blockType, BLOCK_BOUNDARY);
  ASSERT_NE(b->name, nullptr);
  EXPECT_STREQ(b->name, c.name);
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(b->x, 0);
  EXPECT_EQ(b->y, 0);
  EXPECT_EQ(b->height, 0);
  EXPECT_EQ(b->width, 0);
  int a = 0, bb = 0, cc = 0, d = 0;
  b->GetRanges(a, bb, cc, d);
  EXPECT_EQ(a, c.xMin);
  EXPECT_EQ(bb, c.yMax);
  EXPECT_EQ(cc, c.xMax);
  EXPECT_EQ(d, c.yMin);
  int rs = 0, ls = 0, unused = 0, in = -1, out = -1;
  b->GetBlockStats(rs, ls, unused, 0, in, out);
  EXPECT_EQ(rs, c.rightSeq);
  EXPECT_EQ(ls, c.leftSeq);
  EXPECT_EQ(in, 0);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(b->numStages, 0);
  ASSERT_NE(b->inlets, nullptr);
  ASSERT_NE(b->outlets, nullptr);
  EXPECT_EQ(b->inlets->GetFirst(), nullptr);
  EXPECT_EQ(b->outlets->GetFirst(), nullptr);
  EXPECT_EQ(b->ports, nullptr);
}

TEST_P(EdgeBlockTest, VirtualOperationsChangeNothing) {
  const EdgeCase& c = GetParam();
  std::unique_ptr<Block> b(c.make());
  const char* before = b->name;
  char other[] = "OTHER";
  b->SetName(other);
  EXPECT_EQ(b->name, before);
  BlockG node;
  // An equipment shape on this node would move to (4 + 1) * 80 = 400 and (5 + 1) * 50 = 300, so x
  // and y staying 0 shows that the edge block ignores it.
  node.gridColumn = 4;
  node.gridRow = 5;
  b->PlaceBlock(&node);
  b->PlaceBoundingRect();
  b->InstallPorts();
  b->PositionPorts();
  EXPECT_EQ(b->x, 0);
  EXPECT_EQ(b->y, 0);
  int a = 0, bb = 0, cc = 0, d = 0;
  b->GetRanges(a, bb, cc, d);
  EXPECT_EQ(a, c.xMin);
  EXPECT_EQ(bb, c.yMax);
  EXPECT_EQ(cc, c.xMax);
  EXPECT_EQ(d, c.yMin);
  EXPECT_EQ(b->ports, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, EdgeBlockTest,
    ::testing::Values(
        EdgeCase{"**LEFT**", [] { return new LeftSide(); }, -1, -18, -18, 0, -18, 0, 16777216},
        EdgeCase{"**HIGH**", [] { return new HighSide(); }, -2, -18, -18, -18, 2000, 16777216,
                 16777216},
        EdgeCase{"**LOW**", [] { return new LowSide(); }, -3, -18, 0, -18, -18, 16777216, 16777216},
        EdgeCase{"**RIGHT**", [] { return new RightSide(); }, -4, 3000, -18, -18, -18, 16777216,
                 0}),
    [](const ::testing::TestParamInfo<EdgeCase>& info) {
      // Strips the two asterisks at each end, which a test name may not contain: "**LEFT**" has 8
      // characters, so 4 are taken from position 2. A name shorter than 4 would make the count
      // wrap.
      return std::string(info.param.name).substr(2, std::strlen(info.param.name) - 4);
    });

TEST(EdgeBlocks, NamesAreTheSharedEdgeTexts) {
  LeftSide l;
  HighSide h;
  LowSide lo;
  RightSide r;
  // These compare char pointers, not texts, so a private copy with equal letters would fail.
  EXPECT_EQ(l.name, BOUNDARY_LEFT);
  EXPECT_EQ(h.name, BOUNDARY_HIGH);
  EXPECT_EQ(lo.name, BOUNDARY_LOW);
  EXPECT_EQ(r.name, BOUNDARY_RIGHT);
}

TEST(EdgeBlocks, DoNotDrawIdentifiers) {
  Block::MakeID(ID_RESET);
  LeftSide l;
  RightSide r;
  // An argument of 0 reads the last identifier without drawing one, so 0 after the reset means
  // neither constructor advanced the counter.
  EXPECT_EQ(Block::MakeID(0), 0);
}

TEST(EdgeBlocks, RightSideStatsAfterThreeProducts) {
  shapetest::StreamTable t;
  RightSide r;
  for (const char* n : {"P1", "P2", "P3"})
    shapetest::HangInlet(r, t.Add(n, "B", PORT_OUTLET, "**RIGHT**", 0));
  int rs = 0, ls = -1, unused = 0, in = 0, out = -1;
  r.GetBlockStats(rs, ls, unused, 0, in, out);
  EXPECT_EQ(rs, 16777216);
  EXPECT_EQ(ls, 0);
  EXPECT_EQ(in, 3);
  EXPECT_EQ(out, 0);
}

}  // namespace
