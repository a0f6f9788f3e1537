#pragma once
#include "BlockflowExport.h"
#include "shapes/Block.h"

// Base of the two column shapes: one port per stream on each side. Never made by itself.
class BLOCKFLOW_API Tower : public Block {
 public:
  ~Tower() override;

  void SetName(char* text) override;
  void PlaceBlock(BlockG* node) override;
  void InstallPorts() override;
  void PlaceBoundingRect() override;

 protected:
  Tower();
};

// A column: 100 high, 35 wide; the only shape with a stage count.
class BLOCKFLOW_API Tower1 : public Tower {
 public:
  Tower1();
  ~Tower1() override;
};

// A side stripper: 40 high, 24 wide.
class BLOCKFLOW_API Tower2 : public Tower {
 public:
  Tower2();
  ~Tower2() override;
};
