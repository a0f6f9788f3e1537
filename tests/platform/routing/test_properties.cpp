#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "RouteHarness.h"
#include "hostapi/RoutingArea.h"
#include "platform/routing/GeomCheck.h"

namespace {

using geomcheck::Rect;
using routing_test::StreamEnds;

constexpr int kW = 1000;
constexpr int kH = 800;

// A random scene in which every pair of ends has a clear path: rectangles keep more than twice
// the clearance apart (so the free space is connected and every stub tip is clear), ports lie
// on faces away from the corners, no two streams share an end.
struct GeneratedScene {
  std::vector<Rect> rects;
  std::vector<StreamEnds> streams;
};

GeneratedScene Generate(unsigned seed, int clearance) {
  std::mt19937 rng(seed);
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  GeneratedScene g;
  const int gap = 2 * clearance + 6;
  const int want = uni(2, 16);
  for (int tries = 0; tries < 400 && static_cast<int>(g.rects.size()) < want; ++tries) {
    const int w = uni(12, 70), h = uni(10, 110);
    const int x = uni(60, kW - 60 - w), y = uni(30, kH - 30 - h);
    const Rect r{x, x + w, y, y + h};
    bool ok = true;
    for (const Rect& o : g.rects) {
      if (r.xMin < o.xMax + gap && o.xMin < r.xMax + gap && r.yMin < o.yMax + gap &&
          o.yMin < r.yMax + gap)
        ok = false;
    }
    if (ok) g.rects.push_back(r);
  }
  std::set<std::pair<int, int>> used;
  auto port = [&](std::pair<int, int>& out) {
    for (int tries = 0; tries < 50; ++tries) {
      const Rect& r = g.rects[static_cast<size_t>(uni(0, static_cast<int>(g.rects.size()) - 1))];
      const int face = uni(0, 3);
      std::pair<int, int> p;
      if (face == 0 || face == 2) {
        p = {face == 0 ? r.xMin : r.xMax, uni(r.yMin + 1, r.yMax - 1)};
      } else {
        p = {uni(r.xMin + 1, r.xMax - 1), face == 1 ? r.yMin : r.yMax};
      }
      if (used.insert(p).second) {
        out = p;
        return true;
      }
    }
    return false;
  };
  const int streams = uni(1, 18);
  for (int i = 0; i < streams; ++i) {
    const int kind = uni(0, 9);
    std::pair<int, int> a, b;
    if (kind == 0) {
      if (!port(b)) continue;
      g.streams.push_back({1, RoutingArea::EDGE_Y, b.first, b.second});
    } else if (kind == 1) {
      if (!port(a)) continue;
      g.streams.push_back({a.first, a.second, kW - 2, RoutingArea::EDGE_Y});
    } else {
      if (!port(a) || !port(b)) continue;
      g.streams.push_back({a.first, a.second, b.first, b.second});
    }
  }
  return g;
}

TEST(RouterProperties, EveryPathOfFiveHundredScenesPassesTheChecker) {
  int scenes = 0, paths = 0, fallbacks = 0;
  long excessBends = 0;
  for (unsigned seed = 1; seed <= 500; ++seed) {
    const GeneratedScene g = Generate(seed, 4);
    if (g.streams.empty()) continue;
    ++scenes;
    const auto out = routing_test::RouteAll(kW, kH, g.rects, g.streams);
    const auto r = geomcheck::Check(out.scene);
    paths += r.paths;
    excessBends += r.bends - r.bendLowerBound;
    for (int st : out.status) fallbacks += (st & RoutingArea::ROUTE_FALLBACK) ? 1 : 0;
    ASSERT_EQ(r.invalidPaths, 0) << "seed " << seed << "\n" << geomcheck::ReportText(r);
    ASSERT_EQ(r.endFaultPaths, 0) << "seed " << seed << "\n" << geomcheck::ReportText(r);
    ASSERT_EQ(r.collinearOverlaps, 0) << "seed " << seed << "\n" << geomcheck::ReportText(r);
    ASSERT_EQ(r.sharedEndOverlaps, 0) << "seed " << seed << "\n" << geomcheck::ReportText(r);
    ASSERT_EQ(r.tagsInsideRects, 0) << "seed " << seed << "\n" << geomcheck::ReportText(r);
    ASSERT_GE(r.bends, r.bendLowerBound) << "seed " << seed;
  }
  EXPECT_GE(scenes, 500 * 9 / 10);
  EXPECT_EQ(fallbacks, 0);
  // Few blocks stand between the ends here, so the least bends the ends allow is nearly always
  // reachable: on average at most half a bend more.
  EXPECT_LE(static_cast<double>(excessBends), 0.5 * paths);
  RecordProperty("paths", paths);
  RecordProperty("excessBends", static_cast<int>(excessBends));
  std::printf("scenes %d, paths %d, mean excess bends %.3f\n", scenes, paths,
              paths ? static_cast<double>(excessBends) / paths : 0.0);
}

// A flowsheet-like scene on the layout grid (columns 80 apart, rows 50 apart): plain blocks,
// valves and columns (a column keeps the rows above and below it free, so no two blocks
// overlap), inlets on left faces, outlets on right faces (and a column's top and bottom),
// links to the next columns, feeds from the left edge, products to the right edge and
// recycles running backwards. Every end has a clear way out.
GeneratedScene GridScene(unsigned seed, int columns, int rows, int* width) {
  std::mt19937 rng(seed);
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  struct Block {
    int x, y, w, h;
    bool column;
    std::vector<int> ends[4];  // left, top, right, bottom: end numbers in order
  };
  std::vector<Block> blocks;
  std::vector<std::vector<int>> byColumn(static_cast<size_t>(columns));
  for (int c = 0; c < columns; ++c) {
    for (int r = 0; r < rows; ++r) {
      if (uni(0, 99) < 12) continue;
      const int kind = uni(0, 99);
      const bool column = kind < 10 && r + 2 < rows;
      Block b{80 * (c + 1), 50 * (r + 1 + (column ? 1 : 0)), 40, 30, column, {}};
      if (column) b.w = 34, b.h = 100;
      if (kind >= 80) b.w = 30, b.h = 16;
      byColumn[static_cast<size_t>(c)].push_back(static_cast<int>(blocks.size()));
      blocks.push_back(b);
      if (column) r += 2;
    }
  }
  std::vector<std::pair<int, int>> links;  // block numbers, -1 for an edge
  const int n = static_cast<int>(blocks.size());
  auto pick = [&](int c) {
    const auto& list = byColumn[static_cast<size_t>(std::clamp(c, 0, columns - 1))];
    return list.empty() ? -1 : list[static_cast<size_t>(uni(0, static_cast<int>(list.size()) - 1))];
  };
  for (int b = 0; b < n; ++b) {
    const int c = blocks[static_cast<size_t>(b)].x / 80 - 1;
    if (c + 1 < columns) {
      const int to = pick(c + uni(1, 2));
      if (to >= 0 && to != b) links.emplace_back(b, to);
    }
    const int extra = uni(0, 99);
    if (extra < 25) links.emplace_back(-1, b);
    if (extra >= 25 && extra < 45) links.emplace_back(b, -1);
    if (extra >= 45 && extra < 60 && c >= 2) {
      const int to = pick(c - uni(2, 5));
      if (to >= 0 && to != b) links.emplace_back(b, to);
    }
  }
  std::shuffle(links.begin(), links.end(), rng);
  struct EndAt {
    int block, face;
  };
  std::vector<EndAt> ends;
  std::vector<int> outlets(static_cast<size_t>(n), 0);
  for (const auto& [from, to] : links) {
    for (int side = 0; side < 2; ++side) {
      const int b = side == 0 ? from : to;
      int face = 0;
      if (b >= 0 && side == 0) {
        const int k = outlets[static_cast<size_t>(b)]++;
        face = blocks[static_cast<size_t>(b)].column && k < 2 ? (k == 0 ? 1 : 3) : 2;
      }
      if (b >= 0)
        blocks[static_cast<size_t>(b)].ends[face].push_back(static_cast<int>(ends.size()));
      ends.push_back(EndAt{b, face});
    }
  }
  int maxX = 0;
  for (const Block& b : blocks) maxX = std::max(maxX, b.x);
  *width = std::max(1000, maxX + 120);
  std::vector<std::pair<int, int>> at(ends.size());
  for (const Block& b : blocks) {
    for (int f = 0; f < 4; ++f) {
      const int count = static_cast<int>(b.ends[f].size());
      const int extent = (f == 0 || f == 2) ? b.h : b.w;
      const int step = extent / (count + 2);
      for (int i = 0; i < count; ++i) {
        const int along = (-step * (count - 1)) / 2 + i * step;
        auto& p = at[static_cast<size_t>(b.ends[f][static_cast<size_t>(i)])];
        if (f == 0 || f == 2) {
          p = {b.x + (f == 0 ? -b.w / 2 : b.w / 2), b.y + along};
        } else {
          p = {b.x + along, b.y + (f == 1 ? -b.h / 2 : b.h / 2)};
        }
      }
    }
  }
  GeneratedScene g;
  for (const Block& b : blocks)
    g.rects.push_back(Rect{b.x - b.w / 2, b.x + b.w / 2, b.y - b.h / 2, b.y + b.h / 2});
  for (size_t i = 0; i + 1 < ends.size(); i += 2) {
    StreamEnds s{1, RoutingArea::EDGE_Y, *width - 2, RoutingArea::EDGE_Y};
    if (ends[i].block >= 0) s.x1 = at[i].first, s.y1 = at[i].second;
    if (ends[i + 1].block >= 0) s.x2 = at[i + 1].first, s.y2 = at[i + 1].second;
    g.streams.push_back(s);
  }
  return g;
}

TEST(RouterProperties, FlowsheetGridScenesHaveNoInvalidLinesAndNoOverlaps) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    int width = 0;
    const GeneratedScene g = GridScene(seed, 26, 18, &width);
    const auto out = routing_test::RouteAll(width, 1080, g.rects, g.streams);
    const auto r = geomcheck::Check(out.scene);
    ASSERT_GE(r.paths, 150) << "seed " << seed;
    EXPECT_EQ(r.invalidPaths, 0) << "seed " << seed << "\n" << geomcheck::ReportText(r);
    EXPECT_EQ(r.endFaultPaths, 0) << "seed " << seed << "\n" << geomcheck::ReportText(r);
    EXPECT_EQ(r.collinearOverlaps, 0) << "seed " << seed << "\n" << geomcheck::ReportText(r);
    EXPECT_EQ(r.tagsInsideRects, 0) << "seed " << seed;
  }
}

