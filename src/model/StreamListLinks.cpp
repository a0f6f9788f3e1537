// The stream list's cross-links to the blocks and to the routing library.
#include <memory>
#include <string_view>
#include <unordered_map>

#include "hostapi/PointerList.h"
#include "model/BlockList.h"
#include "model/Port.h"
#include "model/Stream.h"
#include "model/StreamList.h"
#include "model/detail/StreamListStore.h"
#include "shapes/Block.h"

namespace {

// x of a line's end on the right edge: two units inside the 3000-wide drawing.
constexpr int kRightEdgeX = 2998;
constexpr int kLeftEdgeX = 1;

}  // namespace

void StreamList::InsertBlocksIntoStreams(BlockList* blocks) {
  // The first block of each name, as BlockList::FindBlock finds it, looked up once per end.
  std::unordered_map<std::string_view, Block*> byName;
  for (Block* b = blocks->getfirst(); b; b = b->next)
    if (b->name) byName.emplace(b->name, b);
  auto find = [&byName](const char* name) -> Block* {
    if (!name) return nullptr;
    const auto found = byName.find(name);
    return found == byName.end() ? nullptr : found->second;
  };
  for (Stream* s = head; s; s = s->next) {
    s->sourceBlock = find(s->sourceName);
    s->sinkBlock = find(s->sinkName);
  }
}

void StreamList::AssignBoundaryStreams() {
  const int n = numports();
  int* arrays[4];
  for (int*& a : arrays) {
    store_->boundaryArrays.push_back(std::make_unique<int[]>(n + 1));
    a = store_->boundaryArrays.back().get();
    for (int k = 0; k <= n; ++k) a[k] = -1;
  }
  feedDx = arrays[0];
  productDx = arrays[1];
  feedDy = arrays[2];
  productDy = arrays[3];

  for (Stream* s = head; s; s = s->next) {
    if (s->sinkPort && !s->sourcePort) {
      const int k = s->sinkPort->id;
      if (k < 0 || k > n) continue;
      feedDx[k] = s->sinkPort->dx;
      feedDy[k] = s->sinkPort->dy;
    } else if (s->sourcePort && !s->sinkPort) {
      const int k = s->sourcePort->id;
      if (k < 0 || k > n) continue;
      productDx[k] = s->sourcePort->dx;
      productDy[k] = s->sourcePort->dy;
    }
  }
}

void StreamList::InsertionPointsToList(PointerList* links) {
  for (Stream* s = head; s; s = s->next) {
    const Block* source = s->sourceBlock;
    const Block* sink = s->sinkBlock;
    const Port* p = s->sourcePort;
    const Port* q = s->sinkPort;
    if (!source || !sink) continue;
    // Only the left edge has rightSeq 0 and only the right edge has leftSeq 0.
    const bool fromLeft = source->rightSeq == 0;
    const bool toRight = sink->leftSeq == 0;
    if (!p && !q) continue;
    if ((!q && !toRight) || (!p && !fromLeft)) continue;

    int x1, y1, x2, y2;
    if (fromLeft) {
      if (!q) continue;
      x1 = kLeftEdgeX;
      y1 = q->dy + sink->y;
      x2 = q->dx + sink->x;
      y2 = q->dy + sink->y;
    } else if (toRight) {
      if (!p) continue;
      x1 = p->dx + source->x;
      y1 = p->dy + source->y;
      x2 = kRightEdgeX;
      y2 = p->dy + source->y;
    } else {
      x1 = p->dx + source->x;
      y1 = p->dy + source->y;
      x2 = q->dx + sink->x;
      y2 = q->dy + sink->y;
    }
    links->AddTail(new StreamInfoLink(x1, y1, x2, y2, s->name ? s->name : ""));
  }
}
