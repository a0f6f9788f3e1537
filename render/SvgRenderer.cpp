#include "render/SvgRenderer.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "render/Icons.h"
#include "render/detail/BoxGrid.h"
#include "render/detail/SvgText.h"

namespace bfrender {

using detail::BoxGrid;
using detail::CharCount;
using detail::Num;
using detail::XmlEscape;

namespace {

// Font sizes in drawing units; at the default scale of 3 the block tag is 12.6 px.
constexpr double kTagFont = 4.2;
constexpr double kNameFont = 3.4;
constexpr double kStreamFont = 3.6;
constexpr double kTitleFont = 6.0;
constexpr double kLineGap = 1.18;  // line height in ems
// Average advance of the sans-serif face, in ems; bold runs wider.
constexpr double kAdvance = 0.6;
constexpr double kBoldAdvance = 0.66;
constexpr double kMargin = 8;
// Widest outside label before it wraps.
constexpr double kOutsideLabelWidth = 64;
// Space between the lowest item of the flowsheet and the divider of the unconnected band.
constexpr double kBandGap = 16;

constexpr const char* kInk = "#1d2b3a";
constexpr const char* kLineColour = "#24507a";
constexpr const char* kUnconnectedColour = "#8a96a3";

struct Box {
  double l = 0, t = 0, r = 0, b = 0;
  bool empty = true;

  void Add(double x0, double y0, double x1, double y1) {
    if (empty) {
      l = x0, t = y0, r = x1, b = y1;
      empty = false;
      return;
    }
    l = std::min(l, x0), t = std::min(t, y0), r = std::max(r, x1), b = std::max(b, y1);
  }
  bool Meets(const Box& o) const {
    return !empty && !o.empty && l < o.r && o.l < r && t < o.b && o.t < b;
  }
};

double TextWidth(const std::string& text, double font, bool bold) {
  return static_cast<double>(CharCount(text)) * font * (bold ? kBoldAdvance : kAdvance);
}

// Words of `text` gathered into lines no wider than `width`; a word wider than that gets a line
// of its own (names are never cut).
std::vector<std::string> Wrap(const std::string& text, double width, double font) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  std::vector<std::string> lines;
  for (auto& w : words) {
    if (!lines.empty() && TextWidth(lines.back() + " " + w, font, false) <= width)
      lines.back() += " " + w;
    else
      lines.push_back(std::move(w));
  }
  return lines;
}

struct TextLine {
  std::string text;
  double font = kNameFont;
  bool bold = false;
};

// A block of centred lines.
struct Label {
  std::vector<TextLine> lines;

