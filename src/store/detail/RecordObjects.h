#pragma once
// Writing records of the block-diagram database: every record is written from scratch, and its
// "Display Name" is copied whole from the process database.

class CzoODB;

namespace blockflow::detail {

// Deletes an existing object of that name and creates it again without a class. False when the
// database is missing or not valid, the name is null or empty or the bounds record's (reported),
// the old object cannot be deleted or the new one cannot be created.
bool StartRecord(CzoODB* db, const char* object);

// The process database's "Display Name" of `object`, inherited values included, set on the
// record directly; nothing is written when there is none. The text is copied whole.
void CopyDisplayName(CzoODB* procODB, CzoODB* blkDigODB, const char* object);

// Adds one slot to an existing object and sets its text; a null text leaves the added slot
// empty. 1 on success, 0 at the first failure.
int WriteSlot(CzoODB* db, const char* object, const char* slot, const char* text);

}  // namespace blockflow::detail
