#include "shapes/detail/ShapeOps.h"

#include <cstdint>

#include "hostapi/PointerList.h"
#include "layout/BlockG.h"
#include "model/Codes.h"
#include "model/Port.h"
#include "model/Stream.h"
#include "shapes/Block.h"

namespace blockflow::detail {

namespace {

// Coordinates are computed in 64 bits and narrowed, so an absurd grid position cannot overflow.
int Narrow(std::int64_t value) {
  return static_cast<int>(value);
}

// A new port at (dx, dy) on `face`, appended to the block's ports and, when there is a stream to
// take it, handed to that stream as its sink (left face) or source (right face) end.
void MakePort(Block& block, int dx, int dy, int face, Stream* stream) {
  Port* port = new Port(dx, dy, face);
  block.ports->additem(port);
  if (!stream) return;
  if (face == FACE_LEFT)
    stream->sinkPort = port;
  else
    stream->sourcePort = port;
  port->status = PORT_ATTACHED;
}

Stream* StreamOf(const Link* link) {
  return link ? static_cast<Stream*>(link->GetData()) : nullptr;
}

// Fixed offsets along one side: the first streams of `links` take the ports in order.
void InstallFixedSide(Block& block, PointerList* links, int dx, const int* offsets, int count,
                      int face) {
  Link* link = links ? links->GetFirst() : nullptr;
  for (int i = 0; i < count; ++i) {
    MakePort(block, dx, offsets[i], face, StreamOf(link));
    if (link) link = link->next;
  }
}

void InstallSpreadSide(Block& block, PointerList* links, int face) {
  if (!links) return;
  const int n = links->NumLinks();
  int i = 0;
  for (Link* link = links->GetFirst(); link; link = link->next, ++i) {
    int dx = 0;
    int dy = 0;
    block.GetPortOffsets(face, i, n, dx, dy);
    MakePort(block, dx, dy, face, StreamOf(link));
  }
}

// A shape always has its port list; one that lost it gets a new one rather than a crash.
void EnsurePortList(Block& block) {
  if (!block.ports) block.ports = new PortList();
}

}  // namespace

void InitEquipment(Block& block, int blockType, int height, int width) {
  // The base constructor has set every other field to its unset value.
  block.id = Block::MakeID(ID_NEXT);
  block.blockType = blockType;
  block.height = height;
  block.width = width;
  block.inlets = new PointerList();
  block.outlets = new PointerList();
  block.ports = new PortList();
}

void StoreName(Block& block, char* text) {
  block.name = text;
}

void PlaceOnGrid(Block& block, BlockG* node) {
  if (!node) return;
  block.x = Narrow((static_cast<std::int64_t>(node->gridColumn) + 1) * GRID_COLUMN_SPACING);
  block.y = Narrow((static_cast<std::int64_t>(node->gridRow) + 1) * GRID_ROW_SPACING);
  block.PlaceBoundingRect();
}

void SetBoundingRect(Block& block) {
  const std::int64_t halfWidth = block.width / 2;
  const std::int64_t halfHeight = block.height / 2;
  block.xMin = Narrow(block.x - halfWidth);
  block.yMax = Narrow(block.y + halfHeight);
  block.xMax = Narrow(block.x + halfWidth);
  block.yMin = Narrow(block.y - halfHeight);
}

void InstallThreePerSide(Block& block) {
  EnsurePortList(block);
  const int q = block.height / 4;
  const int offsets[3] = {q, 0, -q};
  InstallFixedSide(block, block.inlets, -(block.width / 2), offsets, 3, FACE_LEFT);
  InstallFixedSide(block, block.outlets, block.width / 2, offsets, 3, FACE_RIGHT);
}

void InstallOnePerSide(Block& block) {
  EnsurePortList(block);
  const int middle[1] = {0};
  InstallFixedSide(block, block.inlets, -(block.width / 2), middle, 1, FACE_LEFT);
  InstallFixedSide(block, block.outlets, block.width / 2, middle, 1, FACE_RIGHT);
}

void InstallOnePerStream(Block& block) {
  EnsurePortList(block);
  InstallSpreadSide(block, block.inlets, FACE_LEFT);
  InstallSpreadSide(block, block.outlets, FACE_RIGHT);
}

}  // namespace blockflow::detail