  double Height() const {
    double h = 0;
    for (const auto& l : lines) h += l.font * kLineGap;
    return h;
  }
  double Width() const {
    double w = 0;
    for (const auto& l : lines) w = std::max(w, TextWidth(l.text, l.font, l.bold));
    return w;
  }
};

// The tag and, when it says something more, the display name of a block.
Label BlockLabel(const BlockRecord& b, double width, double scale) {
  Label label;
  label.lines.push_back(TextLine{b.name, kTagFont * scale, true});
  if (!b.displayName.empty() && b.displayName != b.name) {
    for (auto& line : Wrap(b.displayName, width, kNameFont * scale))
      label.lines.push_back(TextLine{std::move(line), kNameFont * scale, false});
  }
  return label;
}

// Writes the lines of `label` centred on x, the first line's top at `top`.
void EmitLabel(std::string& out, const Label& label, double x, double top) {
  double y = top;
  for (const auto& line : label.lines) {
    y += line.font * kLineGap;
    // The baseline sits a little above the bottom of the line box.
    const double baseline = y - line.font * (kLineGap - 0.8);
    out += "<text x=\"" + Num(x) + "\" y=\"" + Num(baseline) + "\" font-size=\"" + Num(line.font) +
           "\"" + (line.bold ? " font-weight=\"bold\"" : "") + ">" + XmlEscape(line.text) +
           "</text>\n";
  }
}

Box RectBox(const BlockRecord& b, double dy) {
  Box box;
  box.Add(b.Left(), b.Top() + dy, b.Right(), b.Bottom() + dy);
  return box;
}

struct PlacedBlock {
  const BlockRecord* record;
  Icon icon;
  double dy;  // shift of the band of unconnected items
  Box rect;
  Label label;
  double labelX = 0;
  double labelTop = 0;
  Box labelBox;
};

struct PlacedStream {
  const StreamRecord* record;
  double dy;
  std::string label;
  // Centre of the label: the tag, or near it where the text would cover something.
  double labelX = 0;
  double labelY = 0;
};

// Box of a stream label `w` wide centred on (x, y).
Box StreamLabelBoxOfWidth(double w, double x, double y) {
  Box box;
  box.Add(x - w / 2, y - kStreamFont * 0.5, x + w / 2, y + kStreamFont * 0.5);
  return box;
}

Box StreamLabelBox(const std::string& text, double x, double y) {
  return StreamLabelBoxOfWidth(TextWidth(text, kStreamFont, false), x, y);
}

// The router ends every product at the right edge of the routing area, which is at least 1000
// units wide however small the flowsheet. The picture pulls that edge in to one grid column
// beyond everything else that is drawn, so products still leave together at the right without
// running across empty paper; a label on a shortened run moves to the middle of what is left.
void PullInRightEdge(DiagramRecords& r) {
  auto endsAtRight = [](const StreamRecord& s) {
    const auto& v = s.vertices;
    return !s.unconnected() && s.sinkFace == "No Port" && v.size() >= 2 &&
           v[v.size() - 2].y == v.back().y && v[v.size() - 2].x < v.back().x;
  };
  bool any = false;
  double edge = 0;
  for (const auto& b : r.blocks)
    if (!b.unconnected) edge = std::max(edge, static_cast<double>(b.Right()));
  for (const auto& s : r.streams) {
    if (s.unconnected()) continue;
    const bool product = endsAtRight(s);
    any = any || product;
    const std::size_t n = s.vertices.size() - (product ? 1 : 0);
    for (std::size_t i = 0; i < n; ++i) edge = std::max(edge, static_cast<double>(s.vertices[i].x));
  }
  if (!any) return;
  const int newEdge = static_cast<int>(edge) + 40;
  for (auto& s : r.streams) {
    if (!endsAtRight(s) || s.vertices.back().x <= newEdge) continue;
    const Point from = s.vertices[s.vertices.size() - 2];
    const int oldEnd = s.vertices.back().x;
    s.vertices.back().x = newEdge;
    if (s.hasTag && s.tag.x > from.x && s.tag.x <= oldEnd && s.tag.x > newEdge - 12 &&
        std::abs(s.tag.y - from.y) <= 8)
      s.tag.x = (from.x + newEdge) / 2;
  }
}

}  // namespace

SvgRenderer::SvgRenderer(RenderOptions options) : options_(std::move(options)) {}

