#pragma once
// A folder of the fuzzing process for the files a target writes: in memory-backed /dev/shm when
// there is one (the stores flush every write to disk), removed when the process ends.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace bffuzz {

inline const std::string& ScratchDir() {
  // Kept for the whole process: the exit handler below still needs it.
  static const std::string* dir = new std::string([] {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string base = "/dev/shm";
    if (!fs::is_directory(base, ec)) {
      const char* tmp = std::getenv("TMPDIR");
      base = tmp && *tmp ? tmp : "/tmp";
    }
    // Folders of earlier runs that crashed (and so never removed theirs) go first.
    const std::string prefix = "blockflow-fuzz-";
    for (const auto& entry : fs::directory_iterator(base, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.compare(0, prefix.size(), prefix) != 0) continue;
      const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
      if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
        std::error_code ignored;
        fs::remove_all(entry.path(), ignored);
      }
    }
    const std::string d = base + "/" + prefix + std::to_string(::getpid());
    fs::remove_all(d, ec);
    fs::create_directories(d, ec);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(ScratchDir(), ignored);
    });
    return d;
  }());
  return *dir;
}

// Removes `path` and what the stores keep beside it (a rollback journal, temporary files).
inline void RemoveDatabaseFile(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::remove(path, ec);
  fs::remove(path + "-journal", ec);
  fs::remove(path + "-wal", ec);
  fs::remove(path + "-shm", ec);
}

}  // namespace bffuzz
