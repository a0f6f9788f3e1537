// The store driver: the extent and bounds of the drawing, one routing area for the whole
// drawing, every equipment block stored and entered as an obstacle before any line is routed,
// then every drawable stream routed and stored in stream-list order.
//
// Which streams are routed:
// - A pseudo stream (source port -48 or sink port -47) is never routed or stored.
// - Each end is at its port or open at the edge on its side (store/detail/RecordText.h); a port
//   the store cannot use (its block missing or unnamed, or the port never placed) is reported
//   and its end drawn at the edge, so no line is ever routed to an unplaced port. A self-loop
//   has both ends placed on its block by the port placement and is routed between them. A
//   stream with no usable port at either end has nothing to join: it is reported and gets no
//   record.
// - The ends are tested against the routing area itself (width and height as computed for the
//   area, not the smaller ranges), so a column's bottoms port below the lowest row is routed.
//   An end outside the area (x or y below 0 or beyond the area, other than an edge end's y)
//   makes the stream unroutable: it is reported and gets no record.
// - A block without a name (made for an end that names no block) is neither an obstacle nor
//   stored; that is reported.
#include <memory>
#include <string>

#include "diagram/Diagnostics.h"
#include "diagram/Diagram.h"
#include "hostapi/CzoODB.h"
#include "hostapi/RoutingArea.h"
#include "model/BlockList.h"
#include "model/Port.h"
#include "model/Stream.h"
#include "model/StreamList.h"
#include "shapes/Block.h"
#include "store/detail/DrawingExtent.h"
#include "store/detail/RecordText.h"

namespace {

constexpr int kRangeStep = 80;
constexpr int kRangeMargin = 40;
constexpr int kPathCapacity = 256;

int RangeFor(int largest) {
  int r = largest - (largest % kRangeStep) + kRangeStep;
  if (r < largest + kRangeMargin) r += kRangeMargin;
  if (r < blockflow::detail::kMinimumExtent) r = blockflow::detail::kMinimumExtent;
  return r;
}

std::string Quoted(const char* text) {
  return std::string("\"") + (text ? text : "") + "\"";
}

// Reports an end whose port the store cannot use; the line is drawn to the edge instead.
void ReportOpenEnd(const Stream& s, bool source) {
  const Block* block = source ? s.sourceBlock : s.sinkBlock;
  const char* name = source ? s.sourceName : s.sinkName;
  std::string why;
  if (!block)
    why = "names no drawn block";
  else if (!block->name || !*block->name)
    why = "is a block without a name";
  else
    why = "has a port that was never placed";
  blockflow::ReportDiagnostic(
      "Stream " + Quoted(s.name) + ": its " + (source ? "source " : "sink ") + Quoted(name) + " " +
      why + "; the line " + (source ? "starts at the left" : "ends at the right") + " edge.\n");
}

bool InsideArea(int x, int y, int width, int height) {
  if (x < 0 || x > width - 1) return false;
  if (y == RoutingArea::EDGE_Y) return true;
  return y >= 0 && y <= height - 1;
}

}  // namespace

void Diagram::SetDrawingRanges(int maxX, int maxY) {
  xRange = RangeFor(maxX);
  yRange = RangeFor(maxY);
}

void Diagram::StoreDrawingBounds(int x, int y) {
  if (!blkDigODB || !blkDigODB->IsValid()) return;
  const char* bounds = blockflow::detail::kBoundsObject;
  if (blkDigODB->ObjectExists(bounds) && !blkDigODB->DeleteObjects(bounds)) return;
  if (!blkDigODB->CreateObject(bounds, nullptr)) return;
  if (!blkDigODB->AddSlots(bounds, "Xloc\nYloc")) {
    blkDigODB->DeleteObjects(bounds);
    return;
  }
  blkDigODB->SetValue(bounds, "Xloc", static_cast<double>(x), nullptr, 0, 0);
  blkDigODB->SetValue(bounds, "Yloc", static_cast<double>(y), nullptr, 0, 0);
}

void Diagram::StoreDiagramData(BlockList* blocks, StreamList* streams) {
  if (!blocks || !streams) return;
  SetDrawingRanges(blocks->maxX, blocks->maxY);
  const int width = blockflow::detail::DrawingWidth(xRange);
  const int height = blockflow::detail::DrawingHeight(yRange);
  StoreDrawingBounds(width, height);
  auto area = std::make_unique<RoutingArea>(width, height);
  StoreBlockData(blocks, area.get());
  StoreStreamData(streams, area.get());
}

void Diagram::StoreBlockData(BlockList* blocks, RoutingArea* area) {
  if (!blocks || !area) return;
  int walked = 0;
  for (Block* b = blocks->getfirst(); b && walked < blocks->count; b = b->next, ++walked) {
    if (b->blockType == BLOCK_BOUNDARY) continue;
    if (!b->name || !*b->name) {
      // A block made for an end that names no block (an empty base column) stands for nothing
      // in the process model: it is neither drawn nor an obstacle.
      blockflow::ReportDiagnostic("A block without a name was not drawn.\n");
      continue;
    }
    area->AddSolidRect(b->xMin, b->xMax, b->yMax, b->yMin);
    CreateBlockFileObj(b);
  }
}

void Diagram::StoreStreamData(StreamList* streams, RoutingArea* area) {
  if (!streams || !area) return;
  const int width = blockflow::detail::DrawingWidth(xRange);
  const int height = blockflow::detail::DrawingHeight(yRange);
  int xs[kPathCapacity];
  int ys[kPathCapacity];
  int third[kPathCapacity];
  int walked = 0;
  for (Stream* s = streams->getfirst(); s && walked < streams->count; s = s->next, ++walked) {
    if (IsDummyStream(s->sourcePort, s->sinkPort)) continue;
    const bool sourceAtPort = blockflow::detail::UsableSourcePort(*s) != nullptr;
    const bool sinkAtPort = blockflow::detail::UsableSinkPort(*s) != nullptr;
    if (s->sourcePort && !sourceAtPort) ReportOpenEnd(*s, true);
    if (s->sinkPort && !sinkAtPort) ReportOpenEnd(*s, false);
    if (!sourceAtPort && !sinkAtPort) {
      blockflow::ReportDiagnostic("Stream " + Quoted(s->name) +
                                  " joins no drawn port and was not drawn.\n");
      continue;
    }
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    GetEndPointsOfLine(s, x1, y1, x2, y2);
    if (!InsideArea(x1, y1, width, height) || !InsideArea(x2, y2, width, height)) {
      blockflow::ReportDiagnostic("Stream " + Quoted(s->name) +
                                  " has an end outside the drawing and was not drawn.\n");
      continue;
    }
    area->InstallEndPoints(x1, y1, x2, y2);
    int count = 0;
    area->GetSolutionPath(kPathCapacity, count, xs, ys, third);
    int tagX = 0, tagY = 0;
    area->PlaceTag(count, xs, ys, tagX, tagY);
    CreateStreamFileObj(s, count, xs, ys, third, tagX, tagY);
  }
}
