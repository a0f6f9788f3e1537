#pragma once
#include <cstddef>
#include <string>

namespace bfcli {

// The store a file name selects: ".json" is JSON, ".db" and ".sqlite" are SQLite.
bool IsDatabaseFileName(const std::string& path);

// Copies every object of the database `in` (classes, slots, kinds, units and order) into a new
// database `out`, built aside and moved into place only when complete. Returns the number of
// objects. Throws InputError naming the file (and object) on bad input.
std::size_t ConvertDatabase(const std::string& in, const std::string& out);

}  // namespace bfcli
