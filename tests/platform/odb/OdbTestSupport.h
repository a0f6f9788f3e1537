#pragma once
// Shared helpers of the object-database tests: temporary folders, file contents and a full
// textual dump of a database for whole-content comparisons.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "hostapi/odb.h"

namespace odbtest {

namespace fs = std::filesystem;

// A fresh folder under BF_TEST_TMP (or the system temporary folder), removed afterwards.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("BF_TEST_TMP");
    fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
    fs::create_directories(root);
    std::string pattern = (root / "odb-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) ADD_FAILURE() << "mkdtemp failed under " << root;
    path_ = buf.data();
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto& e : fs::recursive_directory_iterator(path_, ec))
      if (e.is_directory(ec))
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Names of everything in the folder, sorted.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Size and modification time, to show a file was not touched.
inline std::string Stamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "missing";
  return std::to_string(st.st_size) + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec);
}

// Every object in order with its class and every slot with its kind, value and units.
inline std::string Dump(CzoODB& db) {
  std::ostringstream out;
  CStrList objects;
  if (!db.GetObjectNames(objects)) return "<unreadable: " + std::string(db.Diagnostic()) + ">";
  for (int i = 0; i < objects.GetLength(); ++i) {
    const char* name = objects.GetTextAt(i);
    std::string cls;
    db.GetObjectClass(name, cls);
    out << "[" << name << "] class=" << cls << "\n";
    CStrList slots;
    db.GetSlots(name, slots, 0);
    for (int k = 0; k < slots.GetLength(); ++k) {
      const char* slot = slots.GetTextAt(k);
      CzoSlot v(nullptr, 0);
      db.GetValue(name, slot, v, 0);
      out << "  " << slot << " = ";
      if (v.IsText()) out << "text:" << v.Text();
      if (v.IsNumber()) {
        std::ostringstream num;
        num.precision(17);
        num << v.Number();
        out << "number:" << num.str() << " units:" << v.Units();
      }
      if (v.IsList()) {
        const CStrList list = v.List();
        out << "list:" << list.GetLength();
        for (int j = 0; j < list.GetLength(); ++j) out << "|" << list.GetTextAt(j);
      }
      if (v.IsEmpty()) out << "empty";
      out << "\n";
    }
  }
  return out.str();
}

// Dump of a database that this call opens and closes.
inline std::string DumpAt(const std::string& location) {
  CzoODB db(0, location.c_str(), 0);
  if (!db.IsValid()) return "<invalid: " + std::string(db.Diagnostic()) + ">";
  if (!db.Open(0)) return "<not opened: " + std::string(db.Diagnostic()) + ">";
  std::string text = Dump(db);
  db.Close(0);
  return text;
}

// Copies every object of `from` into `to` (both open), as the conversion command does.
inline bool CopyAll(CzoODB& from, CzoODB& to) {
  CStrList objects;
  if (!from.GetObjectNames(objects)) return false;
  for (int i = 0; i < objects.GetLength(); ++i) {
    const char* name = objects.GetTextAt(i);
    std::string cls;
    from.GetObjectClass(name, cls);
    if (!to.CreateObject(name, cls.empty() ? nullptr : cls.c_str())) return false;
    CStrList slots;
    from.GetSlots(name, slots, 0);
    for (int k = 0; k < slots.GetLength(); ++k) {
      CzoSlot v(nullptr, 0);
      if (!from.GetValue(name, slots.GetTextAt(k), v, 0)) return false;
      if (!to.SetValue(name, slots.GetTextAt(k), v)) return false;
    }
  }
  return true;
}

inline std::string Db(const std::string& objects) {
  return "{\"blockflow\": \"odb\", \"version\": 1, \"objects\": {" + objects + "}}";
}

}  // namespace odbtest
