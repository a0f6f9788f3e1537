#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <utility>
#include <vector>

#include "RouteHarness.h"
#include "hostapi/RoutingArea.h"
#include "platform/routing/GeomCheck.h"

namespace {

using geomcheck::Point;
using geomcheck::Rect;
using routing_test::RouteAll;
using routing_test::StreamEnds;

constexpr int kW = 1000;
constexpr int kH = 1000;
constexpr int kE = RoutingArea::EDGE_Y;

Rect Plain(int cx, int cy) {
  return Rect{cx - 20, cx + 20, cy - 15, cy + 15};
}
Rect Column(int cx, int cy) {
  return Rect{cx - 17, cx + 17, cy - 50, cy + 50};
}

void ExpectClean(const geomcheck::Report& r) {
  EXPECT_EQ(r.invalidPaths, 0) << geomcheck::ReportText(r);
  EXPECT_EQ(r.endFaultPaths, 0) << geomcheck::ReportText(r);
  EXPECT_EQ(r.collinearOverlaps, 0) << geomcheck::ReportText(r);
  EXPECT_EQ(r.sharedEndOverlaps, 0) << geomcheck::ReportText(r);
  EXPECT_EQ(r.tagsInsideRects, 0) << geomcheck::ReportText(r);
}

TEST(Router, StraightFeedFromLeftEdgeIntoLeftPort) {
  auto out = RouteAll(kW, kH, {Plain(240, 150)}, {{1, kE, 220, 150}});
  const auto& v = out.scene.paths[0].vertices;
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].x, 1);
  EXPECT_EQ(v[0].y, 150);
  EXPECT_EQ(v[1].x, 220);
  EXPECT_EQ(v[1].y, 150);
  EXPECT_EQ(out.status[0], RoutingArea::ROUTE_CLEAR);
  ExpectClean(geomcheck::Check(out.scene));
}

TEST(Router, ProductToRightEdgeFromTopPort) {
  auto out = RouteAll(kW, kH, {Column(240, 200)}, {{240, 150, kW - 2, kE}});
  const auto& v = out.scene.paths[0].vertices;
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0].x, 240);
  EXPECT_EQ(v[0].y, 150);
  EXPECT_EQ(v[1].x, 240);
  EXPECT_LE(v[1].y, 150 - out.scene.clearance);
  EXPECT_EQ(v[2].x, kW - 2);
  EXPECT_EQ(v[2].y, v[1].y);
  const auto r = geomcheck::Check(out.scene);
  ExpectClean(r);
  EXPECT_EQ(r.bends, r.bendLowerBound);
}

TEST(Router, GoesRoundATallColumnBetweenItsEnds) {
  const std::vector<Rect> rects = {Plain(160, 200), Column(280, 200), Plain(400, 200)};
  auto out = RouteAll(kW, kH, rects, {{180, 200, 380, 200}});
  const auto& v = out.scene.paths[0].vertices;
  ASSERT_GE(v.size(), 6u);
  bool passedAbove = false, passedBelow = false;
  for (size_t i = 1; i < v.size(); ++i) {
    if (v[i].y != v[i - 1].y || std::min(v[i].x, v[i - 1].x) > 263 ||
        std::max(v[i].x, v[i - 1].x) < 297)
      continue;
    passedAbove |= v[i].y <= 150 - out.scene.clearance;
    passedBelow |= v[i].y >= 250 + out.scene.clearance;
  }
  EXPECT_TRUE(passedAbove || passedBelow);
  const auto r = geomcheck::Check(out.scene);
  ExpectClean(r);
  EXPECT_EQ(r.bends, 4);
}

TEST(Router, BackwardRecycleAroundARowOfBlocks) {
  std::vector<Rect> rects;
  for (int c = 1; c <= 6; ++c) rects.push_back(Plain(80 * c, 200));
  // From the right face of the last block back to the left face of the first.
  auto out = RouteAll(kW, kH, rects, {{500, 200, 60, 200}});
  const auto r = geomcheck::Check(out.scene);
  ExpectClean(r);
  EXPECT_EQ(r.bendLowerBound, 4);
  EXPECT_EQ(r.bends, 4);
  EXPECT_EQ(out.scene.paths[0].vertices.size(), 6u);
}

