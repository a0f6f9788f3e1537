#pragma once
#include <string>

namespace bfcli {

// An output built aside and moved into place only when complete. The temporary file,
// ".STEM.tmp-PID.EXT" for the target "STEM.EXT", sits in the target's folder (so the final rename
// is atomic) and keeps the target's extension (so the database layer picks the same format). It
// is removed unless Commit succeeds. Making one first removes what runs killed before their end
// left for the same target (see RemoveStaleTemporaries).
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
  // Renames the temporary file over the target and flushes the folder entry; throws InputError
  // when that fails. An SQLite target's rollback journal, left by a writer killed in the middle
  // of a commit, is first played back into the old file (so that it cannot be played into the
  // new one); when that cannot be done the target is not replaced.
  void Commit();

 private:
  std::string shown_;
  std::string target_;
  std::string temp_;
  bool committed_ = false;
};

// Removes, from the folder of `target`, the temporaries that the runs of processes no longer
// alive built for that target: ".STEM.tmp-PID.EXT" and the database layer's own temporary
// "..STEM.tmp-PID.EXT.tmp-XXXXXX", each with or without its "-journal". Only regular files of
// this user whose PID names no live process are removed; a file left by an earlier process with
// this process's own PID counts as stale. Returns how many were removed.
int RemoveStaleTemporaries(const std::string& target);

// A path the database layer reads as a file, whatever its name: names without a folder get "./".
std::string AsFilePath(const std::string& path);

// Lower-case extension with its dot (".json"), or "".
std::string Extension(const std::string& path);

}  // namespace bfcli
