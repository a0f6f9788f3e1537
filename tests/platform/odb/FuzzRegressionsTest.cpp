// Faults the object-database fuzz targets found, one test each.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "OdbTestSupport.h"
#include "hostapi/odb.h"

namespace {

using odbtest::Dump;
using odbtest::DumpAt;
using odbtest::TempDir;

// The first line of SQLite's own check of the file ("ok" for a sound one).
std::string QuickCheck(const std::string& path) {
  sqlite3* db = nullptr;
  std::string result = "<cannot open>";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    result = "<cannot check>";
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return result;
}

// tests/data/odb/shared-page.db: a database whose schema tree shares a page with a table. It
// reads well, but writing into it used to overwrite the shared page: the write reported
// success and left a file that no longer opened ("malformed database schema - orphan index").
// It is now rebuilt beside and put in its place, holding what was read and what was added.
TEST(DamagedSqliteFile, WritingIntoAFileThatReadsButIsDamagedLeavesASoundDatabase) {
  TempDir dir;
  const std::string path = dir / "model.db";
  std::filesystem::copy_file(std::string(BF_SOURCE_DIR) + "/tests/data/odb/shared-page.db", path);
  ASSERT_NE(QuickCheck(path), "ok");
  const std::string before = DumpAt(path);
  ASSERT_NE(before.find("[V-101]"), std::string::npos) << before;

  {
    CzoODB db(0, path.c_str(), 1);
    ASSERT_TRUE(db.IsValid() && db.Open(0)) << db.Diagnostic();
    ASSERT_TRUE(db.CreateObject("ADDED", nullptr));
    ASSERT_TRUE(db.SetValue("ADDED", "TEXT", "written", 0, 0));
    ASSERT_EQ(db.Close(0), 1) << db.Diagnostic();
  }

  EXPECT_EQ(QuickCheck(path), "ok");
  EXPECT_EQ(DumpAt(path), before + "[ADDED] class=\n  TEXT = text:written\n");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"model.db"});
}

}  // namespace