TEST(Router, TwoStreamsThroughOneChannelTakeSeparateTracks) {
  // A wall of blocks with a 40-unit corridor; the two lines swap sides inside it.
  std::vector<Rect> rects = {Plain(280, 80), Plain(280, 420)};
  for (int row = 150; row <= 350; row += 50) {
    rects.push_back(Plain(240, row));
    rects.push_back(Plain(320, row));
  }
  auto out = RouteAll(kW, kH, rects, {{276, 95, 284, 405}, {284, 95, 276, 405}});
  const auto r = geomcheck::Check(out.scene);
  ExpectClean(r);
  EXPECT_EQ(r.closeParallels, 0) << geomcheck::ReportText(r);
  for (const auto& p : out.scene.paths) {
    for (const Point& v : p.vertices) {
      if (v.y > 140 && v.y < 360) {
        EXPECT_GE(v.x, 264);
        EXPECT_LE(v.x, 296);
      }
    }
  }
}

TEST(Router, ManyStreamsInOneChannelNeverShareAStretch) {
  // Eight lines from the left edge to ports stacked on one column face, all squeezed between
  // two rows of blocks.
  std::vector<Rect> rects;
  for (int c = 1; c <= 5; ++c) {
    rects.push_back(Plain(80 * c, 150));
    rects.push_back(Plain(80 * c, 250));
  }
  rects.push_back(Column(560, 200));
  std::vector<StreamEnds> streams;
  for (int i = 0; i < 8; ++i) streams.push_back({1, kE, 543, 165 + 10 * i});
  auto out = RouteAll(kW, kH, rects, streams);
  ExpectClean(geomcheck::Check(out.scene));
}

TEST(RouterFallback, ManyLinesFromOnePortPointStayJoinedAndClearOfTheBlocks) {
  // A block whose outlets all sit at one point of its top face, every line bound for the right
  // edge: each shares its stub with the lines before it, so each is a fallback searched with
  // the earlier lines soft, and has to find its way out of the fan of the earlier ones. They
  // may share stretches, but every one ends where it was installed and keeps clear of the
  // block.
  const std::vector<Rect> rects = {Rect{68, 92, 30, 70}};
  constexpr int lines = 60;
  const std::vector<StreamEnds> streams(static_cast<size_t>(lines), StreamEnds{80, 30, kW - 2, kE});
  auto out = RouteAll(kW, 1080, rects, streams);
  const auto r = geomcheck::Check(out.scene);
  EXPECT_EQ(r.invalidPaths, 0) << geomcheck::ReportText(r);
  EXPECT_EQ(r.endFaultPaths, 0);
  EXPECT_EQ(r.notOrthogonal, 0);
  EXPECT_EQ(r.wrongEnds, 0);
  int fallbacks = 0;
  for (size_t i = 0; i < streams.size(); ++i) {
    const auto& v = out.scene.paths[i].vertices;
    ASSERT_GE(v.size(), 2u) << "line " << i;
    EXPECT_EQ(v.back().x, kW - 2) << "line " << i;
    if (out.status[i] & RoutingArea::ROUTE_FALLBACK) ++fallbacks;
  }
  EXPECT_GE(fallbacks, lines - 1) << "the lines after the first share its stub";
}

TEST(Router, EnclosedPortGetsTheJoinedFallback) {
  // The port on the right face of the middle block lies inside its neighbour.
  const std::vector<Rect> rects = {Plain(200, 200), Rect{215, 260, 180, 220}};
  auto out = RouteAll(kW, kH, rects, {{220, 200, kW - 2, kE}});
  EXPECT_TRUE(out.status[0] & RoutingArea::ROUTE_FALLBACK);
  const auto r = geomcheck::Check(out.scene);
  EXPECT_EQ(r.invalidPaths, 0) << geomcheck::ReportText(r);
  EXPECT_EQ(r.endFaultPaths, 1);
  EXPECT_EQ(r.wrongEnds, 0);
  EXPECT_EQ(r.notOrthogonal, 0);
}

