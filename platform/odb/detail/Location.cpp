/*
 * Decides what a database name stands for and keeps one shared State per location. Resolve sorts a
 * name into an in-process database, a file, an alias or a plain name to search for, and checks it
 * for the wanted mode; Acquire then turns a usable result into the State. Both rely on one
 * process-wide Registry, which also holds the directory, the aliases and the last diagnostic.
 * Because states are found by key, a database that is already loaded resolves without a check of
 * its file's existence or permissions.
 */
#include "detail/Location.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <unordered_map>
#include <vector>

namespace bf_odb_detail {

namespace fs = std::filesystem;

namespace {

struct Registry {
  std::string directory;  // "" is the working directory
  std::map<std::string, std::string> aliases;
  // Weak, so the registry alone does not keep a state alive; an expired entry counts as absent
  // until Acquire fills or sweeps it.
  std::unordered_map<std::string, std::weak_ptr<State>> states;
  // Strong references, since an in-process database has no file to be read from again.
  std::vector<std::shared_ptr<State>> memory;  // in-process databases that exist
  // Number of entries at which Acquire next clears out the expired ones.
  std::size_t sweepAt = 64;
  std::string lastDiagnostic;
};

Registry& Reg() {
  static Registry r;
  return r;
}

const char kMemPrefix[] = "mem:";

bool StartsWithMem(const std::string& name) {
  return name.compare(0, 4, kMemPrefix) == 0;
}

// A dot counts only after the last slash: "Data.DB" gives ".db", while "/a.b/c" gives an empty
// text.
std::string LowerExtension(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  const std::string::size_type dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// A dot alone does not make a file name: "my.data" has neither a slash nor a known extension, so
// Resolve treats it as a plain name.
bool IsFileName(const std::string& name) {
  if (name.find('/') != std::string::npos) return true;
  const std::string ext = LowerExtension(name);
  return ext == ".json" || ext == ".db" || ext == ".sqlite";
}

std::string JoinDirectory(const std::string& name) {
  const std::string& dir = Reg().directory;
  if (name.empty() || name[0] == '/' || dir.empty()) return name;
  return dir + "/" + name;
}

// The path is made absolute and tidied as text only, so "./a.db" and "x/../a.db" share one key and
// the file need not exist yet.
std::string KeyOf(const std::string& path) {
  std::error_code ec;
  fs::path abs = fs::absolute(path, ec);
  if (ec) return path;
  return abs.lexically_normal().string();
}

StoreKind StoreOf(const std::string& path) {
  const std::string ext = LowerExtension(path);
  if (ext == ".json") return StoreKind::kJson;
  if (ext == ".db" || ext == ".sqlite") return StoreKind::kSqlite;
  // Any other file name: an existing file tells by its header, a new one is SQLite. Only a
  // regular file is read for its header: opening a pipe or a device could block.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !HasSqliteHeader(path))
    return StoreKind::kJson;
  return StoreKind::kSqlite;
}

bool IsLoaded(const std::string& key) {
  // Uses find because indexing would add an entry for each name merely asked about.
  auto it = Reg().states.find(key);
  if (it == Reg().states.end()) return false;
  auto state = it->second.lock();
  return state && state->loaded;
}

std::string Reason(int err) {
  return std::strerror(err);
}

// Checks of a file location; empty when usable in `mode`.
std::string CheckFile(const std::string& path, StoreKind store, int mode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // Only a missing file can lead to creating one; other errors, such as a folder that may not be
    // searched, are reported as they are.
    if (errno != ENOENT) return "cannot be read: " + Reason(errno);
    if (mode == 0) return "no such database file";
    const std::string folder = FolderOf(path);
    struct stat fst {};
    if (::stat(folder.c_str(), &fst) != 0)
      return "cannot be created: the folder " + folder + " does not exist";
    if (!S_ISDIR(fst.st_mode)) return "cannot be created: " + folder + " is not a folder";
    // Adding an entry to a folder takes both write and search permission.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
      return "cannot be created: the folder " + folder + " cannot be written";
    return "";
  }
  if (S_ISDIR(st.st_mode)) return "is a folder, not a database file";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  if (::access(path.c_str(), R_OK) != 0) return "cannot be read: " + Reason(errno);
  if (mode == 1) {
    if (::access(path.c_str(), W_OK) != 0) return "cannot be written: " + Reason(errno);
    const std::string folder = FolderOf(path);
    // Both stores write beside the file: a temporary file or the rollback journal.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
      return "cannot be written: the folder " + folder + " cannot be written";
  }
  if (store == StoreKind::kSqlite && !HasSqliteHeader(path)) return "not an SQLite database";
  return "";
}

// A name without '/' stands for an entry directly in the database directory. When that entry
// is a symbolic link, it must lead to a file of the same folder, so that a link placed there
// cannot make a plain name read or overwrite a file elsewhere. Empty when the entry is usable.
std::string LeavesFolder(const std::string& path) {
  std::error_code ec;
  fs::path at(path);
  int hops = 0;
  // Follows the links one at a time. The limit of 40 ends a chain that loops, such as two links
  // pointing at each other.
  for (; hops < 40 && fs::is_symlink(at, ec); ++hops) {
    const fs::path target = fs::read_symlink(at, ec);
    if (ec) return "cannot be read: " + ec.message();
    // A relative target starts from the folder of the link: data/a.db leading to ../b.db becomes
    // data/../b.db.
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  if (hops == 0) return "";
  if (hops == 40) return "is a chain of symbolic links that does not end";
  auto real = [](const fs::path& p, bool& ok) {
    std::error_code e;
    const fs::path full = fs::absolute(p, e);
    if (e) return ok = false, fs::path();
    // The weak form accepts a target that does not exist yet, so a link to a file still to be
    // created can be judged too.
    const fs::path resolved = fs::weakly_canonical(full, e);
    ok = ok && !e;
    return resolved;
  };
  bool ok = true;
  const fs::path folder = real(FolderOf(path), ok);
  // Both sides are fully resolved, so a folder reached through a link itself still compares equal.
  // `ok` is tested last because the call to real() on the left may clear it.
  if (real(at, ok).parent_path() == folder && ok) return "";
  return "is a symbolic link to " + at.string() + ", outside the database directory";
}

Resolved FileLocation(const std::string& path, int mode, bool inDirectory = false) {
  Resolved r;
  r.shown = path;
  if (inDirectory) {
    r.error = LeavesFolder(path);
    if (!r.error.empty()) {
      r.error = path + ": " + r.error;
      return r;
    }
  }
  r.location = KeyOf(path);
  r.store = StoreOf(path);
  // A loaded database is usable whatever the disk says, even when its file has not been written or
  // has gone.
  if (IsLoaded(r.location)) {
    r.ok = true;
    return r;
  }
  r.error = CheckFile(path, r.store, mode);
  r.ok = r.error.empty();
  if (!r.ok) r.error = path + ": " + r.error;
  return r;
}

Resolved MemoryLocation(const std::string& name, int mode) {
  Resolved r;
  r.location = name;
  r.shown = name;
  r.store = StoreKind::kMemory;
  // The prefix alone is four characters, so nothing is left for a name.
  if (name.size() == 4) {
    r.error = name + ": an in-process database needs a name after \"mem:\"";
    return r;
  }
  // Reading needs a database that is loaded; mode 1 accepts a new name, and nothing is created
  // here.
  if (mode == 0 && !IsLoaded(name)) {
    r.error = name + ": no such in-process database";
    return r;
  }
  r.ok = true;
  return r;
}

Resolved Location(const std::string& target, int mode) {
  if (StartsWithMem(target)) return MemoryLocation(target, mode);
  // Only a target without a slash is held to the database directory; a path with one may lead
  // anywhere.
  return FileLocation(JoinDirectory(target), mode, target.find('/') == std::string::npos);
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool HasSqliteHeader(const std::string& path) {
  static const char kMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                  'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char head[16] = {};
  const std::size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return n == sizeof head && std::memcmp(head, kMagic, sizeof head) == 0;
}

std::string FolderOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

Resolved Resolve(const std::string& name, int mode) {
  // A NUL would cut the path short in the system calls, which would then act on another file than
  // the one named.
  if (name.empty() || name.find('\0') != std::string::npos) {
    Resolved r;
    r.error = name.empty() ? "empty database name" : "a database name cannot hold a NUL character";
    return r;
  }
  if (StartsWithMem(name) || IsFileName(name)) return Location(name, mode);

  auto alias = Reg().aliases.find(name);
  // The alias target goes straight to Location, so it is not looked up as an alias again and gets
  // no extension added.
  if (alias != Reg().aliases.end()) return Location(alias->second, mode);

  const std::string db = JoinDirectory(name + ".db");
  const std::string json = JoinDirectory(name + ".json");
  // The .db file wins when both exist. A loaded database counts as found even without a file on
  // disk.
  for (const std::string& candidate : {db, json})
    if (IsLoaded(KeyOf(candidate)) || FileExists(candidate))
      return FileLocation(candidate, mode, true);
  if (mode == 1) return FileLocation(db, mode, true);
  Resolved r;
  r.error = "database " + name + " not found (looked for " + db + " and " + json + ")";
  return r;
}

std::shared_ptr<State> Acquire(const Resolved& where) {
  Registry& reg = Reg();
  auto& slot = reg.states[where.location];
  std::shared_ptr<State> state = slot.lock();
  if (!state) {
    state = std::make_shared<State>();
    state->location = where.location;
    state->shown = where.shown;
    state->store = where.store;
    slot = state;
  }
  // The sweep comes after the entry is filled, and `state` keeps that entry from expiring. With 10
  // entries left the next sweep waits for 2 * 10 + 64 = 84, so its cost stays small per call.
  if (reg.states.size() >= reg.sweepAt) {
    for (auto it = reg.states.begin(); it != reg.states.end();)
      it = it->second.expired() ? reg.states.erase(it) : std::next(it);
    reg.sweepAt = 2 * reg.states.size() + 64;
  }
  return state;
}

std::shared_ptr<State> MemoryState(const std::string& location) {
  Resolved r;
  r.ok = true;
  r.location = location;
  r.shown = location;
  r.store = StoreKind::kMemory;
  return Acquire(r);
}

void KeepMemory(const std::shared_ptr<State>& state) {
  for (const auto& kept : Reg().memory)
    if (kept == state) return;
  Reg().memory.push_back(state);
}

void DropMemory() {
  auto& kept = Reg().memory;
  for (auto it = kept.begin(); it != kept.end();) {
    // The state is emptied as well as released, because a pointer held elsewhere could keep it
    // alive and IsLoaded would still find it.
    if ((*it)->openCount == 0) {
      (*it)->content.Clear();
      (*it)->loaded = false;
      (*it)->dirty = false;
      it = kept.erase(it);
    } else {
      ++it;
    }
  }
}

void SetDirectory(const char* dir) {
  // Null means the working directory, like an empty text. Trailing slashes go, but a lone "/"
  // stays as the root.
  std::string d = dir ? dir : "";
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  Reg().directory = d;
}

void SetAliasEntry(const char* name, const char* location) {
  if (!name) return;
  // A null or empty location removes the alias.
  if (!location || !*location)
    Reg().aliases.erase(name);
  else
    Reg().aliases[name] = location;
}

void ClearAliasTable() {
  Reg().aliases.clear();
}

void SetLastDiagnostic(const std::string& text) {
  Reg().lastDiagnostic = text;
}
// The pointer leads into the registry's own string and holds only until the next
// SetLastDiagnostic.
const char* LastDiagnosticText() {
  return Reg().lastDiagnostic.c_str();
}

}  // namespace bf_odb_detail
