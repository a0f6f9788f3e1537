/*
 * Forwards each operation to the shared shape helpers; streams must be linked before InstallPorts,
 * which makes ports only for those present.
 */
#include "shapes/Flash.h"

#include "model/Codes.h"
#include "shapes/detail/ShapeOps.h"

Flash::Flash() {
  blockflow::detail::InitEquipment(*this, BLOCK_FLASH, 40, 40);
}

Flash::~Flash() = default;

void Flash::SetName(char* text) {
  blockflow::detail::StoreName(*this, text);
}

void Flash::PlaceBlock(BlockG* node) {
  blockflow::detail::PlaceOnGrid(*this, node);
}

void Flash::InstallPorts() {
  // Two inlets give step 40 / 4 = 10 and offsets -5 and 5.
  blockflow::detail::InstallOnePerStream(*this);
}

void Flash::PlaceBoundingRect() {
  blockflow::detail::SetBoundingRect(*this);
}