TEST(Router, PortInsideASealedRingGetsTheFallback) {
  // The stub is clear, but four walls close the block in.
  const std::vector<Rect> rects = {Plain(300, 300), Rect{240, 360, 250, 260},
                                   Rect{240, 360, 340, 350}, Rect{240, 250, 250, 350},
                                   Rect{350, 360, 250, 350}};
  auto out = RouteAll(kW, kH, rects, {{1, kE, 280, 300}});
  EXPECT_TRUE(out.status[0] & RoutingArea::ROUTE_FALLBACK);
  const auto r = geomcheck::Check(out.scene);
  EXPECT_EQ(r.notOrthogonal, 0) << geomcheck::ReportText(r);
  EXPECT_EQ(r.wrongEnds, 0);
  EXPECT_EQ(r.badStubs, 0);
  EXPECT_EQ(r.throughRect, 1);
}

TEST(Router, FeedToAPortBehindABlockStepsRoundItWithTwoBends) {
  // The straight line at the port's height runs through the first block. The second area is
  // too large for a distance field to the edge, so the estimate works without one there.
  const std::vector<Rect> rects = {Plain(160, 200), Plain(320, 200)};
  for (const auto& [w, h] : {std::pair<int, int>{kW, kH}, std::pair<int, int>{10000, 30000}}) {
    auto out = RouteAll(w, h, rects, {{1, kE, 300, 200}});
    const auto r = geomcheck::Check(out.scene);
    ExpectClean(r);
    EXPECT_EQ(r.bendLowerBound, 0);
    EXPECT_EQ(r.bends, 2) << "area " << w << " x " << h << "\n" << geomcheck::ReportText(r);
  }
}

TEST(Router, LongFeedJogsBetweenCorridorsWithTheFewestBends) {
  // A row of blocks in front of the port and, further on, a column across the corridor
  // above it: the least a clear line can do is one jog up past the row and one back down
  // past the column, four bends in all.
  std::vector<Rect> rects;
  for (int c = 1; c <= 8; ++c) rects.push_back(Plain(80 * c, 300));
  rects.push_back(Column(200, 240));
  rects.push_back(Plain(800, 300));
  auto out = RouteAll(kW, kH, rects, {{1, kE, 780, 300}});
  const auto r = geomcheck::Check(out.scene);
  ExpectClean(r);
  EXPECT_EQ(out.status[0], RoutingArea::ROUTE_CLEAR);
  EXPECT_EQ(r.bendLowerBound, 0);
  EXPECT_LE(r.bends, 4) << geomcheck::ReportText(r);
}

TEST(Router, EdgeEndStaysInsideTheDrawingWhenTheWayRoundLiesOutsideIt) {
  // A wall of blocks across the whole height: the line to the edge passes above or below
  // the drawing and must come back in to end on the edge.
  constexpr int kShort = 400;
  std::vector<Rect> rects;
  for (int y = 3; y + 40 <= kShort; y += 44) rects.push_back(Rect{200, 240, y, y + 40});
  rects.push_back(Rect{500, 540, 180, 220});
  for (int feed = 0; feed < 2; ++feed) {
    const std::vector<StreamEnds> streams =
        feed ? std::vector<StreamEnds>{{1, kE, 500, 200}}
             : std::vector<StreamEnds>{{540, 200, kW - 2, kE}, {500, 200, 1, kE}};
    auto out = RouteAll(kW, kShort, rects, streams);
    const auto r = geomcheck::Check(out.scene);
    ExpectClean(r);
    for (size_t i = 0; i < out.scene.paths.size(); ++i) {
      EXPECT_EQ(out.status[i], RoutingArea::ROUTE_CLEAR) << "line " << i;
      const auto& v = out.scene.paths[i].vertices;
      ASSERT_GE(v.size(), 2u);
      const geomcheck::Point edge = feed ? v.front() : v.back();
      EXPECT_GE(edge.y, 1) << "line " << i;
      EXPECT_LE(edge.y, kShort - 2) << "line " << i;
    }
  }
}

