// A rectangle far from the drawing (a damaged diagram, a block placed at a huge coordinate)
// widens the routing grid: its look-up buckets then get coarser, and the lines of the drawing
// must come out just as clean as without it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RouteHarness.h"
#include "hostapi/RoutingArea.h"
#include "platform/routing/GeomCheck.h"

namespace {

using geomcheck::Rect;
using routing_test::RouteAll;
using routing_test::StreamEnds;

constexpr int kE = RoutingArea::EDGE_Y;

// Rows of plain blocks with a feed, a chain of links and a product in each row, a branch from
// every block to the next column one row down, and a recycle from the last block of the last
// row back to the first block of the first row.
struct Flowsheet {
  std::vector<Rect> rects;
  std::vector<StreamEnds> streams;
};

Flowsheet Rows(int cols, int rows) {
  Flowsheet f;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const int cx = 80 * (c + 1), cy = 50 * (r + 2);
      f.rects.push_back(Rect{cx - 20, cx + 20, cy - 15, cy + 15});
    }
  for (int r = 0; r < rows; ++r) {
    const int y = 50 * (r + 2);
    f.streams.push_back({1, kE, 60, y});
    for (int c = 0; c + 1 < cols; ++c) {
      f.streams.push_back({80 * (c + 1) + 20, y, 80 * (c + 2) - 20, y});
      if (r + 1 < rows) f.streams.push_back({80 * (c + 1) + 20, y + 6, 80 * (c + 2) - 20, y + 44});
    }
    f.streams.push_back({80 * cols + 20, y, 998, kE});
  }
  f.streams.push_back({80 * cols, 50 * (rows + 1) + 15, 80, 85});
  return f;
}

struct FarCase {
  const char* name;
  Rect far;
};

class RouterFarRectangle : public ::testing::TestWithParam<FarCase> {};

TEST_P(RouterFarRectangle, LeavesTheLinesOfTheDrawingClean) {
  const Flowsheet base = Rows(5, 3);
  Flowsheet withFar = base;
  withFar.rects.push_back(GetParam().far);

  const auto near = RouteAll(1000, 400, base.rects, base.streams);
  const auto out = RouteAll(1000, 400, withFar.rects, withFar.streams);
  // The far rectangle is judged too: it lies outside every line's box, so it adds no fault.
  const auto r = geomcheck::Check(out.scene);
  EXPECT_EQ(r.invalidPaths, 0) << geomcheck::ReportText(r);
  EXPECT_EQ(r.endFaultPaths, 0) << geomcheck::ReportText(r);
  EXPECT_EQ(r.collinearOverlaps, 0) << geomcheck::ReportText(r);
  ASSERT_EQ(out.status.size(), near.status.size());
  for (size_t i = 0; i < out.status.size(); ++i) {
    EXPECT_EQ(near.status[i], RoutingArea::ROUTE_CLEAR) << "line " << i << " without it";
    EXPECT_EQ(out.status[i], RoutingArea::ROUTE_CLEAR) << "line " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Places, RouterFarRectangle,
    ::testing::Values(FarCase{"two_hundred_thousand_out", Rect{200000, 200040, 200000, 200030}},
                      FarCase{"two_million_out", Rect{2000000, 2000040, 2000000, 2000030}},
                      FarCase{"far_left_and_down", Rect{-4000000, -3999960, 3000000, 3000030}},
                      // Reaches past the router's limit, where it is cut.
                      FarCase{"wide_and_far_below", Rect{-16777216, 16777216, 3000000, 3000010}}),
    [](const ::testing::TestParamInfo<FarCase>& i) { return std::string(i.param.name); });

TEST(RouterFarRectangle, NoLineGoesRoundTheEndOfARectangleCutAtTheLimit) {
  // A wall across the whole drawing, reaching past the router's limit on both sides: there is
  // no clear way from above it to below it, even far out where the router cuts the wall.
  RoutingArea area(1000, 1000);
  area.AddSolidRect(-46236198, 46236198, 420, 400);
  area.InstallEndPoints(500, 100, 500, 800);
  int x[256], y[256], n = 0;
  EXPECT_EQ(area.GetSolutionPath(256, n, x, y, nullptr), 0);
  EXPECT_NE(area.LastRouteStatus() & RoutingArea::ROUTE_FALLBACK, 0);
  ASSERT_GE(n, 2);
  EXPECT_EQ(x[0], 500);
  EXPECT_EQ(y[0], 100);
  EXPECT_EQ(x[n - 1], 500);
  EXPECT_EQ(y[n - 1], 800);
}

}  // namespace
