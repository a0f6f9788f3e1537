#pragma once
// Runs the blockflow program as a child process (so that a test can kill it or limit what it
// may write) and reads back what it left on disk.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hostapi/odb.h"

namespace bffault {

namespace fs = std::filesystem;

// A fresh folder under the test's scratch area, removed afterwards.
class Scratch {
 public:
  explicit Scratch(const std::string& name) {
    const char* base = std::getenv("BF_TEST_TMP");
    path_ = fs::path(base ? base : "/tmp") / ("fault-" + name);
    Unlock();
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Scratch() {
    Unlock();
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  // Gives back the rights a test took from its folders, so that they can be removed.
  void Unlock() {
    std::error_code ec;
    if (!fs::exists(path_, ec)) return;
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::path path_;
};

inline std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Names in a folder, sorted, one a line.
inline std::string Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string text;
  for (const auto& n : names) text += n + "\n";
  return text;
}

// How the child is set up before it runs the program.
struct ChildSetup {
  // Largest file the child may write (RLIMIT_FSIZE); SIGXFSZ is ignored, so a write past it
  // fails with EFBIG as on a full disk.
  rlim_t fileSizeLimit = RLIM_INFINITY;
  // Run as the unprivileged user 65534 (only when the test runs as root).
  bool unprivileged = false;
  // Working folder of the child ("" keeps the test's).
  std::string folder;
};

constexpr uid_t kUnprivilegedId = 65534;

// Starts `blockflow ARGS...`; its standard output and error go to `outFd` (-1: discarded).
inline pid_t StartCli(const std::vector<std::string>& args, const ChildSetup& setup, int outFd) {
  std::vector<std::string> all{BF_CLI};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // The child: only calls that are safe after fork, then the program.
  const int out = outFd >= 0 ? outFd : open("/dev/null", O_WRONLY);
  dup2(out, 1);
  dup2(out, 2);
  if (!setup.folder.empty() && chdir(setup.folder.c_str()) != 0) _exit(125);
  signal(SIGXFSZ, SIG_IGN);
  if (setup.fileSizeLimit != RLIM_INFINITY) {
    rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
  }
  if (setup.unprivileged && (setgid(kUnprivilegedId) != 0 || setuid(kUnprivilegedId) != 0))
    _exit(125);
  execv(argv[0], argv.data());
  _exit(127);
}

struct CliRun {
  int status = -1;
  std::string output;  // standard output and error together
  bool Exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

inline std::ostream& operator<<(std::ostream& os, const CliRun& run) {
  if (WIFEXITED(run.status))
    os << "exit " << WEXITSTATUS(run.status);
  else if (WIFSIGNALED(run.status))
    os << "signal " << WTERMSIG(run.status);
  return os << ", output:\n" << run.output;
}

// Runs the program to its end and collects what it printed.
inline CliRun RunCli(const std::vector<std::string>& args, const ChildSetup& setup = {}) {
  CliRun run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  const pid_t pid = StartCli(args, setup, fds[1]);
  close(fds[1]);
  char chunk[4096];
  ssize_t n;
  while ((n = read(fds[0], chunk, sizeof chunk)) > 0) run.output.append(chunk, n);
  close(fds[0]);
  waitpid(pid, &run.status, 0);
  return run;
}

// Every object of a database as text (classes, slots, kinds, values, units, order), read
// through the object database (opened in `mode`); false with `error` when it does not open.
inline bool DatabaseText(const fs::path& path, std::string& text, std::string& error,
                         int mode = 0) {
  text.clear();
  CzoODB db(0, path.c_str(), mode);
  if (!db.IsValid() || !db.Open(0)) {
    error = db.Diagnostic();
    return false;
  }
  CStrList objects;
  db.GetObjectNames(objects);
  for (int i = 0; i < objects.GetLength(); ++i) {
    const char* object = objects.GetTextAt(i);
    std::string className;
    db.GetObjectClass(object, className);
    text += std::string("object ") + object + " : " + className + "\n";
    CStrList slots;
    db.GetSlots(object, slots, 0);
    for (int k = 0; k < slots.GetLength(); ++k) {
      CzoSlot v(nullptr, 0);
      db.GetValue(object, slots.GetTextAt(k), v, 0);
      text += std::string("  ") + slots.GetTextAt(k) + " = " + std::to_string(v.GetKind()) + ":";
      if (v.IsText()) text += v.Text();
      if (v.IsNumber()) {
        char number[64];
        std::snprintf(number, sizeof number, "%.17g", v.Number());
        text += std::string(number) + " " + v.Units();
      }
      if (v.IsList()) {
        const CStrList items = v.List();
        for (int j = 0; j < items.GetLength(); ++j) text += std::string("|") + items.GetTextAt(j);
      }
      text += "\n";
    }
  }
  db.Close(0);
  return true;
}

// 64-bit FNV-1a.
inline std::uint64_t Digest(const std::string& text) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// The id of a process that has ended (and been reaped): no live process owns it.
inline pid_t DeadPid() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  waitpid(pid, &status, 0);
  return pid;
}

}  // namespace bffault
