// Fuzz target: opening a damaged SQLite database file.
//
// The input is the whole file; the seeds are small valid databases, so the mutations are
// damaged pages, headers, records and schemas. The file is opened read-only and read whole
// (see OdbSnapshot.h); it must load or be refused with a diagnostic, never crash or hang. Then
// it is opened for writing, one object is added and the handle closed: the write must either
// be refused (with a diagnostic) or leave a database that opens again and holds everything that
// was written.
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzCheck.h"
#include "OdbSnapshot.h"
#include "ScratchDir.h"
#include "hostapi/CzoODB.h"

namespace {

constexpr const char* kMarker = "fuzz-marker";

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(f != nullptr, "cannot write %s", path.c_str());
  if (size) FUZZ_CHECK(std::fwrite(data, 1, size, f) == size, "short write to %s", path.c_str());
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = bffuzz::ScratchDir() + "/in.db";
  bffuzz::RemoveDatabaseFile(path);
  WriteFile(path, data, size);

  bffuzz::Snapshot read;
  {
    CzoODB db(0, path.c_str(), 0);
    if (!db.IsValid()) {
      FUZZ_CHECK(*db.Diagnostic() != '\0', "invalid without a reason");
      return 0;
    }
    if (!db.Open(0)) {
      FUZZ_CHECK(*db.Diagnostic() != '\0', "refused without a reason");
      return 0;
    }
    read = bffuzz::ReadAll(db, false);
    db.Close(0);
  }

  bffuzz::Snapshot written;
  {
    CzoODB db(0, path.c_str(), 1);
    if (!db.IsValid() || !db.Open(0)) return 0;
    written = bffuzz::ReadAll(db, false);
    FUZZ_CHECK(written == read, "the file reads differently for writing");
    if (db.ObjectExists(kMarker)) db.DeleteObjects(kMarker);
    FUZZ_CHECK(db.CreateObject(kMarker, nullptr), "%s", db.Diagnostic());
    FUZZ_CHECK(db.SetValue(kMarker, "TEXT", "written", 0, 0), "%s", db.Diagnostic());
    if (!db.Close(0)) {
      FUZZ_CHECK(*db.Diagnostic() != '\0', "write refused without a reason");
      return 0;
    }
  }

  CzoODB again(0, path.c_str(), 0);
  FUZZ_CHECK(again.IsValid() && again.Open(0), "written, but it does not open again: %s",
             again.Diagnostic());
  std::string text;
  FUZZ_CHECK(again.GetValue(kMarker, "TEXT", text, 0) == 1 && text == "written",
             "the written object is missing");
  // Everything else is as it was, in its order.
  bffuzz::Snapshot back = bffuzz::ReadAll(again, false);
  bffuzz::Snapshot expected;
  for (bffuzz::ObjectCopy& o : written)
    if (o.name != kMarker) expected.push_back(std::move(o));
  FUZZ_CHECK(!back.empty() && back.back().name == kMarker, "the marker is not last");
  back.pop_back();
  FUZZ_CHECK(back == expected, "the write changed what was there");
  again.Close(0);
  return 0;
}
