#pragma once
// Where a database name leads, the process-wide registry of shared states, and the settings and
// diagnostics the host reaches through CzoODB's static members.
#include <memory>
#include <string>

#include "detail/State.h"

namespace bf_odb_detail {

struct Resolved {
  bool ok = false;
  std::string location;  // registry key
  std::string shown;     // name for diagnostics
  StoreKind store = StoreKind::kMemory;
  std::string error;  // why the name cannot be used in this mode
};

// Resolves `name` and checks, without creating anything, that it can be read (mode 0) or
// created or written (mode 1).
Resolved Resolve(const std::string& name, int mode);

// The shared state of a resolved location, made on first use.
std::shared_ptr<State> Acquire(const Resolved& where);
// The registered in-process database "mem:NAME" (made, not loaded, when absent).
std::shared_ptr<State> MemoryState(const std::string& location);
// Forgets every in-process database no handle has open.
void DropMemory();
// Keeps an in-process database alive for the life of the process.
void KeepMemory(const std::shared_ptr<State>& state);

void SetDirectory(const char* dir);
void SetAliasEntry(const char* name, const char* location);
void ClearAliasTable();

void SetLastDiagnostic(const std::string& text);
const char* LastDiagnosticText();

// File helpers shared by the stores.
bool FileExists(const std::string& path);
// The first 16 bytes are the SQLite file header.
bool HasSqliteHeader(const std::string& path);
// Folder of a file path ("." for a bare name).
std::string FolderOf(const std::string& path);

}  // namespace bf_odb_detail
