// Fuzz target: the router (RoutingArea) on rectangles and line ends chosen by the input, and the
// geometry checker on what it routed.
//
// The bytes choose the area (mostly drawing-sized, sometimes empty, tiny or huge), the clearance
// and spacing, rectangles (block-like, degenerate, overlapping, outside the area, at extreme
// coordinates), and lines whose ends sit on a rectangle's face, on a side edge (y = EDGE_Y), at
// a free point or anywhere at all, routed with capacities from 0 to 256; now and then a
// rectangle is added between two lines.
//
// Whatever the input, the router promises that a returned path is orthogonal and joined to
// both of its installed ends, even in its fallback and when it is cut to the capacity; that it
// writes no more than the capacity; that the third values are 0; and that asking again for the
// same ends gives the same path. Those are checked on every path. Many inputs have no clear
// path, so a path is held to the geometry checker's rules only when the router calls it clear:
// then it must pass the checker among the rectangles added before it was routed (a rectangle
// added later may cross it). BF_FUZZ_ROUTER_STRICT=0 leaves that check out.
//
// Far coordinates stay within +-2^13 (a drawing of some thousand blocks), apart from line ends
// just beyond the router's limit of +-2^22, for which it promises its simplest fallback; with
// BF_FUZZ_ROUTER_EXTREME=1 rectangles and ends go anywhere an int reaches (docs/fuzzing.md,
// "Findings"). BF_FUZZ_PRINT_SCENE=1 prints each call made to the router, to stderr.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "FuzzCheck.h"
#include "hostapi/RoutingArea.h"
#include "platform/routing/GeomCheck.h"

namespace {

constexpr int kMaxRects = 24;
constexpr int kMaxLines = 16;
constexpr int kEdgeY = RoutingArea::EDGE_Y;

constexpr int kFar = 1 << 13;
constexpr int kRouterLimit = 1 << 22;

bool EnvFlag(const char* name) {
  const char* v = std::getenv(name);
  return v && *v == '1';
}

bool Extreme() {
  static const bool extreme = EnvFlag("BF_FUZZ_ROUTER_EXTREME");
  return extreme;
}

// A width or height: mostly drawing-sized, sometimes empty, tiny or large.
int Extent(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 15)) {
    case 0:
      return in.ConsumeIntegralInRange<int>(-4, 12);
    case 1:
      return (Extreme() ? kRouterLimit : kFar) + in.ConsumeIntegralInRange<int>(-2, 2);
    case 2:
      return in.ConsumeIntegralInRange<int>(13, kFar);
    default:
      return in.ConsumeIntegralInRange<int>(100, 3200);
  }
}

// A coordinate for a rectangle edge or a line end: mostly inside the area, sometimes just
// outside it, sometimes far away; for an end also beyond the router's limit.
int Coordinate(FuzzedDataProvider& in, int extent, bool end) {
  const int hi = std::min(extent > 1 ? extent - 1 : 1, kFar);
  const int limit = Extreme() ? INT_MAX : kFar;
  switch (in.ConsumeIntegralInRange<int>(0, 31)) {
    case 0:
      return in.ConsumeIntegralInRange<int>(-limit, limit);
    case 1:
      if (end || Extreme()) {
        // Beyond the limit; the ends of the int range only with BF_FUZZ_ROUTER_EXTREME.
        static const int kBeyond[] = {kRouterLimit + 1,  -kRouterLimit - 1, 4 * kRouterLimit,
                                      -4 * kRouterLimit, INT_MAX,           INT_MIN,
                                      INT_MIN + 1};
        return kBeyond[in.ConsumeIntegralInRange<std::size_t>(0, Extreme() ? 6 : 3)];
      }
      return in.ConsumeBool() ? limit : -limit;
    case 2:
      return in.ConsumeIntegralInRange<int>(-50, 0);
    case 3:
      return hi + in.ConsumeIntegralInRange<int>(0, 50);
    default:
      return in.ConsumeIntegralInRange<int>(0, hi);
  }
}

geomcheck::Rect MakeRect(FuzzedDataProvider& in, int width, int height) {
  geomcheck::Rect r;
  if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
    r.xMin = Coordinate(in, width, false);
    r.xMax = Coordinate(in, width, false);
    r.yMin = Coordinate(in, height, false);
    r.yMax = Coordinate(in, height, false);
    return r;
  }
  // Block-like: the sizes of the drawn shapes, on or near the layout grid.
  const int w = in.ConsumeIntegralInRange<int>(0, 60);
  const int h = in.ConsumeIntegralInRange<int>(0, 110);
  const int cx =
      in.ConsumeBool() ? 80 * in.ConsumeIntegralInRange<int>(1, 30) : Coordinate(in, width, false);
  const int cy =
      in.ConsumeBool() ? 50 * in.ConsumeIntegralInRange<int>(1, 30) : Coordinate(in, height, false);
  r.xMin = static_cast<int>(int64_t{cx} - w / 2 < INT_MIN ? INT_MIN : int64_t{cx} - w / 2);
  r.xMax = static_cast<int>(int64_t{cx} + w / 2 > INT_MAX ? INT_MAX : int64_t{cx} + w / 2);
  r.yMin = static_cast<int>(int64_t{cy} - h / 2 < INT_MIN ? INT_MIN : int64_t{cy} - h / 2);
  r.yMax = static_cast<int>(int64_t{cy} + h / 2 > INT_MAX ? INT_MAX : int64_t{cy} + h / 2);
  return r;
}

