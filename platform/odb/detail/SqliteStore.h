#pragma once
// The SQLite file store. Schema (version 1):
//   meta(key TEXT PRIMARY KEY, value TEXT)  -- ('format', 'blockflow-odb'), ('version', '1')
//   objects(id INTEGER PRIMARY KEY, name TEXT UNIQUE, class TEXT)      -- id gives the order
//   slots(object, position, name, kind, text, number, units)            -- position gives order
//   list_items(object, slot, position, text)                            -- texts of list slots
#include <string>

#include "detail/State.h"

namespace bf_odb_detail {

// Loads the whole database. `readOnly` opens the file without any right to change it.
bool LoadSqliteFile(const std::string& path, const std::string& shown, bool readOnly, Content& out,
                    std::string& error);

// Replaces the stored content in one transaction (a new file is built aside and renamed into
// place), so an interrupted write leaves the previous content.
bool WriteSqliteFile(const std::string& path, const std::string& shown, const Content& content,
                     std::string& error);

}  // namespace bf_odb_detail
