// Coordinates at the ends of the int range, which a damaged or hostile diagram can carry: the
// router never overflows (UBSan checks that in the sanitizer build) and still joins the ends.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "hostapi/RoutingArea.h"
#include "platform/routing/GeomCheck.h"

namespace {

struct Path {
  std::vector<int> x, y;
  int status = 0;
};

Path Route(RoutingArea& area, int x1, int y1, int x2, int y2) {
  area.InstallEndPoints(x1, y1, x2, y2);
  Path p;
  p.x.resize(64);
  p.y.resize(64);
  int count = 0;
  area.GetSolutionPath(64, count, p.x.data(), p.y.data(), nullptr);
  p.x.resize(count);
  p.y.resize(count);
  p.status = area.LastRouteStatus();
  return p;
}

void ExpectJoinedAndOrthogonal(const Path& p, int x1, int y1, int x2, int y2) {
  ASSERT_FALSE(p.x.empty());
  EXPECT_EQ(p.x.front(), x1);
  EXPECT_EQ(p.y.front(), y1);
  EXPECT_EQ(p.x.back(), x2);
  EXPECT_EQ(p.y.back(), y2);
  for (size_t i = 1; i < p.x.size(); ++i)
    EXPECT_TRUE(p.x[i] == p.x[i - 1] || p.y[i] == p.y[i - 1]) << "segment " << i;
}

TEST(RouterLimits, RectanglesAtTheEndsOfTheIntRangeLeaveNearbyLinesAlone) {
  RoutingArea area(2926, 1324);
  area.AddSolidRect(-INT_MAX, -INT_MAX, -INT_MAX, -INT_MAX);
  area.AddSolidRect(INT_MIN, 1343, 10, 20);  // reaches from far left into the drawing
  area.AddSolidRect(INT_MAX - 5, INT_MAX, INT_MAX - 5, INT_MAX);
  area.AddSolidRect(400, 440, 300, 330);
  const Path p = Route(area, 100, 600, 900, 600);
  ExpectJoinedAndOrthogonal(p, 100, 600, 900, 600);
  EXPECT_EQ(p.status, RoutingArea::ROUTE_CLEAR);
  int tagX = 0, tagY = 0;
  area.PlaceTag(static_cast<int>(p.x.size()), p.x.data(), p.y.data(), tagX, tagY);
  EXPECT_GE(tagX, 100);
  EXPECT_LE(tagX, 900);
}

TEST(RouterLimits, EndsBeyondTheRouterRangeGetAJoinedFallback) {
  struct Case {
    int x1, y1, x2, y2;
  } const cases[] = {
      {823, 909, INT_MAX, 1326},
      {INT_MIN, INT_MIN, 500, 500},
      {INT_MAX, RoutingArea::EDGE_Y, 10, 20},
      {5, INT_MAX, 5, INT_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2);
    RoutingArea area(1000, 1000);
    area.AddSolidRect(400, 440, 300, 330);
    const Path p = Route(area, c.x1, c.y1, c.x2, c.y2);
    ExpectJoinedAndOrthogonal(p, c.x1, c.y1, c.x2, c.y2);
    EXPECT_NE(p.status & RoutingArea::ROUTE_FALLBACK, 0);
    int tagX = 0, tagY = 0;
    area.PlaceTag(static_cast<int>(p.x.size()), p.x.data(), p.y.data(), tagX, tagY);
    EXPECT_EQ(tagX, p.x.front());
    EXPECT_EQ(tagY, p.y.front());
    // The far line was not committed: an ordinary line after it is clear.
    const Path next = Route(area, 100, 600, 900, 600);
    ExpectJoinedAndOrthogonal(next, 100, 600, 900, 600);
    EXPECT_EQ(next.status, RoutingArea::ROUTE_CLEAR);
  }
}

// The checker reads diagrams it did not route: rectangles and ends at the ends of the int
// range are measured without overflow.
TEST(CheckerLimits, RectanglesAndEndsAtTheEndsOfTheIntRange) {
  geomcheck::Scene scene;
  scene.rects = {{INT_MIN, INT_MIN + 10, INT_MIN, INT_MIN + 10},
                 {INT_MAX - 10, INT_MAX, INT_MAX - 10, INT_MAX},
                 {400, 440, 300, 330}};
  geomcheck::PathInput far;
  far.vertices = {{INT_MAX, 315}, {440, 315}};
  far.hasEnds = true;
  far.start = {INT_MAX, 315};
  far.end = {440, 315};
  geomcheck::PathInput edge;
  edge.vertices = {{INT_MIN, INT_MAX}, {INT_MIN, INT_MIN}};
  edge.hasEnds = true;
  edge.start = edge.vertices.front();
  edge.end = edge.vertices.back();
  scene.paths = {far, edge};
  const geomcheck::Report r = geomcheck::Check(scene);
  EXPECT_EQ(r.paths, 2);
}

TEST(CheckerLimits, OverlapAsLongAsTheIntRangeIsMeasuredWhole) {
  // Two far fallback lines along one row, from the end of the int range into the drawing.
  geomcheck::Scene scene;
  for (int k = 0; k < 2; ++k) {
    geomcheck::PathInput p;
    p.vertices = {{-INT_MAX, 5}, {1, 5}};
    p.hasEnds = true;
    p.start = p.vertices.front();
    p.end = {1 + k, 5};
    p.vertices.back() = p.end;
    scene.paths.push_back(p);
  }
  const geomcheck::Report r = geomcheck::Check(scene);
  ASSERT_EQ(r.sharedEndOverlaps, 1);
  bool found = false;
  for (const geomcheck::Finding& f : r.findings)
    if (f.fault == geomcheck::Fault::kSharedEndOverlap) {
      found = true;
      EXPECT_EQ(f.detail, "length 2147483648");
    }
  EXPECT_TRUE(found);
}

}  // namespace
