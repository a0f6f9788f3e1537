// The pipeline steps of the block list: making the equipment blocks from the stream table,
// hanging the streams on the blocks, and placing the blocks after the arrangement.
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "hostapi/PointerList.h"
#include "layout/BlockG.h"
#include "layout/BlockGList.h"
#include "model/BlockList.h"
#include "model/BoundaryNames.h"
#include "model/Codes.h"
#include "model/Stream.h"
#include "model/StreamList.h"
#include "shapes/Block.h"
#include "shapes/Flash.h"
#include "shapes/Pumparound.h"
#include "shapes/SimpleBlock.h"
#include "shapes/StageCount.h"
#include "shapes/Tower.h"
#include "shapes/Valve.h"

namespace {

Block* MakeShape(int blockType) {
  switch (blockType) {
    case BLOCK_VALVE:
      return new Valve();
    case BLOCK_FLASH:
      return new Flash();
    case BLOCK_COLUMN:
      return new Tower1();
    case BLOCK_SIDESTRIPPER:
      return new Tower2();
    case BLOCK_PUMPAROUND:
      return new Pumparound();
    default:
      return new SimpleBlock();
  }
}

bool SameText(const char* a, const char* b) {
  return a && b && std::strcmp(a, b) == 0;
}

// Links `stream` at the end of `links` and raises the matching count.
void Hang(PointerList*& links, int& numLinks, Stream* stream) {
  if (!links) links = new PointerList();
  links->AddTail(new PointerLink(stream));
  ++numLinks;
}

}  // namespace

void BlockList::BuildBlocks(StreamList* streams) {
  if (!streams) return;
  // Names already in the list; a name is looked up once per stream, so a set keeps the step
  // linear in the number of streams.
  std::unordered_set<std::string> known;
  {
    int walked = 0;
    for (Block* b = head; b && walked < count; b = b->next, ++walked) {
      if (b->name) known.insert(b->name);
    }
  }
  for (Stream* s = streams->getfirst(); s; s = s->next) {
    int id = 0;
    char* streamName = nullptr;
    char* source = nullptr;
    char* sink = nullptr;
    s->GetStreamData(id, &streamName, &source, &sink);
    if (!source || std::strcmp(source, BOUNDARY_LEFT) == 0) continue;
    if (!known.insert(source).second) continue;

    Block* block = MakeShape(GetBlockType(source));
    if (block->blockType == BLOCK_COLUMN)
      ReadStageCount(static_cast<Tower1*>(block), procODB, source);
    block->SetName(CopyName(source));
    additem(block);
  }
}

void BlockList::InsertStreamsIntoBlocks(StreamList* streams) {
  if (!streams) return;
  // The blocks each end can name, in list order: the left edge takes the streams from
  // "**LEFT**", the right edge those to "**RIGHT**", "**HIGH**" and "**LOW**" none, every other
  // block those whose end carries its name. Looking names up keeps the step linear in blocks
  // plus streams; with several blocks of one name each of them is linked, as a walk over every
  // block would link them.
  std::vector<Block*> leftEdges;
  std::vector<Block*> rightEdges;
  std::unordered_map<std::string, std::vector<Block*>> byName;
  int walked = 0;
  for (Block* b = head; b && walked < count; b = b->next, ++walked) {
    switch (b->id) {
      case LEFT_SIDE_ID:
        leftEdges.push_back(b);
        break;
      case RIGHT_SIDE_ID:
        rightEdges.push_back(b);
        break;
      case HIGH_SIDE_ID:
      case LOW_SIDE_ID:
        break;
      default:
        if (b->name) byName[b->name].push_back(b);
        break;
    }
  }

  static const std::vector<Block*> none;
  auto blocksNamed = [&byName](const char* name) -> const std::vector<Block*>& {
    if (!name) return none;
    auto found = byName.find(name);
    return found == byName.end() ? none : found->second;
  };

  for (Stream* s = streams->getfirst(); s; s = s->next) {
    int id = 0;
    char* streamName = nullptr;
    char* source = nullptr;
    char* sink = nullptr;
    s->GetStreamData(id, &streamName, &source, &sink);

    if (SameText(source, BOUNDARY_LEFT)) {
      for (Block* b : leftEdges) Hang(b->outlets, b->numOutlets, s);
    }
    if (SameText(sink, BOUNDARY_RIGHT)) {
      for (Block* b : rightEdges) Hang(b->inlets, b->numInlets, s);
    }
    for (Block* b : blocksNamed(source)) Hang(b->outlets, b->numOutlets, s);
    // A block the source names took the stream as an outlet already (a self-loop).
    if (!SameText(source, sink)) {
      for (Block* b : blocksNamed(sink)) Hang(b->inlets, b->numInlets, s);
    }
  }
}

void BlockList::InitialConfig2(BlockGList* layout) {
  int walked = 0;
  for (Block* b = head; b && walked < count; b = b->next, ++walked) {
    BlockG* node = nullptr;
    if (layout && layout->nodes && b->id > 0 && b->id < layout->numNodes)
      node = &layout->nodes[b->id];
    b->PlaceBlock(node);
    if (b->x > maxX) maxX = b->x;
    if (b->y > maxY) maxY = b->y;
    b->PositionPorts();
  }
}
