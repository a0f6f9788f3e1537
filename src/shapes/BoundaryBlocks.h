#pragma once
#include "BlockflowExport.h"
#include "shapes/Block.h"

// The four edges of the drawing as pseudo-blocks, so that a feed or a product still has a
// block at each end. Each sets exactly one edge of its rectangle (together they enclose
// 0 <= x <= 3000, 0 <= y <= 2000), has a fixed identifier, the type BLOCK_BOUNDARY and a
// constant name, and replaces no virtual operation: naming, placing and port installation do
// nothing, and an edge block never gets a PortList.

// The left edge, where feeds enter: "**LEFT**", identifier -1, xMax 0, rightSeq 0.
class BLOCKFLOW_API LeftSide : public Block {
 public:
  LeftSide();
  ~LeftSide() override;
};

// The edge at large y: "**HIGH**", identifier -2, yMin 2000.
class BLOCKFLOW_API HighSide : public Block {
 public:
  HighSide();
  ~HighSide() override;
};

// The edge at small y: "**LOW**", identifier -3, yMax 0.
class BLOCKFLOW_API LowSide : public Block {
 public:
  LowSide();
  ~LowSide() override;
};

// The right edge, where products leave: "**RIGHT**", identifier -4, xMin 3000, leftSeq 0.
class BLOCKFLOW_API RightSide : public Block {
 public:
  RightSide();
  ~RightSide() override;
};
