#pragma once
#include "BlockflowExport.h"
#include "shapes/Block.h"

// Any unit operation without a shape of its own, and every unconnected one: 30 high, 40 wide,
// three fixed ports on each side.
class BLOCKFLOW_API SimpleBlock : public Block {
 public:
  SimpleBlock();
  ~SimpleBlock() override;

  void SetName(char* text) override;
  void PlaceBlock(BlockG* node) override;
  void InstallPorts() override;
  void PlaceBoundingRect() override;
};
