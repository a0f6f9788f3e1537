#pragma once
#include "BlockflowExport.h"

// Base of the drawn blocks. Blocks chain through `next` in their BlockList, which deletes them
// through the virtual destructor.
class BLOCKFLOW_API Block {
 public:
  Block();
  virtual ~Block();

  Block* next;
};
