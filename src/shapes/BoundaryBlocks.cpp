/*
 * Builds the four edge blocks: a shared helper sets the identity and the empty stream lists, then
 * each constructor replaces the unset value of the one rectangle edge that bounds the drawing.
 */
#include "shapes/BoundaryBlocks.h"

#include "hostapi/PointerList.h"
#include "model/BoundaryNames.h"

namespace {

// What all four edge blocks share: type, zero size, empty stream lists, no port list.
void InitEdge(Block& block, int id, char* name) {
  block.id = id;
  block.blockType = BLOCK_BOUNDARY;
  block.name = name;
  // The Block destructor deletes both lists, so the edge destructors have nothing to release.
  block.inlets = new PointerList();
  block.outlets = new PointerList();
}

}  // namespace

LeftSide::LeftSide() {
  InitEdge(*this, LEFT_SIDE_ID, BOUNDARY_LEFT);
  xMax = 0;
  rightSeq = 0;
}

LeftSide::~LeftSide() = default;

HighSide::HighSide() {
  InitEdge(*this, HIGH_SIDE_ID, BOUNDARY_HIGH);
  yMin = DRAWING_BOTTOM_Y;
}

HighSide::~HighSide() = default;

LowSide::LowSide() {
  InitEdge(*this, LOW_SIDE_ID, BOUNDARY_LOW);
  yMax = 0;
}

LowSide::~LowSide() = default;

RightSide::RightSide() {
  InitEdge(*this, RIGHT_SIDE_ID, BOUNDARY_RIGHT);
  xMin = DRAWING_RIGHT_X;
  leftSeq = 0;
}

RightSide::~RightSide() = default;
