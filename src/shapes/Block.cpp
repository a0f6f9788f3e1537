#include "shapes/Block.h"

#include <cstdint>
#include <cstring>

#include "hostapi/PointerList.h"
#include "model/Codes.h"
#include "model/Port.h"
#include "model/Stream.h"

namespace {

// Process-wide block identifier counter; independent of the port and stream counters.
int blockIdCounter = 0;

// The face a port code puts its port on; 0 for a code that gives no face.
int FaceOfPortCode(int code) {
  switch (code) {
    case PORT_INLET:
    case PORT_FEED:
    case PORT_PA_DRAW:
      return FACE_LEFT;
    case -34:
    case PORT_OVHD_VAPOR:
    case PORT_OVHD_LIQUID:
    case PORT_OVHD_WATER:
      return FACE_TOP;
    case PORT_OUTLET:
    case -42:
    case -44:
    case PORT_PA_RETURN:
      return FACE_RIGHT;
    case -41:
    case PORT_BOTTOMS:
      return FACE_BOTTOM;
    default:
      return 0;
  }
}

// Index 0..3 of FACE_LEFT, FACE_TOP, FACE_RIGHT, FACE_BOTTOM; -1 for anything else.
int FaceSlot(int face) {
  const int slot = FACE_LEFT - face;
  return slot >= 0 && slot < 4 ? slot : -1;
}

Stream* StreamOf(const Link* link) {
  return static_cast<Stream*>(link->GetData());
}

bool IsSelfLoop(const Stream* s, const Block* block) {
  if (s->sinkBlock == block) return true;
  return s->sinkName && block->name && std::strcmp(s->sinkName, block->name) == 0;
}

// Appends `port` unless it is missing or already chained into `ports` (a port in a list is
// either its tail or has a successor); appending it twice would close the chain into a loop.
void AppendOnce(PortList* ports, Port* port) {
  if (!port || port->next || port == ports->tail) return;
  ports->additem(port);
}

}  // namespace

Block::Block()
    : next(nullptr),
      id(0),
      blockType(0),
      name(nullptr),
      x(0),
      y(0),
      height(0),
      width(0),
      xMin(RANGE_UNSET),
      yMax(RANGE_UNSET),
      xMax(RANGE_UNSET),
      yMin(RANGE_UNSET),
      rightSeq(SEQ_UNSET),
      leftSeq(SEQ_UNSET),
      numInlets(0),
      numOutlets(0),
      numStages(0),
      inlets(nullptr),
      outlets(nullptr),
      ports(nullptr) {}

Block::~Block() {
  delete inlets;
  delete outlets;
  delete ports;
}

void Block::SetName(char*) {}

void Block::PlaceBlock(BlockG*) {}

void Block::InstallPorts() {}

void Block::PlaceBoundingRect() {}

int Block::MakeID(int request) {
  if (request == ID_RESET)
    blockIdCounter = 0;
  else if (request == ID_NEXT)
    ++blockIdCounter;
  return blockIdCounter;
}

void Block::GetRanges(int& a, int& b, int& c, int& d) {
  a = xMin;
  b = yMax;
  c = xMax;
  d = yMin;
}

void Block::GetBlockStats(int& a, int& b, int&, int, int& e, int& f) {
  a = rightSeq;
  b = leftSeq;
  e = numInlets;
  f = numOutlets;
}

void Block::PositionPorts() {
  if (blockType == BLOCK_BOUNDARY || !ports) return;

  if (inlets) {
    for (Link* link = inlets->GetFirst(); link; link = link->next) {
      if (Stream* s = StreamOf(link)) AppendOnce(ports, s->sinkPort);
    }
  }
  if (outlets) {
    for (Link* link = outlets->GetFirst(); link; link = link->next) {
      Stream* s = StreamOf(link);
      if (s && IsSelfLoop(s, this)) AppendOnce(ports, s->sinkPort);
    }
    for (Link* link = outlets->GetFirst(); link; link = link->next) {
      if (Stream* s = StreamOf(link)) AppendOnce(ports, s->sourcePort);
    }
  }

  int counts[4] = {0, 0, 0, 0};
  int walked = 0;
  for (Port* p = ports->getfirst(); p && walked < ports->count; p = p->next, ++walked) {
    const int face = FaceOfPortCode(p->portCode);
    if (face == 0) continue;
    p->face = face;
    ++counts[FaceSlot(face)];
  }

  int indices[4] = {0, 0, 0, 0};
  walked = 0;
  for (Port* p = ports->getfirst(); p && walked < ports->count; p = p->next, ++walked) {
    const int slot = FaceSlot(p->face);
    if (slot < 0) continue;
    GetPortOffsets(p->face, indices[slot], counts[slot], p->dx, p->dy);
    ++indices[slot];
  }
}

void Block::GetPortOffsets(int face, int index, int count, int& dx, int& dy) {
  const int slot = FaceSlot(face);
  if (slot < 0) return;
  // 64-bit intermediates: the same results as 32-bit arithmetic for every count a block can
  // have, and no overflow for the extreme arguments a caller might pass.
  const std::int64_t divisor = static_cast<std::int64_t>(count) + 2;
  if (divisor == 0) return;
  const bool sideFace = face == FACE_LEFT || face == FACE_RIGHT;
  const std::int64_t extent = sideFace ? height : width;
  const std::int64_t step = extent / divisor;
  const int along =
      static_cast<int>((-step * (static_cast<std::int64_t>(count) - 1)) / 2 + index * step);
  const int halfWidth = static_cast<int>(static_cast<std::int64_t>(width) / 2);
  const int halfHeight = static_cast<int>(static_cast<std::int64_t>(height) / 2);
  switch (face) {
    case FACE_LEFT:
      dx = -halfWidth;
      dy = along;
      break;
    case FACE_RIGHT:
      dx = halfWidth;
      dy = along;
      break;
    case FACE_TOP:
      dy = -halfHeight;
      dx = along;
      break;
    default:
      dy = halfHeight;
      dx = along;
      break;
  }
}
