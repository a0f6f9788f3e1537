#pragma once
#include "BlockflowExport.h"
#include "shapes/Block.h"

// A valve: 16 high, 30 wide, one port in the middle of each side.
class BLOCKFLOW_API Valve : public Block {
 public:
  Valve();
  ~Valve() override;

  void SetName(char* text) override;
  void PlaceBlock(BlockG* node) override;
  void InstallPorts() override;
  void PlaceBoundingRect() override;
};
