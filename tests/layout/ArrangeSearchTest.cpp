#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "layout/BlockG.h"
#include "layout/BlockGList.h"
#include "layout/LayoutConstants.h"
#include "layout/LayoutGraphs.h"
#include "layout/detail/ArrangeSearch.h"
#include "layout/detail/EvalMath.h"

namespace {

using layout::detail::ArrangeFast;
using layout::detail::ArrangeReference;
using layout::detail::SearchStats;
using layout_test::LoadGraph;
using layout_test::TestGraph;

constexpr int R = LINK_RIGHT_EDGE;

struct Cell {
  int column;
  int row;
};

void ExpectCell(const BlockGList& list, int node, Cell cell) {
  EXPECT_EQ(list.nodes[node].gridColumn, cell.column) << "node " << node;
  EXPECT_EQ(list.nodes[node].gridRow, cell.row) << "node " << node;
}

std::vector<int> Outs(const BlockGList& list, int node) {
  const BlockG& v = list.nodes[node];
  return std::vector<int>(v.outs, v.outs + v.numOuts);
}

// One placement pass, as every trial of the search makes it.
void PlaceOnce(BlockGList& list) {
  list.ResetAll();
  list.AssignPositions2(0, 0, -1);
}

TEST(PlacementTest, SiblingsShareAColumnAndEdgeBranchesOpenRows) {
  BlockGList list;
  LoadGraph(list, {{{1, 2}, {R}, {R}}, {}});
  PlaceOnce(list);
  ExpectCell(list, 1, {0, 0});
  ExpectCell(list, 2, {0, 1});
  EXPECT_EQ(list.rowsUsed, 2);
  EXPECT_EQ(list.forwardShift, 2);
  EXPECT_EQ(list.EvaluateArrangement(), 2);
}

TEST(PlacementTest, RecycleScoresBackwardShiftAndSlack) {
  // 0 -> A, A -> B, B -> [A, right edge].
  BlockGList list;
  LoadGraph(list, {{{1}, {2}, {1, R}}, {}});
  PlaceOnce(list);
  ExpectCell(list, 1, {0, 0});
  ExpectCell(list, 2, {1, 0});
  EXPECT_EQ(list.rowsUsed, 1);
  EXPECT_EQ(list.forwardShift, 2);
  EXPECT_EQ(list.backwardShift, 1);
  EXPECT_EQ(list.columnSlack, 73);
  EXPECT_EQ(list.downShift + list.upShift + list.columnOverflow + list.rowOverflow, 0);
  EXPECT_EQ(list.EvaluateArrangement(), 733);
  EXPECT_EQ(list.nodes[2].refCount, 2);
  EXPECT_EQ(list.nodes[0].state, NODE_INACTIVE);
}

TEST(PlacementTest, RightEdgeAsFirstLinkPushesLaterSiblingDown) {
  struct Case {
    std::vector<int> outsOfA;
    int rowOfB;
  };
  const Case cases[] = {{{R, 2}, 1}, {{2, R}, 0}};
  for (const Case& c : cases) {
    BlockGList list;
    LoadGraph(list, {{{1}, c.outsOfA, {R}}, {}});
    PlaceOnce(list);
    ExpectCell(list, 2, {1, c.rowOfB});
  }
}

TEST(PlacementTest, NodeWithoutOutletsOpensNoRow) {
  BlockGList list;
  LoadGraph(list, {{{1, 2}, {}, {R}}, {}});
  PlaceOnce(list);
  ExpectCell(list, 1, {0, 0});
  ExpectCell(list, 2, {0, 0});
}

TEST(PlacementTest, Tower1WithSixOutletsTakesThreeRows) {
  // 0 -> [A, T]; A ends at the right edge, so T's branch starts on row 1.
  TestGraph g{{{1, 2}, {R}, {3, 4, 5, 6, 7, 8}, {R}, {R}, {R}, {R}, {R}, {R}}, {}};
  g.types.assign(g.outs.size(), BLOCK_SIMPLE);
  g.types[2] = LAYOUT_TOWER1;
  BlockGList list;
  LoadGraph(list, g);
  PlaceOnce(list);
  ExpectCell(list, 2, {0, 1 + 2});
  EXPECT_EQ(list.nodes[2].rowOffset, 2);
  for (int k = 0; k < 6; ++k) ExpectCell(list, 3 + k, {3, 1 + k});
  EXPECT_EQ(list.rowsUsed, 1 + 6 + 3);
  EXPECT_EQ(list.maxColumn, 3);
}

TEST(PlacementTest, Tower1WithOneOutletTakesTwoRowsAndPullsItsFeedChainDown) {
  // 0 -> A -> B -> T -> right edge.
  TestGraph g{{{1}, {2}, {3}, {R}}, {-6, BLOCK_SIMPLE, BLOCK_SIMPLE, LAYOUT_TOWER1}};
  BlockGList list;
  LoadGraph(list, g);
  PlaceOnce(list);
  ExpectCell(list, 3, {2, 1});
  EXPECT_EQ(list.nodes[3].rowOffset, 1);
  ExpectCell(list, 1, {0, 1});
  ExpectCell(list, 2, {1, 1});
  EXPECT_EQ(list.rowsUsed, 1 + 2);
}

TEST(PlacementTest, PumparoundSitsOneColumnLeftOfItsDepth) {
  // 0 -> A -> B -> C -> D -> P -> E: P is reached at depth 4.
  TestGraph g{{{1}, {2}, {3}, {4}, {5}, {6}, {R}}, {}};
  g.types.assign(g.outs.size(), BLOCK_SIMPLE);
  g.types[5] = LAYOUT_PUMPAROUND;
  BlockGList list;
  LoadGraph(list, g);
  PlaceOnce(list);
  ExpectCell(list, 5, {3, 0});
  ExpectCell(list, 6, {5, 0});
  EXPECT_EQ(list.maxColumn, 5);
}

TEST(PlacementTest, Tower2IsPlacedOnlyFromATower1) {
  // 0 -> [S, T]; S is a side stripper, first reached from the left edge, then from T.
  TestGraph g{{{1, 2}, {R}, {1, R}}, {-6, LAYOUT_TOWER2, LAYOUT_TOWER1}};
  BlockGList list;
  LoadGraph(list, g);
  PlaceOnce(list);
  EXPECT_EQ(list.nodes[1].state, NODE_INACTIVE);
  ExpectCell(list, 1, {3, 0});
  ExpectCell(list, 2, {0, 1});

  g.types[2] = BLOCK_SIMPLE;
  LoadGraph(list, g);
  PlaceOnce(list);
  EXPECT_EQ(list.nodes[1].state, NODE_ACTIVE);
  ExpectCell(list, 1, {0, 0});
}

TEST(ScoreTest, EvaluateWeighsEveryParameter) {
  BlockGList list;
  list.forwardShift = 1;
  list.backwardShift = 2;
  list.downShift = 3;
  list.upShift = 4;
  list.columnSlack = 5;
  list.columnOverflow = 6;
  list.rowOverflow = 7;
  list.crowding = 8;
  list.overlaps = 9;
  EXPECT_EQ(list.EvaluateArrangement(), 3 + 500 * 7 + 10 * 5 + 100 * 21 + 500 * 9);
}

TEST(ScoreTest, ScoreBeyondThirtyTwoBitsIsExactInternallyAndClampedOutside) {
  BlockGList list;
  list.downShift = 5000000;
  EXPECT_EQ(layout::detail::Score64(list), 2500000000LL);
  EXPECT_EQ(list.EvaluateArrangement(), INT_MAX);
}

TEST(ScoreTest, ParametersSaturateInsteadOfWrapping) {
  BlockGList list;
  LoadGraph(list, {{{1}, {2}, {R}}, {}});
  PlaceOnce(list);
  list.columnSlack = INT_MAX - 1;
  list.AddDisplacement2(1, 2);
  EXPECT_EQ(list.columnSlack, INT_MAX);
}

TEST(ResetTest, ResetAllRestoresPassStart) {
  BlockGList list;
  LoadGraph(list, {{{1}, {2}, {1, R}}, {}});
  PlaceOnce(list);
  list.overlaps = 3;
  list.crowding = 4;
  list.ResetAll();
  for (int v = 0; v < list.numNodes; ++v) {
    EXPECT_EQ(list.nodes[v].refCount, 0);
    EXPECT_EQ(list.nodes[v].gridColumn, 0);
    EXPECT_EQ(list.nodes[v].gridRow, 0);
    EXPECT_EQ(list.nodes[v].rowOffset, 0);
    EXPECT_EQ(list.nodes[v].state, NODE_ACTIVE);
  }
  const int params[] = {list.maxColumn,     list.rowsUsed, list.forwardShift,   list.downShift,
                        list.backwardShift, list.upShift,  list.columnOverflow, list.rowOverflow,
                        list.columnSlack,   list.overlaps, list.crowding};
  for (int p : params) EXPECT_EQ(p, 0);
}

TEST(SwapOutOrdersTest, SwapsOnlyPositionsBelowNumOuts) {
  struct Case {
    int i;
    int j;
    std::vector<int> expected;
  };
  const Case cases[] = {{0, 2, {3, 2, 1}},
                        {1, 1, {1, 2, 3}},
                        {0, 3, {1, 2, 3}},
                        {-1, 0, {1, 2, 3}},
                        {2, 1, {1, 3, 2}}};
  for (const Case& c : cases) {
    BlockGList list;
    LoadGraph(list, {{{1, 2, 3}, {R}, {R}, {R}}, {}});
    list.SwapOutOrders(0, c.i, c.j);
    EXPECT_EQ(Outs(list, 0), c.expected) << c.i << "," << c.j;
  }
  BlockGList list;
  LoadGraph(list, {{{1, 2}, {R}, {R}}, {}});
  list.SwapOutOrders(7, 0, 1);
  EXPECT_EQ(Outs(list, 0), (std::vector<int>{1, 2}));
}

// Both forms of the search, run on fresh copies of one graph.
struct SearchRun {
  SearchStats stats;
  std::vector<std::vector<int>> outs;
  std::vector<Cell> cells;
  int score;
};

SearchRun RunSearch(const TestGraph& g, bool reference, int rowLimit = ROW_LIMIT) {
  BlockGList list;
  LoadGraph(list, g);
  list.rowLimit = rowLimit;
  SearchRun run;
  if (reference) {
    ArrangeReference(list, &run.stats);
  } else {
    ArrangeFast(list, &run.stats);
  }
  for (int v = 0; v < list.numNodes; ++v) {
    run.outs.push_back(Outs(list, v));
    run.cells.push_back({list.nodes[v].gridColumn, list.nodes[v].gridRow});
  }
  run.score = list.EvaluateArrangement();
  return run;
}

class SearchFormTest : public ::testing::TestWithParam<bool> {};

TEST_P(SearchFormTest, SwapAtLeftEdgeImprovesFrom872To374InFourTrials) {
  // 0 -> [A, B], B -> A, A -> right edge.
  const TestGraph g{{{1, 2}, {R}, {1}}, {}};
  BlockGList first;
  LoadGraph(first, g);
  PlaceOnce(first);
  ExpectCell(first, 1, {0, 0});
  ExpectCell(first, 2, {0, 1});
  EXPECT_EQ(first.EvaluateArrangement(), 872);

  const SearchRun run = RunSearch(g, GetParam());
  EXPECT_EQ(run.outs[0], (std::vector<int>{2, 1}));
  EXPECT_EQ(run.cells[2].column, 0);
  EXPECT_EQ(run.cells[2].row, 0);
  EXPECT_EQ(run.cells[1].column, 1);
  EXPECT_EQ(run.cells[1].row, 0);
  EXPECT_EQ(run.score, 374);
  EXPECT_EQ(run.stats.trials, 4);
}

TEST_P(SearchFormTest, GraphWithoutChoicesNeedsNoTrial) {
  struct Case {
    TestGraph graph;
    int score;
  };
  const Case cases[] = {
      {{std::vector<std::vector<int>>(1), {}}, 0},
      {{{{1}, {2}, {1}}, {}}, 733},  // the recycle again, closed without a product
      {{{{1}, {2}, {R}}, {}}, 2 + 10 * 37},
  };
  for (const Case& c : cases) {
    const SearchRun run = RunSearch(c.graph, GetParam());
    EXPECT_EQ(run.stats.trials, 0);
    EXPECT_EQ(run.score, c.score);
  }
}

TEST_P(SearchFormTest, EqualScoreSwapIsKeptEveryCycle) {
  // 0 -> B -> C -> A -> [B, C]: A's outlets are both placed before A, so either order scores
  // the same and each cycle keeps the swap. Node 4 has no links; five cycles in all.
  const TestGraph g{{{2}, {2, 3}, {3}, {1}, {}}, {}};
  const SearchRun run = RunSearch(g, GetParam());
  EXPECT_EQ(run.stats.trials, 5);
  EXPECT_EQ(run.outs[1], (std::vector<int>{3, 2}));
}

TEST_P(SearchFormTest, UnreachedNodeRotatesItsOutletsOncePerCycle) {
  // Node 3 is fed by nothing; its three outlets rotate left once per cycle, 7 cycles.
  const TestGraph g{{{1}, {R}, {R}, {4, 5, 6}, {R}, {R}, {R}}, {}};
  const SearchRun run = RunSearch(g, GetParam());
  EXPECT_EQ(run.outs[3], (std::vector<int>{5, 6, 4}));
  EXPECT_EQ(run.stats.trials, 7 * 2);
  for (int v = 3; v < 7; ++v) {
    EXPECT_EQ(run.cells[v].column, 0);
    EXPECT_EQ(run.cells[v].row, 0);
  }
}

TEST_P(SearchFormTest, ComparisonsStayRightWhenTheScorePassesThirtyTwoBits) {
  // The 872/374 graph with a row limit far below zero: every scored link out of B adds about
  // 21.5 million rows of overflow. The first order then scores just above INT_MAX and the
  // swapped one just below it; a wrapped 32-bit sum would look better and keep the first.
  const int limit = -21474830;
  const TestGraph g{{{1, 2}, {R}, {1}}, {}};
  BlockGList first;
  LoadGraph(first, g);
  first.rowLimit = limit;
  PlaceOnce(first);
  EXPECT_EQ(layout::detail::Score64(first), 972 + 2147483000LL);
  EXPECT_EQ(first.EvaluateArrangement(), INT_MAX);

  const SearchRun run = RunSearch(g, GetParam(), limit);
  EXPECT_EQ(run.outs[0], (std::vector<int>{2, 1}));
  EXPECT_EQ(run.score, 374 + 2147483000);
}

INSTANTIATE_TEST_SUITE_P(BothForms, SearchFormTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Reference" : "Fast";
                         });

TEST(ArrangeGBlocksTest, LeavesPositionsOfTheKeptOrders) {
  // The last trial of the 872/374 search is undone; the positions must still be those of the
  // kept order.
  BlockGList list;
  LoadGraph(list, {{{1, 2}, {R}, {1}}, {}});
  list.ArrangeGBlocks();
  EXPECT_EQ(Outs(list, 0), (std::vector<int>{2, 1}));
  ExpectCell(list, 2, {0, 0});
  ExpectCell(list, 1, {1, 0});
  EXPECT_EQ(list.forwardShift, 4);
  EXPECT_EQ(list.columnSlack, 37);
  EXPECT_EQ(list.rowsUsed, 2);
  EXPECT_EQ(list.EvaluateArrangement(), 374);
}

TEST(ArrangeGBlocksTest, EmptyListIsLeftAlone) {
  BlockGList list;
  list.ArrangeGBlocks();
  EXPECT_EQ(list.numNodes, 0);
  EXPECT_EQ(list.EvaluateArrangement(), 0);
}

}  // namespace
