#pragma once
// What the equipment shapes share: their constructor defaults, naming, placement on the layout
// grid, the bounding rectangle and the three ways of installing ports of their own.

class Block;
class BlockG;

namespace blockflow::detail {

// Next equipment identifier, the given type and size, unset rectangle and sequence values, and
// new empty inlet, outlet and port lists.
void InitEquipment(Block& block, int blockType, int height, int width);

// Keeps the pointer given; the text is not copied.
void StoreName(Block& block, char* text);

// Centre from the node's grid column and row, then the rectangle through the block's own
// PlaceBoundingRect. A missing node leaves the block where it is.
void PlaceOnGrid(Block& block, BlockG* node);

// The rectangle from centre and size, with halves truncated toward zero.
void SetBoundingRect(Block& block);

// Six fixed ports, three per side at height/4, 0, -height/4; the first three inlet streams get
// the left ones, the first three outlet streams the right ones.
void InstallThreePerSide(Block& block);

// One port in the middle of each side, for the first inlet and the first outlet stream.
void InstallOnePerSide(Block& block);

// One port per stream, spread over each side as port placement spreads them.
void InstallOnePerStream(Block& block);

}  // namespace blockflow::detail
