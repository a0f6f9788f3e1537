#pragma once
// Test helpers: in-process databases from short JSON texts.
#include <string>

#include "hostapi/CzoODB.h"

namespace bftest {

// Makes "mem:NAME" from the objects of a JSON database, written as the text inside
// "objects": { ... }. Returns the database name to hand to the system.
inline std::string MemDb(const std::string& name, const std::string& objects) {
  const std::string text =
      "{\"blockflow\": \"odb\", \"version\": 1, \"objects\": {" + objects + "}}";
  const std::string location = "mem:" + name;
  if (!CzoODB::CreateMemoryDatabase(location.c_str(), text.c_str())) return "";
  return location;
}

}  // namespace bftest
