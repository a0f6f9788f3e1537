// Tools of the layout engine that work on positions already set: tracing scores, proximity
// counts, vertical centring, saving outlet orders and putting the deepest branch first.
#include <cstdint>
#include <cstdlib>

#include "layout/BlockG.h"
#include "layout/BlockGList.h"
#include "layout/LayoutConstants.h"
#include "layout/detail/EvalMath.h"

using layout::detail::AddSaturated;

// Scores every link it follows, but walks a node's outlets only on the first arrival, so shared
// nodes and cycles end. Nodes must not be NODE_INACTIVE beforehand, or their outlets are skipped.
void BlockGList::TracePositions(int parent, int node) {
  if (parent < 0 || parent >= numNodes) return;
  if (node != LINK_RIGHT_EDGE && (node < 0 || node >= numNodes)) return;
  if (node != 0) ++nodes[parent].refCount;
  AddDisplacement2(parent, node);
  if (node == LINK_RIGHT_EDGE) return;
  BlockG& v = nodes[node];
  if (v.gridColumn > maxColumn) maxColumn = v.gridColumn;
  if (v.gridRow > rowsUsed) rowsUsed = v.gridRow;
  if (v.state == NODE_INACTIVE) return;
  // Marked before the recursion, so a link back to this node, even a self-loop, stops here.
  v.state = NODE_INACTIVE;
  for (int i = 0; i < v.numOuts; ++i) TracePositions(node, v.outs[i]);
}

// Visits nodes by index instead of along links, so unreachable ones count too. Totals are added
// to, not reset: with columnLimit 37, a node in column 40 adds 3 to columnOverflow.
void BlockGList::TracePositions2() {
  for (int i = 0; i < numNodes; ++i) {
    BlockG& v = nodes[i];
    if (v.state == NODE_INACTIVE) continue;
    v.state = NODE_INACTIVE;
    const int64_t e = static_cast<int64_t>(v.gridColumn) - columnLimit;
    if (e > 0) AddSaturated(columnOverflow, e);
    const int64_t f = static_cast<int64_t>(v.gridRow) - rowLimit;
    if (f > 0) AddSaturated(rowOverflow, f);
    for (int k = 0; k < v.numOuts; ++k) {
      const int c = v.outs[k];
      // A right-edge link has no node, hence no distance to measure.
      if (c == LINK_RIGHT_EDGE || c < 0 || c >= numNodes) continue;
      const BlockG& w = nodes[c];
      const int64_t dc = static_cast<int64_t>(w.gridColumn) - v.gridColumn;
      if (dc >= 0) {
        AddSaturated(forwardShift, dc);
      } else {
        AddSaturated(backwardShift, -dc);
      }
      // Rows below the left edge are not its concern.
      const int64_t dr = (i == 0 || c == 0) ? 0 : static_cast<int64_t>(w.gridRow) - v.gridRow;
      if (dr >= 0) {
        AddSaturated(downShift, dr);
      } else {
        AddSaturated(upShift, -dr);
      }
    }
  }
}

// Node 0, the left edge, is left out, and starting j at i + 1 takes each pair once.
void BlockGList::GetProximities() {
  for (int i = 1; i < numNodes; ++i) {
    const BlockG& a = nodes[i];
    for (int j = i + 1; j < numNodes; ++j) {
      const BlockG& b = nodes[j];
      const int64_t dc = std::llabs(static_cast<int64_t>(a.gridColumn) - b.gridColumn);
      const int64_t dr = std::llabs(static_cast<int64_t>(a.gridRow) - b.gridRow);
      // A shared cell counts as an overlap only, not as crowding too.
      if (dc == 0 && dr == 0) {
        AddSaturated(overlaps, 1);
      } else if ((a.blockType == LAYOUT_TOWER1 || b.blockType == LAYOUT_TOWER1) &&
                 dc < PROXIMITY_COLUMNS && dr < PROXIMITY_ROWS) {
        AddSaturated(crowding, 1);
      }
    }
  }
}

void BlockGList::CenterDrawing() {
  // Integer division rounds down: 40 rows with 31 used shift by 4. rowsUsed stays as it was, so a
  // second call would shift again.
  const int shift = (rowLimit - rowsUsed) / 2;
  if (shift <= 0) return;
  for (int i = 0; i < numNodes; ++i) nodes[i].gridRow += shift;
}

// The caller's array needs room for numOuts entries.
void BlockGList::SaveOutConfig(int node, int* outOrder) {
  if (node < 0 || node >= numNodes || outOrder == nullptr) return;
  const BlockG& v = nodes[node];
  for (int i = 0; i < v.numOuts; ++i) outOrder[i] = v.outs[i];
}

void BlockGList::ApplyOutConfig(int node, int* outOrder) {
  if (node < 0 || node >= numNodes || outOrder == nullptr) return;
  BlockG& v = nodes[node];
  for (int i = 0; i < v.numOuts; ++i) v.outs[i] = outOrder[i];
}

void BlockGList::Deactivate() {
  for (int i = 0; i < numNodes; ++i) nodes[i].state = NODE_INACTIVE;
}

// Returns the deepest level reached from node and leaves depths in state.
int BlockGList::GetMaxDepth(int node, int depth) {
  // The right edge ends a branch at the depth it is reached.
  if (node < 0 || node >= numNodes) return depth;
  BlockG& v = nodes[node];
  const int entries = ++v.refCount;
  if (v.numOuts == 0) {
    v.state = depth;
    return depth;
  }
  // Later arrivals walk the outlets again until the entry count reaches numIns, which bounds
  // cycles: with numIns 3 and a count starting at 0, the third arrival returns at once.
  if (v.state == NODE_INACTIVE) {
    v.state = depth;
  } else if (entries >= v.numIns) {
    return depth;
  }
  int deepest = 0;
  for (int i = 0; i < v.numOuts; ++i) {
    const int d = GetMaxDepth(v.outs[i], depth + 1);
    if (d > deepest) deepest = d;
  }
  return deepest;
}

void BlockGList::SetDeepestFirst() {
  if (numNodes > 0) {
    BlockG& root = nodes[0];
    int deepest = 0;
    int found = -1;
    for (int i = 0; i < root.numOuts; ++i) {
      // The previous walk left depths in state, which would pass for visited nodes.
      Deactivate();
      const int d = GetMaxDepth(root.outs[i], 0);
      // Strict comparison keeps the earliest of equally deep branches.
      if (d > deepest) {
        deepest = d;
        found = i;
      }
    }
    if (found > 0) {
      // A swap, not a rotation: [a, b, c] with c deepest becomes [c, b, a].
      const int t = root.outs[found];
      root.outs[found] = root.outs[0];
      root.outs[0] = t;
    }
  }
  Reactivate();
}
