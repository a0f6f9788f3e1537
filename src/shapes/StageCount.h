#pragma once
// The stage count of a column, read from the process database when the column block is built.
// Internal to the system: the block list calls it; it is not part of the exported interface.

class CzoODB;
class Tower1;

// Fills the column's numStages with the number of slots of the object that its own slot
// "STAGE PRESSURE" names in `odb`. Texts of any length are read whole. When the slot cannot be
// read as a text, or names no object, numStages keeps its value (0 after construction).
void ReadStageCount(Tower1* tower, CzoODB* odb, const char* name);
