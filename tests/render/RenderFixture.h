#pragma once
// Block-diagram records for the renderer tests, loaded into in-process databases.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "hostapi/odb.h"
#include "render/DiagramRecords.h"

namespace bftest {

inline std::string FixtureText(const std::string& name) {
  std::ifstream in(std::string(BF_SOURCE_DIR) + "/tests/data/render/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// An open in-process database made from JSON text, closed with the guard.
class MemoryDatabase {
 public:
  MemoryDatabase(const std::string& name, const std::string& json) {
    const std::string location = "mem:" + name;
    if (CzoODB::CreateMemoryDatabase(location.c_str(), json.c_str()) != 1) return;
    odb_ = new (0) CzoODB(0, location.c_str(), 0);
    opened_ = odb_->Open(0);
  }
  ~MemoryDatabase() {
    if (opened_) odb_->Close(0);
    delete odb_;
    CzoODB::DropMemoryDatabases();
  }
  MemoryDatabase(const MemoryDatabase&) = delete;
  MemoryDatabase& operator=(const MemoryDatabase&) = delete;
  bool ok() const { return opened_ != 0; }
  CzoODB& odb() { return *odb_; }

 private:
  CzoODB* odb_ = nullptr;
  int opened_ = 0;
};

// A database of one object with the given slots, as JSON text.
inline std::string OneObject(const std::string& name, const std::string& slotsJson) {
  return "{\"blockflow\": \"odb\", \"version\": 1, \"objects\": {\"" + name + "\": {\"slots\": {" +
         slotsJson + "}}}}";
}

}  // namespace bftest
