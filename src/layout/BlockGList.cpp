/*
 * Places the layout graph's nodes on a grid by a depth-first walk along their outlet links,
 * summing the distances and limit excesses that describe the arrangement. AssignPositions2 sets a
 * node's cell, then passes the link to AddDisplacement2, which updates the sums. Both build on
 * counts, states and offsets kept in the object, so ResetAll has to run before a fresh walk.
 */
#include "layout/BlockGList.h"

#include <cstdint>

#include "layout/BlockG.h"
#include "layout/LayoutConstants.h"
#include "layout/detail/ArrangeSearch.h"
#include "layout/detail/EvalMath.h"

using layout::detail::AddSaturated;

BlockGList::BlockGList()
    : numNodes(0),
      nodes(nullptr),
      xrefTab(nullptr),
      columnLimit(COLUMN_LIMIT),
      rowLimit(ROW_LIMIT),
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

void BlockGList::ArrangeGBlocks() {
  layout::detail::ArrangeFast(*this, nullptr);
}

void BlockGList::AssignPositions2(int parent, int node, int column) {
  // Links that name no node (outside the graph's invariants) are not followed.
  if (parent < 0 || parent >= numNodes) return;
  if (node != LINK_RIGHT_EDGE && (node < 0 || node >= numNodes)) return;

  BlockG& p = nodes[parent];
  int followed = 0;
  if (node != 0) followed = ++p.refCount;
  if (node == LINK_RIGHT_EDGE) {
    // A branch that ends at the right edge as the parent's first link opens the next row.
    if (followed == 1) ++rowsUsed;
    return;
  }
  BlockG& v = nodes[node];
  // Here NODE_INACTIVE means already placed: the node keeps its cell, and the link only takes a
  // row and adds its displacement.
  if (v.state == NODE_INACTIVE) {
    ++rowsUsed;
    AddDisplacement2(parent, node);
    return;
  }
  // A side stripper is placed only from its column.
  if (p.blockType != LAYOUT_TOWER1 && v.blockType == LAYOUT_TOWER2) return;

  const int n = v.numOuts;
  const bool tower1 = v.blockType == LAYOUT_TOWER1;
  int h = 0;
  // A tower with 6 outlets gets h = 3; with rowsUsed at 4 it lands on row 6 with offset 2.
  if (tower1) {
    h = n / 2;
    if (h < 2) h = 2;
    v.gridRow = rowsUsed + h - 1;
    v.rowOffset = h - 1;
  } else {
    v.gridRow = rowsUsed;
  }
  v.gridColumn = v.blockType == LAYOUT_PUMPAROUND ? column - 1 : column;
  // Marked before the outlets are walked, so a cycle back to this node ends at the check above.
  v.state = NODE_INACTIVE;
  AddDisplacement2(parent, node);
  if (column > maxColumn) maxColumn = column;

  const int childColumn = tower1 ? column + 3 : column + 1;
  for (int i = 0; i < n; ++i) {
    const int c = v.outs[i];
    AssignPositions2(node, c, childColumn);
    // A chain of single-outlet nodes follows its child down to the child's row.
    if (n == 1 && c != LINK_RIGHT_EDGE && c >= 0 && c < numNodes) {
      // If the child is a tower with offset 2, this node moves down 2 rows and hands the 2 on to a
      // single-outlet parent.
      const int offset = nodes[c].rowOffset;
      v.gridRow += offset;
      v.rowOffset += offset;
    }
  }
  // Added after the outlets, so the first child starts from the same row count as the tower.
  rowsUsed += h;
}

void BlockGList::AddDisplacement2(int parent, int child) {
  if (parent < 0 || parent >= numNodes) return;
  if (child != LINK_RIGHT_EDGE && (child < 0 || child >= numNodes)) return;
  const BlockG& p = nodes[parent];
  if (child != 0 && child != LINK_RIGHT_EDGE) {
    const BlockG& c = nodes[child];
    const int64_t dc = static_cast<int64_t>(c.gridColumn) - p.gridColumn;
    if (dc >= 0) {
      AddSaturated(forwardShift, dc);
    } else {
      AddSaturated(backwardShift, -dc);
    }
    if (parent != 0) {
      const int64_t dr = static_cast<int64_t>(c.gridRow) - p.gridRow;
      if (dr >= 0) {
        AddSaturated(downShift, dr);
      } else {
        AddSaturated(upShift, -dr);
      }
    }
  }
  // Limits are charged to the parent once per link: with columnLimit 10, a parent in column 12
  // adds 2 to columnOverflow, one in column 7 adds 3 to columnSlack.
  if (child != 0 && parent != 0) {
    const int64_t e = static_cast<int64_t>(p.gridColumn) - columnLimit;
    if (e > 0) {
      AddSaturated(columnOverflow, e);
    } else {
      AddSaturated(columnSlack, -e);
    }
    const int64_t f = static_cast<int64_t>(p.gridRow) - rowLimit;
    if (f > 0) AddSaturated(rowOverflow, f);
  }
}

int BlockGList::EvaluateArrangement() {
  return layout::detail::ClampToInt(layout::detail::Score64(*this));
}

// Repeating the same call restores the order; an index out of range changes nothing.
void BlockGList::SwapOutOrders(int node, int i, int j) {
  if (node < 0 || node >= numNodes) return;
  BlockG& v = nodes[node];
  if (i < 0 || j < 0 || i >= v.numOuts || j >= v.numOuts) return;
  const int t = v.outs[i];
  v.outs[i] = v.outs[j];
  v.outs[j] = t;
}

// AssignPositions2 recognizes a parent's first link by a count of 1, so counts must restart at
// zero.
void BlockGList::ResetRefCount() {
  for (int i = 0; i < numNodes; ++i) nodes[i].refCount = 0;
}

// Clearing rowOffset matters because nodes other than towers only add to it during placement.
void BlockGList::ZeroOutPositions() {
  for (int i = 0; i < numNodes; ++i) {
    nodes[i].gridColumn = 0;
    nodes[i].gridRow = 0;
    nodes[i].rowOffset = 0;
  }
}

// A node left inactive by an earlier walk would be taken as already placed.
void BlockGList::Reactivate() {
  for (int i = 0; i < numNodes; ++i) nodes[i].state = NODE_ACTIVE;
}

void BlockGList::ResetEvalParams() {
  maxColumn = 0;
  rowsUsed = 0;
  forwardShift = 0;
  downShift = 0;
  backwardShift = 0;
  upShift = 0;
  columnOverflow = 0;
  rowOverflow = 0;
  columnSlack = 0;
  overlaps = 0;
  crowding = 0;
}

void BlockGList::ResetAll() {
  ResetRefCount();
  ZeroOutPositions();
  Reactivate();
  ResetEvalParams();
}
