#pragma once
#include "BlockflowExport.h"
#include "shapes/Block.h"

// A pumparound: 10 high, 30 wide, three fixed ports on each side.
class BLOCKFLOW_API Pumparound : public Block {
 public:
  Pumparound();
  ~Pumparound() override;

  void SetName(char* text) override;
  void PlaceBlock(BlockG* node) override;
  void InstallPorts() override;
  void PlaceBoundingRect() override;
};
