// Whatever a diagram database holds, the picture is well-formed XML: every name and title is
// escaped and holds only characters XML 1.0 allows, and coordinates beyond any drawing are
// refused before the renderer computes with them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "render/DiagramRecords.h"
#include "render/SvgRenderer.h"
#include "render/detail/SvgText.h"

namespace {

using bfrender::BlockRecord;
using bfrender::DiagramRecords;
using bfrender::StreamRecord;

// "" when `svg` is well-formed UTF-8 made of XML 1.0 characters only; else where it is not.
std::string XmlCharFault(const std::string& svg) {
  // Moves one whole sequence at a time and returns at the first fault, so the reported index is
  // the byte where the faulty sequence begins.
  for (std::size_t i = 0; i < svg.size();) {
    const auto c = static_cast<unsigned char>(svg[i]);
    // Bytes 0x80 to 0xC1 give 0: a continuation byte cannot lead, and 0xC0 or 0xC1 could only
    // begin an overlong two-byte form. That is why the overlong test further down has no case for
    // n == 2.
    std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (n == 0 || i + n > svg.size()) return "bad lead byte at " + std::to_string(i);
    // The shifted mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
    // three, 0x07 for four. For C3 A9 this gives 3, and the loop then makes (3 << 6) | 0x29 =
    // 0xE9.
    std::uint32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto b = static_cast<unsigned char>(svg[i + k]);
      if ((b & 0xC0) != 0x80) return "cut sequence at " + std::to_string(i);
      cp = (cp << 6) | (b & 0x3F);
    }
    const bool overlong = (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    const bool xmlChar = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
    if (overlong || !xmlChar)
      return "code point " + std::to_string(cp) + " at " + std::to_string(i);
    i += n;
  }
  return "";
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(SvgSafety, HostileNamesGiveWellFormedText) {
  // The entry with the embedded NUL passes its length of 10, since a string built from the bare
  // literal would end at "nul".
  const std::vector<std::string> names = {
      "<script>alert(1)</script>",
      "\" onload=\"alert(1)",
      "' x='1",
      "]]><!--",
      "&amp;&#0;&#x1b;",
      "esc\x1b[31m bell\x07 del\x7f",
      std::string("nul\0inside", 10),
      "cut \xC3",
      "\xC0\xBCscript\xC0\xBE",  // overlong '<' and '>'
      "\xED\xA0\x80 surrogate",
      "\xEF\xBF\xBE \xEF\xBF\xBF non-characters",
      "caf\xC3\xA9 \xF0\x9F\x94\xA5",
  };
  DiagramRecords r;
  r.hasBounds = true;
  int x = 100;
  for (std::size_t i = 0; i < names.size(); ++i, x += 120) {
    BlockRecord b;
    // The "#i" suffix keeps the block names distinct, and the rotated indexes carry each hostile
    // text into a block name, a block display name and a stream name within a single render.
    b.name = names[i] + "#" + std::to_string(i);
    b.displayName = names[(i + 1) % names.size()];
    b.centre = {x, 100};
    b.width = 40;
    b.height = 30;
    r.blocks.push_back(b);
    StreamRecord s;
    s.name = names[(i + 2) % names.size()];
    s.displayName = i % 2 ? "" : names[(i + 3) % names.size()];
    s.vertices = {{x - 60, 300}, {x + 40, 300}};
    s.hasTag = true;
    s.tag = {x - 10, 300};
    s.status = i % 3 ? "In Middle" : "Unconnected";
    // The ends use the text without its "#i" suffix, so apart from names[0], which the extra block
    // below carries, they match no block in the records.
    s.sourceBlock = names[i];
    s.sinkBlock = names[i];
    s.sourceFace = "No Port";
    s.sinkFace = "No Port";
    r.streams.push_back(s);
  }
  BlockRecord band;
  band.name = names[0];
  band.centre = {200, 1100};
  band.width = 40;
  band.height = 30;
  band.unconnected = true;
  r.blocks.push_back(band);

  for (const std::string& title : names) {
    // The trace shows the escaped title, so a failure message does not send raw control bytes to
    // the terminal.
    SCOPED_TRACE(bfrender::detail::XmlEscape(title));
    bfrender::RenderOptions options;
    options.title = title;
    const std::string svg = bfrender::SvgRenderer(options).Render(r, {});
    EXPECT_EQ(XmlCharFault(svg), "");
    // Each fragment needs a character that escaping replaces, so finding one means that input
    // reached the output raw. Harmless remains may stay: the quote in onload=" becomes &quot;, and
    // &#0; becomes &amp;#0;. The check also means that the renderer itself may write no comments
    // and no numeric character references.
    for (const char* raw : {"<script", "onload=\"", "x='1", "]]>", "<!--", "&#"})
      EXPECT_EQ(svg.find(raw), std::string::npos) << raw;
    // Every element that opens a text closes it, with no markup between.
    EXPECT_EQ(Count(svg, "<text "), Count(svg, "</text>"));
    EXPECT_EQ(Count(svg, "<title>"), 1);
    for (auto at = svg.find("<text "); at != std::string::npos; at = svg.find("<text ", at + 1)) {
      // The first '>' ends the opening tag only because a '>' inside an attribute value would have
      // been escaped.
      const auto open = svg.find('>', at);
      const auto close = svg.find("</text>", open);
      ASSERT_NE(close, std::string::npos);
      EXPECT_EQ(svg.find('<', open), close) << svg.substr(at, close - at);
    }
  }
}

// A coordinate or size far beyond any drawing is refused with its object and slot, before the
// edges of a block or the ends of a line are computed from it.
TEST(SvgSafety, CoordinatesBeyondTheLimitAreRefused) {
  // The insertion point comes last and without a value, so that each case can append its own.
  const std::string block = "\"Height\": \"30\", \"Width\": \"40\", \"Insertion Point\": ";
  // The two cases at 100000001 in magnitude sit one past the limit. Others are near the ends of a
  // 32-bit int, where adding half a width or changing the sign could overflow, and 3e9 does not
  // fit one at all.
  struct Case {
    const char* what;
    std::string object;
    std::string slots;
    const char* slot;
  } const cases[] = {
      {"block centre", "B-1", block + "\"2147483000,100,0\"", "Insertion Point"},
      {"block centre, negative", "B-1", block + "\"0,-100000001,0\"", "Insertion Point"},
      {"block width", "B-1",
       "\"Insertion Point\": \"100,100,0\", \"Height\": \"30\", \"Width\": \"2147483647\"",
       "Width"},
      {"a vertex", "S-1", "\"Vertices\": \"2;0,100,0;2147483600,100,0\"", "Vertices"},
      {"the tag", "S-1", "\"Vertices\": \"0\", \"Tag Position\": \"100000001,5,0\"",
       "Tag Position"},
      {"the width of the drawing", "**MAXIMUMS**", "\"Xloc\": 3e9, \"Yloc\": 1000", "Xloc"},
      {"the lowest y", "**MAXIMUMS**", "\"Xloc\": 1000, \"Yloc\": 1000, \"Ymax\": \"-2147483648\"",
       "Ymax"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bftest::MemoryDatabase db("limits", bftest::OneObject(c.object, c.slots));
    ASSERT_TRUE(db.ok()) << CzoODB::LastDiagnostic();
    try {
      bfrender::ReadDiagramRecords(db.odb());
      ADD_FAILURE() << "accepted";
    } catch (const bfrender::RecordError& e) {
      const std::string text = e.what();
      // Searching for this part alone ties the test to the slot and the reason, and leaves the
      // rest of the message free.
      EXPECT_NE(text.find("slot \"" + std::string(c.slot) + "\": lies beyond the drawing limit"),
                std::string::npos)
          << text;
    }
  }
  // The limit itself is accepted and drawn.
  bftest::MemoryDatabase edge("edge",
                              bftest::OneObject("B-1", block + "\"100000000,-100000000,0\""));
  ASSERT_TRUE(edge.ok());
  const DiagramRecords r = bfrender::ReadDiagramRecords(edge.odb());
  ASSERT_EQ(r.blocks.size(), 1u);
  // The limit applies to the centre and not to the edge computed from it: 100000000 + 40 / 2 =
  // 100000020 is accepted.
  EXPECT_EQ(r.blocks[0].Right(), 100000020);
  const std::string svg = bfrender::SvgRenderer(bfrender::RenderOptions{}).Render(r, {});
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

}  // namespace
