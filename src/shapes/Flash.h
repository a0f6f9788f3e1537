#pragma once
#include "BlockflowExport.h"
#include "shapes/Block.h"

// A flash drum: 40 high, 40 wide, one port per stream.
class BLOCKFLOW_API Flash : public Block {
 public:
  Flash();
  ~Flash() override;

  void SetName(char* text) override;
  void PlaceBlock(BlockG* node) override;
  void InstallPorts() override;
  void PlaceBoundingRect() override;
};
