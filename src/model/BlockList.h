#pragma once
#include <memory>

#include "BlockflowExport.h"

class Block;
class BlockGList;
class CzoODB;
class StreamList;

namespace blockflow::detail {
struct BlockListStore;
}

// The ordered blocks of one diagram. Intrusive: blocks chain through their `next`, in the order
// appended; the list owns them and deletes at most `count` of them through the block's virtual
// destructor. In the flowsheet list the four edge blocks come first (initlist), then the
// equipment blocks in the order their names first appear as a stream source (BuildBlocks).
//
// Ownership of names: the list keeps every name copy it hands out (CopyName) and releases them
// with itself. Copies of a list share the chain and the names; both are released once, by the
// last of the sharing lists to go.
class BLOCKFLOW_API BlockList {
 public:
  BlockList();
  BlockList(const BlockList& other);
  // Copies the fields: both lists then share one chain of blocks.
  BlockList& operator=(const BlockList& other);
  ~BlockList();

  // Appends at the tail; the caller passes a block whose `next` is null.
  void additem(Block* block);
  Block* getfirst() { return head; }
  int numlinks() { return count; }

  // Starts an empty list with the four edge blocks, "**LEFT**", "**HIGH**", "**LOW**",
  // "**RIGHT**" in that order, and restarts the block identifiers so that the first equipment
  // block made afterwards gets 1.
  void initlist();

  // The first block, in list order, whose name equals `name` exactly; null for a null name or
  // when none matches. Blocks without a name never match.
  Block* FindBlock(const char* name);

  // Block type of `block` from its "ITEM MODEL", read through `procODB`; 0 when unreadable.
  int GetBlockType(char* block);

  // Makes one equipment block per distinct stream source name (except "**LEFT**" and names
  // already in the list), in stream-list order, of the shape its block type selects, named with
  // a copy of the source name; a column also gets its stage count. Sink names never make a
  // block, so a sink that names no block stays without one.
  void BuildBlocks(StreamList* streams);

  // Links every stream into the blocks at its ends: into the `outlets` of the block its source
  // names ("**LEFT**": the left edge) and the `inlets` of the block its sink names ("**RIGHT**":
  // the right edge), in stream-list order, raising numOutlets and numInlets. A self-loop is
  // linked once, as an outlet; an end that names no block (or no name) is linked nowhere.
  void InsertStreamsIntoBlocks(StreamList* streams);

  // Places every equipment block on the layout node whose index is its identifier (a block
  // without a node, and every edge block, stays where it is), records the largest centre x and
  // y in maxX and maxY, and places each block's ports.
  void InitialConfig2(BlockGList* layout);

  // Writes a table of the blocks to the file at `path`; a file that cannot be opened is skipped
  // silently. A block without a name is written with an empty name field.
  void display(const char* path);

  // A heap copy of `text` (null gives null) that this list keeps and releases with itself.
  char* CopyName(const char* text);

  int count;
  Block* head;
  Block* tail;
  CzoODB* procODB;
  CzoODB* blkDigODB;
  int maxX;
  int maxY;

 private:
  void Release();

  std::shared_ptr<blockflow::detail::BlockListStore> store_;
};
