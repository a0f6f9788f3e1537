// The fast search must leave exactly what the reference search leaves, on flowsheet-like
// graphs of every size up to 300 nodes and on a few larger ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "layout/BlockG.h"
#include "layout/BlockGList.h"
#include "layout/LayoutConstants.h"
#include "layout/LayoutGraphs.h"
#include "layout/detail/ArrangeSearch.h"

namespace {

using layout::detail::ArrangeFast;
using layout::detail::ArrangeFastChecked;
using layout::detail::ArrangeReference;
using layout::detail::SearchStats;
using layout_test::GenerateFlowsheet;
using layout_test::LoadGraph;
using layout_test::TestGraph;

constexpr int kGraphs = 200;

// Sizes 2 to 300, most of them small, the way flowsheets come.
int SizeOf(int index) {
  if (index % 4 == 3) return 100 + (index * 37) % 201;
  return 2 + (index * 53) % 99;
}

uint32_t SeedOf(int index) {
  return 0x5eed0000u + static_cast<uint32_t>(index);
}

// Runs both searches on copies of one graph and expects the same outcome everywhere. Tight
// limits make overflow dominate the score, where many swaps tie.
void ExpectSameOutcome(const TestGraph& g, bool tightLimits) {
  const int size = static_cast<int>(g.outs.size());
  BlockGList reference;
  BlockGList fast;
  LoadGraph(reference, g);
  LoadGraph(fast, g);
  if (tightLimits) {
    reference.rowLimit = fast.rowLimit = 8;
    reference.columnLimit = fast.columnLimit = 5;
  }
  SearchStats referenceStats;
  SearchStats fastStats;
  ArrangeReference(reference, &referenceStats);
  ArrangeFast(fast, &fastStats);

  ASSERT_EQ(fast.numNodes, size);
  for (int v = 0; v < size; ++v) {
    const BlockG& a = reference.nodes[v];
    const BlockG& b = fast.nodes[v];
    ASSERT_EQ(std::vector<int>(a.outs, a.outs + a.numOuts),
              std::vector<int>(b.outs, b.outs + b.numOuts))
        << "outlets of node " << v;
    EXPECT_EQ(a.gridColumn, b.gridColumn) << "node " << v;
    EXPECT_EQ(a.gridRow, b.gridRow) << "node " << v;
    EXPECT_EQ(a.rowOffset, b.rowOffset) << "node " << v;
    EXPECT_EQ(a.state, b.state) << "node " << v;
    EXPECT_EQ(a.refCount, b.refCount) << "node " << v;
  }
  EXPECT_EQ(reference.maxColumn, fast.maxColumn);
  EXPECT_EQ(reference.rowsUsed, fast.rowsUsed);
  EXPECT_EQ(reference.forwardShift, fast.forwardShift);
  EXPECT_EQ(reference.backwardShift, fast.backwardShift);
  EXPECT_EQ(reference.downShift, fast.downShift);
  EXPECT_EQ(reference.upShift, fast.upShift);
  EXPECT_EQ(reference.columnOverflow, fast.columnOverflow);
  EXPECT_EQ(reference.rowOverflow, fast.rowOverflow);
  EXPECT_EQ(reference.columnSlack, fast.columnSlack);
  EXPECT_EQ(reference.EvaluateArrangement(), fast.EvaluateArrangement());
  EXPECT_EQ(referenceStats.trials, fastStats.trials);
}

// The counts of the checking search on one graph: it compares every trial it scores from the
// index with a whole pass.
SearchStats CheckedStats(const TestGraph& g, bool tightLimits) {
  BlockGList list;
  LoadGraph(list, g);
  if (tightLimits) {
    list.rowLimit = 8;
    list.columnLimit = 5;
  }
  SearchStats stats;
  ArrangeFastChecked(list, &stats);
  return stats;
}

class EquivalenceTest : public ::testing::TestWithParam<int> {};

TEST_P(EquivalenceTest, FastSearchLeavesWhatTheReferenceLeaves) {
  const int index = GetParam();
  ExpectSameOutcome(GenerateFlowsheet(SizeOf(index), SeedOf(index)), index % 3 == 2);
}

// A node with a repeated outlet among passive ones ({162, 162, -4, 160}) once made the
// replay of a repeating cycle apply the swaps of a different canonical order.
TEST(EquivalenceRegressionTest, RepeatedOutletAmongPassiveOutletsInARepeatingCycle) {
  ExpectSameOutcome(GenerateFlowsheet(254, 777735u), true);
}

INSTANTIATE_TEST_SUITE_P(GeneratedFlowsheets, EquivalenceTest, ::testing::Range(0, kGraphs));

// Larger graphs reach deep below the row limit, where most trials are scored from the index of
// the kept placement, and keep many nodes swapping equal-score outlets for hundreds of cycles.
struct LargeCase {
  int nodes;
  uint32_t seed;
  bool tightLimits;
};

class LargeEquivalenceTest : public ::testing::TestWithParam<LargeCase> {};

TEST_P(LargeEquivalenceTest, FastSearchLeavesWhatTheReferenceLeaves) {
  const LargeCase& c = GetParam();
  ExpectSameOutcome(GenerateFlowsheet(c.nodes, c.seed), c.tightLimits);
}

INSTANTIATE_TEST_SUITE_P(GeneratedFlowsheets, LargeEquivalenceTest,
                         ::testing::Values(LargeCase{480, 0x1a2b0001u, false},
                                           LargeCase{520, 0x1a2b0002u, false},
                                           LargeCase{450, 0x1a2b0003u, true}));

// A chain of column towers, each placing the next three columns further right, reaches the
// deepest columns a pass can use; a pumparound at its end lies one column left of its depth.
// Each tower also feeds a side block that links to the next tower, so swapping the two makes
// the search replay deep loops.
TestGraph TowerChain(int towers) {
  const int R = LINK_RIGHT_EDGE;
  const int pumparound = 2 * towers + 1;
  TestGraph g;
  g.outs.push_back({1});
  for (int i = 0; i < towers; ++i) {
    const int tower = 1 + 2 * i;
    const int side = tower + 1;
    const int next = i + 1 < towers ? tower + 2 : pumparound;
    g.outs.push_back({next, side, R});
    g.outs.push_back({next, R});
  }
  g.outs.push_back({R});
  g.types.assign(g.outs.size(), BLOCK_SIMPLE);
  for (int i = 0; i < towers; ++i) g.types[1 + 2 * i] = LAYOUT_TOWER1;
  g.types[pumparound] = LAYOUT_PUMPAROUND;
  return g;
}

struct ChainCase {
  int towers;
  bool tightLimits;
};

class TowerChainTest : public ::testing::TestWithParam<ChainCase> {};

TEST_P(TowerChainTest, FastSearchLeavesWhatTheReferenceLeaves) {
  ExpectSameOutcome(TowerChain(GetParam().towers), GetParam().tightLimits);
}

INSTANTIATE_TEST_SUITE_P(DeepColumns, TowerChainTest,
                         ::testing::Values(ChainCase{1, false}, ChainCase{4, true},
                                           ChainCase{40, false}, ChainCase{90, true}));

// Node j's first outlet x reaches its second outlet y through a chain, so y's slot only opens a
// row; swapping the two moves y's block out of x's block to j's column. The fast search scores
// such a trial from the kept pass; the variants put a column tower or a pumparound at y, link
// y's block back to j, place a tower in x's chain (a tower of six outlets lies lower than the
// rest of the block before y, and links to the blocks of its other outlets, placed after y's),
// reach past the column and row limits, or make j and y's parent column towers and y a side
// stripper, which only a column tower places.
struct SiblingCase {
  int xChain;        // nodes from x to y's parent
  int yChain;        // nodes of y's block after y
  int yType;         // block type of y
  bool backLink;     // the end of y's block links back to j
  int towerInX;      // outlets of a column tower in the middle of x's chain, 0 for none
  bool tightLimits;  // row limit 8, column limit 5
  bool stripper;     // j and y's parent are column towers, y a side stripper
};

TestGraph SiblingInside(const SiblingCase& c) {
  const int R = LINK_RIGHT_EDGE;
  const int j = 1;
  const int x = 2;
  const int parentOfY = x + c.xChain - 1;
  const int y = parentOfY + 1;
  const int yEnd = y + c.yChain;
  const int other = yEnd + 1;
  TestGraph g;
  g.outs.assign(other + 1, {});
  g.outs[0] = {j};
  g.outs[j] = {x, y, R};
  for (int v = x; v < parentOfY; ++v) g.outs[v] = {v + 1};
  g.outs[parentOfY] = {y, other};
  for (int v = y; v < yEnd; ++v) g.outs[v] = {v + 1, R};
  g.outs[yEnd] = c.backLink ? std::vector<int>{R, j} : std::vector<int>{R};
  g.outs[other] = {R};
  g.types.assign(g.outs.size(), BLOCK_SIMPLE);
  g.types[y] = c.yType;
  if (c.stripper) {
    g.types[j] = LAYOUT_TOWER1;
    g.types[parentOfY] = LAYOUT_TOWER1;
    g.types[y] = LAYOUT_TOWER2;
  }
  if (c.towerInX > 0 && c.xChain >= 3) {
    const int tower = x + c.xChain / 2;
    g.types[tower] = LAYOUT_TOWER1;
    for (int i = 1; i < c.towerInX; ++i) {
      g.outs[tower].push_back(static_cast<int>(g.outs.size()));
      g.outs.push_back({R});
      g.types.push_back(BLOCK_SIMPLE);
    }
  }
  return g;
}

class SiblingInsideTest : public ::testing::TestWithParam<SiblingCase> {};

TEST_P(SiblingInsideTest, MovedBlockScoresAsItsPass) {
  const SiblingCase& c = GetParam();
  const TestGraph g = SiblingInside(c);
  ExpectSameOutcome(g, c.tightLimits);
  const SearchStats stats = CheckedStats(g, c.tightLimits);
  EXPECT_GT(stats.nestedMoves, 0);
  EXPECT_EQ(stats.indexedMismatches, 0) << "of " << stats.nestedMoves;
}

INSTANTIATE_TEST_SUITE_P(SlotPairs, SiblingInsideTest,
                         ::testing::Values(SiblingCase{1, 0, BLOCK_SIMPLE, false, 0, false, false},
                                           SiblingCase{3, 2, BLOCK_SIMPLE, false, 0, false, false},
                                           SiblingCase{3, 2, BLOCK_SIMPLE, true, 0, false, false},
                                           SiblingCase{4, 3, LAYOUT_TOWER1, false, 0, false, false},
                                           SiblingCase{4, 3, LAYOUT_PUMPAROUND, true, 0, false,
                                                       false},
                                           SiblingCase{5, 2, BLOCK_SIMPLE, false, 1, false, false},
                                           SiblingCase{5, 2, BLOCK_SIMPLE, false, 6, false, false},
                                           SiblingCase{7, 3, BLOCK_SIMPLE, true, 8, false, false},
                                           SiblingCase{6, 12, BLOCK_SIMPLE, true, 0, true, false},
                                           SiblingCase{9, 4, LAYOUT_TOWER1, true, 0, true, false},
                                           SiblingCase{45, 30, BLOCK_SIMPLE, true, 0, false, false},
                                           SiblingCase{1, 0, BLOCK_SIMPLE, false, 0, false, true},
                                           SiblingCase{4, 3, BLOCK_SIMPLE, true, 0, false, true},
                                           SiblingCase{7, 3, BLOCK_SIMPLE, true, 8, false, true},
                                           SiblingCase{9, 4, BLOCK_SIMPLE, true, 0, true, true}));

// A single-outlet node linking to a column tower placed before it moves down by the tower's
// row offset while its block takes one row, so it lies lower than its block's last row. Node
// j's outlets are [tower, x, y, z] with x such a node: swapping x and y exchanges their
// blocks, and z, placed after both, links back to x. The fast search scores that exchange
// from the kept pass, the link from z one by one.
struct LowNodeCase {
  int towerOutlets;  // the tower's row offset grows with its outlets
  int yChain;        // nodes of y's block
  bool tightLimits;
};

TestGraph LowNodeExchange(const LowNodeCase& c) {
  const int R = LINK_RIGHT_EDGE;
  const int j = 1;
  const int tower = 2;
  const int x = 3;
  const int y = 4;
  const int z = y + c.yChain;
  TestGraph g;
  g.outs.assign(z + 1, {});
  g.outs[0] = {j};
  g.outs[j] = {tower, x, y, z, R};
  g.outs[tower].assign(c.towerOutlets, R);
  g.outs[x] = {tower};
  for (int v = y; v + 1 < z; ++v) g.outs[v] = {v + 1, R};
  g.outs[z - 1] = {R};
  g.outs[z] = {x, R};
  g.types.assign(g.outs.size(), BLOCK_SIMPLE);
  g.types[tower] = LAYOUT_TOWER1;
  return g;
}

class LowNodeExchangeTest : public ::testing::TestWithParam<LowNodeCase> {};

TEST_P(LowNodeExchangeTest, ExchangeScoresAsItsPass) {
  const LowNodeCase& c = GetParam();
  const TestGraph g = LowNodeExchange(c);
  ExpectSameOutcome(g, c.tightLimits);
  const SearchStats stats = CheckedStats(g, c.tightLimits);
  EXPECT_GT(stats.exchanges, 0);
  EXPECT_EQ(stats.indexedMismatches, 0) << "of " << stats.exchanges << " exchanges";
}

INSTANTIATE_TEST_SUITE_P(SlotPairs, LowNodeExchangeTest,
                         ::testing::Values(LowNodeCase{4, 1, false}, LowNodeCase{6, 1, false},
                                           LowNodeCase{6, 3, false}, LowNodeCase{10, 2, true},
                                           LowNodeCase{20, 4, true}));

// A single-outlet node u above node j lies lower than j's first slots when j is a column tower:
// u moves down by the tower's row offset once the tower's loop ends. While that loop runs, u
// still lies in the row it was placed in, above the blocks of j's outlets, unless u is a column
// tower itself (a tower lies below the row it was placed in). x's block (and in some variants
// y's) links back to u: swapping x and y exchanges the two blocks, which the fast search scores
// from the kept pass, counting the links to u one by one only where u lies lower.
struct OpenAncestorCase {
  bool uIsTower;
  int jOutlets;  // j is a column tower when it has more than two
  bool yLinksBack;
  bool tightLimits;
};

TestGraph OpenAncestorExchange(const OpenAncestorCase& c) {
  const int R = LINK_RIGHT_EDGE;
  const int u = 1;
  const int j = 2;
  const int x = 3;
  const int y = 4;
  TestGraph g;
  g.outs.assign(6, {});
  g.outs[0] = {u};
  g.outs[u] = {j};
  g.outs[j] = {x, y};
  g.outs[j].resize(c.jOutlets, R);
  g.outs[x] = {u, R};
  g.outs[y] = {5};
  g.outs[5] = c.yLinksBack ? std::vector<int>{u, R} : std::vector<int>{R};
  g.types.assign(g.outs.size(), BLOCK_SIMPLE);
  if (c.uIsTower) g.types[u] = LAYOUT_TOWER1;
  if (c.jOutlets > 2) g.types[j] = LAYOUT_TOWER1;
  return g;
}

class OpenAncestorTest : public ::testing::TestWithParam<OpenAncestorCase> {};

TEST_P(OpenAncestorTest, ExchangeScoresAsItsPass) {
  const OpenAncestorCase& c = GetParam();
  const TestGraph g = OpenAncestorExchange(c);
  ExpectSameOutcome(g, c.tightLimits);
  const SearchStats stats = CheckedStats(g, c.tightLimits);
  EXPECT_GT(stats.exchanges, 0);
  EXPECT_GT(stats.lowNodeTrials, 0);
  EXPECT_EQ(stats.indexedMismatches, 0) << "of " << stats.exchanges << " exchanges";
}

INSTANTIATE_TEST_SUITE_P(SlotPairs, OpenAncestorTest,
                         ::testing::Values(OpenAncestorCase{false, 4, false, false},
                                           OpenAncestorCase{false, 8, true, true},
                                           OpenAncestorCase{true, 2, false, false},
                                           OpenAncestorCase{true, 2, true, false},
                                           OpenAncestorCase{true, 6, true, true}));

// Node j's outlets x and y place sibling blocks, and a node q of y's block links back to X1,
// a node deep in x's block. Swapping x and y lets q place X1's block inside y's; the fast
// search scores that from the kept pass. The variants make X1 a column tower or a pumparound,
// give q one outlet or a second one back to j, put a column tower before q (its nodes then lie
// lower than the rest of y's block before q), link X1's block back to j and reach past the
// limits, or make q link back to x itself, so that the whole of x's block moves.
struct BackLinkCase {
  int xChain;        // nodes of x's block before X1
  int x1Chain;       // nodes of X1's block after X1
  int yChain;        // nodes of y's block before q
  int x1Type;        // block type of X1
  bool qSingle;      // q's only outlet is X1
  bool qLinksToJ;    // q's second outlet is j
  int yTower;        // outlets of a column tower placing q, 0 for none
  bool x1BackLink;   // the end of X1's block links back to j
  bool tightLimits;  // row limit 8, column limit 5
  bool toX;          // q links to x instead of X1
};

TestGraph BackLink(const BackLinkCase& c) {
  const int R = LINK_RIGHT_EDGE;
  TestGraph g;
  auto add = [&](std::vector<int> outs) {
    g.outs.push_back(std::move(outs));
    return static_cast<int>(g.outs.size()) - 1;
  };
  add({1});
  const int j = add({});
  // x's block: a chain to X1's parent, which also feeds a node placed after X1's block.
  const int x = static_cast<int>(g.outs.size());
  for (int i = 0; i + 1 < c.xChain; ++i) add({x + i + 1});
  const int parentOfX1 = add({});
  const int x1 = add({});
  for (int i = 0; i < c.x1Chain; ++i) add({});
  const int x1End = static_cast<int>(g.outs.size()) - 1;
  for (int v = x1; v < x1End; ++v) g.outs[v] = {v + 1, R};
  g.outs[x1End] = c.x1BackLink ? std::vector<int>{R, j} : std::vector<int>{R};
  const int afterX1 = add({R});
  g.outs[parentOfX1] = {x1, afterX1};
  // y's block: a chain to q, which links back to X1.
  const int y = static_cast<int>(g.outs.size());
  for (int i = 0; i < c.yChain; ++i) add({y + i + 1, R});
  const int q = add({});
  const int afterQ = add({R});
  const int target = c.toX ? x : x1;
  g.outs[q] = c.qSingle     ? std::vector<int>{target}
              : c.qLinksToJ ? std::vector<int>{target, j}
                            : std::vector<int>{target, afterQ};
  g.outs[j] = {x, y, R};
  if (c.qSingle || c.qLinksToJ) g.outs[j].push_back(afterQ);
  g.types.assign(g.outs.size(), BLOCK_SIMPLE);
  g.types[x1] = c.x1Type;
  if (c.yTower > 0 && c.yChain > 0) {
    const int tower = q - 1;
    g.types[tower] = LAYOUT_TOWER1;
    g.outs[tower] = {q};
    for (int i = 1; i < c.yTower; ++i) {
      g.outs[tower].push_back(static_cast<int>(g.outs.size()));
      g.outs.push_back({R});
      g.types.push_back(BLOCK_SIMPLE);
    }
  }
  return g;
}

class BackLinkTest : public ::testing::TestWithParam<BackLinkCase> {};

TEST_P(BackLinkTest, MovedBlockScoresAsItsPass) {
  const BackLinkCase& c = GetParam();
  const TestGraph g = BackLink(c);
  ExpectSameOutcome(g, c.tightLimits);
  const SearchStats stats = CheckedStats(g, c.tightLimits);
  // A tower placing q can lie lower than the nodes y's block places after q's link; such a
  // trial is replayed, and this checks that it is.
  if (c.yTower == 0) {
    EXPECT_GT(stats.backLinkMoves, 0);
  }
  EXPECT_EQ(stats.indexedMismatches, 0) << "of " << stats.backLinkMoves;
  EXPECT_EQ(stats.blockSizeMismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(
    SlotPairs, BackLinkTest,
    ::testing::Values(BackLinkCase{1, 0, 0, BLOCK_SIMPLE, false, false, 0, false, false, false},
                      BackLinkCase{2, 1, 1, BLOCK_SIMPLE, false, false, 0, false, false, false},
                      BackLinkCase{3, 2, 2, BLOCK_SIMPLE, true, false, 0, false, false, false},
                      BackLinkCase{3, 2, 1, BLOCK_SIMPLE, false, false, 0, true, false, false},
                      BackLinkCase{2, 2, 1, BLOCK_SIMPLE, false, true, 0, false, false, false},
                      BackLinkCase{3, 2, 2, BLOCK_SIMPLE, false, false, 6, false, false, false},
                      BackLinkCase{3, 2, 3, LAYOUT_TOWER1, true, false, 8, true, false, false},
                      BackLinkCase{2, 3, 2, LAYOUT_PUMPAROUND, true, false, 0, true, false, false},
                      BackLinkCase{4, 6, 3, BLOCK_SIMPLE, false, false, 0, true, true, false},
                      BackLinkCase{6, 4, 5, LAYOUT_TOWER1, true, false, 0, true, true, false},
                      BackLinkCase{30, 20, 25, BLOCK_SIMPLE, false, true, 0, true, false, false},
                      BackLinkCase{3, 3, 4, BLOCK_SIMPLE, true, false, 0, false, true, true},
                      BackLinkCase{6, 3, 4, LAYOUT_PUMPAROUND, false, true, 0, false, true, true},
                      BackLinkCase{4, 1, 3, BLOCK_SIMPLE, false, false, 0, true, true, true},
                      BackLinkCase{3, 3, 4, LAYOUT_TOWER1, false, false, 0, true, true, true}));

// Below the row limit, swapping a node's first link with the right edge after it moves
// everything placed from there on one row down, and the overflow of every later parent grows;
// the fast search rejects such a trial from a lower bound on its score. Node 0 feeds a dozen
// products, each opening a row, and then a train whose units each send a product to the right
// edge after their outlet, and a recycle back up the train.
TEST(EdgeShiftBoundTest, TrialsRejectedFromTheBoundAreWorseThanTheKeptPass) {
  const int R = LINK_RIGHT_EDGE;
  for (int recycle = 0; recycle < 2; ++recycle) {
    TestGraph g;
    g.outs.push_back({});
    for (int i = 0; i < 12; ++i) {
      g.outs[0].push_back(static_cast<int>(g.outs.size()));
      g.outs.push_back({R});
    }
    const int first = static_cast<int>(g.outs.size());
    g.outs[0].push_back(first);
    const int units = 10;
    for (int i = 0; i < units; ++i) g.outs.push_back({first + i + 1, R});
    g.outs.back() = {R};
    if (recycle == 1) g.outs[first + units - 2].push_back(first + 2);
    g.types.assign(g.outs.size(), BLOCK_SIMPLE);
    ExpectSameOutcome(g, true);
    const SearchStats stats = CheckedStats(g, true);
    EXPECT_GT(stats.boundedTrials, 0);
    EXPECT_EQ(stats.indexedMismatches, 0);
  }
  // Generated flowsheets, where nodes placed before the point lie lower than its rows and
  // their links across it change less than counted.
  for (int index : {75, 155}) {
    const SearchStats stats =
        CheckedStats(GenerateFlowsheet(SizeOf(index), SeedOf(index)), index % 3 == 2);
    EXPECT_GT(stats.boundedTrials, 0) << "graph " << index;
    EXPECT_EQ(stats.indexedMismatches, 0) << "graph " << index;
  }
}

// q (node 7) is y itself and links to j before X1 (node 4); both outlets are claimed passive,
// which holds in the kept pass, where x's block places X1 first. A later node (9) also links to
// X1. Swapping j's first two outlets lets q place X1, so the claim on q's slot to X1 is false in
// that trial. Were the trial scored from the kept pass without checking that claim, the claim
// would stay, swaps of q's claimed outlets would count as leaving every pass as it is, and the
// last cycles would be settled from a score of j's trial remembered for another order of q,
// under which that trial scores differently.
TEST(BackLinkClaimTest, TrialThatPlacesAClaimedOutletChecksTheClaim) {
  const int R = LINK_RIGHT_EDGE;
  TestGraph g;
  g.outs = {{1}, {2, 7, R, 8}, {3}, {4, 6}, {5, R}, {R}, {9}, {1, 4, 8}, {R}, {4}};
  g.types.assign(g.outs.size(), BLOCK_SIMPLE);
  ExpectSameOutcome(g, false);
  const SearchStats stats = CheckedStats(g, false);
  EXPECT_GT(stats.backLinkMoves, 0);
  EXPECT_EQ(stats.indexedMismatches, 0);
}

// Trials in which y's block links into x's block more than once: swapped, y's block places
// each part of x's block its links reach first, and x's block follows with the rest. x's block
// is a chain to a fork with two branches; y's block is a chain whose nodes q1 and q2 each link
// to a node of x's block.
struct PasteCase {
  int xChain;  // nodes of x's block before the fork
  int branch;  // nodes of each branch
  int yChain;  // nodes of y's block before q1, and between q1 and q2
  int first;   // what q1 links to: 0 the first branch, 1 its second node
  int second;  // what q2 links to: 0 the second branch, 1 the first branch, 2 the fork, 3 x
  bool again;  // the node after q2 links back into the first branch
  bool tightLimits;
};

TestGraph Pastes(const PasteCase& c) {
  const int R = LINK_RIGHT_EDGE;
  TestGraph g;
  auto add = [&](std::vector<int> outs) {
    g.outs.push_back(std::move(outs));
    return static_cast<int>(g.outs.size()) - 1;
  };
  auto chain = [&](int n) {
    const int first = static_cast<int>(g.outs.size());
    for (int i = 0; i < n; ++i)
      add(i + 1 < n ? std::vector<int>{first + i + 1, R} : std::vector<int>{R});
    return first;
  };
  add({1});
  const int j = add({});
  const int x = static_cast<int>(g.outs.size());
  for (int i = 0; i < c.xChain; ++i) add({x + i + 1, R});
  const int fork = add({});
  const int b1 = chain(c.branch);
  const int b2 = chain(c.branch);
  g.outs[fork] = {b1, b2, R};
  const int y = static_cast<int>(g.outs.size());
  for (int i = 0; i < c.yChain; ++i) add({y + i + 1, R});
  const int q1 = add({});
  const int mid = static_cast<int>(g.outs.size());
  for (int i = 0; i < c.yChain; ++i) add({mid + i + 1, R});
  const int q2 = add({});
  const int tail = add({R});
  const int firstTargets[] = {b1, b1 + 1};
  const int secondTargets[] = {b2, b1, fork, x};
  g.outs[q1] = {firstTargets[c.first], q1 + 1};
  g.outs[q2] = {secondTargets[c.second], tail};
  if (c.again) g.outs[tail] = {b1 + c.branch - 1, R};
  g.outs[j] = {x, y, R};
  g.types.assign(g.outs.size(), BLOCK_SIMPLE);
  return g;
}

class PasteTest : public ::testing::TestWithParam<PasteCase> {};

TEST_P(PasteTest, PartsPlacedByTheOtherBlockScoreAsTheirPass) {
  const PasteCase& c = GetParam();
  const TestGraph g = Pastes(c);
  ExpectSameOutcome(g, c.tightLimits);
  const SearchStats stats = CheckedStats(g, c.tightLimits);
  EXPECT_GT(stats.pastedMoves, 0);
  EXPECT_EQ(stats.indexedMismatches, 0) << "of " << stats.backLinkMoves;
  EXPECT_EQ(stats.blockSizeMismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(
    LinksIntoTheOtherBlock, PasteTest,
    ::testing::Values(PasteCase{1, 2, 1, 0, 0, false, false},
                      PasteCase{2, 3, 2, 1, 0, false, false},
                      PasteCase{1, 3, 1, 1, 1, false, false}, PasteCase{1, 2, 0, 0, 2, true, false},
                      PasteCase{1, 3, 2, 1, 3, true, true}, PasteCase{1, 2, 2, 0, 0, true, false},
                      PasteCase{3, 4, 3, 1, 2, true, true}, PasteCase{2, 5, 2, 0, 0, false, true},
                      PasteCase{0, 3, 0, 1, 1, true, true}, PasteCase{4, 6, 4, 1, 3, true, true}));

// The first branch's root also links to a side stripper of the second branch, whose column
// tower comes later in x's block, so the kept pass leaves that link unplaced. Swapped, y's
// block places the second branch before it reaches the first branch's root, which then finds
// the side stripper placed: that link now opens a row, and the trial is replayed.
TEST(PasteStripperTest, LinkToASideStripperPlacedEarlierIsReplayed) {
  const int R = LINK_RIGHT_EDGE;
  for (bool tight : {false, true}) {
    const PasteCase c{1, 3, 2, 1, 0, true, tight};
    TestGraph g = Pastes(c);
    const int b1 = 2 + c.xChain + 1;
    const int b2 = b1 + c.branch;
    const int stripper = b2 + 1;
    g.outs[b1] = {stripper, b1 + 1, R};
    g.types[b2] = LAYOUT_TOWER1;
    g.types[stripper] = LAYOUT_TOWER2;
    g.outs.back() = {b1, R};
    ExpectSameOutcome(g, tight);
    const SearchStats stats = CheckedStats(g, tight);
    EXPECT_EQ(stats.indexedMismatches, 0) << "of " << stats.backLinkMoves;
  }
}

// Generated flowsheets where a part of a several-part back link has a node lying lower than
// the next part, and a node of a later part links back to it: the index counts that link as if
// the later end lay below, and it is scored one by one instead.
TEST(PasteLowNodeTest, LinksIntoALowNodeFromLaterPartsScoreAsTheirPass) {
  for (uint32_t index : {3718u, 4896u}) {
    const TestGraph g = GenerateFlowsheet(8 + static_cast<int>(index % 120), 0xbac0000u + index);
    ExpectSameOutcome(g, false);
    const SearchStats stats = CheckedStats(g, false);
    EXPECT_GT(stats.pastedMoves, 0) << "graph " << index;
    EXPECT_EQ(stats.indexedMismatches, 0) << "graph " << index;
  }
}

// The runs of two outlets in the kept pass that the fast search sums from per-node event
// scores instead of replaying them must agree with the replay, through every kind of kept
// change that moves nodes. A stale score that still leaves the same decisions would escape the
// comparisons above; this catches it where it is read. The same holds for the kept block sizes
// and the slot positions carried through a sweep, which stand in for searches of the placement
// order.
class SummedRunTest : public ::testing::TestWithParam<LargeCase> {};

TEST_P(SummedRunTest, SummedBaseRunsMatchTheirReplay) {
  const LargeCase& c = GetParam();
  BlockGList list;
  LoadGraph(list, GenerateFlowsheet(c.nodes, c.seed));
  if (c.tightLimits) {
    list.rowLimit = 8;
    list.columnLimit = 5;
  }
  SearchStats stats;
  ArrangeFastChecked(list, &stats);
  EXPECT_GT(stats.summedBaseRuns, 0);
  EXPECT_EQ(stats.summedMismatches, 0) << "of " << stats.summedBaseRuns << " summed runs";
  EXPECT_EQ(stats.blockSizeMismatches, 0);
  EXPECT_EQ(stats.linkCountMismatches, 0);
  EXPECT_EQ(stats.indexedMismatches, 0) << "of " << stats.nestedMoves << " moved blocks";
  // Trials scored as exchanges and edge shifts: the kept ones move nodes without a new pass.
  EXPECT_GT(stats.exchanges, 0);
  EXPECT_GT(stats.edgeShifts, 0);
}

INSTANTIATE_TEST_SUITE_P(GeneratedFlowsheets, SummedRunTest,
                         ::testing::Values(LargeCase{300, 0x5eed1001u, false},
                                           LargeCase{300, 0x5eed1002u, true},
                                           LargeCase{480, 0x1a2b0001u, false},
                                           LargeCase{450, 0x1a2b0003u, true}));

TEST(SummedRunSetTest, EveryGeneratedGraphSumsItsBaseRunsRight) {
  int64_t summed = 0;
  int64_t nested = 0;
  for (int i = 0; i < kGraphs; ++i) {
    BlockGList list;
    LoadGraph(list, GenerateFlowsheet(SizeOf(i), SeedOf(i)));
    if (i % 3 == 2) {
      list.rowLimit = 8;
      list.columnLimit = 5;
    }
    SearchStats stats;
    ArrangeFastChecked(list, &stats);
    EXPECT_EQ(stats.summedMismatches, 0) << "graph " << i;
    EXPECT_EQ(stats.blockSizeMismatches, 0) << "graph " << i;
    EXPECT_EQ(stats.linkCountMismatches, 0) << "graph " << i;
    EXPECT_EQ(stats.indexedMismatches, 0) << "graph " << i;
    summed += stats.summedBaseRuns;
    nested += stats.nestedMoves;
  }
  EXPECT_GT(summed, 1000);
  EXPECT_GT(nested, 1000);
}

// Two outlets of one node whose nodes its earlier outlets placed: x's and y's blocks place p
// and q, and the later links to them only add a row each and their displacement. The swap of
// the last two leaves the pass as it is and is kept without being scored; at the left edge the
// rows of its links are not scored, under node 1 they are. The order also holds the right
// edge, which after a counted link trades places with anything.
struct PlacedPairCase {
  bool underNode;
  bool tightLimits;
};

class PlacedPairTest : public ::testing::TestWithParam<PlacedPairCase> {};

TEST_P(PlacedPairTest, SwapOfLinksToPlacedNodesIsKeptUnscored) {
  const PlacedPairCase& c = GetParam();
  // j at node 0 or 1; x, y, p, q and a block z after them that links back to p.
  const int j = c.underNode ? 1 : 0;
  const int x = j + 1;
  const int y = j + 2;
  const int p = j + 3;
  const int q = j + 4;
  const int z = j + 5;
  TestGraph g;
  g.outs.resize(z + 1);
  g.types.assign(z + 1, 0);
  if (c.underNode) g.outs[0] = {j};
  g.outs[j] = {x, y, p, q, LINK_RIGHT_EDGE, z};
  g.outs[x] = {p};
  g.outs[y] = {q, LINK_RIGHT_EDGE};
  g.outs[p] = {LINK_RIGHT_EDGE};
  g.outs[q] = {LINK_RIGHT_EDGE};
  g.outs[z] = {p, LINK_RIGHT_EDGE};
  ExpectSameOutcome(g, c.tightLimits);
  const SearchStats stats = CheckedStats(g, c.tightLimits);
  EXPECT_GT(stats.placedPairs, 0);
  EXPECT_EQ(stats.indexedMismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlacedPairTest,
                         ::testing::Values(PlacedPairCase{false, false},
                                           PlacedPairCase{true, false},
                                           PlacedPairCase{true, true}));

// The generated set must reach the shortcuts of the fast search, or the comparison above would
// not test them.
TEST(EquivalenceCoverageTest, GeneratedGraphsExerciseEveryShortcut) {
  int periodic = 0;
  int withIdleNodes = 0;
  int alternating = 0;
  int settled = 0;
  int replayed = 0;
  int shifted = 0;
  int wholeLoops = 0;
  int summedRuns = 0;
  int steppedStarts = 0;
  int exchanges = 0;
  int edgeShifts = 0;
  int indexedRests = 0;
  int lowNodes = 0;
  int nearLimit = 0;
  int keptReplays = 0;
  int nested = 0;
  int backLinks = 0;
  int placedPairs = 0;
  for (int i = 0; i < kGraphs; ++i) {
    const int size = SizeOf(i);
    BlockGList list;
    LoadGraph(list, GenerateFlowsheet(size, SeedOf(i)));
    if (i % 3 == 2) {
      list.rowLimit = 8;
      list.columnLimit = 5;
    }
    SearchStats stats;
    ArrangeFast(list, &stats);
    if (stats.cyclePeriod > 0) ++periodic;
    if (stats.cyclePeriod > 1) ++alternating;
    if (stats.idleNodes > 0) ++withIdleNodes;
    if (stats.settled > 0) ++settled;
    if (stats.partialLayouts > 0) ++replayed;
    if (stats.shiftedReplays > 0) ++shifted;
    if (stats.wholeLoopReplays > 0) ++wholeLoops;
    if (stats.summedBaseRuns > 0) ++summedRuns;
    if (stats.steppedStarts > 0) ++steppedStarts;
    if (stats.exchanges > 0) ++exchanges;
    if (stats.edgeShifts > 0) ++edgeShifts;
    if (stats.fastShiftedRests > 0) ++indexedRests;
    if (stats.lowNodeTrials > 0) ++lowNodes;
    if (stats.nearLimitTrials > 0) ++nearLimit;
    if (stats.keptReplays > 0) ++keptReplays;
    if (stats.nestedMoves > 0) ++nested;
    if (stats.backLinkMoves > 0) ++backLinks;
    if (stats.placedPairs > 0) ++placedPairs;
  }
  EXPECT_GT(periodic, kGraphs / 2);
  EXPECT_GT(alternating, 0);
  EXPECT_GT(withIdleNodes, 10);
  EXPECT_GT(settled, 4);
  EXPECT_GT(replayed, kGraphs / 2);
  EXPECT_GT(shifted, 10);
  EXPECT_GT(wholeLoops, 2);
  EXPECT_GT(summedRuns, kGraphs / 2);
  EXPECT_GT(steppedStarts, kGraphs / 2);
  EXPECT_GT(exchanges, kGraphs / 2);
  EXPECT_GT(edgeShifts, kGraphs / 2);
  EXPECT_GT(indexedRests, 10);
  EXPECT_GT(lowNodes, kGraphs / 2);
  EXPECT_GT(nearLimit, kGraphs / 2);
  // Replays are scored without their records; a kept one is run again to record them.
  EXPECT_GT(keptReplays, kGraphs / 2);
  EXPECT_GT(nested, kGraphs / 3);
  EXPECT_GT(backLinks, kGraphs / 2);
  EXPECT_GT(placedPairs, 10);
}

}  // namespace
