// Unconnected items: the scenario's blocks and streams that did not become part of the drawn
// flowsheet, laid out in a band below the drawing (blocks in the right half, streams as short
// lines in the left half), and the lowest y used, stored as "Ymax" of the bounds record.
//
// A name listed twice in the scenario (a block placed in two areas) is handled once: a name
// already among the unconnected items is passed over, so the item gets one record.
#include <string>
#include <unordered_set>

#include "diagram/Diagram.h"
#include "model/BlockList.h"
#include "model/Stream.h"
#include "model/StreamList.h"
#include "shapes/Block.h"
#include "shapes/SimpleBlock.h"
#include "store/detail/DrawingExtent.h"

namespace {

constexpr int kBlockStepX = 80;
constexpr int kBlockRowStep = 60;
constexpr int kBlockOffsetX = 40;
constexpr int kBlockOffsetY = 30;
constexpr int kStreamFirstOffset = 15;
constexpr int kStreamStep = 15;
constexpr int kTagX = 40;
constexpr int kTagAbove = 7;
constexpr int kYMaxMargin = 40;

}  // namespace

void Diagram::GenerateUnconnectedItems(BlockList* blocks, StreamList* streams,
                                       BlockList* unconnectedBlockList,
                                       StreamList* unconnectedStreamList) {
  // Names already handled, looked up once per scenario name: the flowsheet's and those just
  // made unconnected.
  if (blocks && unconnectedBlockList) {
    std::unordered_set<std::string> handled;
    int walked = 0;
    for (Block* b = blocks->getfirst(); b && walked < blocks->count; b = b->next, ++walked)
      if (b->name) handled.insert(b->name);
    walked = 0;
    for (Block* b = unconnectedBlockList->getfirst(); b && walked < unconnectedBlockList->count;
         b = b->next, ++walked)
      if (b->name) handled.insert(b->name);
    for (int i = 0; i < blockNames.GetLength(); ++i) {
      const char* name = blockNames.GetTextAt(i);
      if (!name) break;
      if (!handled.insert(name).second) continue;
      auto* block = new SimpleBlock();
      block->SetName(unconnectedBlockList->CopyName(name));
      unconnectedBlockList->additem(block);
    }
  }
  if (streams && unconnectedStreamList) {
    std::unordered_set<std::string> handled;
    int walked = 0;
    for (Stream* s = streams->getfirst(); s && walked < streams->count; s = s->next, ++walked)
      if (s->name) handled.insert(s->name);
    walked = 0;
    for (Stream* s = unconnectedStreamList->getfirst(); s && walked < unconnectedStreamList->count;
         s = s->next, ++walked)
      if (s->name) handled.insert(s->name);
    for (int i = 0; i < streamNames.GetLength(); ++i) {
      const char* name = streamNames.GetTextAt(i);
      if (!name) break;
      if (!handled.insert(name).second) continue;
      auto* stream = new Stream();
      stream->SetName(unconnectedStreamList->CopyName(name));
      unconnectedStreamList->additem(stream);
    }
  }
}

void Diagram::StoreUnconnectedItems(BlockList* blocks, StreamList* streams) {
  drawingYMax = yRange + kYMaxMargin;
  int x = xRange / 2;
  int y = yRange;
  if (blocks) {
    int walked = 0;
    for (Block* b = blocks->getfirst(); b && walked < blocks->count; b = b->next, ++walked) {
      b->x = x + kBlockOffsetX;
      b->y = y + kBlockOffsetY;
      CreateBlockFileObj(b);
      if (x + kBlockOffsetX > xRange) {
        x = xRange / 2;
        y += kBlockRowStep;
      } else {
        x += kBlockStepX;
      }
      drawingYMax = y + kBlockRowStep;
    }
  }
  if (streams) {
    int s = yRange + kStreamFirstOffset;
    int walked = 0;
    for (Stream* st = streams->getfirst(); st && walked < streams->count; st = st->next, ++walked) {
      int xs[2] = {0, xRange / 2};
      int ys[2] = {s, s};
      int third[2] = {0, 0};
      CreateStreamFileObj(st, 2, xs, ys, third, kTagX, s - kTagAbove);
      s += kStreamStep;
      if (s > drawingYMax) drawingYMax = s;
    }
  }
  std::string yMax = std::to_string(drawingYMax);
  AddToBlkDigSlot(const_cast<char*>(blockflow::detail::kBoundsObject), const_cast<char*>("Ymax"),
                  yMax.data());
}
