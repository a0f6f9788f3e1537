#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "render/Icons.h"
#include "render/SvgRenderer.h"

namespace {

using bfrender::Icon;

std::map<std::string, std::string> FixtureModels() {
  return {{"E-101", "HEAT EXCHANGER"},
          {"V-101", "FLASH"},
          {"LV-101", "VALVE"},
          {"T-100", "COLUMN"},
          {"X-1", "CALCULATOR"}};
}

class SvgRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::make_unique<bftest::MemoryDatabase>("svg", bftest::FixtureText("flowsheet.json"));
    ASSERT_TRUE(db_->ok()) << CzoODB::LastDiagnostic();
    records_ = bfrender::ReadDiagramRecords(db_->odb());
  }
  std::string Render(const std::string& title = "") {
    bfrender::RenderOptions options;
    options.title = title;
    return bfrender::SvgRenderer(options).Render(records_, FixtureModels());
  }
  std::unique_ptr<bftest::MemoryDatabase> db_;
  bfrender::DiagramRecords records_;
};

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(IconForModel, ExactKeywordsOnly) {
  struct Case {
    const char* model;
    Icon icon;
  } const cases[] = {
      {"VALVE", Icon::kValve},
      {"FLASH", Icon::kFlash},
      {"DRUM2", Icon::kFlash},
      {"COLUMN UNITS", Icon::kColumn},
      {"COLUMN", Icon::kColumn},
      {"KX_TOWER", Icon::kColumn},
      {"TRAYCOL", Icon::kColumn},
      {"CASCADEX", Icon::kColumn},
      {"SIDESTRIPPER", Icon::kSideStripper},
      {"PUMPAROUND", Icon::kPumparound},
      {"HEAT EXCHANGER", Icon::kPlain},
      {"column", Icon::kPlain},
      {"VALVE ", Icon::kPlain},
      {"", Icon::kPlain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    EXPECT_EQ(bfrender::IconForModel(c.model), c.icon);
  }
}

TEST_F(SvgRendererTest, EscapedNamesRenderAsText) {
  const std::string svg = Render("plant <1> & \"2\"");
  EXPECT_NE(svg.find(">&lt;b&gt;&amp;&quot;x&quot;</text>"), std::string::npos);
  EXPECT_EQ(svg.find("<b>"), std::string::npos);
  EXPECT_NE(svg.find("<title>plant &lt;1&gt; &amp; &quot;2&quot;</title>"), std::string::npos);
  // Every '&' starts an entity.
  for (auto at = svg.find('&'); at != std::string::npos; at = svg.find('&', at + 1)) {
    const std::string rest = svg.substr(at, 6);
    EXPECT_TRUE(rest.rfind("&lt;", 0) == 0 || rest.rfind("&gt;", 0) == 0 ||
                rest.rfind("&amp;", 0) == 0 || rest.rfind("&quot;", 0) == 0 ||
                rest.rfind("&apos;", 0) == 0)
        << rest;
  }
}

TEST_F(SvgRendererTest, SameRecordsGiveTheSameBytes) {
  const std::string first = Render("x");
  EXPECT_EQ(first, Render("x"));
  EXPECT_EQ(first, bfrender::SvgRenderer(bfrender::RenderOptions{3.0, "x"})
                       .Render(bfrender::ReadDiagramRecords(db_->odb()), FixtureModels()));
}

TEST_F(SvgRendererTest, ArrowheadsOnFlowsheetLinesOnly) {
  const std::string svg = Render();
  EXPECT_EQ(Count(svg, "<polyline points="), 7);
  // Six routed lines end at their sink with an arrowhead; the unconnected stream has none.
  EXPECT_EQ(Count(svg, "marker-end=\"url(#arrow)\""), 6);
  EXPECT_NE(svg.find("<marker id=\"arrow\""), std::string::npos);
  // A line from the left edge starts at the edge.
  EXPECT_NE(svg.find("points=\"1,50 60,50\""), std::string::npos);
}

// Products end one grid column (40 units) beyond the rightmost block or bend, not at the routing
// area's edge 1000 units out; the label of the shortened run moves onto what is left of it.
TEST_F(SvgRendererTest, RightEdgeIsPulledInToTheFlowsheet) {
  const std::string svg = Render();
  EXPECT_EQ(records_.streams[2].vertices.back().x, 998);  // the record is as stored
  EXPECT_NE(svg.find("points=\"180,45 460,45\""), std::string::npos) << svg;
  EXPECT_EQ(svg.find("998"), std::string::npos);
  EXPECT_NE(svg.find("<text x=\"320\" y=\"40.3\" font-size=\"3.6\">FLASH VAPOR</text>"),
            std::string::npos)
      << svg;
  // A line that turns at the edge (its last run is not horizontal) keeps its end.
  records_.streams[2].vertices = {{180, 45}, {998, 45}, {998, 60}};
  EXPECT_NE(Render().find("points=\"180,45 998,45 998,60\""), std::string::npos);
}

TEST_F(SvgRendererTest, LabelsAndIcons) {
  const std::string svg = Render();
  for (const char* label : {">FEED</text>", ">FLASH LIQUID</text>", ">T-100</text>",
                            ">Stabiliser</text>", ">Level valve</text>", ">SLOP</text>"})
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  // The valve is a bow tie meeting at its centre (240,100); the column a vessel with heads.
  EXPECT_NE(svg.find("M225,92 L240,100 L225,108 Z M255,92 L240,100 L255,108 Z"), std::string::npos);
  EXPECT_NE(svg.find("<path d=\"M303"), std::string::npos);
  // The flash drum has domed heads: an elliptical arc of half its width.
  EXPECT_NE(svg.find("A20,10 0 0 1 180"), std::string::npos);
  // The plain block keeps the record's rectangle.
  EXPECT_NE(svg.find("<rect x=\"60\" y=\"35\" width=\"40\" height=\"30\""), std::string::npos);
}

TEST_F(SvgRendererTest, ValveNameSitsAboveTheValveClearOfBlocks) {
  const std::string svg = Render();
  std::smatch m;
  ASSERT_TRUE(
      std::regex_search(svg, m, std::regex("<text x=\"240\" y=\"([-0-9.]+)\"[^>]*>LV-101</text>")));
  const double baseline = std::stod(m[1]);
  EXPECT_LT(baseline, 92.0);  // above the valve's top edge
  EXPECT_GT(baseline, 80.0);
}

TEST_F(SvgRendererTest, UnconnectedBandMovesUpBelowTheFlowsheet) {
  const std::string svg = Render();
  // The flowsheet ends with the block at y 215; the band's divider follows 16 below it and the
  // band's items keep their places relative to it (x 520, 15 below the band's top).
  std::smatch m;
  ASSERT_TRUE(std::regex_search(svg, m, std::regex("<line x1=\"[-0-9.]+\" y1=\"([-0-9.]+)\"")));
  const double divider = std::stod(m[1]);
  EXPECT_EQ(divider, 231.0);
  EXPECT_NE(svg.find("<rect x=\"520\" y=\"" + std::to_string(static_cast<int>(divider) + 15) +
                     "\" width=\"40\" height=\"30\""),
            std::string::npos);
  EXPECT_NE(svg.find("points=\"0,246 500,246\""), std::string::npos);
  EXPECT_NE(svg.find("Not connected to the flowsheet"), std::string::npos);
}

TEST(SvgRenderer, NoUnconnectedItemsNoDivider) {
  bfrender::DiagramRecords r;
  bfrender::BlockRecord b;
  b.name = "A";
  b.centre = {80, 50};
  b.width = 40;
  b.height = 30;
  r.blocks.push_back(b);
  const std::string svg = bfrender::SvgRenderer().Render(r, {});
  EXPECT_EQ(svg.find("Not connected"), std::string::npos);
  // Cropped to the block with the margin: 60-8 .. 100+8 and 35-8 .. 65+8, at 3 px a unit.
  EXPECT_NE(svg.find("width=\"168\" height=\"138\" viewBox=\"52 27 56 46\""), std::string::npos);
  EXPECT_NE(svg.find("<rect x=\"52\" y=\"27\" width=\"56\" height=\"46\" fill=\"#ffffff\"/>"),
            std::string::npos);
}

TEST(SvgRenderer, LongDisplayNamesWrapInsideTheBlock) {
  bfrender::DiagramRecords r;
  bfrender::BlockRecord b;
  b.name = "E-1";
  b.displayName = "Crude preheat exchanger train";
  b.centre = {80, 50};
  b.width = 40;
  b.height = 30;
  r.blocks.push_back(b);
  const std::string svg = bfrender::SvgRenderer().Render(r, {});
  // Every word appears, none cut, spread over more than one line.
  EXPECT_NE(svg.find(">Crude preheat</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find(">exchanger train</text>"), std::string::npos) << svg;
}

// The router's tag box is 24 units wide; a longer label next to a block slides along its line
// until it clears the block, and stays on its own segment.
TEST(SvgRenderer, WideLabelsSlideClearOfBlocks) {
  bfrender::DiagramRecords r;
  bfrender::BlockRecord a;
  a.name = "A";
  a.centre = {80, 50};
  a.width = 40;
  a.height = 30;
  r.blocks.push_back(a);
  bfrender::StreamRecord s;
  s.name = "LONG STREAM NAME";  // 16 characters: about 35 units at the label size
  s.vertices = {{100, 50}, {300, 50}};
  s.hasTag = true;
  s.tag = {112, 44};
  s.status = "To Right";
  s.sourceBlock = "A";
  s.sourceFace = "Right";
  r.streams.push_back(s);
  const std::string svg = bfrender::SvgRenderer().Render(r, {});
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      svg, m, std::regex("<text x=\"([-0-9.]+)\" y=\"([-0-9.]+)\"[^>]*>LONG STREAM NAME<")));
  const double x = std::stod(m[1]);
  const double halfWidth = 16 * 3.6 * 0.6 / 2;
  EXPECT_GE(x - halfWidth, 100.0);  // clear of the block's right edge
  EXPECT_LE(x, 130.0);              // the nearest clear place, not far along the line
  EXPECT_LT(std::stod(m[2]), 50.0);  // still above its line

  // A label that nothing crowds stays at its tag.
  r.streams[0].tag = {200, 44};
  const std::string free = bfrender::SvgRenderer().Render(r, {});
  EXPECT_NE(free.find("<text x=\"200\""), std::string::npos);
}

// Between close parallel lines a label cannot sit clear; it is set on its own line, whose white
// ground breaks that line only.
TEST(SvgRenderer, CrowdedLabelsSitOnTheirOwnLine) {
  bfrender::DiagramRecords r;
  for (int k = 0; k < 3; ++k) {
    bfrender::StreamRecord s;
    s.name = "S" + std::to_string(k);
    s.vertices = {{0, 100 + 4 * k}, {400, 100 + 4 * k}};
    s.hasTag = true;
    s.tag = {200, 100 + 4 * k - 6};
    s.status = "In Middle";
    r.streams.push_back(s);
  }
  const std::string svg = bfrender::SvgRenderer().Render(r, {});
  // The middle line's tag (y 98) lies on the first line and its mirror (y 110) on the third:
  // the label goes onto its own line, y 104 (baseline 104 + 0.35 em).
  EXPECT_NE(svg.find("y=\"105.3\" font-size=\"3.6\">S1</text>"), std::string::npos) << svg;
}

}  // namespace
