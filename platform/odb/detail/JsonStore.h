#pragma once
// The JSON file format: {"blockflow": "odb", "version": 1, "objects": {...}}.
#include <string>

#include "detail/State.h"

namespace bf_odb_detail {

// Parses a whole database text into `out`. On failure returns false with `error` naming
// `shown`, the line and the object and slot where known.
bool ParseJson(const std::string& text, const std::string& shown, Content& out, std::string& error);
bool LoadJsonFile(const std::string& path, const std::string& shown, Content& out,
                  std::string& error);

// The database as file text, objects and slots in their order. Fails for a text that is not
// UTF-8, which JSON cannot carry unchanged.
bool ToJsonText(const Content& content, const std::string& shown, std::string& out,
                std::string& error);
// Writes the file durably (temporary file, flush, rename).
bool WriteJsonFile(const std::string& path, const std::string& shown, const Content& content,
                   std::string& error);

}  // namespace bf_odb_detail
