#include "model/BlockList.h"

#include "shapes/Block.h"

BlockList::BlockList()
    : count(0), head(nullptr), tail(nullptr), procODB(nullptr), blkDigODB(nullptr), maxX(0),
      maxY(0) {}

BlockList::~BlockList() {
  Block* b = head;
  for (int i = 0; i < count && b; ++i) {
    Block* following = b->next;
    delete b;
    b = following;
  }
}

void BlockList::additem(Block* block) {
  if (tail)
    tail->next = block;
  else
    head = block;
  tail = block;
  ++count;
}
