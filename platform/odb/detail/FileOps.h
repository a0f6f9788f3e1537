#pragma once
// Durable file replacement: write beside the target, flush to disk, rename over it.
#include <string>

namespace bf_odb_detail {

// Makes an empty temporary file in the folder of `path` and returns its open descriptor (-1 and
// `error` on failure). The file has the permissions `path` has, or the usual ones for a new file.
int MakeTempBeside(const std::string& path, std::string& tempPath, std::string& error);

// Flushes the folder entry of a rename to disk.
void SyncFolder(const std::string& folder);

// Writes `bytes` to a temporary file beside `path`, flushes it, calls the fault point `point`
// and renames it over `path`. On failure `path` is unchanged and no temporary file remains.
bool ReplaceFile(const std::string& path, const std::string& bytes, const char* point,
                 std::string& error);

}  // namespace bf_odb_detail
