#pragma once
#include <memory>
#include <string>

class CzoODB;

namespace bfcli {

// A database file opened read-only for the length of one command, closed and released with the
// reader. Opening it keeps it open for every other handle on the same file (the system's own
// handles then share it instead of loading it again).
class DatabaseReader {
 public:
  // `path` is the file, `shown` the name used in messages. Throws InputError naming `shown`
  // (with the line, object or slot the database layer names) when it cannot be opened.
  DatabaseReader(const std::string& path, const std::string& shown);
  ~DatabaseReader();
  DatabaseReader(const DatabaseReader&) = delete;
  DatabaseReader& operator=(const DatabaseReader&) = delete;

  CzoODB& odb() { return *odb_; }
  const std::string& shown() const { return shown_; }

 private:
  CzoODB* odb_ = nullptr;
  int opened_ = 0;
  std::string shown_;
};

// Why the latest database call failed, from the handle or the process-wide diagnostic.
std::string DatabaseDiagnostic(CzoODB* odb);

}  // namespace bfcli
