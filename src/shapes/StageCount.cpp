/*
 * Follows one reference in the process database, from the column's slot to the object it names,
 * and counts that object's slots.
 */
#include "shapes/StageCount.h"

#include <string>

#include "hostapi/CStrList.h"
#include "hostapi/CzoODB.h"
#include "shapes/Tower.h"

void ReadStageCount(Tower1* tower, CzoODB* odb, const char* name) {
  if (!tower || !odb || !name) return;
  std::string stages;
  if (!odb->GetValue(name, "STAGE PRESSURE", stages, 0)) return;
  std::string slots;
  if (!odb->GetSlots(stages.c_str(), slots)) return;
  tower->numStages = list_length(slots.c_str());
}
