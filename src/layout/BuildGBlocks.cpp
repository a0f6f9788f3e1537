// Building the layout graph from the block list and the stream table.
//
// Postcondition: node k is the equipment block with identifier k (node 0 the left edge); every
// node's `ins` and `outs` hold exactly `numIns` and `numOuts` entries, in stream-list order;
// boundary streams that are utility streams carry the utility flag and no link.
#include <string>
#include <unordered_map>
#include <vector>

#include "layout/BlockG.h"
#include "layout/BlockGList.h"
#include "model/BlockList.h"
#include "model/BoundaryNames.h"
#include "model/Stream.h"
#include "model/StreamList.h"
#include "process/UtilityStreams.h"
#include "shapes/Block.h"
#include "shapes/BlockCodes.h"

namespace {

bool IsEdgeWithoutNode(const Block* b) {
  return b->id == HIGH_SIDE_ID || b->id == LOW_SIDE_ID || b->id == RIGHT_SIDE_ID;
}

// One stream as the graph sees it: the blocks its two names name (first match in list order).
struct Ends {
  Stream* stream;
  const char* source;
  const char* sink;
  Block* sourceBlock;
  Block* sinkBlock;
};

}  // namespace

void BlockGList::BuildGBlocks(BlockList* blocks, StreamList* streams) {
  // Every block with a node, in list order, and an index from name to those blocks. Matching a
  // stream against the index visits the same (block, stream) pairs as comparing every block with
  // every stream, in the same per-node order, without the quadratic walk.
  std::vector<Block*> noded;
  std::unordered_map<std::string, std::vector<Block*>> byName;
  std::unordered_map<std::string, Block*> firstByName;
  for (Block* b = blocks->getfirst(); b; b = b->next) {
    if (b->name) firstByName.emplace(b->name, b);
    if (IsEdgeWithoutNode(b)) continue;
    noded.push_back(b);
    if (b->name) byName[b->name].push_back(b);
  }
  // The left edge heads the block list (initlist); it is node 0.
  const Block* leftEdge =
      !noded.empty() && noded.front()->id == LEFT_SIDE_ID ? noded.front() : nullptr;

  numNodes = static_cast<int>(noded.size());
  delete[] nodes;
  nodes = numNodes > 0 ? new BlockG[numNodes] : nullptr;
  for (int k = 0; k < numNodes; ++k) nodes[k].nodeId = k;

  auto find = [&](const char* name) -> Block* {
    auto it = firstByName.find(name);
    return it == firstByName.end() ? nullptr : it->second;
  };
  // Node of a block: its identifier, the left edge's -1 as 0; -1 when it has none.
  auto nodeOf = [&](const Block* b) {
    const int k = b->id == LEFT_SIDE_ID ? 0 : b->id;
    return k >= 0 && k < numNodes ? k : -1;
  };

  // The streams that can be linked. A stream whose source or sink names no block (a pumparound
  // without a base column leaves one) is left out of both passes, so no link array keeps an
  // unfilled entry.
  std::vector<Ends> linkable;
  for (Stream* s = streams->getfirst(); s; s = s->next) {
    int id = 0;
    char* name = nullptr;
    char* source = nullptr;
    char* sink = nullptr;
    s->GetStreamData(id, &name, &source, &sink);
    if (!source || !sink) continue;
    const bool boundary = std::string(source) == BOUNDARY_LEFT || std::string(sink) == BOUNDARY_RIGHT;
    // Only streams that cross an edge of the drawing are tested, each once, while the left
    // edge (the first block) is walked.
    if (boundary && leftEdge && !s->IsUtilityStream() &&
        IsProcessUtilityStream(procODB, userInstance, name)) {
      s->SetUtilityStream(1);
    }
    if (s->IsUtilityStream()) continue;
    Ends e{s, source, sink, find(source), find(sink)};
    if (!e.sourceBlock || !e.sinkBlock) continue;
    linkable.push_back(e);
  }

  // Degree pass, then the arrays, then the fill pass with the same choices.
  auto visit = [&](const Ends& e, auto&& onOut, auto&& onIn) {
    if (leftEdge && std::string(e.source) == BOUNDARY_LEFT) onOut(0, e);
    if (auto it = byName.find(e.source); it != byName.end()) {
      for (Block* b : it->second) {
        const int k = nodeOf(b);
        if (k > 0) onOut(k, e);
      }
    }
    if (auto it = byName.find(e.sink); it != byName.end()) {
      for (Block* b : it->second) {
        const int k = nodeOf(b);
        // A block that is the stream's source takes it as an outlet only (a self-loop).
        if (k > 0 && std::string(e.source) != e.sink) onIn(k, e);
      }
    }
  };
  for (const Ends& e : linkable) {
    visit(e, [&](int k, const Ends&) { ++nodes[k].numOuts; },
          [&](int k, const Ends&) { ++nodes[k].numIns; });
  }
  std::vector<int> insFilled(numNodes, 0);
  std::vector<int> outsFilled(numNodes, 0);
  for (int k = 0; k < numNodes; ++k) {
    if (nodes[k].numIns > 0) nodes[k].ins = new int[nodes[k].numIns];
    if (nodes[k].numOuts > 0) nodes[k].outs = new int[nodes[k].numOuts];
  }
  for (const Ends& e : linkable) {
    visit(
        e, [&](int k, const Ends& s) { nodes[k].outs[outsFilled[k]++] = s.sinkBlock->id; },
        [&](int k, const Ends& s) {
          nodes[k].ins[insFilled[k]++] = s.sourceBlock->id == LEFT_SIDE_ID ? 0 : s.sourceBlock->id;
        });
  }

  for (const Block* b : noded) {
    if (b->id > 0 && b->id < numNodes) nodes[b->id].blockType = b->blockType;
  }
}

char* BlockGList::AllocateXrefTab(int nodeCount) {
  const int n = nodeCount > 0 ? nodeCount : 0;
  // One byte per ordered pair of nodes.
  return new char[static_cast<std::size_t>(n) * n + 1]();
}
