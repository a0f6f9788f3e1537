/*
 * Starts a node with no links at grid cell (-1, -1) and frees both link arrays.
 */
#include "layout/BlockG.h"

BlockG::BlockG()
    : nodeId(-5),
      blockType(-6),
      state(-60),
      refCount(0),
      numIns(0),
      ins(nullptr),
      numOuts(0),
      outs(nullptr),
      rowOffset(0),
      gridColumn(-1),
      gridRow(-1) {}

BlockG::~BlockG() {
  delete[] ins;
  delete[] outs;
}
