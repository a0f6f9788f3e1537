#pragma once
#include "BlockflowExport.h"

// One node of the layout graph: node 0 is the left edge, node k the equipment block with
// identifier k.
class BLOCKFLOW_API BlockG {
 public:
  BlockG();
  ~BlockG();
  BlockG(const BlockG&) = delete;
  BlockG& operator=(const BlockG&) = delete;

  int nodeId;
  int blockType;
  int state;
  int refCount;
  int numIns;
  int* ins;  // owned
  int numOuts;
  int* outs;  // owned
  int rowOffset;
  int gridColumn;
  int gridRow;
};
