// Timing of the arrangement search: the search behind BlockGList::ArrangeGBlocks and, for
// comparison, the reference form that lays the whole graph out for every trial.
//
// Two kinds of layout graph: the flowsheet-like graphs of the layout tests (several seeds per
// size), and the graphs that the drawing pipeline builds from generated process databases (the
// stages of Diagram::GetDrawingData up to BuildGBlocks). Each graph is built once; every
// iteration loads a fresh copy and times the search alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/GeneratedDiagram.h"
#include "diagram/Diagram.h"
#include "layout/BlockG.h"
#include "layout/BlockGList.h"
#include "layout/detail/ArrangeSearch.h"
#include "tests/layout/LayoutGraphs.h"

namespace {

constexpr uint32_t kSeed = 20261222u;

void Report(benchmark::State& state, const layout::detail::SearchStats& stats) {
  state.counters["trials"] = static_cast<double>(stats.trials);
  state.counters["layouts"] = static_cast<double>(stats.layouts);
  state.counters["partial"] = static_cast<double>(stats.partialLayouts);
  state.counters["indexed"] = static_cast<double>(stats.exchanges + stats.edgeShifts);
  state.counters["cyclesRun"] = static_cast<double>(stats.cyclesRun);
  state.counters["period"] = static_cast<double>(stats.cyclePeriod);
}

// The outlet lists and block types of a built layout graph.
layout_test::TestGraph Snapshot(const BlockGList& list) {
  layout_test::TestGraph g;
  for (int v = 0; v < list.numNodes; ++v) {
    const BlockG& node = list.nodes[v];
    g.outs.emplace_back(node.outs, node.outs + node.numOuts);
    g.types.push_back(node.blockType);
  }
  return g;
}

// The layout graph GetDrawingData builds for a generated flowsheet of `blocks` blocks, made
// once per size through in-process databases.
const layout_test::TestGraph& PipelineGraph(int blocks) {
  static std::map<int, layout_test::TestGraph> graphs;
  auto it = graphs.find(blocks);
  if (it != graphs.end()) return it->second;
  layout_test::TestGraph graph;
  if (std::unique_ptr<Diagram> d = bfbench::GeneratedDiagram("layout-bench", blocks)) {
    bfbench::BuildLayoutGraph(*d);
    graph = Snapshot(*d->blockGList);
  }
  return graphs[blocks] = std::move(graph);
}

template <typename Search>
void TimeSearch(benchmark::State& state, const layout_test::TestGraph& graph, Search search) {
  if (graph.outs.empty()) {
    state.SkipWithError("no layout graph");
    return;
  }
  BlockGList list;
  for (auto _ : state) {
    state.PauseTiming();
    layout_test::LoadGraph(list, graph);
    state.ResumeTiming();
    search(list);
    benchmark::DoNotOptimize(list.nodes);
  }
  layout_test::LoadGraph(list, graph);
  layout::detail::SearchStats stats;
  layout::detail::ArrangeFast(list, &stats);
  Report(state, stats);
  state.counters["nodes"] = static_cast<double>(graph.outs.size());
}

// Generated graph of range(0) nodes; range(1) picks the seed (0 is the seed of earlier runs).
layout_test::TestGraph GeneratedGraph(const benchmark::State& state) {
  const int nodes = static_cast<int>(state.range(0));
  const uint32_t seed =
      kSeed + static_cast<uint32_t>(nodes) + 7919u * static_cast<uint32_t>(state.range(1));
  return layout_test::GenerateFlowsheet(nodes, seed);
}

void BM_ArrangeGBlocks(benchmark::State& state) {
  TimeSearch(state, GeneratedGraph(state), [](BlockGList& list) { list.ArrangeGBlocks(); });
}

// The sizes of the largest drawings, timed once each. They take seconds, so they run only when
// the program is given --large_graphs.
void BM_ArrangeLargeGraph(benchmark::State& state) {
  TimeSearch(state, GeneratedGraph(state), [](BlockGList& list) { list.ArrangeGBlocks(); });
}

void BM_ArrangeReference(benchmark::State& state) {
  TimeSearch(state, GeneratedGraph(state),
             [](BlockGList& list) { layout::detail::ArrangeReference(list, nullptr); });
}

void BM_ArrangePipelineGraph(benchmark::State& state) {
  TimeSearch(state, PipelineGraph(static_cast<int>(state.range(0))),
             [](BlockGList& list) { list.ArrangeGBlocks(); });
}

void BM_ArrangePipelineReference(benchmark::State& state) {
  TimeSearch(state, PipelineGraph(static_cast<int>(state.range(0))),
             [](BlockGList& list) { layout::detail::ArrangeReference(list, nullptr); });
}

void GeneratedSizes(benchmark::internal::Benchmark* b) {
  for (int nodes : {30, 100, 300, 1000})
    for (int seed = 0; seed < 4; ++seed) b->Args({nodes, seed});
  b->ArgNames({"nodes", "seed"});
  b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_ArrangeGBlocks)->Apply(GeneratedSizes);
BENCHMARK(BM_ArrangeReference)
    ->ArgsProduct({{30, 100, 300}, {0}})
    ->ArgNames({"nodes", "seed"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrangeReference)
    ->Args({1000, 0})
    ->ArgNames({"nodes", "seed"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrangePipelineGraph)
    ->ArgName("blocks")
    ->Arg(30)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrangePipelineReference)
    ->ArgName("blocks")
    ->Arg(30)
    ->Arg(100)
    ->Arg(300)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  int kept = 1;
  bool large = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--large_graphs") {
      large = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  if (large) {
    benchmark::RegisterBenchmark("BM_ArrangeLargeGraph", BM_ArrangeLargeGraph)
        ->ArgsProduct({{3000}, {0, 1}})
        ->ArgNames({"nodes", "seed"})
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
