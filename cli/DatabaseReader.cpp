/*
 * Opens a database for reading and turns failures into InputError texts. The constructor rules out
 * missing paths and folders first, so those get plainer messages than a failed open.
 */
#include "DatabaseReader.h"

#include <filesystem>

#include "Commands.h"
#include "hostapi/odb.h"

namespace bfcli {

std::string DatabaseDiagnostic(CzoODB* odb) {
  std::string why = odb ? odb->Diagnostic() : "";
  if (why.empty()) why = CzoODB::LastDiagnostic();
  return why;
}

DatabaseReader::DatabaseReader(const std::string& path, const std::string& shown) : shown_(shown) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) throw InputError(shown + ": no such file");
  if (std::filesystem::is_directory(path, ec)) throw InputError(shown + ": is a folder");
  odb_ = new (0) CzoODB(0, path.c_str(), 0);
  if (!odb_->IsValid() || !(opened_ = odb_->Open(0))) {
    // The reason is read before the handle is deleted, and the destructor will not run after this
    // throw.
    const std::string why = DatabaseDiagnostic(odb_);
    delete odb_;
    odb_ = nullptr;
    throw InputError(shown + ": cannot be read" + (why.empty() ? "" : ": " + why));
  }
}

DatabaseReader::~DatabaseReader() {
  if (odb_ && opened_) odb_->Close(0);
  delete odb_;
}

}  // namespace bfcli
