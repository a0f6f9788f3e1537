#include "layout/BlockGList.h"

#include "layout/BlockG.h"

BlockGList::BlockGList()
    : numNodes(0),
      nodes(nullptr),
      xrefTab(nullptr),
      columnLimit(37),
      rowLimit(40),
      maxColumn(0),
      rowsUsed(0),
      forwardShift(0),
      downShift(0),
      backwardShift(0),
      upShift(0),
      columnOverflow(0),
      rowOverflow(0),
      columnSlack(0),
      overlaps(0),
      crowding(0),
      userInstance(0),
      procODB(nullptr),
      blkDigODB(nullptr) {}

BlockGList::~BlockGList() {
  delete[] nodes;
  delete[] xrefTab;
}
