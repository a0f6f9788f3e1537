#pragma once
// Layout graphs for tests and benchmarks: a loader that fills a BlockGList from outlet lists,
// and a generator of flowsheet-like graphs.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "layout/BlockG.h"
#include "layout/BlockGList.h"
#include "layout/LayoutConstants.h"

namespace layout_test {

struct TestGraph {
  std::vector<std::vector<int>> outs;  // per node: sinks, or LINK_RIGHT_EDGE
  std::vector<int> types;              // per node: block type; node 0 keeps the default
};

// Replaces the list's nodes with the graph; inlet links follow the outlet links, a self loop
// giving no inlet and the right edge none.
inline void LoadGraph(BlockGList& list, const TestGraph& g) {
  const int n = static_cast<int>(g.outs.size());
  delete[] list.nodes;
  list.nodes = n > 0 ? new BlockG[n] : nullptr;
  list.numNodes = n;
  std::vector<std::vector<int>> ins(n);
  for (int v = 0; v < n; ++v) {
    for (int c : g.outs[v]) {
      if (c >= 0 && c != v) ins[c].push_back(v);
    }
  }
  for (int v = 0; v < n; ++v) {
    BlockG& node = list.nodes[v];
    node.nodeId = v;
    if (v < static_cast<int>(g.types.size()) && v > 0) node.blockType = g.types[v];
    node.numOuts = static_cast<int>(g.outs[v].size());
    if (node.numOuts > 0) {
      node.outs = new int[node.numOuts];
      std::copy(g.outs[v].begin(), g.outs[v].end(), node.outs);
    }
    node.numIns = static_cast<int>(ins[v].size());
    if (node.numIns > 0) {
      node.ins = new int[node.numIns];
      std::copy(ins[v].begin(), ins[v].end(), node.ins);
    }
  }
}

// Deterministic on every platform: only the raw engine output is used.
class Rng {
 public:
  explicit Rng(uint32_t seed) : engine_(seed) {}
  int Below(int bound) { return static_cast<int>(engine_() % static_cast<uint32_t>(bound)); }
  bool Chance(int percent) { return Below(100) < percent; }
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }

 private:
  std::mt19937 engine_;
};

// A flowsheet-like digraph of numNodes nodes: feeds from the left edge into trains of units,
// splits and mixes, recycles to earlier units, self loops, products to the right edge, columns
// with side strippers and pumparounds, and now and then a unit that nothing feeds or a side
// stripper fed from something other than a column (both never placed unless a later link
// reaches them).
inline TestGraph GenerateFlowsheet(int numNodes, uint32_t seed) {
  Rng rng(seed);
  TestGraph g;
  g.outs.assign(numNodes, {});
  g.types.assign(numNodes, BLOCK_SIMPLE);
  if (numNodes > 0) g.types[0] = -6;
  auto link = [&](int a, int b) { g.outs[a].push_back(b); };

  for (int v = 1; v < numNodes; ++v) {
    int parent;
    if (v == 1 || rng.Chance(6)) {
      parent = 0;
    } else if (rng.Chance(65)) {
      parent = v - 1;
    } else {
      parent = rng.Between(std::max(1, v - 25), v - 1);
    }
    if (v > 3 && rng.Chance(3)) {
      // A unit fed by nothing (unless a later link happens to reach it).
      link(v, v - 1);
      link(v, LINK_RIGHT_EDGE);
      continue;
    }
    if (parent > 0 && g.types[parent] == BLOCK_COLUMN && rng.Chance(60)) {
      if (rng.Chance(50)) {
        g.types[v] = BLOCK_SIDESTRIPPER;
        link(parent, v);
        link(v, parent);
        link(v, rng.Chance(70) ? LINK_RIGHT_EDGE : std::min(v + 1, numNodes - 1));
      } else {
        g.types[v] = BLOCK_PUMPAROUND;
        link(parent, v);
        link(v, parent);
      }
      continue;
    }
    link(parent, v);
    if (rng.Chance(8)) g.types[v] = BLOCK_COLUMN;
    if (rng.Chance(3)) g.types[v] = BLOCK_SIDESTRIPPER;
    if (rng.Chance(3)) g.types[v] = BLOCK_PUMPAROUND;
    if (rng.Chance(4)) g.types[v] = BLOCK_VALVE;
  }
  if (numNodes > 0 && rng.Chance(20)) link(0, LINK_RIGHT_EDGE);

  for (int a = 1; a < numNodes; ++a) {
    if (rng.Chance(9)) link(a, rng.Between(1, a));
    if (rng.Chance(3)) link(a, a);
    if (a + 1 < numNodes && rng.Chance(9))
      link(a, rng.Between(a + 1, std::min(numNodes - 1, a + 30)));
    if (rng.Chance(12)) link(a, LINK_RIGHT_EDGE);
    if (!g.outs[a].empty() && rng.Chance(4))
      link(a, g.outs[a][rng.Below(static_cast<int>(g.outs[a].size()))]);
    if (g.types[a] == BLOCK_COLUMN) {
      const int products = rng.Between(3, 6);
      while (static_cast<int>(g.outs[a].size()) < products) link(a, LINK_RIGHT_EDGE);
    }
    if (g.outs[a].empty()) link(a, LINK_RIGHT_EDGE);
  }
  for (auto& outs : g.outs) {
    for (int i = static_cast<int>(outs.size()) - 1; i > 0; --i) {
      std::swap(outs[i], outs[rng.Below(i + 1)]);
    }
  }
  return g;
}

}  // namespace layout_test
