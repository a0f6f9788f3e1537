#pragma once
#include "BlockflowExport.h"

class Block;
class CzoODB;

// The ordered blocks of one diagram. Intrusive: blocks chain through their `next`; the list owns
// them and deletes them through the block's virtual destructor.
class BLOCKFLOW_API BlockList {
 public:
  BlockList();
  ~BlockList();
  BlockList(const BlockList&) = default;
  BlockList& operator=(const BlockList&) = default;

  void additem(Block* block);
  Block* getfirst() { return head; }
  int numlinks() { return count; }

  // Block type of `block` from its "ITEM MODEL", read through `procODB`; 0 when unreadable.
  int GetBlockType(char* block);

  int count;
  Block* head;
  Block* tail;
  CzoODB* procODB;
  CzoODB* blkDigODB;
  int maxX;
  int maxY;
};
