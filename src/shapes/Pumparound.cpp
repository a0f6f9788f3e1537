/*
 * Forwards each operation to the shared shape helpers, with a fixed port layout that does not
 * depend on the stream count.
 */
#include "shapes/Pumparound.h"

#include "model/Codes.h"
#include "shapes/detail/ShapeOps.h"

Pumparound::Pumparound() {
  blockflow::detail::InitEquipment(*this, BLOCK_PUMPAROUND, 10, 30);
}

Pumparound::~Pumparound() = default;

void Pumparound::SetName(char* text) {
  blockflow::detail::StoreName(*this, text);
}

void Pumparound::PlaceBlock(BlockG* node) {
  blockflow::detail::PlaceOnGrid(*this, node);
}

void Pumparound::InstallPorts() {
  // Integer division gives 10 / 4 = 2, so ports sit at 2, 0 and -2.
  blockflow::detail::InstallThreePerSide(*this);
}

void Pumparound::PlaceBoundingRect() {
  blockflow::detail::SetBoundingRect(*this);
}