std::string SvgRenderer::Render(const DiagramRecords& original,
                                const std::map<std::string, std::string>& itemModels) const {
  DiagramRecords records = original;
  PullInRightEdge(records);
  // Flowsheet extent first: the band of unconnected items moves up to sit just below it.
  Box flowsheet;
  bool anyUnconnected = false;
  for (const auto& b : records.blocks) {
    if (b.unconnected)
      anyUnconnected = true;
    else
      flowsheet.Add(b.Left(), b.Top(), b.Right(), b.Bottom());
  }
  for (const auto& s : records.streams) {
    if (s.unconnected()) {
      anyUnconnected = true;
      continue;
    }
    for (const auto& v : s.vertices) flowsheet.Add(v.x, v.y, v.x, v.y);
    if (s.hasTag) flowsheet.Add(s.tag.x, s.tag.y - kStreamFont, s.tag.x, s.tag.y + kStreamFont);
  }

  // The faces each block's streams attach to.
  std::map<std::string, unsigned> faces;
  auto faceBit = [](const std::string& face) -> unsigned {
    if (face == "Left") return kFaceLeft;
    if (face == "Top") return kFaceTop;
    if (face == "Right") return kFaceRight;
    if (face == "Bottom") return kFaceBottom;
    return 0;
  };
  for (const auto& s : records.streams) {
    faces[s.sourceBlock] |= faceBit(s.sourceFace);
    faces[s.sinkBlock] |= faceBit(s.sinkFace);
  }

  std::vector<PlacedBlock> blocks;
  for (const auto& b : records.blocks) {
    const auto model = itemModels.find(b.name);
    PlacedBlock p{&b, IconForModel(model == itemModels.end() ? "" : model->second), 0, {}, {}, 0, 0,
                  {}};
    blocks.push_back(std::move(p));
  }
  // The block bodies placed so far, by index into `blocks`.
  BoxGrid bodies;
  auto placeBody = [&](PlacedBlock& p, const Box& rect) {
    p.rect = rect;
    bodies.Insert(static_cast<int>(&p - blocks.data()), rect.l, rect.t, rect.r, rect.b);
  };
  // Block names are placed before the band moves: a name beside a small icon is part of the
  // flowsheet's extent.
  auto placeLabel = [&](PlacedBlock& p) {
    const BlockRecord& b = *p.record;
    const LabelPlace place = IconLabelPlace(p.icon, b.Left(), b.Top() + p.dy, b.width, b.height);
    const double cx = b.centre.x;
    if (place.inside) {
      // Shrink the fonts until the name fits the body, down to 70 %.
      for (double f : {1.0, 0.9, 0.8, 0.7}) {
        p.label = BlockLabel(b, place.width, f);
        if (p.label.Height() <= place.height && p.label.Width() <= place.width) break;
      }
      p.labelX = cx;
      p.labelTop = place.top + (place.height - p.label.Height()) / 2;
    } else {
      p.label = BlockLabel(b, kOutsideLabelWidth, 1.0);
      // Tag nearest the icon: display name lines first, tag last.
      std::rotate(p.label.lines.begin(), p.label.lines.begin() + 1, p.label.lines.end());
      const double h = p.label.Height();
      const double w = p.label.Width();
      Box above, below;
      above.Add(cx - w / 2, place.top - 1 - h, cx + w / 2, place.top - 1);
      below.Add(cx - w / 2, place.top + place.height + 1, cx + w / 2,
                place.top + place.height + 1 + h);
      auto meetsOtherBody = [&](const Box& box) {
        return bodies.Any(box.l, box.t, box.r, box.b, [&](int id) {
          const PlacedBlock& other = blocks[static_cast<std::size_t>(id)];
          return &other != &p && !other.rect.empty && other.rect.Meets(box);
        });
      };
      const bool aboveClear = !meetsOtherBody(above);
      const bool belowClear = !meetsOtherBody(below);
      const Box& chosen = aboveClear || !belowClear ? above : below;
      p.labelX = cx;
      p.labelTop = chosen.t;
    }
    const double w = p.label.Width();
    p.labelBox = Box();
    p.labelBox.Add(p.labelX - w / 2, p.labelTop, p.labelX + w / 2, p.labelTop + p.label.Height());
  };
  for (auto& p : blocks)
    if (!p.record->unconnected) placeBody(p, RectBox(*p.record, 0));
  for (auto& p : blocks) {
    if (p.record->unconnected) continue;
    placeLabel(p);
    flowsheet.Add(p.labelBox.l, p.labelBox.t, p.labelBox.r, p.labelBox.b);
  }

  const double yRange = records.YRange();
  const double bandTop = (flowsheet.empty ? 0 : flowsheet.b) + kBandGap;
  const double bandShift = bandTop - yRange;
  for (auto& p : blocks) {
    if (!p.record->unconnected) continue;
    p.dy = bandShift;
    placeBody(p, RectBox(*p.record, p.dy));
    placeLabel(p);
  }

  std::vector<PlacedStream> streams;
  for (const auto& s : records.streams) {
    if (s.vertices.size() < 2 && !s.hasTag) continue;
    streams.push_back(PlacedStream{&s, s.unconnected() ? bandShift : 0,
                                   s.displayName.empty() ? s.name : s.displayName, 0, 0});
  }

  // Labels: the router's tag box is narrower than most texts. A label that would cover a block,
  // an earlier label or another stream's line slides along its own segment (or to the
  // segment's other side) to the nearest place clear of them; failing that, onto its own line
  // or beside it, clear of blocks and labels; failing that, clear of blocks.
  struct Segment {
    const PlacedStream* stream;
    double x0, y0, x1, y1;
  };
  std::vector<Segment> segments;
  // Each stream's own segments are segments[firstSegment[k], firstSegment[k + 1]).
  std::vector<std::size_t> firstSegment;
  for (const auto& s : streams) {
    firstSegment.push_back(segments.size());
    const auto& v = s.record->vertices;
    for (std::size_t i = 1; i < v.size(); ++i)
      segments.push_back(Segment{&s, static_cast<double>(std::min(v[i - 1].x, v[i].x)),
                                 std::min(v[i - 1].y, v[i].y) + s.dy,
                                 static_cast<double>(std::max(v[i - 1].x, v[i].x)),
                                 std::max(v[i - 1].y, v[i].y) + s.dy});
  }
  firstSegment.push_back(segments.size());
  BoxGrid segmentGrid;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Segment& g = segments[i];
    segmentGrid.Insert(static_cast<int>(i), g.x0, g.y0, g.x1, g.y1);
  }
  // Block bodies (even ids) and block names (odd ids), by index into `blocks`.
  BoxGrid blockGrid;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const Box& r = blocks[i].rect;
    const Box& n = blocks[i].labelBox;
    if (!r.empty) blockGrid.Insert(static_cast<int>(2 * i), r.l, r.t, r.r, r.b);
    if (!n.empty) blockGrid.Insert(static_cast<int>(2 * i + 1), n.l, n.t, n.r, n.b);
  }
  BoxGrid labelGrid;
  auto segmentMeets = [](const Segment& g, const Box& b) {
    return g.x0 < b.r && g.x1 > b.l && g.y0 < b.b && g.y1 > b.t;
  };
  std::vector<Box> placedLabels;
  for (auto& s : streams) {
    if (!s.record->hasTag) continue;
    const double x = s.record->tag.x, y = s.record->tag.y + s.dy;
    s.labelX = x;
    s.labelY = y;
    // The segment the tag stands beside: the nearest horizontal one of its own line under it.
    const Segment* own = nullptr;
    const std::size_t k = static_cast<std::size_t>(&s - streams.data());
    for (std::size_t i = firstSegment[k]; i < firstSegment[k + 1]; ++i) {
      const Segment& g = segments[i];
      if (g.y0 != g.y1 || x < g.x0 || x > g.x1) continue;
      if (!own || std::abs(g.y0 - y) < std::abs(own->y0 - y)) own = &g;
    }
    // The width is measured once: the search below tries many places for one label.
    const double labelWidth = TextWidth(s.label, kStreamFont, false);
    const double reach = labelWidth + 4;
    std::vector<double> ys{y};
    if (own && own->y0 != y) ys.push_back(2 * own->y0 - y);
    auto clear = [&](double ax, double ay, int level) {
      if (own && (ax < own->x0 || ax > own->x1)) return false;
      const Box box = StreamLabelBoxOfWidth(labelWidth, ax, ay);
      if (blockGrid.Any(box.l, box.t, box.r, box.b, [&](int id) {
            const PlacedBlock& p = blocks[static_cast<std::size_t>(id / 2)];
            return (id % 2 ? p.labelBox : p.rect).Meets(box);
          }))
        return false;
      if (level >= 2) return true;
      if (labelGrid.Any(box.l, box.t, box.r, box.b, [&](int id) {
            return placedLabels[static_cast<std::size_t>(id)].Meets(box);
          }))
        return false;
      if (level >= 1) return true;
      // No other line over the label, nor between the label and its own line.
      Box span = box;
      if (own) span.Add(ax, own->y0, ax, own->y0);
      return !segmentGrid.Any(span.l, span.t, span.r, span.b, [&](int id) {
        const Segment& g = segments[static_cast<std::size_t>(id)];
        return g.stream != &s && segmentMeets(g, span);
      });
    };
    // Where lines crowd, a label set on its own line (breaking it) shows best which line it
    // names.
    std::vector<double> crowdedYs = ys;
    if (own) crowdedYs.insert(crowdedYs.begin(), own->y0);
    bool found = false;
    for (int level = 0; level < 3 && !found; ++level) {
      for (double shift = 0; shift <= reach && !found; shift += 1) {
        for (double ay : level == 0 ? ys : crowdedYs) {
          for (double ax : {x + shift, x - shift}) {
            if (!found && clear(ax, ay, level)) {
              s.labelX = ax;
              s.labelY = ay;
              found = true;
            }
          }
        }
      }
    }
    placedLabels.push_back(StreamLabelBox(s.label, s.labelX, s.labelY));
    const Box& placed = placedLabels.back();
    labelGrid.Insert(static_cast<int>(placedLabels.size() - 1), placed.l, placed.t, placed.r,
                     placed.b);
  }

  // Everything drawn, for the crop.
  Box all = flowsheet;
  for (const auto& p : blocks) {
    all.Add(p.rect.l, p.rect.t, p.rect.r, p.rect.b);
    if (!p.labelBox.empty) all.Add(p.labelBox.l, p.labelBox.t, p.labelBox.r, p.labelBox.b);
  }
  for (const auto& s : streams) {
    for (const auto& v : s.record->vertices) all.Add(v.x, v.y + s.dy, v.x, v.y + s.dy);
    if (s.record->hasTag) {
      const Box box = StreamLabelBox(s.label, s.labelX, s.labelY);
      all.Add(box.l, box.t, box.r, box.b);
    }
  }
  const std::string bandText = "Not connected to the flowsheet";
  if (anyUnconnected) {
    all.Add(0, bandTop - kStreamFont - 3, TextWidth(bandText, kStreamFont, false) + 2, bandTop);
  }
  if (all.empty) all.Add(0, 0, 100, 50);
  double titleY = 0;
  if (!options_.title.empty()) {
    titleY = all.t - 5;
    all.Add(all.l, titleY - kTitleFont, all.l + TextWidth(options_.title, kTitleFont, true),
            titleY);
  }
  const double vx = all.l - kMargin, vy = all.t - kMargin;
  const double vw = all.r - all.l + 2 * kMargin, vh = all.b - all.t + 2 * kMargin;

  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
         Num(vw * options_.scale) + "\" height=\"" + Num(vh * options_.scale) + "\" viewBox=\"" +
         Num(vx) + " " + Num(vy) + " " + Num(vw) + " " + Num(vh) +
         "\" font-family=\"DejaVu Sans, Verdana, Arial, Helvetica, sans-serif\">\n";
  if (!options_.title.empty()) out += "<title>" + XmlEscape(options_.title) + "</title>\n";
  out +=
      "<defs>\n<marker id=\"arrow\" markerUnits=\"userSpaceOnUse\" markerWidth=\"5\" "
      "markerHeight=\"4\" refX=\"5\" refY=\"2\" orient=\"auto\">\n<path d=\"M0,0 L5,2 L0,4 Z\" "
      "fill=\"" +
      std::string(kLineColour) + "\"/>\n</marker>\n</defs>\n";
  out += "<rect x=\"" + Num(vx) + "\" y=\"" + Num(vy) + "\" width=\"" + Num(vw) + "\" height=\"" +
         Num(vh) + "\" fill=\"#ffffff\"/>\n";
  if (!options_.title.empty()) {
    out += "<text x=\"" + Num(all.l) + "\" y=\"" + Num(titleY) + "\" font-size=\"" +
           Num(kTitleFont) + "\" font-weight=\"bold\" fill=\"" + kInk + "\">" +
           XmlEscape(options_.title) + "</text>\n";
  }
  if (anyUnconnected) {
    out += "<g class=\"divider\">\n<line x1=\"" + Num(all.l) + "\" y1=\"" + Num(bandTop) +
           "\" x2=\"" + Num(all.r) + "\" y2=\"" + Num(bandTop) + "\" stroke=\"" +
           kUnconnectedColour + "\" stroke-width=\"0.5\" stroke-dasharray=\"3,2\"/>\n";
    out += "<text x=\"0\" y=\"" + Num(bandTop - 2.5) + "\" font-size=\"" + Num(kStreamFont) +
           "\" font-style=\"italic\" fill=\"#5b6673\">" + XmlEscape(bandText) + "</text>\n</g>\n";
  }

  out += "<g class=\"streams\" fill=\"none\" stroke-width=\"0.7\" stroke-linejoin=\"round\">\n";
  for (const auto& s : streams) {
    const auto& v = s.record->vertices;
    if (v.size() < 2) continue;
    std::string points;
    for (const auto& p : v) {
      if (!points.empty()) points += ' ';
      points += Num(p.x) + "," + Num(p.y + s.dy);
    }
    const bool drawn = !s.record->unconnected();
    out += "<polyline points=\"" + points + "\" stroke=\"" +
           (drawn ? kLineColour : kUnconnectedColour) + "\"" +
           (drawn ? " marker-end=\"url(#arrow)\"" : "") + "/>\n";
  }
  out += "</g>\n";

  out += "<g class=\"blocks\">\n";
  for (const auto& p : blocks) {
    const BlockRecord& b = *p.record;
    IconDetail detail;
    const auto used = faces.find(b.name);
    if (used != faces.end() && used->second != 0) detail.faces = used->second;
    if (!p.labelBox.empty) {
      detail.clearTop = p.labelBox.t;
      detail.clearBottom = p.labelBox.b;
    }
    out += IconSvg(p.icon, b.Left(), b.Top() + p.dy, b.width, b.height, detail);
  }
  out += "</g>\n";

  // Names drawn last, with a white halo so a line passing behind them leaves them readable.
  out += "<g class=\"block-names\" text-anchor=\"middle\" fill=\"" + std::string(kInk) +
         "\" stroke=\"#eaf1f8\" stroke-width=\"0.9\" stroke-linejoin=\"round\" "
         "paint-order=\"stroke\">\n";
  for (const auto& p : blocks) {
    if (p.label.lines.empty()) continue;
    const bool inside = IconLabelPlace(p.icon, 0, 0, 1, 1).inside;
    if (inside) EmitLabel(out, p.label, p.labelX, p.labelTop);
  }
  out += "</g>\n";
  out += "<g class=\"labels\" text-anchor=\"middle\" fill=\"" + std::string(kInk) +
         "\" stroke=\"#ffffff\" stroke-width=\"1.2\" stroke-linejoin=\"round\" "
         "paint-order=\"stroke\">\n";
  for (const auto& p : blocks) {
    if (p.label.lines.empty() || IconLabelPlace(p.icon, 0, 0, 1, 1).inside) continue;
    EmitLabel(out, p.label, p.labelX, p.labelTop);
  }
  for (const auto& s : streams) {
    if (!s.record->hasTag) continue;
    const double y = s.labelY + kStreamFont * 0.35;
    // A white ground under the label: a line it crosses is broken there, as on a drawing.
    const Box ground = StreamLabelBox(s.label, s.labelX, s.labelY);
    out += "<rect x=\"" + Num(ground.l - 0.8) + "\" y=\"" + Num(ground.t) + "\" width=\"" +
           Num(ground.r - ground.l + 1.6) + "\" height=\"" + Num(ground.b - ground.t) +
           "\" fill=\"#ffffff\" stroke=\"none\"/>\n";
    out += "<text x=\"" + Num(s.labelX) + "\" y=\"" + Num(y) + "\" font-size=\"" +
           Num(kStreamFont) + "\">" + XmlEscape(s.label) + "</text>\n";
  }
  out += "</g>\n</svg>\n";
  return out;
}

}  // namespace bfrender
