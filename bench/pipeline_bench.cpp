// The whole drawing pipeline on generated flowsheets of 30, 100, 300 and 1,000 blocks, with the
// process and block-diagram databases in the JSON and in the SQLite store.
//
// BM_GetDrawingData times what a host does for one drawing: construct the Diagram (opening both
// databases), GetDrawingData, destroy it (the block-diagram database is written at close).
// BM_Stages runs the same stages one by one, in GetDrawingData's order, and reports the mean
// time of each stage per drawing as counters, in seconds (so "4.7m" reads 4.7 ms); it also runs
// at 3,000 blocks. BM_StagesWithoutSearch times every stage but the arrangement search and
// routing, up to 30,000 blocks.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/FlowsheetGenerator.h"
#include "diagram/Diagram.h"
#include "hostapi/RoutingArea.h"
#include "hostapi/odb.h"
#include "layout/BlockGList.h"
#include "model/BlockList.h"
#include "model/Codes.h"
#include "model/Port.h"
#include "model/Stream.h"
#include "model/StreamList.h"
#include "store/detail/DrawingExtent.h"

namespace {

namespace fs = std::filesystem;

using blockflow::detail::DrawingHeight;
using blockflow::detail::DrawingWidth;

enum Store { kJson = 0, kSqlite = 1 };

// The generated models, one per size and store, made on first use in a temporary folder that is
// removed at exit; the utility database goes with them under its alias.
class Models {
 public:
  static Models& Get() {
    static Models m;
    return m;
  }

  const std::string& Process(int blocks, Store store) {
    const std::string key = std::to_string(blocks) + (store == kJson ? ".json" : ".db");
    auto it = paths_.find(key);
    if (it != paths_.end()) return it->second;
    const std::string json = dir_ + "/model-" + std::to_string(blocks) + ".json";
    if (!fs::exists(json)) {
      bfgen::Options options;
      options.blocks = blocks;
      options.seed = 7u + static_cast<unsigned>(blocks);
      std::ofstream(json) << bfgen::GenerateFlowsheetJson(options);
    }
    std::string path = json;
    if (store == kSqlite) {
      path = dir_ + "/model-" + std::to_string(blocks) + ".db";
      Copy(json, path);
    }
    return paths_[key] = path;
  }

  std::string Output(int blocks, Store store) const {
    return dir_ + "/diagram-" + std::to_string(blocks) + (store == kJson ? ".json" : ".db");
  }

 private:
  Models() {
    std::string pattern = (fs::temp_directory_path() / "pipeline-bench-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) std::abort();
    dir_ = buf.data();
    const std::string utility = dir_ + "/utility.json";
    std::ofstream(utility) << bfgen::GenerateUtilityJson();
    CzoODB::SetAlias("UTILITY", utility.c_str());
    CzoQorLib::SetCurrentProjectScenario("BENCH", "BASE");
  }
  ~Models() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Copies every object, class and slot of one database into a new one.
  static void Copy(const std::string& from, const std::string& to) {
    CzoODB in(0, from.c_str(), 0);
    CzoODB out(0, to.c_str(), 1);
    if (!in.Open(0) || !out.Open(0)) std::abort();
    CStrList objects;
    in.GetObjectNames(objects);
    for (int i = 0; i < objects.GetLength(); ++i) {
      const char* object = objects.GetTextAt(i);
      std::string className;
      in.GetObjectClass(object, className);
      out.CreateObject(object, className.empty() ? nullptr : className.c_str());
      CStrList slots;
      in.GetSlots(object, slots, 0);
      for (int k = 0; k < slots.GetLength(); ++k) {
        CzoSlot value;
        in.GetValue(object, slots.GetTextAt(k), value, 0);
        out.SetValue(object, slots.GetTextAt(k), value);
      }
    }
    in.Close(0);
    if (!out.Close(0)) std::abort();
  }

  std::string dir_;
  std::map<std::string, std::string> paths_;
};

void UseDatabases(int blocks, Store store) {
  std::string proc = Models::Get().Process(blocks, store);
  std::string out = Models::Get().Output(blocks, store);
  Diagram::SetProcFileName(proc.data());
  Diagram::SetBlkDigFileName(out.data());
}

void BM_GetDrawingData(benchmark::State& state) {
  const int blocks = static_cast<int>(state.range(0));
  const Store store = static_cast<Store>(state.range(1));
  UseDatabases(blocks, store);
  for (auto _ : state) {
    Diagram d;
    if (!d.valid) {
      state.SkipWithError("the Diagram is not usable");
      break;
    }
    d.GetDrawingData();
    benchmark::DoNotOptimize(d.drawingYMax);
  }
  state.SetLabel(store == kJson ? "json" : "sqlite");
}

using Clock = std::chrono::steady_clock;

// Accumulates the time of each named stage over the iterations.
class StageTimes {
 public:
  template <typename F>
  void Time(const char* stage, F&& work) {
    const Clock::time_point start = Clock::now();
    work();
    totals_[stage] += std::chrono::duration<double>(Clock::now() - start).count();
  }
  void Report(benchmark::State& state) const {
    const double n = static_cast<double>(state.iterations());
    for (const auto& [stage, total] : totals_) state.counters[stage] = total / n;
  }

