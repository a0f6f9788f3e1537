#pragma once
#include "BlockflowExport.h"

class BlockG;
class CzoODB;

// The layout engine: the graph of layout nodes and the parameters of the arrangement search.
class BLOCKFLOW_API BlockGList {
 public:
  BlockGList();
  ~BlockGList();
  BlockGList(const BlockGList&) = delete;
  BlockGList& operator=(const BlockGList&) = delete;

  int numNodes;
  BlockG* nodes;           // owned, numNodes entries
  unsigned char* xrefTab;  // owned
  int columnLimit;
  int rowLimit;
  int maxColumn;
  int rowsUsed;
  int forwardShift;
  int downShift;
  int backwardShift;
  int upShift;
  int columnOverflow;
  int rowOverflow;
  int columnSlack;
  int overlaps;
  int crowding;
  unsigned int userInstance;
  CzoODB* procODB;
  CzoODB* blkDigODB;
};
