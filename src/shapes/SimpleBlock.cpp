/*
 * Forwards each operation to the shared shape helpers; ports without a stream are still made and
 * stay on the block.
 */
#include "shapes/SimpleBlock.h"

#include "model/Codes.h"
#include "shapes/detail/ShapeOps.h"

SimpleBlock::SimpleBlock() {
  blockflow::detail::InitEquipment(*this, BLOCK_SIMPLE, 30, 40);
}

SimpleBlock::~SimpleBlock() = default;

void SimpleBlock::SetName(char* text) {
  blockflow::detail::StoreName(*this, text);
}

void SimpleBlock::PlaceBlock(BlockG* node) {
  blockflow::detail::PlaceOnGrid(*this, node);
}

void SimpleBlock::InstallPorts() {
  // Integer division gives 30 / 4 = 7, so ports sit at 7, 0 and -7.
  blockflow::detail::InstallThreePerSide(*this);
}

void SimpleBlock::PlaceBoundingRect() {
  blockflow::detail::SetBoundingRect(*this);
}