 private:
  std::map<std::string, double> totals_;
};

// The stages of GetDrawingData one by one, in its order. Without the search (on sizes where the
// arrangement search and routing take minutes) the layout graph keeps the places it was built
// with, and each drawable stream is written with its two end points as its line, as
// StoreStreamData would write a routed one.
void TimeStages(benchmark::State& state, bool search) {
  const int blocks = static_cast<int>(state.range(0));
  const Store store = static_cast<Store>(state.range(1));
  UseDatabases(blocks, store);
  StageTimes times;
  for (auto _ : state) {
    std::unique_ptr<Diagram> d;
    times.Time("s00_open", [&] { d = std::make_unique<Diagram>(); });
    if (!d->valid) {
      state.SkipWithError("the Diagram is not usable");
      break;
    }
    times.Time("s01_names", [&] { d->ExtractObjectNames(); });
    times.Time("s02_portids", [&] { Port::MakeID(ID_RESET); });
    times.Time("s03_pass1", [&] { d->OrganizePass1(); });
    times.Time("s04_initlist", [&] { d->blockList->initlist(); });
    times.Time("s05_build", [&] { d->blockList->BuildBlocks(d->streamList); });
    times.Time("s06_graph", [&] { d->blockGList->BuildGBlocks(d->blockList, d->streamList); });
    if (search) times.Time("s07_arrange", [&] { d->blockGList->ArrangeGBlocks(); });
    times.Time("s08_links", [&] { d->blockList->InsertStreamsIntoBlocks(d->streamList); });
    times.Time("s09_ends", [&] { d->streamList->InsertBlocksIntoStreams(d->blockList); });
    times.Time("s10_place", [&] { d->blockList->InitialConfig2(d->blockGList); });
    // StoreDiagramData in its three steps: bounds, block records and obstacles, then routing
    // and the stream records.
    std::unique_ptr<RoutingArea> area;
    times.Time("s11a_bounds", [&] {
      d->SetDrawingRanges(d->blockList->maxX, d->blockList->maxY);
      const int width = DrawingWidth(d->xRange);
      const int height = DrawingHeight(d->yRange);
      d->StoreDrawingBounds(width, height);
      area = std::make_unique<RoutingArea>(width, height);
    });
    times.Time("s11b_blocks", [&] { d->StoreBlockData(d->blockList, area.get()); });
    if (search) {
      times.Time("s11c_streams", [&] { d->StoreStreamData(d->streamList, area.get()); });
    } else {
      times.Time("s11d_stream_records", [&] {
        for (Stream* s = d->streamList->getfirst(); s; s = s->next) {
          if (d->IsDummyStream(s->sourcePort, s->sinkPort)) continue;
          int xs[2] = {0, 0};
          int ys[2] = {0, 0};
          int third[2] = {0, 0};
          d->GetEndPointsOfLine(s, xs[0], ys[0], xs[1], ys[1]);
          d->CreateStreamFileObj(s, 2, xs, ys, third, xs[0], ys[0]);
        }
      });
    }
    area.reset();
    times.Time("s12_unconnected", [&] {
      d->GenerateUnconnectedItems(d->blockList, d->streamList, d->unconnectedBlocks,
                                  d->unconnectedStreams);
    });
    times.Time("s13_band",
               [&] { d->StoreUnconnectedItems(d->unconnectedBlocks, d->unconnectedStreams); });
    times.Time("s99_close", [&] { d.reset(); });
  }
  times.Report(state);
  state.SetLabel(store == kJson ? "json" : "sqlite");
}

void BM_Stages(benchmark::State& state) {
  TimeStages(state, true);
}

void BM_StagesWithoutSearch(benchmark::State& state) {
  TimeStages(state, false);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int store : {kJson, kSqlite})
    for (int blocks : {30, 100, 300, 1000}) b->Args({blocks, store});
  b->ArgNames({"blocks", "store"});
  b->Unit(benchmark::kMillisecond);
}

// The stage figures also at 3,000 blocks (one drawing takes about a minute there).
void LargeSizes(benchmark::internal::Benchmark* b) {
  Sizes(b);
  for (int store : {kJson, kSqlite}) b->Args({3000, store});
}

void WithoutSearchSizes(benchmark::internal::Benchmark* b) {
  for (int store : {kJson, kSqlite})
    for (int blocks : {1000, 3000, 10000, 30000}) b->Args({blocks, store});
  b->ArgNames({"blocks", "store"});
  b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_GetDrawingData)->Apply(Sizes);
BENCHMARK(BM_Stages)->Apply(LargeSizes);
BENCHMARK(BM_StagesWithoutSearch)->Apply(WithoutSearchSizes);

BENCHMARK_MAIN();