TEST(Router, LaterPortKeepsItsWayOutWhenAnEarlierLineTurnsInFrontOfIt) {
  // Found on a benchmark scene: the feed into the valve at (240, 200) came round the block at
  // (160, 200) and turned at the stub tip of that block's right port, so the product from the
  // port, routed two lines later, had no clear way out and got the fallback.
  const std::vector<Rect> rects = {Rect{65, 95, 42, 58},     Rect{60, 100, 85, 115},
                                   Rect{60, 100, 135, 165},  Rect{60, 100, 185, 215},
                                   Rect{143, 177, 0, 100},   Rect{140, 180, 135, 165},
                                   Rect{140, 180, 185, 215}, Rect{223, 257, 0, 100},
                                   Rect{225, 255, 192, 208}, Rect{300, 340, 35, 65}};
  const std::vector<StreamEnds> streams = {{100, 150, 140, 147},
                                           {180, 194, 223, 26},
                                           {1, kE, 225, 200},
                                           {100, 200, 223, 42},
                                           {180, 200, kW - 2, kE}};
  auto out = RouteAll(kW, 1080, rects, streams);
  for (size_t i = 0; i < streams.size(); ++i)
    EXPECT_EQ(out.status[i], RoutingArea::ROUTE_CLEAR) << "line " << i;
  const auto r = geomcheck::Check(out.scene);
  ExpectClean(r);
}

TEST(Router, RowsOfChainedBlocksGetTheLeastBendsTheirEndsAllow) {
  // Blocks on the layout grid (columns 80 apart, rows 50 apart): in every row a feed, a chain
  // of straight links and a product, and from every block a branch to the next column one
  // row down through the 40-unit gap. Each line can have the least bends of its ends, so any
  // extra bend is the search's fault.
  constexpr int kCols = 8, kRows = 5;
  std::vector<Rect> rects;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) rects.push_back(Plain(80 * (c + 1), 50 * (r + 2)));
  std::vector<StreamEnds> streams;
  for (int r = 0; r < kRows; ++r) {
    const int y = 50 * (r + 2);
    streams.push_back({1, kE, 60, y});
    for (int c = 0; c + 1 < kCols; ++c) {
      streams.push_back({80 * (c + 1) + 20, y, 80 * (c + 2) - 20, y});
      if (r + 1 < kRows) streams.push_back({80 * (c + 1) + 20, y + 6, 80 * (c + 2) - 20, y + 44});
    }
    streams.push_back({80 * kCols + 20, y, kW - 2, kE});
  }
  auto out = RouteAll(kW, kH, rects, streams);
  const auto r = geomcheck::Check(out.scene);
  ExpectClean(r);
  EXPECT_EQ(r.closeParallels, 0) << geomcheck::ReportText(r);
  for (size_t i = 0; i < out.scene.paths.size(); ++i) {
    const auto& p = out.scene.paths[i];
    EXPECT_EQ(static_cast<int>(p.vertices.size()) - 2, geomcheck::BendLowerBound(out.scene, p))
        << "line " << i;
    EXPECT_EQ(out.status[i], RoutingArea::ROUTE_CLEAR) << "line " << i;
  }
}

struct CapacityCase {
  int capacity;
  size_t expectedMax;
  bool clearOfBlocks;  // room enough for a detour that does not double back through a block
};

class RouterCapacity : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(RouterCapacity, TruncatedPathStaysJoinedAndOrthogonal) {
  std::vector<Rect> rects;
  for (int c = 1; c <= 6; ++c) rects.push_back(Plain(80 * c, 200));
  const StreamEnds s{500, 200, 60, 200};  // needs 6 vertices
  auto out = RouteAll(kW, kH, rects, {s}, GetParam().capacity);
  const auto& v = out.scene.paths[0].vertices;
  EXPECT_LE(v.size(), GetParam().expectedMax);
  EXPECT_TRUE(out.status[0] & RoutingArea::ROUTE_TRUNCATED);
  if (GetParam().capacity < 2) {
    EXPECT_TRUE(v.empty());
    return;
  }
  ASSERT_GE(v.size(), 2u);
  EXPECT_EQ(v.front().x, s.x1);
  EXPECT_EQ(v.front().y, s.y1);
  EXPECT_EQ(v.back().x, s.x2);
  EXPECT_EQ(v.back().y, s.y2);
  const auto r = geomcheck::Check(out.scene);
  EXPECT_EQ(r.notOrthogonal, 0) << geomcheck::ReportText(r);
  EXPECT_EQ(r.wrongEnds, 0);
  if (GetParam().clearOfBlocks) {
    EXPECT_EQ(r.throughRect, 0) << geomcheck::ReportText(r);
  }
}