geomcheck::Point MakeEnd(FuzzedDataProvider& in, const std::vector<geomcheck::Rect>& rects,
                         int width, int height) {
  const int kind = in.ConsumeIntegralInRange<int>(0, 9);
  if (kind <= 4 && !rects.empty()) {
    // A port: a point on the outline of a rectangle.
    const geomcheck::Rect& r = rects[in.ConsumeIntegralInRange<std::size_t>(0, rects.size() - 1)];
    const int64_t x0 = std::min(r.xMin, r.xMax), x1 = std::max(r.xMin, r.xMax);
    const int64_t y0 = std::min(r.yMin, r.yMax), y1 = std::max(r.yMin, r.yMax);
    const int64_t tx = x0 + static_cast<int64_t>(in.ConsumeProbability<double>() * double(x1 - x0));
    const int64_t ty = y0 + static_cast<int64_t>(in.ConsumeProbability<double>() * double(y1 - y0));
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
      case 0:
        return {static_cast<int>(x0), static_cast<int>(ty)};
      case 1:
        return {static_cast<int>(x1), static_cast<int>(ty)};
      case 2:
        return {static_cast<int>(tx), static_cast<int>(y0)};
      default:
        return {static_cast<int>(tx), static_cast<int>(y1)};
    }
  }
  if (kind <= 7) {
    // A side edge, where the router picks y.
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
      case 0:
        return {1, kEdgeY};
      case 1:
        return {width - 2, kEdgeY};
      default:
        return {Coordinate(in, width, true), kEdgeY};
    }
  }
  return {Coordinate(in, width, true), Coordinate(in, height, true)};
}

bool SameEnd(const geomcheck::Point& vertex, const geomcheck::Point& end) {
  if (end.y == kEdgeY) return vertex.x == end.x;
  return vertex.x == end.x && vertex.y == end.y;
}

bool Strict() {
  static const bool strict = [] {
    const char* v = std::getenv("BF_FUZZ_ROUTER_STRICT");
    return !(v && *v == '0');
  }();
  return strict;
}

bool Print() {
  static const bool print = EnvFlag("BF_FUZZ_PRINT_SCENE");
  return print;
}

