// Timing of the arrangement search on generated flowsheet-like layout graphs: the search
// behind BlockGList::ArrangeGBlocks and, for comparison, the reference form that lays the
// whole graph out for every trial.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "layout/BlockGList.h"
#include "layout/detail/ArrangeSearch.h"
#include "tests/layout/LayoutGraphs.h"

namespace {

constexpr uint32_t kSeed = 20261222u;

void Report(benchmark::State& state, const layout::detail::SearchStats& stats) {
  state.counters["trials"] = static_cast<double>(stats.trials);
  state.counters["layouts"] = static_cast<double>(stats.layouts);
  state.counters["partial"] = static_cast<double>(stats.partialLayouts);
  state.counters["cyclesRun"] = static_cast<double>(stats.cyclesRun);
}

void BM_ArrangeGBlocks(benchmark::State& state) {
  const int nodes = static_cast<int>(state.range(0));
  const layout_test::TestGraph graph = layout_test::GenerateFlowsheet(nodes, kSeed + nodes);
  BlockGList list;
  for (auto _ : state) {
    state.PauseTiming();
    layout_test::LoadGraph(list, graph);
    state.ResumeTiming();
    list.ArrangeGBlocks();
    benchmark::DoNotOptimize(list.nodes);
  }
  layout_test::LoadGraph(list, graph);
  layout::detail::SearchStats stats;
  layout::detail::ArrangeFast(list, &stats);
  Report(state, stats);
}

void BM_ArrangeReference(benchmark::State& state) {
  const int nodes = static_cast<int>(state.range(0));
  const layout_test::TestGraph graph = layout_test::GenerateFlowsheet(nodes, kSeed + nodes);
  BlockGList list;
  layout::detail::SearchStats stats;
  for (auto _ : state) {
    state.PauseTiming();
    layout_test::LoadGraph(list, graph);
    state.ResumeTiming();
    layout::detail::ArrangeReference(list, &stats);
    benchmark::DoNotOptimize(list.nodes);
  }
  Report(state, stats);
}

}  // namespace

BENCHMARK(BM_ArrangeGBlocks)->Arg(30)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrangeReference)->Arg(30)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrangeReference)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
