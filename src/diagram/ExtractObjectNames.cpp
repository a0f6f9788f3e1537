// Object name extraction: the first stage of GetDrawingData.
//
// Postcondition: `blockNames` holds the objects of class 405 placed in the areas (objects of
// class 205 among the slots of "_parent_object_", then "_other_object_"), area by area in slot
// order, a block of two areas twice; `streamNames` holds the objects of class 705 among the
// slots of "stream_list", in slot order.
#include <cmath>

#include "diagram/Diagram.h"
#include "hostapi/CStrList.h"
#include "hostapi/CzoODB.h"

namespace {

constexpr double kAreaClass = 205.0;
constexpr double kBlockClass = 405.0;
constexpr double kStreamClass = 705.0;

// The object's "__CLASS_ID__" truncated toward zero equals `classId`; an id that cannot be read
// as a number selects nothing.
bool HasClass(CzoODB* odb, const char* object, double classId) {
  double value = 0.0;
  if (!object || !odb->GetValue(object, "__CLASS_ID__", value, nullptr, 0)) return false;
  return std::trunc(value) == classId;
}

}  // namespace

void Diagram::ExtractObjectNames() {
  if (!valid) return;
  CStrList candidates;
  procODB->GetSlots("_parent_object_", candidates, 0);
  if (procODB->ObjectExists("_other_object_")) candidates.Append("_other_object_", 0);
  for (int i = 0; i < candidates.GetLength(); ++i) {
    const char* name = candidates.GetTextAt(i);
    if (HasClass(procODB, name, kAreaClass)) ExtractAreaObjects(const_cast<char*>(name));
  }

  CStrList streams;
  procODB->GetSlots("stream_list", streams, 0);
  for (int i = 0; i < streams.GetLength(); ++i) {
    const char* name = streams.GetTextAt(i);
    if (HasClass(procODB, name, kStreamClass)) AddToStreamNamesList(const_cast<char*>(name));
  }
}

void Diagram::ExtractAreaObjects(char* area) {
  if (!procODB || !area) return;
  CStrList objects;
  procODB->GetSlots(area, objects, 0);
  for (int i = 0; i < objects.GetLength(); ++i) {
    const char* name = objects.GetTextAt(i);
    if (HasClass(procODB, name, kBlockClass)) AddToBlockNamesList(const_cast<char*>(name));
  }
}

void Diagram::AddToStreamNamesList(char* name) {
  streamNames.Append(name, 0);
}

void Diagram::AddToBlockNamesList(char* name) {
  blockNames.Append(name, 0);
}
