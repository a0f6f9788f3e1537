#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "Commands.h"
#include "hostapi/odb.h"

namespace bfcli {

namespace fs = std::filesystem;

namespace {

// Folder of a path the way OutputFile sees it ("." for a bare name).
std::string FolderOf(const fs::path& p) {
  return p.parent_path().empty() ? "." : p.parent_path().string();
}

// Reads a process id written in decimal without a leading zero; false for anything else.
bool ReadPid(const std::string& digits, pid_t& pid) {
  if (digits.empty() || digits.size() > 10 || digits[0] == '0') return false;
  long long value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > INT_MAX) return false;
  pid = static_cast<pid_t>(value);
  return true;
}

bool StripSuffix(std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size() ||
      text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  text.erase(text.size() - suffix.size());
  return true;
}

// The six letters and digits that mkstemp puts in place of "XXXXXX".
bool StripStoreTempSuffix(std::string& text) {
  const std::string tag = ".tmp-";
  if (text.size() < tag.size() + 6) return false;
  const std::size_t at = text.size() - 6 - tag.size();
  if (text.compare(at, tag.size(), tag) != 0) return false;
  for (std::size_t i = at + tag.size(); i < text.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(text[i]))) return false;
  text.erase(at);
  return true;
}

// The PID in `name` when it is a temporary that a run for the target STEM + EXT builds.
bool OwnTemporary(std::string name, const std::string& stem, const std::string& ext, pid_t& pid) {
  StripSuffix(name, "-journal");
  const std::string direct = "." + stem + ".tmp-";
  std::string rest;
  if (name.compare(0, direct.size() + 1, "." + direct) == 0 && StripStoreTempSuffix(name)) {
    rest = name.substr(direct.size() + 1);
  } else if (name.compare(0, direct.size(), direct) == 0) {
    rest = name.substr(direct.size());
  } else {
    return false;
  }
  return StripSuffix(rest, ext) && ReadPid(rest, pid);
}

bool Alive(pid_t pid) {
  if (pid == getpid()) return false;
  return kill(pid, 0) == 0 || errno == EPERM;
}

// SQLite plays a rollback journal back into whatever file bears its name: a journal that a
// writer killed in the middle of a commit left beside the target would be played into the file
// that replaces it. Opening the old database for writing plays it back where it belongs.
void RecoverInterruptedWrite(const std::string& target, const std::string& shown) {
  const std::string ext = Extension(target);
  if (ext != ".db" && ext != ".sqlite") return;
  const std::string journal = target + "-journal";
  std::error_code ec;
  if (!fs::exists(journal, ec)) return;
  if (fs::is_regular_file(target, ec)) {
    CzoODB old(0, target.c_str(), 1);
    if (old.IsValid() && old.Open(0)) old.Close(0);
  }
  if (fs::exists(journal, ec))
    throw InputError(shown + ": not replaced: " + journal +
                     " belongs to a write in progress or to one that cannot be undone (remove "
                     "it when no process is writing " +
                     shown + ")");
}

}  // namespace

std::string Extension(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

std::string AsFilePath(const std::string& path) {
  if (path.find('/') != std::string::npos) return path;
  return "./" + path;
}

int RemoveStaleTemporaries(const std::string& target) {
  const fs::path t(AsFilePath(target));
  const std::string stem = t.stem().string();
  const std::string ext = t.extension().string();
  const fs::path folder(FolderOf(t));
  std::error_code ec;
  int removed = 0;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    pid_t pid = 0;
    if (!OwnTemporary(name, stem, ext, pid) || Alive(pid)) continue;
    struct stat st {};
    const std::string path = (folder / name).string();
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
    if (unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

OutputFile::OutputFile(const std::string& target) : shown_(target), target_(AsFilePath(target)) {
  const fs::path t(target_);
  const std::string folder = FolderOf(t);
  std::error_code ec;
  if (!fs::exists(folder, ec))
    throw InputError(target + ": the folder " + folder + " does not exist");
  if (!fs::is_directory(folder, ec)) throw InputError(target + ": " + folder + " is not a folder");
  if (access(folder.c_str(), W_OK) != 0)
    throw InputError(target + ": the folder " + folder + " cannot be written");
  if (fs::is_directory(t, ec)) throw InputError(target + ": is a folder");
  RemoveStaleTemporaries(target_);
  temp_ = (t.parent_path() /
           ("." + t.stem().string() + ".tmp-" + std::to_string(getpid()) + t.extension().string()))
              .string();
  fs::remove(temp_, ec);
  // Permission bits do not tell everything (root, read-only mounts, /proc): try a file.
  const int probe = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (probe < 0)
    throw InputError(target + ": the folder " + folder +
                     " cannot be written: " + std::strerror(errno));
  close(probe);
  fs::remove(temp_, ec);
}

OutputFile::~OutputFile() {
  if (!committed_) {
    std::error_code ec;
    fs::remove(temp_, ec);
  }
}

void OutputFile::Write(const std::string& text) {
  std::FILE* f = std::fopen(temp_.c_str(), "wb");
  if (!f) throw InputError(shown_ + ": cannot be written: " + std::strerror(errno));
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size() &&
                       std::fflush(f) == 0 && fsync(fileno(f)) == 0;
  const int err = errno;
  if (std::fclose(f) != 0 || !written)
    throw InputError(shown_ + ": cannot be written: " + std::strerror(written ? errno : err));
}

void OutputFile::Commit() {
  RecoverInterruptedWrite(target_, shown_);
  if (std::rename(temp_.c_str(), target_.c_str()) != 0)
    throw InputError(shown_ + ": cannot be replaced: " + std::strerror(errno));
  committed_ = true;
  // The rename reaches the disk with the folder's entry.
  const int dir = open(FolderOf(fs::path(target_)).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

}  // namespace bfcli
