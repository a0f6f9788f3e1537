#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "RouteHarness.h"
#include "hostapi/RoutingArea.h"
#include "platform/routing/GeomCheck.h"

namespace {

using geomcheck::Check;
using geomcheck::PathInput;
using geomcheck::Point;
using geomcheck::Rect;
using geomcheck::Scene;

const Rect kBlock{220, 260, 135, 165};  // a plain block centred at (240, 150)

PathInput Line(std::vector<Point> v, Point start, Point end) {
  PathInput p;
  p.vertices = std::move(v);
  p.hasEnds = true;
  p.start = start;
  p.end = end;
  return p;
}

struct SingleCase {
  const char* name;
  PathInput path;
  int invalid, endFault, notOrthogonal, wrongEnds, badStubs, through, clearance;
};

class CheckerSingle : public ::testing::TestWithParam<SingleCase> {};

TEST_P(CheckerSingle, CountsTheFaultsOfOneLine) {
  Scene s;
  s.rects = {kBlock, Rect{400, 440, 300, 330}};
  s.paths = {GetParam().path};
  const auto r = Check(s);
  EXPECT_EQ(r.invalidPaths, GetParam().invalid) << geomcheck::ReportText(r);
  EXPECT_EQ(r.endFaultPaths, GetParam().endFault) << geomcheck::ReportText(r);
  EXPECT_EQ(r.notOrthogonal, GetParam().notOrthogonal);
  EXPECT_EQ(r.wrongEnds, GetParam().wrongEnds);
  EXPECT_EQ(r.badStubs, GetParam().badStubs);
  EXPECT_EQ(r.throughRect, GetParam().through);
  EXPECT_EQ(r.inClearance, GetParam().clearance);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CheckerSingle,
    ::testing::Values(
        SingleCase{"clean_feed", Line({{1, 150}, {220, 150}}, {1, -61}, {220, 150}), 0, 0, 0, 0, 0,
                   0, 0},
        SingleCase{"diagonal", Line({{1, 100}, {220, 150}}, {1, -61}, {220, 150}), 1, 0, 1, 0, 0, 0,
                   0},
        SingleCase{"zero_length", Line({{1, 150}, {1, 150}, {220, 150}}, {1, -61}, {220, 150}), 1,
                   0, 1, 0, 0, 0, 0},
        SingleCase{"redundant_vertex",
                   Line({{1, 150}, {100, 150}, {220, 150}}, {1, -61}, {220, 150}), 1, 0, 1, 0, 0, 0,
                   0},
        SingleCase{"wrong_end", Line({{1, 150}, {210, 150}}, {1, -61}, {220, 150}), 1, 0, 0, 1, 0,
                   0, 0},
        SingleCase{"enters_top_port_sideways", Line({{1, 135}, {240, 135}}, {1, -61}, {240, 135}),
                   1, 0, 0, 0, 1, 0, 1},
        SingleCase{"stub_too_short",
                   Line({{240, 135}, {240, 133}, {998, 133}}, {240, 135}, {998, -61}), 1, 0, 0, 0,
                   1, 0, 1},
        SingleCase{"through_block", Line({{1, 150}, {420, 150}, {420, 300}}, {1, -61}, {420, 300}),
                   1, 0, 0, 0, 0, 1, 0},
        SingleCase{"hugs_block", Line({{1, 132}, {300, 132}, {300, 400}}, {1, -61}, {300, 400}), 1,
                   0, 0, 0, 0, 0, 1},
        SingleCase{"right_edge_to_left_edge", Line({{998, 50}, {1, 50}}, {998, -61}, {1, -61}), 0,
                   0, 0, 0, 0, 0, 0},
        SingleCase{"leaves_right_edge_heading_out",
                   Line({{700, 50}, {998, 50}}, {700, -61}, {998, -61}), 1, 0, 0, 0, 1, 0, 0},
        SingleCase{"leaves_an_edge_along_it",
                   Line({{1, 50}, {1, 60}, {220, 60}}, {1, -61}, {220, 60}), 1, 0, 0, 0, 1, 0, 0},
        SingleCase{"one_vertex_to_an_edge", Line({{171, 27}}, {171, 27}, {171, -61}), 1, 0, 1, 0, 0,
                   0, 0},
        SingleCase{"port_inside_other_block",
                   Line({{430, 310}, {430, 290}, {998, 290}}, {430, 310}, {998, -61}), 0, 1, 0, 0,
                   0, 1, 0}),
    [](const ::testing::TestParamInfo<SingleCase>& i) { return std::string(i.param.name); });

TEST(Checker, OverlapsCrossingsAndCloseParallels) {
  Scene s;
  s.paths = {Line({{100, 100}, {300, 100}}, {100, 100}, {300, 100}),
             Line({{200, 100}, {400, 100}}, {200, 100}, {400, 100}),   // overlaps the first
             Line({{250, 50}, {250, 200}}, {250, 50}, {250, 200}),     // crosses both
             Line({{100, 102}, {150, 102}}, {100, 102}, {150, 102})};  // 2 from the first
  const auto r = Check(s);
  EXPECT_EQ(r.collinearOverlaps, 1);
  EXPECT_EQ(r.sharedEndOverlaps, 0);
  EXPECT_EQ(r.crossings, 2);
  EXPECT_EQ(r.closeParallels, 1);
}

TEST(Checker, OverlapAtASharedEndIsReportedApart) {
  Scene s;
  s.paths = {Line({{100, 100}, {300, 100}}, {100, 100}, {300, 100}),
             Line({{100, 100}, {200, 100}, {200, 300}}, {100, 100}, {200, 300})};
  const auto r = Check(s);
  EXPECT_EQ(r.collinearOverlaps, 0);
  EXPECT_EQ(r.sharedEndOverlaps, 1);
}

struct BoundCase {
  Point start, end;
  int bound;
};

class CheckerBendBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(CheckerBendBound, ByTheFaces) {
  Scene s;
  s.rects = {kBlock, Rect{400, 440, 300, 330}, Rect{20, 60, 300, 330}};
  PathInput p;
  p.hasEnds = true;
  p.start = GetParam().start;
  p.end = GetParam().end;
  EXPECT_EQ(geomcheck::BendLowerBound(s, p), GetParam().bound);
}

INSTANTIATE_TEST_SUITE_P(
    Faces, CheckerBendBound,
    ::testing::Values(BoundCase{{1, -61}, {220, 150}, 0},    // edge into a left face
                      BoundCase{{1, -61}, {240, 135}, 1},    // edge into a top face
                      BoundCase{{1, -61}, {260, 150}, 2},    // edge into a right face
                      BoundCase{{240, 135}, {998, -61}, 1},  // top face to the right edge
                      BoundCase{{260, 150}, {400, 310}, 2},  // right face to a left face
                      BoundCase{{260, 315}, {400, 315}, 0},  // free point to an aligned face
                      BoundCase{{440, 310}, {60, 315}, 2},   // backward: right face to right
                      BoundCase{{440, 310}, {20, 315}, 4},   // backward: right face to left
                      BoundCase{{1, -61}, {998, -61}, 0},    // left edge to the right edge
                      BoundCase{{998, -61}, {1, -61}, 0},    // right edge to the left edge
                      BoundCase{{300, -61}, {998, -61}, 0},  // left of the middle: left edge
                      BoundCase{{998, -61}, {700, -61}, 2},  // both on the right edge
                      BoundCase{{1, -61}, {1, -61}, 2}));    // both at one point of an edge

TEST(Checker, LengthBendsAndTags) {
  Scene s;
  s.rects = {kBlock};
  PathInput p = Line({{1, 150}, {100, 150}, {100, 300}, {500, 300}}, {1, 150}, {500, 300});
  p.hasTag = true;
  p.tag = {240, 150};  // inside the block
  s.paths = {p};
  const auto r = Check(s);
  EXPECT_EQ(r.bends, 2);
  EXPECT_EQ(r.totalLength, 99 + 150 + 400);
  EXPECT_EQ(r.manhattanLength, 499 + 150);
  EXPECT_EQ(r.tagsInsideRects, 1);
  EXPECT_DOUBLE_EQ(r.meanBends, 2.0);
}

TEST(Checker, TextAndJsonCarryTheFigures) {
  Scene s;
  s.paths = {Line({{1, 100}, {220, 150}}, {1, 100}, {220, 150})};
  const auto r = Check(s);
  const std::string text = geomcheck::ReportText(r);
  EXPECT_NE(text.find("invalid lines: 1"), std::string::npos) << text;
  EXPECT_NE(text.find("not-orthogonal"), std::string::npos) << text;
  const auto j = nlohmann::json::parse(geomcheck::ReportJson(r));
  EXPECT_EQ(j.at("invalidPaths").get<int>(), 1);
  EXPECT_EQ(j.at("findings").at(0).at("fault").get<std::string>(), "not-orthogonal");
  const auto brief = nlohmann::json::parse(geomcheck::ReportJson(r, false));
  EXPECT_FALSE(brief.contains("findings"));
}

// The floor among the blocks: small scenes of c = 4 whose least bends are known by hand.
const Rect kLeftBlock{100, 140, 100, 130};   // right-face port (140, 115), top-face (120, 100)
const Rect kRightBlock{400, 440, 100, 130};  // left-face port (400, 115)
const Rect kLowBlock{400, 440, 200, 230};    // left-face port (400, 215), top-face (420, 200)

struct FloorCase {
  const char* name;
  std::vector<Rect> rects;
  Point start, end;
  int bound;  // BendLowerBound
  int floor;  // BendFloor
};

class CheckerBendFloor : public ::testing::TestWithParam<FloorCase> {};

TEST_P(CheckerBendFloor, RisesWhereTheBlocksForceIt) {
  Scene s;
  s.rects = GetParam().rects;
  PathInput p;
  p.hasEnds = true;
  p.start = GetParam().start;
  p.end = GetParam().end;
  EXPECT_EQ(geomcheck::BendLowerBound(s, p), GetParam().bound);
  EXPECT_EQ(geomcheck::BendFloor(s, p), GetParam().floor);
  // Read backwards the line has the same floor.
  std::swap(p.start, p.end);
  EXPECT_EQ(geomcheck::BendFloor(s, p), GetParam().floor);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, CheckerBendFloor,
    ::testing::Values(
        FloorCase{"straight_clear", {kLeftBlock, kRightBlock}, {140, 115}, {400, 115}, 0, 0},
        // Facing ports on one row: a line of two bends would need a middle segment of no
        // length, so going round the block takes four.
        FloorCase{"straight_blocked",
                  {kLeftBlock, kRightBlock, Rect{250, 290, 105, 125}},
                  {140, 115},
                  {400, 115},
                  0,
                  4},
        // A block only 3 units off the row still closes it: the clearance is 4.
        FloorCase{"straight_within_clearance",
                  {kLeftBlock, kRightBlock, Rect{250, 290, 118, 140}},
                  {140, 115},
                  {400, 115},
                  0,
                  4},
        FloorCase{"straight_past_clearance",
                  {kLeftBlock, kRightBlock, Rect{250, 290, 119, 140}},
                  {140, 115},
                  {400, 115},
                  0,
                  0},
        FloorCase{"l_clear", {kLeftBlock, kLowBlock}, {140, 115}, {420, 200}, 1, 1},
        FloorCase{"l_blocked",
                  {kLeftBlock, kLowBlock, Rect{300, 340, 100, 130}},
                  {140, 115},
                  {420, 200},
                  1,
                  3},
        FloorCase{"l_blocked_on_its_column",
                  {kLeftBlock, kLowBlock, Rect{410, 430, 150, 160}},
                  {140, 115},
                  {420, 200},
                  1,
                  3},
        FloorCase{"z_clear", {kLeftBlock, kLowBlock}, {140, 115}, {400, 215}, 2, 2},
        // A wall between the two rows over the whole stretch of columns a Z can use.
        FloorCase{"z_walled",
                  {kLeftBlock, kLowBlock, Rect{130, 410, 160, 170}},
                  {140, 115},
                  {400, 215},
                  2,
                  4},
        FloorCase{"z_through_a_gap",
                  {kLeftBlock, kLowBlock, Rect{130, 260, 160, 170}, Rect{290, 410, 160, 170}},
                  {140, 115},
                  {400, 215},
                  2,
                  2},
        // A gap of 7 units leaves no column once both sides are grown by 4...
        FloorCase{"z_gap_too_narrow",
                  {kLeftBlock, kLowBlock, Rect{130, 270, 160, 170}, Rect{277, 410, 160, 170}},
                  {140, 115},
                  {400, 215},
                  2,
                  4},
        // ... and a gap of 8 leaves exactly one.
        FloorCase{"z_gap_of_one_column",
                  {kLeftBlock, kLowBlock, Rect{130, 270, 160, 170}, Rect{278, 410, 160, 170}},
                  {140, 115},
                  {400, 215},
                  2,
                  2},
        // Ends too close for two stubs and a middle segment: no Z fits.
        FloorCase{"z_too_short_for_stubs",
                  {Rect{100, 140, 100, 130}, Rect{146, 186, 125, 155}},
                  {140, 115},
                  {146, 140},
                  2,
                  4},
        FloorCase{"feed_straight", {kRightBlock}, {1, -61}, {400, 115}, 0, 0},
        FloorCase{"feed_blocked_on_its_row",
                  {kRightBlock, Rect{250, 290, 105, 125}},
                  {1, -61},
                  {400, 115},
                  0,
                  2},
        // Every row from the left edge meets the wall: the feed has to go round its end.
        FloorCase{"feed_behind_a_wall",
                  {kRightBlock, Rect{200, 220, -10, 1010}},
                  {1, -61},
                  {400, 115},
                  0,
                  4},
        // The wall leaves the rows from 0 to 6 open, and the column at 300 joins them.
        FloorCase{"feed_over_a_wall",
                  {kRightBlock, Rect{200, 220, 10, 1010}},
                  {1, -61},
                  {400, 115},
                  0,
                  2},
        // Under a lid over every usable column, the wall to the left leaves one row open: the
        // lid's own bottom line...
        FloorCase{"feed_under_a_lid_one_row",
                  {kRightBlock, Rect{250, 290, 105, 125}, Rect{200, 420, 40, 60},
                   Rect{100, 120, 68, 1010}},
                  {1, -61},
                  {400, 115},
                  0,
                  2},
        // ... and with the wall one unit higher, none.
        FloorCase{"feed_under_a_lid_closed",
                  {kRightBlock, Rect{250, 290, 105, 125}, Rect{200, 420, 40, 60},
                   Rect{100, 120, 67, 1010}},
                  {1, -61},
                  {400, 115},
                  0,
                  4},
        // Walls above and below the port's row stop every edge row before x = 300, so only the
        // columns from 294 to 299 can carry the line.
        FloorCase{"feed_before_the_walls",
                  {kRightBlock, Rect{250, 290, 105, 125}, Rect{303, 320, -10, 100},
                   Rect{303, 320, 130, 1010}},
                  {1, -61},
                  {400, 115},
                  0,
                  2},
        FloorCase{"product_blocked_on_its_row",
                  {kLeftBlock, Rect{500, 540, 105, 125}},
                  {140, 115},
                  {998, -61},
                  0,
                  2},
        FloorCase{"top_port_to_edge_clear", {kLeftBlock}, {120, 100}, {998, -61}, 1, 1},
        // A lid above the port and a block to the right close every row the port can reach.
        FloorCase{"top_port_to_edge_closed",
                  {kLeftBlock, Rect{60, 200, 40, 60}, Rect{300, 340, 50, 110}},
                  {120, 100},
                  {998, -61},
                  1,
                  3},
        FloorCase{"top_port_to_edge_one_row_open",
                  {kLeftBlock, Rect{60, 200, 40, 60}, Rect{300, 340, 69, 110}},
                  {120, 100},
                  {998, -61},
                  1,
                  1},
        FloorCase{"edge_to_edge_clear", {kLeftBlock}, {1, -61}, {998, -61}, 0, 0},
        // Two bends among edge rows are not examined: the floor stops at what it showed.
        FloorCase{"edge_to_edge_walled", {Rect{400, 420, -10, 1010}}, {1, -61}, {998, -61}, 0, 2},
        FloorCase{"free_points_blocked", {Rect{450, 470, 490, 510}}, {300, 500}, {600, 500}, 0, 2},
        // An end inside another block allows no clear line: the floor keeps the bound.
        FloorCase{"end_inside_a_block",
                  {kLeftBlock, kRightBlock, Rect{390, 420, 110, 120}, Rect{250, 290, 105, 125}},
                  {140, 115},
                  {400, 115},
                  0,
                  0}),
    [](const ::testing::TestParamInfo<FloorCase>& i) { return std::string(i.param.name); });

// The checker takes a line of one vertex between coinciding ends, so the floor there is 0
// whatever the faces would ask of a longer line.
TEST(Checker, FloorOfCoincidingEndsIsZero) {
  Scene s;
  s.rects = {kLeftBlock};
  const PathInput p = Line({{140, 115}}, {140, 115}, {140, 115});
  s.paths = {p};
  EXPECT_EQ(Check(s).invalidPaths, 0);
  EXPECT_EQ(geomcheck::BendFloor(s, p), 0);
}

TEST(Checker, ReportSumsTheFloor) {
  Scene s;
  s.rects = {kLeftBlock, kRightBlock, Rect{250, 290, 105, 125}};
  s.paths = {Line({{140, 115}, {200, 115}, {200, 60}, {350, 60}, {350, 115}, {400, 115}},
                  {140, 115}, {400, 115}),
             Line({{1, 300}, {998, 300}}, {1, -61}, {998, -61})};
  const auto r = Check(s);
  EXPECT_EQ(r.invalidPaths, 0) << geomcheck::ReportText(r);
  EXPECT_EQ(r.bendFloor, 4);
  EXPECT_EQ(r.bendLowerBound, 0);
  EXPECT_DOUBLE_EQ(r.meanBendFloor, 2.0);
  const std::string text = geomcheck::ReportText(r);
  EXPECT_NE(text.find("floor among the blocks: 4 (mean 2.000, excess 0.000)"), std::string::npos)
      << text;
  const auto j = nlohmann::json::parse(geomcheck::ReportJson(r, false));
  EXPECT_EQ(j.at("bendFloor").get<int>(), 4);
  EXPECT_DOUBLE_EQ(j.at("meanBendFloor").get<double>(), 2.0);
  EXPECT_EQ(j.at("bendLowerBound").get<int>(), 0);
}

// Soundness, by exhaustion: on small scenes every line with fewer bends than the floor is
// generated (every integer coordinate in a box that holds every rectangle and end with a margin,
// so that any line can be moved into it without changing what the checker sees) and none may
// pass the checker.
constexpr int kSmall = 28;
constexpr int kEdge = -61;

bool Passes(Scene& s, const PathInput& p) {
  s.paths = {p};
  const auto r = Check(s);
  return r.invalidPaths == 0 && r.endFaultPaths == 0;
}

// Whether some line with exactly `bends` bends between a and b, its free coordinates in
// [lo, hi] (an edge end's y in the drawing), passes the checker. An edge end's segment runs
// along a row (the checker wants it heading into or out of the drawing), so only those are made.
bool SomeLinePasses(Scene& s, Point a, Point b, int bends, int lo, int hi) {
  const bool aEdge = a.y == kEdge, bEdge = b.y == kEdge;
  for (int firstAxis = 0; firstAxis < 2; ++firstAxis) {  // 0: the first segment is a row
    auto isRow = [&](int seg) { return (seg + firstAxis) % 2 == 0; };
    if (aEdge && !isRow(0)) continue;
    if (bEdge && !isRow(bends)) continue;
    // The coordinate across each segment: fixed by an end, or free.
    std::vector<int> fixed(static_cast<size_t>(bends) + 1, INT_MIN);
    std::vector<std::pair<int, int>> range(fixed.size(), {lo, hi});
    auto pin = [&](size_t seg, Point p, bool edge) {
      if (edge) {
        range[seg] = {std::max(range[seg].first, 0), std::min(range[seg].second, kSmall - 1)};
        return true;
      }
      const int v = isRow(static_cast<int>(seg)) ? p.y : p.x;
      if (fixed[seg] != INT_MIN && fixed[seg] != v) return false;
      fixed[seg] = v;
      return true;
    };
    if (!pin(0, a, aEdge) || !pin(static_cast<size_t>(bends), b, bEdge)) continue;
    std::vector<int> value(fixed.size());
    for (size_t i = 0; i < fixed.size(); ++i)
      value[i] = fixed[i] != INT_MIN ? fixed[i] : range[i].first;
    while (true) {
      std::vector<Point> v;
      auto row = [&](size_t seg) { return isRow(static_cast<int>(seg)); };
      v.push_back(aEdge ? Point{a.x, value[0]} : a);
      for (size_t i = 1; i < value.size(); ++i)
        v.push_back(row(i - 1) ? Point{value[i], value[i - 1]} : Point{value[i - 1], value[i]});
      v.push_back(bEdge ? Point{b.x, value.back()} : b);
      if (Passes(s, Line(v, a, b))) return true;
      size_t i = 0;
      for (; i < value.size(); ++i) {
        if (fixed[i] != INT_MIN) continue;
        if (value[i] < range[i].second) {
          ++value[i];
          break;
        }
        value[i] = range[i].first;
      }
      if (i == value.size()) break;
    }
  }
  return false;
}

// Four shards of 30 scenes each, so that they can run side by side.
class CheckerFloorExhaustive : public ::testing::TestWithParam<unsigned> {};

TEST_P(CheckerFloorExhaustive, NoLineWithFewerBendsPassesTheChecker) {
  int lines = 0, raised = 0, exact = 0;
  for (unsigned seed = 1 + 30 * GetParam(); seed <= 30 * (GetParam() + 1); ++seed) {
    std::mt19937 rng(seed);
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Scene s;
    s.width = s.height = kSmall;
    s.clearance = 2;
    const int want = uni(1, 5);
    for (int tries = 0; tries < 50 && static_cast<int>(s.rects.size()) < want; ++tries) {
      const int x = uni(3, 20), y = uni(3, 20);
      const Rect r{x, x + uni(2, 7), y, y + uni(2, 7)};
      bool apart = true;
      for (const Rect& o : s.rects)
        apart = apart && (r.xMin > o.xMax || o.xMin > r.xMax || r.yMin > o.yMax || o.yMin > r.yMax);
      if (apart || uni(0, 9) == 0) s.rects.push_back(r);
    }
    auto end = [&]() -> Point {
      const int kind = uni(0, 9);
      if (kind < 2) return Point{kind == 0 ? 1 : kSmall - 2, kEdge};
      if (kind == 2) return Point{uni(0, kSmall), uni(0, kSmall)};
      const Rect& r = s.rects[static_cast<size_t>(uni(0, static_cast<int>(s.rects.size()) - 1))];
      switch (uni(0, 3)) {
        case 0:
          return Point{r.xMin, uni(r.yMin, r.yMax)};
        case 1:
          return Point{r.xMax, uni(r.yMin, r.yMax)};
        case 2:
          return Point{uni(r.xMin, r.xMax), r.yMin};
        default:
          return Point{uni(r.xMin, r.xMax), r.yMax};
      }
    };
    int lo = 0, hi = kSmall;
    for (const Rect& r : s.rects) {
      lo = std::min(lo, std::min(r.xMin, r.yMin));
      hi = std::max(hi, std::max(r.xMax, r.yMax));
    }
    lo -= s.clearance + 3;
    hi += s.clearance + 3;
    for (int k = 0; k < 6; ++k) {
      const Point a = end(), b = end();
      if (a.x == b.x && a.y == b.y) continue;
      PathInput p;
      p.hasEnds = true;
      p.start = a;
      p.end = b;
      const int least = geomcheck::BendLowerBound(s, p);
      const int floor = geomcheck::BendFloor(s, p);
      ASSERT_GE(floor, least);
      ASSERT_LE(floor, 4);
      ++lines;
      raised += floor > least ? 1 : 0;
      // Up to two bends the floor is exact wherever it examines the shapes: a clear line with
      // that many bends exists, unless the ends allow none or both lie on edges (two bends
      // between edge rows are not examined).
      Scene probe = s;
      probe.paths = {Line({a, b}, a, b)};
      bool endFault = false;
      for (const auto& f : Check(probe).findings)
        endFault = endFault || f.fault == geomcheck::Fault::kEndInsideRect ||
                   f.fault == geomcheck::Fault::kEndCrowded;
      if (floor <= 2 && !endFault && !(a.y == kEdge && b.y == kEdge && floor == 2)) {
        EXPECT_TRUE(SomeLinePasses(s, a, b, floor, lo, hi))
            << "seed " << seed << ": (" << a.x << "," << a.y << ") to (" << b.x << "," << b.y
            << ") has no clear line of " << floor << " bends";
        ++exact;
      }
      for (int bends = 0; bends < floor; ++bends) {
        // Between an edge end and an end of fixed heading the parity of the bends is fixed by
        // the axes of the two end segments; the enumeration skips the counts it rules out,
        // where it would take a three-coordinate search.
        if ((a.y == kEdge || b.y == kEdge) && bends == 3) continue;
        ASSERT_FALSE(SomeLinePasses(s, a, b, bends, lo, hi))
            << "seed " << seed << ": (" << a.x << "," << a.y << ") to (" << b.x << "," << b.y
            << ") has a clear line of " << bends << " bends under a floor of " << floor;
      }
    }
  }
  EXPECT_GE(lines, 150);
  // The scenes must make the floor rise often, or the test shows little.
  EXPECT_GE(raised, lines / 20);
  RecordProperty("lines", lines);
  RecordProperty("raised", raised);
  RecordProperty("exact", exact);
  std::printf("floor soundness: %d lines, %d with the floor above the bound, %d shown reached\n",
              lines, raised, exact);
}

INSTANTIATE_TEST_SUITE_P(Shards, CheckerFloorExhaustive, ::testing::Range(0u, 4u));

// Soundness against the router: every clear line it returns on generated scenes has at least
// as many bends as the floor of its ends.
TEST(CheckerFloorSoundness, RoutedClearLinesHaveAtLeastTheFloor) {
  constexpr int kW = 1000, kH = 800;
  int lines = 0, raised = 0;
  for (unsigned seed = 1; seed <= 150; ++seed) {
    std::mt19937 rng(seed * 7919u);
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<Rect> rects;
    const int want = uni(10, 40);
    for (int tries = 0; tries < 600 && static_cast<int>(rects.size()) < want; ++tries) {
      const int w = uni(12, 120), h = uni(10, 160);
      const int x = uni(40, kW - 40 - w), y = uni(20, kH - 20 - h);
      const Rect r{x, x + w, y, y + h};
      bool apart = true;
      for (const Rect& o : rects)
        apart = apart && (r.xMin >= o.xMax + 14 || o.xMin >= r.xMax + 14 || r.yMin >= o.yMax + 14 ||
                          o.yMin >= r.yMax + 14);
      if (apart) rects.push_back(r);
    }
    auto port = [&]() {
      const Rect& r = rects[static_cast<size_t>(uni(0, static_cast<int>(rects.size()) - 1))];
      switch (uni(0, 3)) {
        case 0:
          return std::make_pair(r.xMin, uni(r.yMin + 1, r.yMax - 1));
        case 1:
          return std::make_pair(r.xMax, uni(r.yMin + 1, r.yMax - 1));
        case 2:
          return std::make_pair(uni(r.xMin + 1, r.xMax - 1), r.yMin);
        default:
          return std::make_pair(uni(r.xMin + 1, r.xMax - 1), r.yMax);
      }
    };
    std::vector<routing_test::StreamEnds> streams;
    for (int i = uni(4, 16); i > 0; --i) {
      const int kind = uni(0, 5);
      const auto a = port(), b = port();
      if (kind == 0) {
        streams.push_back({1, RoutingArea::EDGE_Y, b.first, b.second});
      } else if (kind == 1) {
        streams.push_back({a.first, a.second, kW - 2, RoutingArea::EDGE_Y});
      } else if (a != b) {
        streams.push_back({a.first, a.second, b.first, b.second});
      }
    }
    const auto out = routing_test::RouteAll(kW, kH, rects, streams);
    const auto report = Check(out.scene);
    std::vector<bool> faulty(out.scene.paths.size(), false);
    for (const auto& f : report.findings) {
      if (f.fault != geomcheck::Fault::kCollinearOverlap &&
          f.fault != geomcheck::Fault::kSharedEndOverlap &&
          f.fault != geomcheck::Fault::kTagInsideRect)
        faulty[static_cast<size_t>(f.path)] = true;
    }
    for (size_t i = 0; i < out.scene.paths.size(); ++i) {
      if (out.status[i] != RoutingArea::ROUTE_CLEAR || faulty[i]) continue;
      const PathInput& p = out.scene.paths[i];
      const int floor = geomcheck::BendFloor(out.scene, p);
      const int bends = static_cast<int>(p.vertices.size()) - 2;
      ++lines;
      raised += floor > geomcheck::BendLowerBound(out.scene, p) ? 1 : 0;
      ASSERT_GE(bends, floor) << "seed " << seed << " line " << i;
    }
  }
  EXPECT_GE(lines, 1000);
  EXPECT_GE(raised, lines / 20);
  RecordProperty("lines", lines);
  RecordProperty("raised", raised);
  std::printf("routed lines checked against the floor: %d (%d with the floor above the bound)\n",
              lines, raised);
}

}  // namespace