INSTANTIATE_TEST_SUITE_P(Capacities, RouterCapacity,
                         ::testing::Values(CapacityCase{5, 5, true}, CapacityCase{4, 4, false},
                                           CapacityCase{3, 3, false}, CapacityCase{2, 2, false},
                                           CapacityCase{1, 1, false}));

TEST(Router, ThirdValueIsZeroAndRepeatedCallsReturnTheSamePath) {
  RoutingArea area(kW, kH);
  area.AddSolidRect(220, 260, 165, 135);
  area.InstallEndPoints(260, 150, kW - 2, kE);
  int x[256], y[256], t[256], n1 = 0, n2 = 0;
  std::fill(t, t + 256, 9);
  EXPECT_EQ(area.GetSolutionPath(256, n1, x, y, t), 1);
  std::vector<int> first(x, x + n1);
  for (int i = 0; i < n1; ++i) EXPECT_EQ(t[i], 0);
  EXPECT_EQ(area.GetSolutionPath(256, n2, x, y, nullptr), 1);
  EXPECT_EQ(n1, n2);
  EXPECT_EQ(std::vector<int>(x, x + n2), first);
}

TEST(Router, NoEndsInstalledGivesNoPath) {
  RoutingArea area(kW, kH);
  int x[4], y[4], t[4], n = 7;
  EXPECT_EQ(area.GetSolutionPath(4, n, x, y, t), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(area.LastRouteStatus(), RoutingArea::ROUTE_NO_ENDS);
}

TEST(Router, RectangleEdgesMayComeInEitherOrder) {
  // The same block given (left, right, bottom, top) and swapped; the line must avoid it.
  for (bool swapped : {false, true}) {
    RoutingArea area(kW, kH);
    if (swapped) {
      area.AddSolidRect(340, 300, 180, 220);
    } else {
      area.AddSolidRect(300, 340, 220, 180);
    }
    area.InstallEndPoints(1, 200, 600, 200);
    int x[256], y[256], n = 0;
    area.GetSolutionPath(256, n, x, y, nullptr);
    EXPECT_GE(n, 4) << "the line went straight through the block";
  }
}

TEST(Router, SameCallsGiveSamePaths) {
  std::vector<Rect> rects;
  std::vector<StreamEnds> streams;
  for (int c = 1; c <= 6; ++c) {
    for (int r = 1; r <= 4; ++r) rects.push_back(Plain(80 * c, 60 * r + 40));
  }
  for (int r = 1; r <= 4; ++r) {
    streams.push_back({1, kE, 60, 60 * r + 40});
    streams.push_back({500, 60 * r + 40, kW - 2, kE});
    streams.push_back({100, 60 * r + 40, 380, 60 * (5 - r) + 40});
    streams.push_back({420, 60 * r + 44, 140, 60 * r + 44});
  }
  auto a = RouteAll(kW, kH, rects, streams);
  auto b = RouteAll(kW, kH, rects, streams);
  for (size_t i = 0; i < streams.size(); ++i) {
    ASSERT_EQ(a.scene.paths[i].vertices.size(), b.scene.paths[i].vertices.size());
    for (size_t k = 0; k < a.scene.paths[i].vertices.size(); ++k) {
      EXPECT_EQ(a.scene.paths[i].vertices[k].x, b.scene.paths[i].vertices[k].x);
      EXPECT_EQ(a.scene.paths[i].vertices[k].y, b.scene.paths[i].vertices[k].y);
    }
    EXPECT_EQ(a.scene.paths[i].tag.x, b.scene.paths[i].tag.x);
    EXPECT_EQ(a.scene.paths[i].tag.y, b.scene.paths[i].tag.y);
  }
  ExpectClean(geomcheck::Check(a.scene));
}

TEST(RouterTag, BesideTheLongestHorizontalSegmentAndClearOfEarlierTags) {
  RoutingArea area(kW, kH);
  area.AddSolidRect(100, 140, 230, 170);
  int x[] = {60, 60, 400, 400};
  int y[] = {100, 200, 200, 260};
  int tx1, ty1, tx2, ty2;
  area.PlaceTag(4, x, y, tx1, ty1);
  EXPECT_GE(tx1, 60);
  EXPECT_LE(tx1, 400);
  EXPECT_LE(std::abs(ty1 - 200), 10);
  EXPECT_FALSE(tx1 >= 100 && tx1 <= 140 && ty1 >= 170 && ty1 <= 230);
  area.PlaceTag(4, x, y, tx2, ty2);
  EXPECT_TRUE(tx1 != tx2 || ty1 != ty2);
  EXPECT_TRUE(std::abs(tx1 - tx2) >= 24 || std::abs(ty1 - ty2) >= 8);
}

TEST(RouterTag, DegenerateInputs) {
  RoutingArea area(kW, kH);
  int tx = -1, ty = -1;
  area.PlaceTag(0, nullptr, nullptr, tx, ty);
  EXPECT_EQ(tx, 0);
  EXPECT_EQ(ty, 0);
  int x[] = {50, 50};
  int y[] = {10, 90};
  area.PlaceTag(2, x, y, tx, ty);  // only a vertical segment: beside it
  EXPECT_NE(tx, 50);
  EXPECT_GE(ty, 10);
  EXPECT_LE(ty, 90);
}

}  // namespace

