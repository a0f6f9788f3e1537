// Lines with ends on the side edges (y = EDGE_Y) in every arrangement, not only from the left
// edge to the right one: a line leaves or reaches an edge at right angles to it, heading into
// the drawing from it and out of the drawing to it. Also lines routed before and after a
// rectangle is added.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RouteHarness.h"
#include "hostapi/RoutingArea.h"
#include "platform/routing/GeomCheck.h"

namespace {

using geomcheck::Point;
using geomcheck::Rect;
using routing_test::RouteAll;
using routing_test::StreamEnds;

constexpr int kE = RoutingArea::EDGE_Y;

struct EdgeCase {
  const char* name;
  int width, height;
  std::vector<Rect> rects;
  StreamEnds ends;
};

// Heading of the segment from a to b: +1/-1 along x, +2/-2 along y.
int Heading(Point a, Point b) {
  if (a.y == b.y) return b.x > a.x ? 1 : -1;
  return b.y > a.y ? 2 : -2;
}

class RouterEdgeEnds : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(RouterEdgeEnds, LeaveAndReachTheEdgeAtRightAngles) {
  const EdgeCase& c = GetParam();
  auto out = RouteAll(c.width, c.height, c.rects, {c.ends});
  const auto& v = out.scene.paths[0].vertices;
  ASSERT_GE(v.size(), 2u) << "an edge end never makes a one-vertex line";
  EXPECT_EQ(out.status[0], RoutingArea::ROUTE_CLEAR);
  const auto r = geomcheck::Check(out.scene);
  EXPECT_EQ(r.invalidPaths, 0) << geomcheck::ReportText(r);
  EXPECT_GE(r.bends, r.bendLowerBound) << geomcheck::ReportText(r);
  // The side of an edge end is the half of the drawing its x lies in.
  auto leftSide = [&](int x) { return 2 * x <= c.width; };
  if (c.ends.y1 == kE) {
    EXPECT_EQ(v.front().x, c.ends.x1);
    EXPECT_EQ(Heading(v[0], v[1]), leftSide(c.ends.x1) ? 1 : -1);
  }
  if (c.ends.y2 == kE) {
    EXPECT_EQ(v.back().x, c.ends.x2);
    EXPECT_EQ(Heading(v[v.size() - 2], v.back()), leftSide(c.ends.x2) ? -1 : 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arrangements, RouterEdgeEnds,
    ::testing::Values(
        EdgeCase{"left_to_right", 1000, 1000, {}, {1, kE, 998, kE}},
        EdgeCase{"right_to_left", 1000, 1000, {}, {998, kE, 1, kE}},
        EdgeCase{"both_on_the_right_edge", 1000, 1000, {}, {700, kE, 998, kE}},
        EdgeCase{"both_on_the_left_edge", 1000, 1000, {}, {300, kE, 1, kE}},
        EdgeCase{"one_point_of_the_left_edge", 1000, 1000, {}, {1, kE, 1, kE}},
        // Ends given at another x keep it: the edge is the column there.
        EdgeCase{"right_of_the_middle_to_the_right_edge", 376, 162, {}, {202, kE, 374, kE}},
        EdgeCase{"right_of_the_middle_to_a_port",
                 1000,
                 1000,
                 {Rect{220, 260, 135, 165}},
                 {700, kE, 260, 150}},
        // A free point on an edge's column leaves it and comes back heading for the edge.
        EdgeCase{"free_point_on_the_edge_column", 376, 162, {}, {171, 27, 171, kE}},
        EdgeCase{"edge_to_a_free_point_on_its_column", 376, 162, {}, {171, kE, 171, 27}},
        // A port facing up on the edge's column: its stub runs along the column, so the line
        // has to turn off it and come back.
        EdgeCase{"top_port_on_the_edge_column",
                 1760,
                 2249,
                 {Rect{700, 704, 889, 903}},
                 {702, 889, 702, kE}}),
    [](const ::testing::TestParamInfo<EdgeCase>& i) { return std::string(i.param.name); });

TEST(RouterEdgeEnds, EarlierLinesOfTheSameEdgesDoNotTurnALineOntoItsEdge) {
  // Found by the fuzzer: after two lines to the right edge, a third from the right half of the
  // drawing to the same edge turned north where it started.
  const std::vector<StreamEnds> streams = {
      {184, 9, 374, kE}, {1, kE, 374, kE}, {202, kE, 374, kE}, {12, kE, 118, 50}};
  auto out = RouteAll(376, 162, {}, streams);
  const auto r = geomcheck::Check(out.scene);
  for (const geomcheck::Finding& f : r.findings) {
    if (f.fault == geomcheck::Fault::kBadStub || f.fault == geomcheck::Fault::kTooFewVertices)
      ADD_FAILURE() << "line " << f.path << ": " << geomcheck::FaultName(f.fault) << " "
                    << f.detail;
  }
  const auto& third = out.scene.paths[2].vertices;
  ASSERT_GE(third.size(), 2u);
  EXPECT_EQ(third[1].y, third[0].y) << "leaves the right edge heading left";
  EXPECT_LT(third[1].x, third[0].x) << "leaves the right edge heading left";
}

// A line to an edge that has to step round a wall in front of its port: the first row past
// the wall's corner lies 2 units from an earlier line to the same edge, which runs above the
// wall. The line has to take a row at least the spacing away (across the earlier line), with
// no more bends than the close row would need.
struct BesideCase {
  const char* name;
  bool toRight;  // the scene mirrored, lines to the right edge
};

class RouterEdgeSpacing : public ::testing::TestWithParam<BesideCase> {};

TEST_P(RouterEdgeSpacing, LineSteppingRoundAWallKeepsTheSpacingFromAnEarlierLine) {
  constexpr int kW = 1000;
  const bool right = GetParam().toRight;
  auto mx = [&](int x) { return right ? kW - x : x; };
  auto rect = [&](int x0, int x1, int y0, int y1) {
    return Rect{std::min(mx(x0), mx(x1)), std::max(mx(x0), mx(x1)), y0, y1};
  };
  const std::vector<Rect> rects = {rect(900, 940, 285, 315),   // the earlier line's block
                                   rect(300, 640, 306, 800),   // the wall, its top 6 below
                                   rect(700, 740, 335, 365)};  // the later line's block
  const int edge = right ? kW - 2 : 1;
  const std::vector<StreamEnds> streams = {{mx(900), 300, edge, kE}, {mx(700), 350, edge, kE}};
  auto out = RouteAll(kW, 1000, rects, streams);
  const auto r = geomcheck::Check(out.scene);
  EXPECT_EQ(r.invalidPaths, 0) << geomcheck::ReportText(r);
  EXPECT_EQ(r.collinearOverlaps, 0) << geomcheck::ReportText(r);
  EXPECT_EQ(r.closeParallels, 0) << geomcheck::ReportText(r);
  for (size_t i = 0; i < streams.size(); ++i)
    EXPECT_EQ(out.status[i], RoutingArea::ROUTE_CLEAR) << "line " << i;
  EXPECT_EQ(out.scene.paths[0].vertices.size(), 2u) << "the earlier line runs straight";
  EXPECT_EQ(out.scene.paths[1].vertices.size(), 4u) << "one jog round the wall";
}

INSTANTIATE_TEST_SUITE_P(Edges, RouterEdgeSpacing,
                         ::testing::Values(BesideCase{"left", false}, BesideCase{"right", true}),
                         [](const ::testing::TestParamInfo<BesideCase>& i) {
                           return std::string(i.param.name);
                         });

TEST(RouterEdgeSpacing, PortsCloserThanTheSpacingKeepTheirStraightLines) {
  // Two ports 4 units apart on one face, both with a straight way to the edge: a line further
  // off would cost two bends, so both stay on their port rows, the spacing apart. With ports 2
  // apart the same holds although the two lines then run close.
  for (int gap : {4, 2}) {
    const std::vector<Rect> rects = {Rect{500, 540, 280, 320}};
    const std::vector<StreamEnds> streams = {{500, 300, 1, kE}, {500, 300 + gap, 1, kE}};
    auto out = RouteAll(1000, 1000, rects, streams);
    const auto r = geomcheck::Check(out.scene);
    EXPECT_EQ(r.invalidPaths, 0) << geomcheck::ReportText(r);
    EXPECT_EQ(r.collinearOverlaps, 0) << geomcheck::ReportText(r);
    EXPECT_EQ(r.closeParallels, gap < 4 ? 1 : 0) << "gap " << gap;
    for (size_t i = 0; i < streams.size(); ++i)
      EXPECT_EQ(out.scene.paths[i].vertices.size(), 2u) << "gap " << gap << ", line " << i;
  }
}

TEST(RouterRectangles, ALineRoutedBeforeARectangleIsAddedKeepsItsPathAndLaterLinesAvoidIt) {
  RoutingArea area(1000, 1000);
  area.AddSolidRect(400, 440, 530, 470);
  int x[256], y[256], n = 0;
  area.InstallEndPoints(100, 100, 800, 700);
  area.GetSolutionPath(256, n, x, y, nullptr);
  ASSERT_GE(n, 2);
  const std::vector<int> firstX(x, x + n), firstY(y, y + n);

  // A rectangle across the whole of the first line's box.
  const Rect wall{50, 850, 300, 320};
  area.AddSolidRect(wall.xMin, wall.xMax, wall.yMax, wall.yMin);
  int n2 = 0;
  area.GetSolutionPath(256, n2, x, y, nullptr);  // the same ends: the same answer
  ASSERT_EQ(n2, n);
  EXPECT_EQ(std::vector<int>(x, x + n2), firstX);
  EXPECT_EQ(std::vector<int>(y, y + n2), firstY);

  area.InstallEndPoints(120, 100, 820, 700);
  EXPECT_EQ(area.GetSolutionPath(256, n2, x, y, nullptr), 1);
  geomcheck::Scene scene;
  scene.rects = {Rect{400, 440, 470, 530}, wall};
  geomcheck::PathInput p;
  for (int i = 0; i < n2; ++i) p.vertices.push_back({x[i], y[i]});
  p.hasEnds = true;
  p.start = {120, 100};
  p.end = {820, 700};
  scene.paths = {p};
  const auto r = geomcheck::Check(scene);
  EXPECT_EQ(r.invalidPaths, 0) << geomcheck::ReportText(r);
}

}  // namespace
