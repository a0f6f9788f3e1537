/*
 * Turns a block's "ITEM MODEL" text into a block type and, for a pumparound, fetches the name of
 * its base block. Both Diagram queries go through the same readers on procODB, and a model that
 * cannot be read counts there as BLOCK_SIMPLE. IsPumparoundBlk adds the step from a string of any
 * length to the caller's fixed buffer.
 */
#include "process/BlockClassification.h"

#include <cstring>

#include "diagram/Diagnostics.h"
#include "diagram/Diagram.h"
#include "hostapi/CzoODB.h"
#include "model/Codes.h"

namespace blockflow::detail {

namespace {

struct ModelKeyword {
  const char* text;
  int blockType;
};

// Compared in this order; the first exact match decides.
constexpr ModelKeyword kModelKeywords[] = {
    {"VALVE", BLOCK_VALVE},
    {"FLASH", BLOCK_FLASH},
    {"DRUM2", BLOCK_FLASH},
    {"COLUMN UNITS", BLOCK_COLUMN},
    {"COLUMN", BLOCK_COLUMN},
    {"KX_TOWER", BLOCK_COLUMN},
    {"TRAYCOL", BLOCK_COLUMN},
    {"CASCADEX", BLOCK_COLUMN},
    {"SIDESTRIPPER", BLOCK_SIDESTRIPPER},
    {"PUMPAROUND", BLOCK_PUMPAROUND},
};

}  // namespace

int BlockTypeOfModel(const char* itemModel) {
  for (const ModelKeyword& keyword : kModelKeywords) {
    if (std::strcmp(itemModel, keyword.text) == 0) return keyword.blockType;
  }
  return BLOCK_SIMPLE;
}

int ReadBlockType(CzoODB* odb, const char* block, int unreadable) {
  if (!odb || !block) return unreadable;
  std::string model;
  if (!odb->GetValue(block, "ITEM MODEL", model, 0)) return unreadable;
  return BlockTypeOfModel(model.c_str());
}

int ReadPumparoundBase(CzoODB* odb, const char* block, std::string& base) {
  if (ReadBlockType(odb, block, BLOCK_SIMPLE) != BLOCK_PUMPAROUND) return 0;
  std::string text;
  // A pumparound without a readable base still returns 1, so the text is emptied to keep anything
  // from a failed read out of the result.
  if (!odb->GetValue(block, "BASE BLOCK", text, 0)) text.clear();
  base = std::move(text);
  return 1;
}

}  // namespace blockflow::detail

int Diagram::GetBlockType(char* block) {
  return blockflow::detail::ReadBlockType(procODB, block, BLOCK_SIMPLE);
}

int Diagram::IsPumparoundBlk(char* block, char* baseBlock) {
  std::string base;
  if (!blockflow::detail::ReadPumparoundBase(procODB, block, base)) return 0;
  // The caller's buffer holds 512 characters; a longer column name is refused whole rather
  // than cut, and the block still counts as a pumparound.
  if (base.size() >= 512) {
    blockflow::ReportDiagnostic("Block \"" + std::string(block) + "\": its BASE BLOCK name of " +
                                std::to_string(base.size()) +
                                " characters is longer than 511; it was not returned.\n");
    base.clear();
  }
  // The size + 1 carries the terminator: 511 characters fill the 512 bytes exactly, and a refused
  // name writes a single zero byte. When the block is no pumparound, the buffer is not written at
  // all.
  std::memcpy(baseBlock, base.c_str(), base.size() + 1);
  return 1;
}
