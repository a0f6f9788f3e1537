#pragma once
#include <string>

#include "BlockflowExport.h"

class CzoODB;

// Utility streams: a stream is one when the first line of its "DESCRIPTION" equals, ignoring
// ASCII letter case, a value of the object "Process Utilities Description" in the object
// database "UTILITY". Any failure along the way means a process stream (0).

// 1 when `stream` is a utility stream. The utility database is not touched when the stream has
// no usable description.
BLOCKFLOW_API int IsProcessUtilityStream(CzoODB* procODB, unsigned long userInstance,
                                         const char* stream);

// The first line of the object's "DESCRIPTION", with the trailing blanks of the whole text
// removed first; 1 when that line is not empty, else 0 with `description` empty.
// The char* form fills a caller's buffer of 256 characters: a line of 256 characters or more is
// refused (0, empty) rather than cut. The string form takes any length.
BLOCKFLOW_API int GetObjectDescription(CzoODB* odb, const char* object, char* description);
BLOCKFLOW_API int GetObjectDescription(CzoODB* odb, const char* object, std::string& description);

// 1 when `description` equals a utility description, ignoring letter case. Opens "UTILITY"
// (mode 0) for this one question: the handle is released on every path, and the database is
// closed exactly when this call opened it (one the host holds open stays open).
BLOCKFLOW_API int IsUtilityDescription(const char* description, unsigned long userInstance);
