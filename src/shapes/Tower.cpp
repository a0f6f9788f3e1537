/*
 * Builds both column shapes in two steps: the base constructor takes the identifier and creates
 * the lists, then the derived one sets type and size.
 */
#include "shapes/Tower.h"

#include "model/Codes.h"
#include "shapes/detail/ShapeOps.h"

Tower::Tower() {
  blockflow::detail::InitEquipment(*this, 0, 0, 0);
}

Tower::~Tower() = default;

void Tower::SetName(char* text) {
  blockflow::detail::StoreName(*this, text);
}

void Tower::PlaceBlock(BlockG* node) {
  blockflow::detail::PlaceOnGrid(*this, node);
}

void Tower::InstallPorts() {
  blockflow::detail::InstallOnePerStream(*this);
}

void Tower::PlaceBoundingRect() {
  blockflow::detail::SetBoundingRect(*this);
}

Tower1::Tower1() {
  // Plain assignments, because a second InitEquipment would use up another identifier and leak the
  // lists.
  blockType = BLOCK_COLUMN;
  height = 100;
  width = 35;
}

Tower1::~Tower1() = default;

Tower2::Tower2() {
  blockType = BLOCK_SIDESTRIPPER;
  height = 40;
  width = 24;
}

Tower2::~Tower2() = default;