TEST(RouterProperties, LinesToAnEdgeThroughCrowdedGridScenesKeepFewBends) {
  // Feeds and products cross the whole drawing, where earlier lines fill the rows; a line that
  // is left with many more bends than its ends need is routed again with bends made dearer.
  // Without that second search these lines average 3.1 bends above the least (2.8 with it).
  long excess = 0, lines = 0;
  for (unsigned seed = 1; seed <= 4; ++seed) {
    int width = 0;
    const GeneratedScene g = GridScene(seed, 26, 18, &width);
    const auto out = routing_test::RouteAll(width, 1080, g.rects, g.streams);
    for (size_t i = 0; i < out.scene.paths.size(); ++i) {
      const geomcheck::PathInput& p = out.scene.paths[i];
      if (out.status[i] != RoutingArea::ROUTE_CLEAR) continue;
      if (p.start.y != RoutingArea::EDGE_Y && p.end.y != RoutingArea::EDGE_Y) continue;
      excess += static_cast<long>(p.vertices.size()) - 2 - geomcheck::BendLowerBound(out.scene, p);
      ++lines;
    }
  }
  ASSERT_GE(lines, 200);
  EXPECT_LT(static_cast<double>(excess) / static_cast<double>(lines), 2.95);
}

TEST(RouterProperties, GridRebuiltBetweenLinesGivesTheSamePaths) {
  // A rectangle added between two lines rebuilds the grid with the lines committed so far. A
  // copy of the first rectangle changes nothing about the drawing, so the rebuilt grid has to
  // route every later line exactly as the grid that took the lines one at a time.
  int width = 0;
  const GeneratedScene g = GridScene(5, 14, 12, &width);
  ASSERT_GE(g.streams.size(), 60u);
  const size_t half = g.streams.size() / 2;
  auto route = [&](bool copyFirst) {
    RoutingArea area(width, 700);
    for (const Rect& r : g.rects) area.AddSolidRect(r.xMin, r.xMax, r.yMax, r.yMin);
    const Rect& r0 = g.rects.front();
    if (copyFirst) area.AddSolidRect(r0.xMin, r0.xMax, r0.yMax, r0.yMin);
    std::vector<std::vector<int>> paths;
    std::vector<int> x(256), y(256);
    for (size_t i = 0; i < g.streams.size(); ++i) {
      if (i == half && !copyFirst) area.AddSolidRect(r0.xMin, r0.xMax, r0.yMax, r0.yMin);
      const StreamEnds& s = g.streams[i];
      area.InstallEndPoints(s.x1, s.y1, s.x2, s.y2);
      int n = 0;
      area.GetSolutionPath(256, n, x.data(), y.data(), nullptr);
      std::vector<int> flat;
      for (int k = 0; k < n; ++k) flat.insert(flat.end(), {x[size_t(k)], y[size_t(k)]});
      paths.push_back(flat);
    }
    return paths;
  };
  const auto once = route(true);
  const auto rebuilt = route(false);
  ASSERT_EQ(once.size(), rebuilt.size());
  for (size_t i = 0; i < once.size(); ++i) EXPECT_EQ(once[i], rebuilt[i]) << "line " << i;
}

}  // namespace
