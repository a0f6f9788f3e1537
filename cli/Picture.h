#pragma once
#include <string>

#include "render/DiagramRecords.h"

class CzoODB;

namespace bfcli {

struct Picture {
  bfrender::DiagramRecords records;
  std::string svg;
};

// Reads the records of the open block-diagram database `diagram` and draws them; `model`, when
// given, supplies each block's "ITEM MODEL" for its icon. A record that cannot be read is bad
// input: InputError naming `shown` and the object and slot.
Picture DrawPicture(CzoODB& diagram, const std::string& shown, CzoODB* model,
                    const std::string& title);

}  // namespace bfcli
