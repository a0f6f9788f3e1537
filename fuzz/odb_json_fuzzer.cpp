// Fuzz target: the JSON database loader, through the object-database handle.
//
// The input is the text of a database file. It is loaded twice, from a .json file and as an
// in-process database made from the same text, and the two must agree. A database that loads
// is read whole, every read call checked against the others and against the reading rules
// (see OdbSnapshot.h); it is then written through the handle as a JSON file and as an SQLite
// file, and each is read back: nothing may be lost, changed or reordered. A refused file must
// come with a diagnostic that names it.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "FuzzCheck.h"
#include "OdbSnapshot.h"
#include "ScratchDir.h"
#include "hostapi/CzoODB.h"

namespace {

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(f != nullptr, "cannot write %s", path.c_str());
  if (size) FUZZ_CHECK(std::fwrite(data, 1, size, f) == size, "short write to %s", path.c_str());
  std::fclose(f);
}

// Writes `snap` to `path` through a handle in mode 1 and reads it back through a new one.
void RoundTrip(const std::string& path, const bffuzz::Snapshot& snap) {
  bffuzz::RemoveDatabaseFile(path);
  {
    CzoODB out(0, path.c_str(), 1);
    FUZZ_CHECK(out.IsValid() && out.Open(0), "%s: %s", path.c_str(), out.Diagnostic());
    bffuzz::WriteAll(out, snap);
    FUZZ_CHECK(out.Close(0), "%s: %s", path.c_str(), out.Diagnostic());
  }
  CzoODB back(0, path.c_str(), 0);
  FUZZ_CHECK(back.IsValid() && back.Open(0), "%s: %s", path.c_str(), back.Diagnostic());
  const bffuzz::Snapshot again = bffuzz::ReadAll(back, true);
  FUZZ_CHECK(again.size() == snap.size(), "%s: %zu objects back of %zu", path.c_str(), again.size(),
             snap.size());
  for (std::size_t i = 0; i < snap.size(); ++i)
    FUZZ_CHECK(again[i] == snap[i], "%s: object %zu (\"%s\") changed", path.c_str(), i,
               snap[i].name.c_str());
  back.Close(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string& dir = bffuzz::ScratchDir();
  const std::string in = dir + "/in.json";
  WriteFile(in, data, size);

  CzoODB file(0, in.c_str(), 0);
  FUZZ_CHECK(file.IsValid(), "%s: %s", in.c_str(), file.Diagnostic());
  const int loaded = file.Open(0);
  // A refusal names the file first.
  if (!loaded)
    FUZZ_CHECK(std::string(file.Diagnostic()).rfind(in + ": ", 0) == 0 &&
                   std::strlen(file.Diagnostic()) > in.size() + 2,
               "refused with \"%s\"", file.Diagnostic());

  // The in-process form takes a C string: the two agree when the text holds no NUL byte.
  const bool hasNul = text.find('\0') != std::string::npos;
  const int made = CzoODB::CreateMemoryDatabase("mem:fuzz-json", text.c_str());
  if (!made)
    FUZZ_CHECK(std::string(CzoODB::LastDiagnostic()).rfind("mem:fuzz-json: ", 0) == 0,
               "in-process load refused with \"%s\"", CzoODB::LastDiagnostic());
  if (!hasNul) FUZZ_CHECK(made == loaded, "file load %d, in-process load %d", loaded, made);
  if (!loaded) {
    CzoODB::DropMemoryDatabases();
    return 0;
  }

  // A name written with \u0000 reads as its first part through the C interface.
  const bool strict = text.find("\\u0000") == std::string::npos;
  const bffuzz::Snapshot snap = bffuzz::ReadAll(file, strict);
  if (made && !hasNul) {
    CzoODB mem(0, "mem:fuzz-json", 0);
    FUZZ_CHECK(mem.IsValid() && mem.Open(0), "mem:fuzz-json: %s", mem.Diagnostic());
    FUZZ_CHECK(bffuzz::ReadAll(mem, strict) == snap, "the in-process load differs");
    mem.Close(0);
  }
  file.Close(0);
  CzoODB::DropMemoryDatabases();
  if (!strict) return 0;

  RoundTrip(dir + "/out.json", snap);
  RoundTrip(dir + "/out.db", snap);
  return 0;
}
