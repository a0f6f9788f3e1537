#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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

}  // namespace
