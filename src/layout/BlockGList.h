#pragma once
#include "BlockflowExport.h"

class BlockG;
class BlockList;
class CzoODB;
class StreamList;

// The layout engine: the graph of layout nodes and the parameters of the arrangement search.
//
// After ArrangeGBlocks every node reachable from the left edge (node 0) holds its grid column
// and row; the outlet orders are those the search kept, and the evaluation parameters describe
// that arrangement. Unreached nodes keep column 0, row 0.
class BLOCKFLOW_API BlockGList {
 public:
  BlockGList();
  ~BlockGList();
  BlockGList(const BlockGList&) = delete;
  BlockGList& operator=(const BlockGList&) = delete;

  // Builds the graph: one node for the left edge and one per equipment block (node k is the
  // block with identifier k), a link from the node of each stream's source to the node of its
  // sink (-4 for the right edge), in stream-list order. A boundary stream that is a utility
  // stream gets its utility flag and no link; a stream whose source or sink names no block is
  // left out of both link arrays.
  void BuildGBlocks(BlockList* blocks, StreamList* streams);
  // A new zero-filled byte table for `nodeCount` nodes (one byte per ordered pair); the caller
  // owns it and releases it with delete[].
  char* AllocateXrefTab(int nodeCount);

  // Arrangement search.
  void ArrangeGBlocks();
  void AssignPositions2(int parent, int node, int column);
  void AddDisplacement2(int parent, int child);
  // Lower is better. Computed in 64 bits; a score beyond the 32-bit range comes out clamped.
  int EvaluateArrangement();
  void SwapOutOrders(int node, int i, int j);
  void ResetRefCount();
  void ZeroOutPositions();
  void Reactivate();
  void ResetEvalParams();
  void ResetAll();

  // Tools on positions that are already set.
  void TracePositions(int parent, int node);
  void TracePositions2();
  void GetProximities();
  void CenterDrawing();
  void SaveOutConfig(int node, int* outOrder);
  void ApplyOutConfig(int node, int* outOrder);
  void Deactivate();
  int GetMaxDepth(int node, int depth);
  void SetDeepestFirst();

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
