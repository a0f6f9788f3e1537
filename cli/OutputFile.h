#pragma once
#include <string>

namespace bfcli {

// An output built aside and moved into place only when complete. The temporary file sits in
// the target's folder (so the final rename is atomic) and keeps the target's extension (so the
// database layer picks the same format). It is removed unless Commit succeeds.
class OutputFile {
 public:
  explicit OutputFile(const std::string& target);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& TempPath() const { return temp_; }
  const std::string& Target() const { return target_; }
  // Writes `text` as the whole temporary file and flushes it to disk; throws InputError naming
  // the target when that fails.
  void Write(const std::string& text);
  // Renames the temporary file over the target; throws InputError when that fails.
  void Commit();

 private:
  std::string target_;
  std::string temp_;
  bool committed_ = false;
};

// A path the database layer reads as a file, whatever its name: names without a folder get "./".
std::string AsFilePath(const std::string& path);

// Lower-case extension with its dot (".json"), or "".
std::string Extension(const std::string& path);

}  // namespace bfcli
