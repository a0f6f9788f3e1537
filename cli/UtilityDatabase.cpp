/*
 * Chooses the utility database for a run and keeps it open under the alias "UTILITY".
 * FindUtilityDatabase returns a location with a short note of its origin, and UtilitySession opens
 * that location for as long as it lives. An empty location means none was found, and the session
 * then does nothing.
 */
#include "UtilityDatabase.h"

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "Commands.h"
#include "DatabaseReader.h"
#include "hostapi/odb.h"

#ifndef BLOCKFLOW_SOURCE_DATADIR
#define BLOCKFLOW_SOURCE_DATADIR ""
#endif
#ifndef BLOCKFLOW_INSTALL_DATADIR
#define BLOCKFLOW_INSTALL_DATADIR ""
#endif

namespace bfcli {

namespace fs = std::filesystem;

namespace {

// Uses Linux's /proc link to the running program; an empty path means it could not be read.
fs::path ProgramFolder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : self.parent_path();
}

bool IsFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

}  // namespace

UtilityChoice FindUtilityDatabase(const std::string& modelPath, const std::string& option) {
  if (!option.empty()) {
    // A file named explicitly must exist; there is no fallback to the other places.
    if (!IsFile(option)) throw InputError(option + ": no such file (given with --utility)");
    return {fs::absolute(option).string(), "--utility"};
  }
  const fs::path folder = fs::absolute(modelPath).parent_path();
  // UTILITY.db wins when the folder holds both.
  for (const char* name : {"UTILITY.db", "UTILITY.json"}) {
    if (IsFile(folder / name)) return {(folder / name).string(), "the model's folder"};
  }
  std::vector<fs::path> bundled;
  const fs::path program = ProgramFolder();
  // A program in "/usr/bin" looks in "/usr/share/blockflow".
  if (!program.empty()) bundled.push_back(program.parent_path() / "share" / "blockflow");
  if (*BLOCKFLOW_INSTALL_DATADIR) bundled.emplace_back(BLOCKFLOW_INSTALL_DATADIR);
  if (*BLOCKFLOW_SOURCE_DATADIR) bundled.emplace_back(BLOCKFLOW_SOURCE_DATADIR);
  for (const auto& dir : bundled) {
    if (IsFile(dir / "UTILITY.json"))
      return {(dir / "UTILITY.json").string(), "the bundled default"};
  }
  return {"", ""};
}

UtilitySession::UtilitySession(const UtilityChoice& choice) {
  if (choice.location.empty()) return;
  // Check the file first so a broken one is reported with its name and line.
  { DatabaseReader check(choice.location, choice.location); }
  // The alias must be set before the handle below is made, as that handle names the database only
  // by it.
  CzoODB::SetAlias("UTILITY", choice.location.c_str());
  odb_ = new (0) CzoODB(1, "UTILITY", 0);
  if (!odb_->IsValid() || !(opened_ = odb_->Open(0))) {
    const std::string why = DatabaseDiagnostic(odb_);
    delete odb_;
    odb_ = nullptr;
    throw InputError(choice.location + ": cannot be read" + (why.empty() ? "" : ": " + why));
  }
}

UtilitySession::~UtilitySession() {
  if (odb_ && opened_) odb_->Close(0);
  delete odb_;
}

}  // namespace bfcli
