#pragma once
// Equipment icons of the block-flow picture, chosen from a block's "ITEM MODEL" and drawn inside
// the block's rectangle, so every stream end on a face touches the icon's outline.
#include <string>

namespace bfrender {

enum class Icon {
  kPlain,         // any other unit operation: a box
  kValve,         // a bow tie
  kFlash,         // a vertical drum with domed heads
  kColumn,        // a tall vessel with trays
  kSideStripper,  // a small vessel
  kPumparound,    // a small exchanger symbol
};

// The icon for an "ITEM MODEL" text: the exact keywords that choose the block shapes
// ("VALVE", "FLASH", "DRUM2", "COLUMN UNITS", "COLUMN", "KX_TOWER", "TRAYCOL", "CASCADEX",
// "SIDESTRIPPER", "PUMPAROUND"); any other text, or none, is a plain box.
Icon IconForModel(const std::string& itemModel);

// Where a block's name goes: inside the icon's body, or above the icon (small icons).
struct LabelPlace {
  bool inside = true;
  // Box for the text when inside, in drawing units (left, top, width, height).
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
};

// Faces of a block, as bits of IconDetail::faces.
constexpr unsigned kFaceLeft = 1, kFaceTop = 2, kFaceRight = 4, kFaceBottom = 8;

// What an icon adapts to: the faces its streams attach to (a pumparound draws its pipe stubs to
// those faces only) and a band of y, from clearTop to clearBottom, kept free of tray lines for
// the label.
struct IconDetail {
  unsigned faces = kFaceLeft | kFaceRight;
  double clearTop = 0;
  double clearBottom = 0;
};

// SVG elements drawing `icon` in the rectangle (left, top, width, height), and where its label
// goes.
std::string IconSvg(Icon icon, double left, double top, double width, double height,
                    const IconDetail& detail = IconDetail());
LabelPlace IconLabelPlace(Icon icon, double left, double top, double width, double height);

}  // namespace bfrender
