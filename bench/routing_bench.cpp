// Routing benchmark on two families of scenes, both on the layout grid (columns 80 apart, rows
// 50 apart):
//
// - BM_RouteFlowsheet: synthetic scenes packed into a near-square grid (most cells hold a
//   block), the six block shapes with their sizes, ports spread on their faces as the block
//   placement spreads them, 1.5 streams per block (forward links, feeds from the left edge,
//   products to the right edge, long recycles running backwards). A column takes the rows above
//   and below its own, as the layout gives them. Far denser than a drawn flowsheet, it is the
//   congestion stress case.
// - BM_RouteLaidOut: the scene the drawing pipeline routes for a generated flowsheet: the
//   library's own stages place the blocks and ports, and the rectangles and line ends are those
//   the store hands the router, in its order.
//
// Both report the time per stream, the geometry checker's figures for the routed drawing (mean
// bends against the bound by the faces and against the floor among the blocks) and how dense
// the scene is; BM_BendsAlone and BM_BendsAloneLaidOut give, for reference, the excess bends of
// the lines of each family routed one at a time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bench/GeneratedDiagram.h"
#include "diagram/Diagram.h"
#include "hostapi/RoutingArea.h"
#include "layout/BlockGList.h"
#include "model/BlockList.h"
#include "model/Stream.h"
#include "model/StreamList.h"
#include "platform/routing/GeomCheck.h"
#include "shapes/Block.h"
#include "shapes/BlockCodes.h"
#include "store/detail/DrawingExtent.h"

