#include "model/BlockList.h"
#include "model/Codes.h"
#include "process/BlockClassification.h"

// An unreadable "ITEM MODEL" gives 0 on this path (a plain block all the same); a readable text
// of any length is classified whole.
int BlockList::GetBlockType(char* block) {
  return blockflow::detail::ReadBlockType(procODB, block, 0);
}
