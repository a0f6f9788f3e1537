/*
 * Runs the list's single-purpose layout steps one at a time on small hand-built graphs: tracing a
 * placed graph, counting close pairs, centring rows, saving an outlet order and measuring branch
 * depth. A graph is loaded, cells or states are often set by hand to isolate one effect, then the
 * step runs and the list's counters and node fields are read back. The node field state links
 * several steps: the traces use it as a visited mark, while the depth walk stores depths in it. A
 * test therefore has to prepare the states before a walk, with Reactivate for a trace or
 * Deactivate for a depth measurement.
 */
#include <gtest/gtest.h>

#include <vector>

#include "layout/BlockG.h"
#include "layout/BlockGList.h"
#include "layout/LayoutConstants.h"
#include "layout/LayoutGraphs.h"

namespace {

using layout_test::LoadGraph;
using layout_test::TestGraph;

constexpr int R = LINK_RIGHT_EDGE;

std::vector<int> Outs(const BlockGList& list, int node) {
  const BlockG& v = list.nodes[node];
  return std::vector<int>(v.outs, v.outs + v.numOuts);
}

void SetCell(BlockGList& list, int node, int column, int row) {
  list.nodes[node].gridColumn = column;
  list.nodes[node].gridRow = row;
}

// Placement of the recycle graph 0 -> A, A -> B, B -> [A, right edge], then a fresh trace.
class TraceTest : public ::testing::Test {
 protected:
  // The placement pass leaves cells, but also visited states, entry counts and scores. These are
  // cleared one by one because ResetAll would zero the cells too, and the trace needs them.
  void SetUp() override {
    LoadGraph(list_, {{{1}, {2}, {1, R}}, {}});
    list_.ResetAll();
    list_.AssignPositions2(0, 0, -1);
    list_.ResetRefCount();
    list_.Reactivate();
    list_.ResetEvalParams();
  }
  BlockGList list_;
};

TEST_F(TraceTest, TracePositionsAlsoScoresTheParentOfARightEdgeLink) {
  list_.TracePositions(0, 0);
  EXPECT_EQ(list_.forwardShift, 2);
  EXPECT_EQ(list_.backwardShift, 1);
  // The 37 comes from link A -> B; visiting B adds 36 for its link back to A and 36 for its
  // right-edge link. The placement pass scores 73 on this graph, without the last 36.
  EXPECT_EQ(list_.columnSlack, 37 + 36 + 36);
  EXPECT_EQ(list_.downShift + list_.upShift + list_.columnOverflow + list_.rowOverflow, 0);
  EXPECT_EQ(list_.maxColumn, 1);
  // Here rowsUsed is the deepest row index, so a graph lying wholly on row 0 gives 0, where the
  // placement pass gives 1.
  EXPECT_EQ(list_.rowsUsed, 0);
  EXPECT_EQ(list_.nodes[0].refCount, 1);
  EXPECT_EQ(list_.nodes[1].refCount, 1);
  EXPECT_EQ(list_.nodes[2].refCount, 2);
  for (int v = 0; v < 3; ++v) EXPECT_EQ(list_.nodes[v].state, NODE_INACTIVE);
  EXPECT_EQ(list_.nodes[1].gridColumn, 0);
  EXPECT_EQ(list_.nodes[2].gridColumn, 1);
}

TEST_F(TraceTest, TracePositionsRaisesRowsUsedToTheDeepestRow) {
  // With B on row 7 and A on row 0, A -> B goes down 7 rows and B -> A goes up 7.
  SetCell(list_, 2, 1, 7);
  list_.TracePositions(0, 0);
  EXPECT_EQ(list_.rowsUsed, 7);
  EXPECT_EQ(list_.downShift, 7);
  EXPECT_EQ(list_.upShift, 7);
}

TEST_F(TraceTest, TracePositionsStartsFromTheCurrentStates) {
  // A visited node is not entered: the link into it still scores its 37, but its entry count stays
  // 0 and its own links add nothing.
  list_.nodes[2].state = NODE_INACTIVE;
  list_.TracePositions(0, 0);
  EXPECT_EQ(list_.backwardShift, 0);
  EXPECT_EQ(list_.columnSlack, 37);
  EXPECT_EQ(list_.nodes[2].refCount, 0);
}

TEST(TracePositions2Test, ScoresOverflowButNoSlackAndIgnoresRowsOfTheLeftEdge) {
  struct Case {
    bool node2Visited;
    int forward, backward, down, up, columnOverflow, rowOverflow;
  };
  // Forward 43 is 41 columns from the left edge to node 1 plus 2 from node 2 back to node 1. If
  // node 2 starts visited, its outgoing link is not scored, which removes those 2 columns, the 2
  // rows down, and an overflow of 1 column and 3 rows.
  const Case cases[] = {{false, 43, 2, 2, 2, 4, 8}, {true, 41, 2, 0, 2, 3, 5}};
  for (const Case& c : cases) {
    BlockGList list;
    LoadGraph(list, {{{1}, {2, R}, {1}}, {}});
    // The left edge sits 35 rows above node 1, yet no case includes those rows in the down shift.
    SetCell(list, 0, -1, 10);
    SetCell(list, 1, 40, 45);
    SetCell(list, 2, 38, 43);
    if (c.node2Visited) list.nodes[2].state = NODE_INACTIVE;
    list.TracePositions2();
    EXPECT_EQ(list.forwardShift, c.forward);
    EXPECT_EQ(list.backwardShift, c.backward);
    EXPECT_EQ(list.downShift, c.down);
    EXPECT_EQ(list.upShift, c.up);
    EXPECT_EQ(list.columnOverflow, c.columnOverflow);
    EXPECT_EQ(list.rowOverflow, c.rowOverflow);
    EXPECT_EQ(list.columnSlack, 0);
    for (int v = 0; v < 3; ++v) EXPECT_EQ(list.nodes[v].state, NODE_INACTIVE);
  }
}

// A pair sharing a cell counts as an overlap and not also as crowding, even when both nodes are
// Tower1.
TEST(GetProximitiesTest, CountsOverlapsAndCrowdingBesideTower1) {
  struct Case {
    int typeA, columnA, rowA;
    int typeB, columnB, rowB;
    int overlaps, crowding;
  };
  const int S = BLOCK_SIMPLE;
  const int T = LAYOUT_TOWER1;
  const Case cases[] = {
      {S, 0, 0, S, 0, 0, 1, 0},  // one cell, whatever the types
      {T, 4, 4, T, 4, 4, 1, 0},  //
      {T, 2, 3, S, 4, 4, 0, 1},  // two columns, one row from a Tower1
      {S, 4, 4, T, 2, 3, 0, 1},  // either node may be the tower
      {T, 0, 0, S, 3, 0, 0, 0},  // PROXIMITY_COLUMNS away
      {T, 0, 0, S, 0, 2, 0, 0},  // PROXIMITY_ROWS away
      {S, 0, 0, S, 1, 0, 0, 0},  // neighbours without a tower
      {T, 0, 0, LAYOUT_TOWER2, 1, 1, 0, 1},
  };
  for (const Case& c : cases) {
    BlockGList list;
    LoadGraph(list, {{{1, 2}, {R}, {R}}, {-6, c.typeA, c.typeB}});
    SetCell(list, 1, c.columnA, c.rowA);
    SetCell(list, 2, c.columnB, c.rowB);
    // The left edge shares node 1's cell; it never counts.
    SetCell(list, 0, c.columnA, c.rowA);
    list.GetProximities();
    EXPECT_EQ(list.overlaps, c.overlaps) << c.columnA << "," << c.rowA;
    EXPECT_EQ(list.crowding, c.crowding) << c.columnA << "," << c.rowA;
  }
}

TEST(GetProximitiesTest, CountsEveryPair) {
  BlockGList list;
  LoadGraph(list, {{{1, 2, 3}, {R}, {R}, {R}}, {}});
  for (int v = 1; v < 4; ++v) SetCell(list, v, 5, 5);
  list.GetProximities();
  // Three nodes on one cell form three pairs: 1-2, 1-3 and 2-3.
  EXPECT_EQ(list.overlaps, 3);
}

TEST(CenterDrawingTest, MovesEveryNodeDownByHalfTheFreeRows) {
  struct Case {
    int rowsUsed;
    int shift;
  };
  // The shift equals (40 - rowsUsed) / 2 rounded down, so 39 gives 0; a drawing of 40 rows or more
  // stays put instead of moving up.
  const Case cases[] = {{10, 15}, {0, 20}, {38, 1}, {39, 0}, {40, 0}, {55, 0}};
  for (const Case& c : cases) {
    BlockGList list;
    LoadGraph(list, {{{1, 2}, {R}, {R}}, {}});
    SetCell(list, 0, -1, 0);
    SetCell(list, 1, 0, 3);
    SetCell(list, 2, 0, 4);
    list.rowsUsed = c.rowsUsed;
    list.CenterDrawing();
    EXPECT_EQ(list.nodes[0].gridRow, 0 + c.shift) << c.rowsUsed;
    EXPECT_EQ(list.nodes[1].gridRow, 3 + c.shift) << c.rowsUsed;
    EXPECT_EQ(list.nodes[2].gridRow, 4 + c.shift) << c.rowsUsed;
    EXPECT_EQ(list.nodes[1].gridColumn, 0);
  }
}

TEST(OutConfigTest, ApplyRestoresTheSavedOrder) {
  BlockGList list;
  LoadGraph(list, {{{1, 2, 3}, {R}, {R}, {R}}, {}});
  list.SwapOutOrders(0, 0, 2);
  // The extra last element is a sentinel: saving must write just the node's three outlets.
  int saved[4] = {0, 0, 0, 99};
  list.SaveOutConfig(0, saved);
  EXPECT_EQ(saved[3], 99);
  list.SwapOutOrders(0, 0, 1);
  list.SwapOutOrders(0, 1, 2);
  // The two swaps turn 3,2,1 into 2,3,1 and then 2,1,3. Without a changed order, the restore below
  // would prove nothing.
  ASSERT_NE(Outs(list, 0), (std::vector<int>{3, 2, 1}));
  list.ApplyOutConfig(0, saved);
  EXPECT_EQ(Outs(list, 0), (std::vector<int>{3, 2, 1}));
}

TEST(DeactivateTest, MarksEveryNodeVisited) {
  BlockGList list;
  // Node 2 has no links, so marking it shows that the states are set without following the graph.
  LoadGraph(list, {{{1}, {R}, {}}, {}});
  list.Deactivate();
  for (int v = 0; v < 3; ++v) EXPECT_EQ(list.nodes[v].state, NODE_INACTIVE);
  list.Reactivate();
  for (int v = 0; v < 3; ++v) EXPECT_EQ(list.nodes[v].state, NODE_ACTIVE);
}

TEST(GetMaxDepthTest, ChainCountsTheRightEdgeAsOneLevel) {
  BlockGList list;
  LoadGraph(list, {{{1}, {2}, {3}, {R}}, {}});
  // The walk writes depths into state, so the states are cleared to the inactive mark first.
  list.Deactivate();
  EXPECT_EQ(list.GetMaxDepth(1, 0), 3);
  EXPECT_EQ(list.nodes[1].state, 0);
  EXPECT_EQ(list.nodes[2].state, 1);
  EXPECT_EQ(list.nodes[3].state, 2);
  EXPECT_EQ(list.GetMaxDepth(R, 4), 4);
}

TEST(GetMaxDepthTest, NodeWithoutOutletsStoresAndReturnsItsDepth) {
  BlockGList list;
  LoadGraph(list, {{{1}, {}}, {}});
  list.Deactivate();
  EXPECT_EQ(list.GetMaxDepth(1, 5), 5);
  EXPECT_EQ(list.nodes[1].state, 5);
  EXPECT_EQ(list.nodes[1].refCount, 1);
}

TEST(GetMaxDepthTest, ReentryDescendsAgainOnlyWhileBelowTheInletCount) {
  // A -> [X, B1], B1 -> B2 -> B3 -> X, X -> Y -> right edge. X is entered at depth 1, then
  // again at depth 4; with a third inlet (from the left edge) the second entry descends too.
  struct Case {
    bool thirdInlet;
    int depth;
  };
  // Without the third inlet, X's second entry stops at 4. With it, X descends to Y at depth 5, but
  // Y has a single inlet and was already entered, so the walk stops there and never reaches the
  // right edge at 6.
  const Case cases[] = {{false, 4}, {true, 5}};
  for (const Case& c : cases) {
    TestGraph g{{{3}, {2}, {R}, {1, 4}, {5}, {6}, {1}}, {}};
    if (c.thirdInlet) g.outs[0].push_back(1);
    BlockGList list;
    LoadGraph(list, g);
    list.Deactivate();
    EXPECT_EQ(list.GetMaxDepth(3, 0), c.depth);
  }
}

TEST(GetMaxDepthTest, CycleEnds) {
  BlockGList list;
  LoadGraph(list, {{{1}, {2}, {1, R}}, {}});
  list.Deactivate();
  // Node 1 has two inlets, so its re-entry from node 2 at depth 2 does not descend again.
  EXPECT_EQ(list.GetMaxDepth(1, 0), 2);
}

TEST(SetDeepestFirstTest, MovesTheFirstDeepestOutletToTheFront) {
  struct Case {
    TestGraph graph;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {{{{1, 2}, {R}, {3}, {4}, {R}}, {}}, {2, 1}},
      {{{{1, 2}, {R}, {R}}, {}}, {1, 2}},          // a tie keeps the first
      {{{{1, 2, 3}, {}, {}, {}}, {}}, {1, 2, 3}},  // no branch deeper than 0
      {{{{R, 1}, {R}}, {}}, {1, R}},
  };
  for (const Case& c : cases) {
    BlockGList list;
    LoadGraph(list, c.graph);
    list.SetDeepestFirst();
    EXPECT_EQ(Outs(list, 0), c.expected);
    for (int v = 0; v < list.numNodes; ++v) EXPECT_EQ(list.nodes[v].state, NODE_ACTIVE);
  }
}

TEST(SetDeepestFirstTest, ReferenceCountsCarryOverBetweenOutlets) {
  // Node 0 -> [X, A, C]. Measuring X first counts an entry of X, so when A is measured X's
  // second entry (at depth 4) stops instead of descending: A reaches 4, not 5, and C (depth 5)
  // wins.
  TestGraph g{{{1, 3, 7}, {2}, {R}, {1, 4}, {5}, {6}, {1}, {8}, {9}, {10}, {11}, {R}}, {}};
  BlockGList list;
  LoadGraph(list, g);
  list.SetDeepestFirst();
  // The winner trades places with the first outlet, so 1 goes last and 3 stays in the middle. Had
  // A reached 5, it would have tied with C and won as the earlier outlet.
  EXPECT_EQ(Outs(list, 0), (std::vector<int>{7, 3, 1}));
}

TEST(SetDeepestFirstTest, LeftEdgeWithoutOutletsChangesNothing) {
  BlockGList list;
  LoadGraph(list, {{{}, {2}, {R}}, {}});
  list.SetDeepestFirst();
  EXPECT_EQ(list.nodes[0].numOuts, 0);
  EXPECT_EQ(Outs(list, 1), (std::vector<int>{2}));
  for (int v = 0; v < 3; ++v) {
    // Zero counts show that no branch was walked, not even the one from node 1.
    EXPECT_EQ(list.nodes[v].refCount, 0);
    EXPECT_EQ(list.nodes[v].state, NODE_ACTIVE);
  }
}

}  // namespace