TEST(RouterFallback, LinesSqueezedThroughANarrowGapKeepClearOfTheWalls) {
  // A block closed in by four walls with one gap of 12 units (grown by the clearance) on the
  // right: seven lines from its right face to a block outside all have to pass the gap, which
  // has room for fewer tracks at the full spacing. The last ones cannot be routed by the rules
  // as they stand; they run through the gap closer than the spacing, never along another line
  // and never inside a wall's clearance.
  const std::vector<Rect> rects = {Rect{440, 560, 440, 560}, Rect{360, 380, 360, 640},
                                   Rect{620, 640, 360, 490}, Rect{620, 640, 510, 640},
                                   Rect{360, 640, 360, 380}, Rect{360, 640, 620, 640},
                                   Rect{800, 840, 440, 560}};
  std::vector<StreamEnds> streams;
  for (int i = 0; i < 7; ++i) streams.push_back({560, 464 + 12 * i, 800, 464 + 12 * i});
  auto out = RouteAll(kW, kH, rects, streams);
  const auto r = geomcheck::Check(out.scene);
  ExpectClean(r);
  EXPECT_GT(r.closeParallels, 0) << geomcheck::ReportText(r);
  for (size_t i = 0; i < streams.size(); ++i) {
    EXPECT_EQ(out.status[i], RoutingArea::ROUTE_CLEAR) << "line " << i;
    bool throughGap = false;
    const auto& v = out.scene.paths[i].vertices;
    for (size_t k = 1; k < v.size(); ++k) {
      if (v[k].y == v[k - 1].y && std::min(v[k].x, v[k - 1].x) <= 620 &&
          std::max(v[k].x, v[k - 1].x) >= 640)
        throughGap |= v[k].y >= 494 && v[k].y <= 506;
    }
    EXPECT_TRUE(throughGap) << "line " << i;
  }
}

class RouterWallHeight : public ::testing::TestWithParam<int> {};

TEST_P(RouterWallHeight, FeedFindsTheOneOpeningOfAWallAcrossTheDrawing) {
  // A wall from the top of the drawing to the bottom with one opening of 12 units (once grown
  // by the clearance) far below the port's row: the feed passes through it, with two bends.
  // Taller drawings hold the search's distances to the edges on coarser rasters; the line
  // stays the same.
  const int height = GetParam();
  const std::vector<Rect> rects = {Rect{400, 440, 0, 700}, Rect{400, 440, 720, height},
                                   Plain(700, 200)};
  auto out = RouteAll(kW, height, rects, {{1, kE, 680, 200}});
  const auto r = geomcheck::Check(out.scene);
  ExpectClean(r);
  EXPECT_EQ(out.status[0], RoutingArea::ROUTE_CLEAR);
  EXPECT_EQ(r.bends, 2) << geomcheck::ReportText(r);
  bool throughOpening = false;
  const auto& v = out.scene.paths[0].vertices;
  for (size_t k = 1; k < v.size(); ++k) {
    if (v[k].y == v[k - 1].y && std::min(v[k].x, v[k - 1].x) <= 400 &&
        std::max(v[k].x, v[k - 1].x) >= 440)
      throughOpening |= v[k].y >= 704 && v[k].y <= 716;
  }
  EXPECT_TRUE(throughOpening) << geomcheck::ReportText(r);
}

