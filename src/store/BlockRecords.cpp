// Block records: one object of the block-diagram database per drawn block, named like the
// block, with its display name, centre, size and the pseudo streams of its open inlets and
// outlets.
#include <string>

#include "diagram/Diagram.h"
#include "hostapi/CzoODB.h"
#include "shapes/Block.h"
#include "store/detail/RecordObjects.h"
#include "store/detail/RecordText.h"

using blockflow::detail::WriteSlot;

void Diagram::CreateBlockFileObj(Block* block) {
  if (!block || !block->name) return;
  if (!blockflow::detail::StartRecord(blkDigODB, block->name)) return;
  const char* name = block->name;
  blockflow::detail::CopyDisplayName(procODB, blkDigODB, name);
  WriteSlot(blkDigODB, name, "Insertion Point",
            blockflow::detail::PointText(block->x, block->y, 0).c_str());
  WriteSlot(blkDigODB, name, "Height", std::to_string(block->height).c_str());
  WriteSlot(blkDigODB, name, "Width", std::to_string(block->width).c_str());
  WriteSlot(blkDigODB, name, "Inlets",
            blockflow::detail::PseudoNamesText(block->inlets, "{i}").c_str());
  WriteSlot(blkDigODB, name, "Outlets",
            blockflow::detail::PseudoNamesText(block->outlets, "{o}").c_str());
}

int Diagram::AddToBlkDigSlot(char* object, char* slot, char* value) {
  return WriteSlot(blkDigODB, object, slot, value);
}