namespace {

struct Shape {
  int height;
  int width;
  int weight;  // how often it appears, in percent
};

// Plain block, valve, flash drum, column, side stripper, pumparound.
constexpr Shape kShapes[] = {{30, 40, 50},  {16, 30, 15}, {40, 40, 12},
                             {100, 35, 10}, {40, 24, 8},  {10, 30, 5}};
constexpr int kColumnShape = 3;

enum Face { kLeft, kTop, kRight, kBottom };

// A rectangle of the scene. x and y are its centre; shape indexes kShapes, or is -1 for a block
// taken from a laid-out drawing (portsOnFace is then unused).
struct Block {
  int x, y, shape;
  geomcheck::Rect rect;
  std::vector<int> portsOnFace[4];  // end numbers, in order
};

// block and face are those of a synthetic scene; a laid-out one gives only x and y.
struct End {
  int block = -1;  // -1: drawing edge
  int face = kLeft;
  int x = 0, y = 0;
};

// Either family: the routing area, its rectangles in the order they are entered and the lines
// in the order they are routed.
struct Scene {
  int width = 1000, height = 1000;
  std::vector<Block> blocks;
  std::vector<End> ends;                     // two per stream
  std::vector<std::pair<int, int>> streams;  // end numbers: source, sink
  // Streams of a laid-out drawing that the store does not route, by reason.
  int dummyStreams = 0;     // pseudo streams
  int portlessStreams = 0;  // no usable port at either end
  int outsideStreams = 0;   // an end outside the routing area
};

int Range(int m) {
  int r = m - (m % 80) + 80;
  if (r < m + 40) r += 40;
  return std::max(r, 1000);
}

// Offset along a face of the index-th of count ports (the block placement's spacing rule).
int Along(int extent, int index, int count) {
  const int step = extent / (count + 2);
  return (-step * (count - 1)) / 2 + index * step;
}

Scene MakeScene(int blocks, unsigned seed) {
  std::mt19937 rng(seed);
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Scene sc;
  const int columns = std::max(2, static_cast<int>(std::ceil(std::sqrt(blocks * 2.0))));
  const int rows = (blocks + columns - 1) / columns * 5 / 4 + 2;
  std::vector<std::vector<int>> byColumn(static_cast<size_t>(columns));
  for (int c = 0; c < columns && static_cast<int>(sc.blocks.size()) < blocks; ++c) {
    int lastRow = -2;  // row of the block placed last in this grid column
    for (int r = 0; r < rows && static_cast<int>(sc.blocks.size()) < blocks; ++r) {
      if (uni(0, 99) < 12) continue;  // gaps, as a layout leaves them
      int pick = uni(0, 99), shape = 0;
      while (pick >= kShapes[shape].weight) pick -= kShapes[shape++].weight;
      // A column reaches half a row pitch beyond its centre row each way: the layout gives it
      // the rows above and below as well (it is placed on the middle of the rows it takes).
      // Most layouts keep those rows free, some do not (blocks then overlap, as on real
      // drawings).
      const bool crowd = uni(0, 99) < 5;
      if (shape == kColumnShape && lastRow == r - 1 && !crowd && ++r >= rows) break;
      lastRow = r;
      Block b;
      b.shape = shape;
      b.x = 80 * (c + 1);
      b.y = 50 * (r + 1);
      const Shape& s = kShapes[shape];
      b.rect = {b.x - s.width / 2, b.x + s.width / 2, b.y - s.height / 2, b.y + s.height / 2};
      byColumn[static_cast<size_t>(c)].push_back(static_cast<int>(sc.blocks.size()));
      sc.blocks.push_back(b);
      if (shape == kColumnShape && !crowd) lastRow = ++r;
    }
  }
  const int n = static_cast<int>(sc.blocks.size());
  auto columnOf = [&](int b) { return sc.blocks[static_cast<size_t>(b)].x / 80 - 1; };
  auto pickIn = [&](int c, int nearY) {
    const auto& list = byColumn[static_cast<size_t>(std::clamp(c, 0, columns - 1))];
    if (list.empty()) return -1;
    int best = list[static_cast<size_t>(uni(0, static_cast<int>(list.size()) - 1))];
    for (int tries = 0; tries < 3; ++tries) {
      const int o = list[static_cast<size_t>(uni(0, static_cast<int>(list.size()) - 1))];
      if (std::abs(sc.blocks[static_cast<size_t>(o)].y - nearY) <
          std::abs(sc.blocks[static_cast<size_t>(best)].y - nearY))
        best = o;
    }
    return best;
  };
  std::vector<int> outletCount(static_cast<size_t>(n), 0);
  auto addEnd = [&](int block, bool isSource) {
    End e;
    e.block = block;
    if (block >= 0) {
      if (!isSource) {
        e.face = kLeft;
      } else {
        const int k = outletCount[static_cast<size_t>(block)]++;
        const bool column = sc.blocks[static_cast<size_t>(block)].shape == kColumnShape;
        e.face = column && k == 0 ? kTop : column && k == 1 ? kBottom : kRight;
      }
      sc.blocks[static_cast<size_t>(block)].portsOnFace[e.face].push_back(
          static_cast<int>(sc.ends.size()));
    }
    sc.ends.push_back(e);
    return static_cast<int>(sc.ends.size()) - 1;
  };
  const int want = n * 3 / 2;
  std::vector<std::pair<int, int>> links;  // block pairs, -1 for an edge
  for (int b = 0; b < n; ++b) {
    const int c = columnOf(b);
    if (c + 1 >= columns) continue;
    const int to = pickIn(c + uni(1, 2), sc.blocks[static_cast<size_t>(b)].y + uni(-100, 100));
    if (to >= 0 && to != b) links.emplace_back(b, to);
  }
  while (static_cast<int>(links.size()) < want) {
    const int kind = uni(0, 99);
    const int b = uni(0, n - 1);
    if (kind < 40) {
      links.emplace_back(-1, b);  // feed
    } else if (kind < 70) {
      links.emplace_back(b, -1);  // product
    } else {
      const int c = columnOf(b);
      if (c < 2) continue;
      const int to = pickIn(c - uni(2, 8), sc.blocks[static_cast<size_t>(b)].y + uni(-150, 150));
      if (to >= 0 && to != b) links.emplace_back(b, to);  // recycle
    }
  }
  std::shuffle(links.begin(), links.end(), rng);
  for (const auto& [from, to] : links) {
    const int s = addEnd(from, true);
    const int t = addEnd(to, false);
    sc.streams.emplace_back(s, t);
  }
  int maxX = 0, maxY = 0;
  for (Block& b : sc.blocks) {
    maxX = std::max(maxX, b.x);
    maxY = std::max(maxY, b.y);
    const Shape& s = kShapes[b.shape];
    for (int f = 0; f < 4; ++f) {
      const auto& list = b.portsOnFace[f];
      const int count = static_cast<int>(list.size());
      for (int i = 0; i < count; ++i) {
        End& e = sc.ends[static_cast<size_t>(list[static_cast<size_t>(i)])];
        if (f == kLeft || f == kRight) {
          e.x = b.x + (f == kLeft ? -s.width / 2 : s.width / 2);
          e.y = b.y + Along(s.height, i, count);
        } else {
          e.x = b.x + Along(s.width, i, count);
          e.y = b.y + (f == kTop ? -s.height / 2 : s.height / 2);
        }
      }
    }
  }
  const int xRange = Range(maxX);
  sc.width = std::max(xRange, 1000);
  sc.height = std::max(Range(maxY) + 80, 1000);
  for (size_t i = 0; i < sc.ends.size(); ++i) {
    End& e = sc.ends[i];
    if (e.block >= 0) continue;
    const bool source = i % 2 == 0;
    e.x = source ? 1 : xRange - 2;
    e.y = RoutingArea::EDGE_Y;
  }
  return sc;
}

// An end the store routes: inside the routing area, or on a side edge (y = EDGE_Y).
bool InsideArea(int x, int y, int width, int height) {
  if (x < 0 || x > width - 1) return false;
  if (y == RoutingArea::EDGE_Y) return true;
  return y >= 0 && y <= height - 1;
}

// The scene the drawing pipeline routes for the generated flowsheet of `blocks` blocks: the
// stages of GetDrawingData up to block placement on in-process databases, the area sized as the
// store sizes it, the rectangles as StoreBlockData enters them (edge blocks and blocks without
// a name left out) and the ends as StoreStreamData installs them, with its skips. Empty (no
// blocks) when the drawing cannot be set up.
Scene LaidOutScene(int blocks) {
  Scene sc;
  std::unique_ptr<Diagram> d = bfbench::GeneratedDiagram("routing-bench", blocks);
  if (!d) return sc;
  bfbench::BuildLayoutGraph(*d);
  d->blockGList->ArrangeGBlocks();
  bfbench::PlaceBlocks(*d);
  d->SetDrawingRanges(d->blockList->maxX, d->blockList->maxY);
  sc.width = blockflow::detail::DrawingWidth(d->xRange);
  sc.height = blockflow::detail::DrawingHeight(d->yRange);
  int walked = 0;
  for (::Block* b = d->blockList->getfirst(); b && walked < d->blockList->count;
       b = b->next, ++walked) {
    if (b->blockType == BLOCK_BOUNDARY || !b->name || !*b->name) continue;
    Block r;
    r.x = b->x;
    r.y = b->y;
    r.shape = -1;
    r.rect = {b->xMin, b->xMax, b->yMin, b->yMax};
    sc.blocks.push_back(r);
  }
  walked = 0;
  for (Stream* s = d->streamList->getfirst(); s && walked < d->streamList->count;
       s = s->next, ++walked) {
    if (d->IsDummyStream(s->sourcePort, s->sinkPort)) {
      ++sc.dummyStreams;
      continue;
    }
    // GetEndPointsOfLine writes nothing when neither end has a usable port; the store skips
    // such a stream.
    constexpr int kUnset = std::numeric_limits<int>::min();
    int x1 = kUnset, y1 = kUnset, x2 = kUnset, y2 = kUnset;
    d->GetEndPointsOfLine(s, x1, y1, x2, y2);
    if (x1 == kUnset) {
      ++sc.portlessStreams;
      continue;
    }
    if (!InsideArea(x1, y1, sc.width, sc.height) || !InsideArea(x2, y2, sc.width, sc.height)) {
      ++sc.outsideStreams;
      continue;
    }
    End a, e;
    a.x = x1;
    a.y = y1;
    e.x = x2;
    e.y = y2;
    sc.ends.push_back(a);
    sc.ends.push_back(e);
    const int n = static_cast<int>(sc.ends.size());
    sc.streams.emplace_back(n - 2, n - 1);
  }
  return sc;
}

// Each laid-out scene is built once per size: the arrangement search takes seconds on the
// larger ones.
const Scene& CachedLaidOutScene(int blocks) {
  static std::map<int, Scene> scenes;
  auto it = scenes.find(blocks);
  if (it == scenes.end()) it = scenes.emplace(blocks, LaidOutScene(blocks)).first;
  return it->second;
}

int FloorDiv(int a, int b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

// How densely the blocks fill the grid: the bounding box of the block centres in grid cells
// (GRID_COLUMN_SPACING x GRID_ROW_SPACING) and the share of its cells that hold at least one
// block centre.
struct Occupancy {
  int columns = 0;
  int rows = 0;
  double cellsUsed = 0;
};

Occupancy OccupancyOf(const Scene& sc) {
  Occupancy o;
  if (sc.blocks.empty()) return o;
  std::set<std::pair<int, int>> cells;
  int minC = std::numeric_limits<int>::max(), maxC = std::numeric_limits<int>::min();
  int minR = minC, maxR = maxC;
  for (const Block& b : sc.blocks) {
    const int c = FloorDiv(b.x, GRID_COLUMN_SPACING);
    const int r = FloorDiv(b.y, GRID_ROW_SPACING);
    cells.emplace(c, r);
    minC = std::min(minC, c);
    maxC = std::max(maxC, c);
    minR = std::min(minR, r);
    maxR = std::max(maxR, r);
  }
  o.columns = maxC - minC + 1;
  o.rows = maxR - minR + 1;
  o.cellsUsed = static_cast<double>(cells.size()) /
                (static_cast<double>(o.columns) * static_cast<double>(o.rows));
  return o;
}

struct Outcome {
  geomcheck::Scene scene;
  int fallbacks = 0;
  int truncated = 0;
};

void RouteScene(const Scene& sc, Outcome* out) {
  RoutingArea area(sc.width, sc.height);
  for (const Block& b : sc.blocks)
    area.AddSolidRect(b.rect.xMin, b.rect.xMax, b.rect.yMax, b.rect.yMin);
  int x[256], y[256], third[256];
  for (const auto& [s, t] : sc.streams) {
    const End& a = sc.ends[static_cast<size_t>(s)];
    const End& b = sc.ends[static_cast<size_t>(t)];
    area.InstallEndPoints(a.x, a.y, b.x, b.y);
    int n = 0, tx = 0, ty = 0;
    area.GetSolutionPath(256, n, x, y, third);
    area.PlaceTag(n, x, y, tx, ty);
    benchmark::DoNotOptimize(tx);
    if (!out) continue;
    geomcheck::PathInput p;
    for (int i = 0; i < n; ++i) p.vertices.push_back({x[i], y[i]});
    p.hasEnds = true;
    p.start = {a.x, a.y};
    p.end = {b.x, b.y};
    p.hasTag = true;
    p.tag = {tx, ty};
    out->scene.paths.push_back(std::move(p));
    const int st = area.LastRouteStatus();
    out->fallbacks += (st & RoutingArea::ROUTE_FALLBACK) ? 1 : 0;
    out->truncated += (st & RoutingArea::ROUTE_TRUNCATED) ? 1 : 0;
  }
  if (out) {
    out->scene.width = sc.width;
    out->scene.height = sc.height;
    out->scene.clearance = area.Clearance();
    out->scene.spacing = area.Spacing();
    for (const Block& b : sc.blocks) out->scene.rects.push_back(b.rect);
  }
}

// Each line routed alone among the blocks: its mean bends over the checker's lower bound (which
// ignores the blocks) and over the floor the blocks force (BendFloor). Lines whose ends allow no
// clear path are left out.
struct Alone {
  double overBound = 0;
  double overFloor = 0;
};

Alone ExcessWhenAlone(const Scene& sc) {
  geomcheck::Scene g;
  g.width = sc.width;
  g.height = sc.height;
  for (const Block& b : sc.blocks) g.rects.push_back(b.rect);
  long bends = 0, least = 0, floor = 0, lines = 0;
  int x[256], y[256];
  for (const auto& [s, t] : sc.streams) {
    RoutingArea area(sc.width, sc.height);
    for (const Block& b : sc.blocks)
      area.AddSolidRect(b.rect.xMin, b.rect.xMax, b.rect.yMax, b.rect.yMin);
    const End& a = sc.ends[static_cast<size_t>(s)];
    const End& b = sc.ends[static_cast<size_t>(t)];
    area.InstallEndPoints(a.x, a.y, b.x, b.y);
    int n = 0;
    area.GetSolutionPath(256, n, x, y, nullptr);
    if (area.LastRouteStatus() != RoutingArea::ROUTE_CLEAR) continue;
    g.clearance = area.Clearance();
    geomcheck::PathInput p;
    p.hasEnds = true;
    p.start = {a.x, a.y};
    p.end = {b.x, b.y};
    for (int i = 0; i < n; ++i) p.vertices.push_back({x[i], y[i]});
    bends += n - 2;
    least += geomcheck::BendLowerBound(g, p);
    floor += geomcheck::BendFloor(g, p);
    ++lines;
  }
  Alone out;
  if (lines > 0) {
    out.overBound = static_cast<double>(bends - least) / lines;
    out.overFloor = static_cast<double>(bends - floor) / lines;
  }
  return out;
}

constexpr unsigned kSeed = 20261222u;

// Routes the whole scene in the timed loop, then once more outside it for the counters: the
// checker's figures, the size of the scene and how dense it is.
void RouteAndReport(benchmark::State& state, const Scene& sc) {
  for (auto _ : state) RouteScene(sc, nullptr);
  Outcome out;
  RouteScene(sc, &out);
  const geomcheck::Report r = geomcheck::Check(out.scene);
  const double streams = static_cast<double>(sc.streams.size());
  state.counters["blocks"] = static_cast<double>(sc.blocks.size());
  state.counters["streams"] = streams;
  const Occupancy occupancy = OccupancyOf(sc);
  state.counters["cells_used"] = occupancy.cellsUsed;
  state.counters["grid_columns"] = occupancy.columns;
  state.counters["grid_rows"] = occupancy.rows;
  state.counters["us_per_stream"] = benchmark::Counter(
      streams * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["invalid"] = r.invalidPaths;
  state.counters["end_faults"] = r.endFaultPaths;
  state.counters["fallbacks"] = out.fallbacks;
  state.counters["truncated"] = out.truncated;
  state.counters["overlaps"] = r.collinearOverlaps;
  state.counters["shared_end_overlaps"] = r.sharedEndOverlaps;
  state.counters["close_parallels"] = r.closeParallels;
  state.counters["crossings"] = r.crossings;
  state.counters["bends_mean"] = r.meanBends;
  state.counters["bends_least"] = r.meanBendLowerBound;
  state.counters["bends_excess"] = r.meanExcessBends;
  state.counters["bends_floor"] = r.meanBendFloor;
  state.counters["bends_excess_floor"] = r.meanBends - r.meanBendFloor;
  state.counters["length_ratio"] = r.lengthRatio;
  state.counters["tags_in_rects"] = r.tagsInsideRects;
}

// The synthetic scene of range(0) blocks: the congestion stress case.
void BM_RouteFlowsheet(benchmark::State& state) {
  RouteAndReport(state, MakeScene(static_cast<int>(state.range(0)), kSeed));
}

// The laid-out scene of the generated flowsheet of range(0) blocks (seed 7 + blocks, as
// gen_flowsheet --seed takes it). `blocks` counts the rectangles entered, which leaves out the
// generator's unconnected blocks; `skipped_*` count the streams the store does not route.
void BM_RouteLaidOut(benchmark::State& state) {
  const Scene& sc = CachedLaidOutScene(static_cast<int>(state.range(0)));
  if (sc.blocks.empty()) {
    state.SkipWithError("the generated flowsheet could not be laid out");
    return;
  }
  RouteAndReport(state, sc);
  state.counters["skipped_dummy"] = sc.dummyStreams;
  state.counters["skipped_portless"] = sc.portlessStreams;
  state.counters["skipped_outside"] = sc.outsideStreams;
  state.counters["width"] = sc.width;
  state.counters["height"] = sc.height;
}

void ReportAlone(benchmark::State& state, const Scene& sc) {
  Alone excess;
  for (auto _ : state) excess = ExcessWhenAlone(sc);
  state.counters["bends_excess_alone"] = excess.overBound;
  state.counters["bends_excess_alone_floor"] = excess.overFloor;
}

// Reference figure: every line of the same scene routed on its own among the blocks (one
// routing area per line). Its time is of no interest; its bends over the bound and over the
// floor show how much of the excess the blocks force and how much is left to the router.
void BM_BendsAlone(benchmark::State& state) {
  ReportAlone(state, MakeScene(static_cast<int>(state.range(0)), kSeed));
}

// The same reference figure for the laid-out scenes.
void BM_BendsAloneLaidOut(benchmark::State& state) {
  const Scene& sc = CachedLaidOutScene(static_cast<int>(state.range(0)));
  if (sc.blocks.empty()) {
    state.SkipWithError("the generated flowsheet could not be laid out");
    return;
  }
  ReportAlone(state, sc);
}

BENCHMARK(BM_RouteFlowsheet)->Arg(10)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RouteLaidOut)->Arg(10)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BendsAlone)->Arg(10)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BendsAloneLaidOut)->Arg(10)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace

// --large adds the 3,000-block scenes (the synthetic one takes tens of seconds) and the lines of
// the 1,000-block laid-out scene routed one at a time (a fresh area of a tall drawing for each
// line: tens of seconds).
int main(int argc, char** argv) {
  std::vector<char*> args;
  bool large = false;
  for (int i = 0; i < argc; ++i) {
    if (std::string(argv[i]) == "--large") {
      large = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  if (large) {
    benchmark::RegisterBenchmark("BM_RouteFlowsheet", BM_RouteFlowsheet)
        ->Arg(3000)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_RouteLaidOut", BM_RouteLaidOut)
        ->Arg(3000)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_BendsAloneLaidOut", BM_BendsAloneLaidOut)
        ->Arg(1000)
        ->Unit(benchmark::kMillisecond);
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
