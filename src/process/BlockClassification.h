#pragma once
#include <string>

class CzoODB;

// Block classification from the process database: a block's "ITEM MODEL" gives its block type,
// and a pumparound names its column in "BASE BLOCK". Diagram::GetBlockType,
// BlockList::GetBlockType and Diagram::IsPumparoundBlk are built on these.
namespace blockflow::detail {

// The block type for an "ITEM MODEL" text: exact, case-sensitive keywords, else BLOCK_SIMPLE.
int BlockTypeOfModel(const char* itemModel);

// The block type of `block` read through `odb`; `unreadable` when its "ITEM MODEL" cannot be
// read as a text (or there is no database).
int ReadBlockType(CzoODB* odb, const char* block, int unreadable);

// 1 when `block` is a pumparound; then `base` receives its "BASE BLOCK" text, empty when that
// cannot be read. 0 otherwise, with `base` untouched.
int ReadPumparoundBase(CzoODB* odb, const char* block, std::string& base);

}  // namespace blockflow::detail
