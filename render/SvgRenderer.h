#pragma once
// Draws a block-flow diagram as SVG from the records of a block-diagram database.
#include <map>
#include <string>

#include "render/DiagramRecords.h"

namespace bfrender {

struct RenderOptions {
  // Pixels per drawing unit at 100 % zoom.
  double scale = 3.0;
  // Shown above the drawing and as the document's title; nothing when empty.
  std::string title;
};

// Draws every record: blocks with the icon of their "ITEM MODEL" and their names, stream lines
// with an arrowhead at the sink end and the label at the tag, and the unconnected items in a
// band below a labelled divider, moved up to sit just below the flowsheet. The right edge, where
// products end, is drawn one grid column beyond the rest of the flowsheet. The picture is
// cropped to what is drawn, on a white background. Every text is XML-escaped; the same records
// always give the same bytes.
class SvgRenderer {
 public:
  explicit SvgRenderer(RenderOptions options = {});

  // `itemModels` maps a block name to its "ITEM MODEL" text; a block without one is a box.
  std::string Render(const DiagramRecords& records,
                     const std::map<std::string, std::string>& itemModels) const;

 private:
  RenderOptions options_;
};

}  // namespace bfrender