bool IsRouterFault(geomcheck::Fault f) {
  switch (f) {
    case geomcheck::Fault::kTooFewVertices:
    case geomcheck::Fault::kNotOrthogonal:
    case geomcheck::Fault::kZeroLength:
    case geomcheck::Fault::kRedundantVertex:
    case geomcheck::Fault::kWrongStart:
    case geomcheck::Fault::kWrongEnd:
    case geomcheck::Fault::kBadStub:
    case geomcheck::Fault::kThroughRect:
    case geomcheck::Fault::kInClearance:
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int width = Extent(in);
  const int height = Extent(in);
  RoutingArea area(width, height);
  if (Print()) std::fprintf(stderr, "RoutingArea area(%d, %d);\n", width, height);
  if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
    area.SetClearance(in.ConsumeIntegralInRange<int>(-2, 12));
    if (Print()) std::fprintf(stderr, "area.SetClearance(...);  // now %d\n", area.Clearance());
  }
  if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
    area.SetSpacing(in.ConsumeIntegralInRange<int>(-2, 12));
    if (Print()) std::fprintf(stderr, "area.SetSpacing(...);  // now %d\n", area.Spacing());
  }
  FUZZ_CHECK(area.Clearance() >= 1 && area.Spacing() >= 1, "clearance %d, spacing %d",
             area.Clearance(), area.Spacing());

  geomcheck::Scene scene;
  scene.width = width;
  scene.height = height;
  scene.clearance = area.Clearance();
  scene.spacing = area.Spacing();
  auto addRect = [&] {
    const geomcheck::Rect r = MakeRect(in, width, height);
    area.AddSolidRect(r.xMin, r.xMax, r.yMax, r.yMin);
    if (Print())
      std::fprintf(stderr, "area.AddSolidRect(%d, %d, %d, %d);\n", r.xMin, r.xMax, r.yMax, r.yMin);
    geomcheck::Rect sorted = r;
    sorted.xMin = std::min(r.xMin, r.xMax);
    sorted.xMax = std::max(r.xMin, r.xMax);
    sorted.yMin = std::min(r.yMin, r.yMax);
    sorted.yMax = std::max(r.yMin, r.yMax);
    scene.rects.push_back(sorted);
  };
  const int rects = in.ConsumeIntegralInRange<int>(0, kMaxRects);
  for (int i = 0; i < rects; ++i) addRect();

  std::vector<int> clearPaths;
  // The rectangles each line was routed among: one added later may cross an earlier line.
  std::vector<std::size_t> rectsAtRoute;
  const int lines = in.ConsumeIntegralInRange<int>(0, kMaxLines);
  for (int line = 0; line < lines && in.remaining_bytes() > 0; ++line) {
    if (in.ConsumeIntegralInRange<int>(0, 15) == 0 && scene.rects.size() < 2 * kMaxRects) addRect();
    const geomcheck::Point from = MakeEnd(in, scene.rects, width, height);
    const geomcheck::Point to = MakeEnd(in, scene.rects, width, height);
    int capacity = 256;
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0)
      capacity = in.ConsumeIntegralInRange<int>(-1, 12);
    area.InstallEndPoints(from.x, from.y, to.x, to.y);
    if (Print())
      std::fprintf(stderr, "area.InstallEndPoints(%d, %d, %d, %d);  // capacity %d\n", from.x,
                   from.y, to.x, to.y, capacity);

    // Exactly `capacity` entries, so that a write past them is caught.
    const std::size_t room = static_cast<std::size_t>(capacity > 0 ? capacity : 1);
    std::vector<int> xs(room, INT_MIN), ys(room, INT_MIN), third(room, -1);
    int count = -1;
    const int clear = area.GetSolutionPath(capacity, count, xs.data(), ys.data(), third.data());
    const int status = area.LastRouteStatus();
    FUZZ_CHECK(count >= 0 && count <= (capacity > 0 ? capacity : 0), "count %d, capacity %d", count,
               capacity);
    FUZZ_CHECK(clear == (status == RoutingArea::ROUTE_CLEAR ? 1 : 0), "result %d, status %d", clear,
               status);
    if (capacity >= 3) FUZZ_CHECK(count > 0, "no path for capacity %d", capacity);
    geomcheck::PathInput path;
    for (int i = 0; i < count; ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      FUZZ_CHECK(third[k] == 0, "third value %d at %d", third[k], i);
      path.vertices.push_back({xs[k], ys[k]});
      if (i > 0)
        FUZZ_CHECK(xs[k] == xs[k - 1] || ys[k] == ys[k - 1],
                   "diagonal segment %d of line %d: (%d,%d) to (%d,%d)", i, line, xs[k - 1],
                   ys[k - 1], xs[k], ys[k]);
    }
    if (count > 0) {
      FUZZ_CHECK(SameEnd(path.vertices.front(), from),
                 "line %d starts at (%d,%d), installed (%d,%d)", line, path.vertices.front().x,
                 path.vertices.front().y, from.x, from.y);
      FUZZ_CHECK(SameEnd(path.vertices.back(), to), "line %d ends at (%d,%d), installed (%d,%d)",
                 line, path.vertices.back().x, path.vertices.back().y, to.x, to.y);
    }

    // The same ends again: the same path, without routing again.
    std::vector<int> xs2(room), ys2(room);
    int count2 = -1;
    area.GetSolutionPath(capacity, count2, xs2.data(), ys2.data(), nullptr);
    FUZZ_CHECK(count2 == count, "second answer has %d vertices, first %d", count2, count);
    for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k)
      FUZZ_CHECK(xs2[k] == xs[k] && ys2[k] == ys[k], "second answer differs at %zu", k);

    int tagX = 0, tagY = 0;
    area.PlaceTag(count, xs.data(), ys.data(), tagX, tagY);
    path.hasEnds = true;
    path.start = from;
    path.end = to;
    path.hasTag = count > 0;
    path.tag = {tagX, tagY};
    if (clear) clearPaths.push_back(static_cast<int>(scene.paths.size()));
    rectsAtRoute.push_back(scene.rects.size());
    scene.paths.push_back(path);
  }

  const geomcheck::Report report = geomcheck::Check(scene);
  FUZZ_CHECK(report.paths == static_cast<int>(scene.paths.size()), "checker saw %d of %zu",
             report.paths, scene.paths.size());
  if (Strict()) {
    // Each clear line against the rectangles of its own time, in one check per set of them.
    for (std::size_t i = 0; i < clearPaths.size();) {
      const std::size_t known = rectsAtRoute[static_cast<std::size_t>(clearPaths[i])];
      geomcheck::Scene then = scene;
      then.rects.resize(known);
      const geomcheck::Report thenReport = geomcheck::Check(then);
      for (;
           i < clearPaths.size() && rectsAtRoute[static_cast<std::size_t>(clearPaths[i])] == known;
           ++i) {
        const int p = clearPaths[i];
        for (const geomcheck::Finding& f : thenReport.findings) {
          if (!IsRouterFault(f.fault)) continue;
          FUZZ_CHECK(f.path != p, "line %d routed as clear: %s %s", p,
                     geomcheck::FaultName(f.fault), f.detail.c_str());
        }
      }
    }
  }
  return 0;
}