// 1,000 units: the finest raster; 80,000: twice as coarse; 400,000: three times.
INSTANTIATE_TEST_SUITE_P(Heights, RouterWallHeight, ::testing::Values(1000, 80000, 400000));

// Two blocks one above the other with a gap of 10 units, ports facing each other across it at
// one x: the gap holds three rows clear of both blocks. Found on a laid-out flowsheet: the line
// from the upper block's bottom port turns at the stub tip of the lower block's top port and
// takes that row to the right edge, the line from the lower block's other top port takes it
// to the left, and a line along the row nearest the upper block passes the gap. The last
// line, from the port under the first, can only leave its stub tip to the left, then jog one
// unit up into the middle row before the other line's stretch. Mirrored either way, the same.
struct NarrowGapCase {
  const char* name;
  bool mirrorX;
  bool mirrorY;
};

void PrintTo(const NarrowGapCase& c, std::ostream* os) {
  *os << c.name;
}

class RouterNarrowGap : public ::testing::TestWithParam<NarrowGapCase> {};

TEST_P(RouterNarrowGap, PortUnderAnEarlierLinesCornerJogsIntoTheFreeRow) {
  constexpr int kWidth = 800, kHeight = 300;
  const NarrowGapCase& c = GetParam();
  auto fx = [&](int x, int y) {
    if (!c.mirrorX) return x;
    if (y == kE) return x == 1 ? kWidth - 2 : 1;
    return kWidth - 1 - x;
  };
  auto fy = [&](int y) { return c.mirrorY && y != kE ? kHeight - 1 - y : y; };
  auto rect = [&](int x0, int x1, int y0, int y1) {
    return Rect{std::min(fx(x0, 0), fx(x1, 0)), std::max(fx(x0, 0), fx(x1, 0)),
                std::min(fy(y0), fy(y1)), std::max(fy(y0), fy(y1))};
  };
  auto ends = [&](int x1, int y1, int x2, int y2) {
    return StreamEnds{fx(x1, y1), fy(y1), fx(x2, y2), fy(y2)};
  };
  const std::vector<Rect> rects = {rect(40, 80, 85, 115), rect(448, 472, 130, 170),
                                   rect(440, 480, 180, 220), rect(203, 237, 50, 150),
                                   rect(440, 480, 35, 65)};
  const std::vector<StreamEnds> streams = {
      ends(80, 104, kWidth - 2, kE),   // passes the gap on the row nearest the upper block
      ends(452, 180, 203, 118),        // lower block, top port: left along its stub tip's row
      ends(460, 170, kWidth - 2, kE),  // upper block, bottom port: right along the same row
      ends(460, 180, kWidth - 2, kE)};
  auto out = RouteAll(kWidth, kHeight, rects, streams);
  // The scene is what it is meant to be: the third line turns at the last line's stub tip.
  const Point tip{fx(460, 0), fy(176)};
  const auto& third = out.scene.paths[2].vertices;
  ASSERT_GE(third.size(), 3u);
  EXPECT_EQ(third[1].x, tip.x);
  EXPECT_EQ(third[1].y, tip.y);
  for (size_t i = 0; i < streams.size(); ++i)
    EXPECT_EQ(out.status[i], RoutingArea::ROUTE_CLEAR) << "line " << i;
  const auto r = geomcheck::Check(out.scene);
  ExpectClean(r);
  // The last line runs in the middle row of the gap, one unit beyond its stub tip.
  bool middleRow = false;
  const auto& v = out.scene.paths[3].vertices;
  for (size_t k = 1; k < v.size(); ++k) middleRow |= v[k].y == v[k - 1].y && v[k].y == fy(175);
  EXPECT_TRUE(middleRow) << geomcheck::ReportText(r);
}

INSTANTIATE_TEST_SUITE_P(Mirrors, RouterNarrowGap,
                         ::testing::Values(NarrowGapCase{"AsFound", false, false},
                                           NarrowGapCase{"MirrorX", true, false},
                                           NarrowGapCase{"MirrorY", false, true}),
                         [](const ::testing::TestParamInfo<NarrowGapCase>& info) {
                           return info.param.name;
                         });
