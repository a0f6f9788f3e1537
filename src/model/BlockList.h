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

  int count;
  Block* head;
  Block* tail;
  CzoODB* procODB;
  CzoODB* blkDigODB;
  int maxX;
  int maxY;
};
