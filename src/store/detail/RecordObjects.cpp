#include "store/detail/RecordObjects.h"

#include <cstring>
#include <string>

#include "diagram/Diagnostics.h"
#include "hostapi/CzoODB.h"
#include "store/detail/DrawingExtent.h"

namespace blockflow::detail {

bool StartRecord(CzoODB* db, const char* object) {
  if (!db || !db->IsValid() || !object || !*object) return false;
  // The bounds record's name belongs to the format: an item of that name would replace the
  // drawing's bounds, so it gets no record of its own.
  if (std::strcmp(object, kBoundsObject) == 0) {
    ReportDiagnostic(std::string("\"") + object +
                     "\" is the name of the drawing's bounds record; the item of that name was "
                     "not stored.\n");
    return false;
  }
  if (db->ObjectExists(object) && !db->DeleteObjects(object)) return false;
  return db->CreateObject(object, nullptr) != 0;
}

void CopyDisplayName(CzoODB* procODB, CzoODB* blkDigODB, const char* object) {
  if (!procODB || !blkDigODB || !object) return;
  std::string displayName;
  if (!procODB->GetValueWithInheritance(object, "Display Name", displayName)) return;
  blkDigODB->SetValue(object, "Display Name", displayName.c_str(), 0, 0);
}

int WriteSlot(CzoODB* db, const char* object, const char* slot, const char* text) {
  if (!db || !db->IsValid() || !object || !slot) return 0;
  if (!db->ObjectExists(object)) return 0;
  if (!db->AddSlots(object, slot)) return 0;
  return db->SetValue(object, slot, text, 0, 0) ? 1 : 0;
}

}  // namespace blockflow::detail
