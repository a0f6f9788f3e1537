/*
 * Forwards each operation to the shared shape helpers; PlaceBlock also updates the rectangle
 * through PlaceBoundingRect.
 */
#include "shapes/Valve.h"

#include "model/Codes.h"
#include "shapes/detail/ShapeOps.h"

Valve::Valve() {
  blockflow::detail::InitEquipment(*this, BLOCK_VALVE, 16, 30);
}

Valve::~Valve() = default;

void Valve::SetName(char* text) {
  blockflow::detail::StoreName(*this, text);
}

void Valve::PlaceBlock(BlockG* node) {
  blockflow::detail::PlaceOnGrid(*this, node);
}

void Valve::InstallPorts() {
  // Puts the ports at (-15, 0) and (15, 0), half the width out.
  blockflow::detail::InstallOnePerSide(*this);
}

void Valve::PlaceBoundingRect() {
  blockflow::detail::SetBoundingRect(*this);
}
