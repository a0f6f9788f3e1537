// Graphs on which the fast search once went wrong, each compared with the reference search.
#include <gtest/gtest.h>

#include <vector>

#include "layout/BlockG.h"
#include "layout/BlockGList.h"
#include "layout/LayoutGraphs.h"
#include "layout/detail/ArrangeSearch.h"

namespace {

using layout_test::LoadGraph;
using layout_test::TestGraph;

struct Placement {
  std::vector<std::vector<int>> outs;
  std::vector<std::vector<int>> cells;  // column, row, row offset, state per node
  int score = 0;
};

template <typename Search>
Placement Arrange(const TestGraph& g, Search search) {
  BlockGList list;
  LoadGraph(list, g);
  search(list, nullptr);
  Placement p;
  for (int v = 0; v < list.numNodes; ++v) {
    const BlockG& n = list.nodes[v];
    p.outs.emplace_back(n.outs, n.outs + n.numOuts);
    p.cells.push_back({n.gridColumn, n.gridRow, n.rowOffset, n.state});
  }
  p.score = list.EvaluateArrangement();
  return p;
}

// A pumparound feeding an outlet id that is neither a node nor the right edge (-1), next to a
// right-edge link: scoring the right-edge shift read the placement tick of node -1.
TEST(ArrangeRegression, RightEdgeShiftBesideAnOutletThatIsNoNode) {
  TestGraph g;
  g.outs = {{3, 2, 6, 5, 8}, {-4}, {3, -4}, {}, {}, {2, -1}, {-4}, {-1, -4}, {-4}};
  g.types = {0, -13, -15, -15, -11, -12, -15, -15, -15};
  const Placement reference = Arrange(g, layout::detail::ArrangeReference);
  const Placement fast = Arrange(g, layout::detail::ArrangeFast);
  EXPECT_EQ(fast.outs, reference.outs);
  EXPECT_EQ(fast.cells, reference.cells);
  EXPECT_EQ(fast.score, reference.score);
}

}  // namespace
