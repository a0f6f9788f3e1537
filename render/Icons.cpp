/*
 * Maps a block's model text to an icon, builds the icon as SVG text inside the block's rectangle,
 * and says where the block's name belongs. The renderer picks the icon first, then asks for the
 * label place and lays out the name, and finally passes the band that name occupies back in when
 * drawing, so column trays can leave it free. Drawing and label placement each work out the vessel
 * head height, and the two formulas must agree.
 */
#include "render/Icons.h"

#include <algorithm>

#include "render/detail/SvgText.h"

namespace bfrender {

using detail::Num;

namespace {

// These fragments are bare attributes without surrounding spaces, so each use has to supply its
// own separators.
constexpr const char* kOutline = "stroke=\"#1d2b3a\" stroke-width=\"0.8\"";
constexpr const char* kBodyFill = "fill=\"#eaf1f8\"";
constexpr const char* kTrayStroke = "stroke=\"#9fb3c8\" stroke-width=\"0.5\"";

// A vertical vessel: straight shell with elliptical heads of height `head` at both ends.
std::string Vessel(double l, double t, double w, double h, double head) {
  // Each head is half an ellipse, as its ends lie exactly 2 * rx apart. The path runs clockwise on
  // screen, which makes the first arc bulge up to t and the second down to b.
  const double r = l + w;
  const double b = t + h;
  const double rx = w / 2;
  return "<path d=\"M" + Num(l) + "," + Num(t + head) + " A" + Num(rx) + "," + Num(head) +
         " 0 0 1 " + Num(r) + "," + Num(t + head) + " L" + Num(r) + "," + Num(b - head) + " A" +
         Num(rx) + "," + Num(head) + " 0 0 1 " + Num(l) + "," + Num(b - head) + " Z\" " +
         kBodyFill + " " + kOutline + "/>\n";
}

std::string Line(double x1, double y1, double x2, double y2, const char* style) {
  return "<line x1=\"" + Num(x1) + "\" y1=\"" + Num(y1) + "\" x2=\"" + Num(x2) + "\" y2=\"" +
         Num(y2) + "\" " + style + "/>\n";
}

}  // namespace

Icon IconForModel(const std::string& m) {
  // The comparison is exact, so a difference in case or a stray space falls through to the plain
  // box.
  if (m == "VALVE") return Icon::kValve;
  if (m == "FLASH" || m == "DRUM2") return Icon::kFlash;
  if (m == "COLUMN UNITS" || m == "COLUMN" || m == "KX_TOWER" || m == "TRAYCOL" || m == "CASCADEX")
    return Icon::kColumn;
  if (m == "SIDESTRIPPER") return Icon::kSideStripper;
  if (m == "PUMPAROUND") return Icon::kPumparound;
  return Icon::kPlain;
}

std::string IconSvg(Icon icon, double l, double t, double w, double h, const IconDetail& detail) {
  const double cx = l + w / 2;
  const double cy = t + h / 2;
  std::string s;
  switch (icon) {
    case Icon::kPlain:
      s = "<rect x=\"" + Num(l) + "\" y=\"" + Num(t) + "\" width=\"" + Num(w) + "\" height=\"" +
          Num(h) + "\" rx=\"1.5\" " + kBodyFill + " " + kOutline + "/>\n";
      break;
    case Icon::kValve:
      // Two triangles in one path, each with a vertical side of the rectangle as its base and its
      // tip at the centre.
      s = "<path d=\"M" + Num(l) + "," + Num(t) + " L" + Num(cx) + "," + Num(cy) + " L" + Num(l) +
          "," + Num(t + h) + " Z M" + Num(l + w) + "," + Num(t) + " L" + Num(cx) + "," + Num(cy) +
          " L" + Num(l + w) + "," + Num(t + h) + " Z\" " + kBodyFill + " " + kOutline +
          " stroke-linejoin=\"round\"/>\n";
      break;
    case Icon::kFlash: {
      // Limiting the head to a quarter of the height keeps at least half of it as straight shell.
      s = Vessel(l, t, w, h, std::min(w / 4, h / 4));
      break;
    }
    case Icon::kColumn:
    case Icon::kSideStripper: {
      const double head = std::min(w / 3, h / 6);
      s = Vessel(l, t, w, h, head);
      // The side stripper shares the column's shell and leaves before the trays are added.
      if (icon == Icon::kSideStripper) break;
      // Trays: short alternating segments down the shell, leaving the label's band free.
      const double step = 8;
      bool fromLeft = true;
      for (double y = t + head + step; y < t + h - head - 1; y += step) {
        // A tray within one unit of the label band is skipped, but the side still flips, so the
        // alternation below the name continues as if the tray had been drawn.
        if (y > detail.clearTop - 1 && y < detail.clearBottom + 1) {
          fromLeft = !fromLeft;
          continue;
        }
        if (fromLeft)
          s += Line(l, y, l + w * 0.35, y, kTrayStroke);
        else
          s += Line(l + w * 0.65, y, l + w, y, kTrayStroke);
        fromLeft = !fromLeft;
      }
      break;
    }
    case Icon::kPumparound: {
      // The circle fits the height and leaves at least w / 4 free at the left and right, so those
      // stubs have length whenever the width is not zero. For w 40 and h 12 the radius is min(6,
      // 10) = 6.
      const double r = std::min(h / 2, w / 4);
      // Pipe stubs from the circle to each face a stream attaches to.
      if (detail.faces & kFaceLeft) s += Line(l, cy, cx - r, cy, kOutline);
      if (detail.faces & kFaceRight) s += Line(cx + r, cy, l + w, cy, kOutline);
      // When the radius is h / 2 the circle already reaches the top and bottom faces, and a stub
      // there would have no length.
      if ((detail.faces & kFaceTop) && t < cy - r) s += Line(cx, t, cx, cy - r, kOutline);
      if ((detail.faces & kFaceBottom) && t + h > cy + r)
        s += Line(cx, cy + r, cx, t + h, kOutline);
      // The circle follows the stubs because later SVG elements paint over earlier ones.
      s += "<circle cx=\"" + Num(cx) + "\" cy=\"" + Num(cy) + "\" r=\"" + Num(r) +
           "\" fill=\"#ffffff\" " + kOutline + "/>\n";
      // The tube pass through the shell, drawn as a zigzag.
      s += "<polyline points=\"" + Num(cx - r) + "," + Num(cy) + " " + Num(cx - r / 2) + "," +
           Num(cy - r * 0.6) + " " + Num(cx) + "," + Num(cy + r * 0.6) + " " + Num(cx + r / 2) +
           "," + Num(cy - r * 0.6) + " " + Num(cx + r) + "," + Num(cy) + "\" fill=\"none\" " +
           kOutline + " stroke-linejoin=\"round\"/>\n";
      break;
    }
  }
  return s;
}

LabelPlace IconLabelPlace(Icon icon, double l, double t, double w, double h) {
  LabelPlace p;
  // Whether the label goes inside must depend on the icon alone: the renderer asks again with a
  // unit rectangle just to read that flag.
  switch (icon) {
    case Icon::kValve:
    case Icon::kPumparound:
      p.inside = false;
      // For these small icons the box is the icon's own rectangle, from which the renderer
      // measures a place above or below.
      p.left = l;
      p.top = t;
      p.width = w;
      p.height = h;
      break;
    case Icon::kFlash: {
      const double head = std::min(w / 4, h / 4);
      // The text may reach into the domes by 40 % of each head: w 40 and h 80 give a head of 10,
      // so the box starts at t + 6 and is 68 high.
      p = LabelPlace{true, l + 1, t + head * 0.6, w - 2, h - head * 1.2};
      break;
    }
    case Icon::kColumn:
    case Icon::kSideStripper: {
      // Same head as in IconSvg, so the box covers just the straight shell. For w 30 and h 120 the
      // head is 10 and the box is 100 high.
      const double head = std::min(w / 3, h / 6);
      p = LabelPlace{true, l + 1, t + head, w - 2, h - 2 * head};
      break;
    }
    case Icon::kPlain:
      p = LabelPlace{true, l + 1, t + 1, w - 2, h - 2};
      break;
  }
  return p;
}

}  // namespace bfrender
