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

}  // namespace
