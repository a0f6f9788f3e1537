// SQLite files: names and texts are stored as data, never as SQL, and SQL kept in a file
// (views, triggers) never runs when the library reads or writes it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "OdbTestSupport.h"
#include "hostapi/odb.h"

namespace {

using odbtest::Dump;
using odbtest::DumpAt;
using odbtest::TempDir;

// Runs statements on a file directly; "" or the first error.
std::string RunSql(const std::string& path, const std::vector<std::string>& statements) {
  // The first error stops the remaining statements, but control still reaches sqlite3_close,
  // because sqlite3_open can hand back a handle even when it fails. Closing a null handle does
  // nothing.
  sqlite3* db = nullptr;
  std::string error;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) error = "cannot open " + path;
  for (const std::string& sql : statements) {
    if (!error.empty()) break;
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
      error = sql + ": " + (message ? message : "?");
    // sqlite3_exec allocates the message and the caller must free it; sqlite3_free accepts the
    // null left by a successful statement.
    sqlite3_free(message);
  }
  sqlite3_close(db);
  return error;
}

// The first column of every row of a query, joined by ",".
std::string Query(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out;
  // Opened read-only, so that a check can neither create the file nor change what it inspects.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        db, sql.c_str(),
        [](void* text, int, char** values, char**) {
          // Called once per row, with `out` passed through as the untyped pointer. An SQL NULL
          // arrives as a null pointer and is shown as "NULL"; returning 0 lets the query go on.
          auto& s = *static_cast<std::string*>(text);
          s += (s.empty() ? "" : ",") + std::string(values[0] ? values[0] : "NULL");
          return 0;
        },
        &out, nullptr);
  }
  sqlite3_close(db);
  return out;
}

// A database file written by the library with one object.
void MakeDatabase(const std::string& path) {
  // Mode 1 creates the database, and the file is there once Close has succeeded.
  CzoODB db(0, path.c_str(), 1);
  ASSERT_TRUE(db.Open(0)) << db.Diagnostic();
  ASSERT_TRUE(db.CreateObject("A", nullptr));
  ASSERT_TRUE(db.Close(0)) << db.Diagnostic();
}

TEST(SqlSafety, NamesAndTextsWithSqlInThemAreStoredAsData) {
  // The texts mix closing quotes, comment marks, parameter placeholders, LIKE wildcards, control
  // characters, UTF-8 and a run of 5000 quotes. Each is used as an object name, slot name, value,
  // units and list item, and some as a class.
  const std::vector<std::string> texts = {
      "x'); DROP TABLE objects; --",
      "\"; DELETE FROM slots; --",
      "' OR '1'='1",
      "?1 ?2 :name @a $b",
      "a%b_c\\d",
      "line\nbreak\ttab",
      "caf\xC3\xA9",
      std::string(5000, '\''),
  };
  TempDir dir;
  const std::string path = dir / "names.db";
  {
    CzoODB db(0, path.c_str(), 1);
    ASSERT_TRUE(db.Open(0));
    ASSERT_TRUE(db.CreateObject("BASE", nullptr));
    CStrList list;
    for (const std::string& t : texts) list.Append(t.c_str(), 0);
    CzoSlot listValue;
    listValue.SetList(list);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const std::string object = texts[i] + "#" + std::to_string(i);
      const char* t = texts[i].c_str();
      // For even i the class is the text itself, which names no object because the object names
      // end in "#i"; for odd i it is the existing BASE.
      ASSERT_TRUE(db.CreateObject(object.c_str(), i % 2 ? "BASE" : t));
      ASSERT_TRUE(db.SetValue(object.c_str(), t, t, 0, 0));
      // The suffixes " n" and " l" keep the number and the list in slots of their own instead of
      // overwriting the text.
      ASSERT_TRUE(db.SetValue(object.c_str(), (texts[i] + " n").c_str(), 1.5, t, 0, 0));
      ASSERT_TRUE(db.SetValue(object.c_str(), (texts[i] + " l").c_str(), listValue));
    }
    // Taken from the open handle before Close, then compared with a dump of the reloaded file, so
    // a text changed on its way to disk or back would show.
    const std::string written = Dump(db);
    ASSERT_TRUE(db.Close(0)) << db.Diagnostic();
    EXPECT_EQ(DumpAt(path), written);
  }
  EXPECT_EQ(Query(path, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name"),
            "list_items,meta,objects,slots");
  // Eight texts plus BASE make nine objects.
  EXPECT_EQ(Query(path, "SELECT count(*) FROM objects"), std::to_string(texts.size() + 1));
  // BASE was created first, so the first object of the loop has id 2.
  EXPECT_EQ(Query(path, "SELECT name FROM objects WHERE id = 2"), texts[0] + "#0");
}

TEST(SqlSafety, TriggersInAFileDoNotRunWhenItIsWritten) {
  TempDir dir;
  const std::string path = dir / "trap.db";
  MakeDatabase(path);
  // Both triggers leave a trace if they fire: an extra key in meta, and for on_insert also an
  // emptied list_items.
  ASSERT_EQ(
      RunSql(path, {"CREATE TRIGGER on_delete AFTER DELETE ON objects BEGIN INSERT OR REPLACE "
                    "INTO meta VALUES ('deleted', 'yes'); END",
                    "CREATE TRIGGER on_insert AFTER INSERT ON slots BEGIN DELETE FROM list_items; "
                    "INSERT OR REPLACE INTO meta VALUES ('inserted', 'yes'); END"}),
      "");
  {
    CzoODB db(0, path.c_str(), 1);
    ASSERT_TRUE(db.Open(0)) << db.Diagnostic();
    CStrList list;
    list.Append("KEPT", 0);
    CzoSlot value;
    value.SetList(list);
    ASSERT_TRUE(db.SetValue("A", "L", value));
    ASSERT_TRUE(db.SetValue("A", "T", "text", 0, 0));
    ASSERT_TRUE(db.Close(0)) << db.Diagnostic();
  }
  // A key named "deleted" or "inserted" would appear here if a trigger had run.
  EXPECT_EQ(Query(path, "SELECT key FROM meta ORDER BY key"), "format,version");
  EXPECT_EQ(DumpAt(path), "[A] class=\n  L = list:1|KEPT\n  T = text:text\n");
}

TEST(SqlSafety, ViewsInAFileAreNotRead) {
  // Each file has the format marker and the tables' names, but one of them is a view: a query
  // kept in the file (it could run without end, or read what it should not) is refused unrun.
  struct Case {
    // The statements change a file that the library has just written, so the view is what sets it
    // apart from an accepted one.
    const char* what;
    std::vector<std::string> sql;
  } const cases[] = {
      {"objects",
       {"DROP TABLE list_items", "DROP TABLE slots", "DROP TABLE objects",
        "CREATE TABLE slots (object INTEGER, position INTEGER, name TEXT, kind TEXT, text TEXT, "
        "number REAL, units TEXT)",
        "CREATE TABLE list_items (object INTEGER, slot INTEGER, position INTEGER, text TEXT)",
        "CREATE VIEW objects AS SELECT 1 AS id, 'FROM-A-VIEW' AS name, NULL AS class"}},
      {"meta",
       {"ALTER TABLE meta RENAME TO old_meta",
        "CREATE VIEW meta AS SELECT key, value FROM old_meta UNION ALL SELECT 'x', 'y'"}},
  };
  for (const auto& c : cases) {
    for (int mode : {0, 1}) {
      SCOPED_TRACE(std::string(c.what) + " mode " + std::to_string(mode));
      TempDir dir;
      const std::string path = dir / "view.db";
      MakeDatabase(path);
      ASSERT_EQ(RunSql(path, c.sql), "");
      const std::string before = odbtest::ReadFile(path);
      CzoODB db(0, path.c_str(), mode);
      // Either the constructor or Open may refuse the file; Open is tried only on a valid handle.
      EXPECT_FALSE(db.IsValid() && db.Open(0));
      EXPECT_NE(std::string(db.Diagnostic()).find("view.db"), std::string::npos) << db.Diagnostic();
      CStrList names;
      EXPECT_FALSE(db.GetObjectNames(names));
      db.Close(0);
      // This holds for mode 1 as well: closing a refused handle must not write anything over the
      // file.
      EXPECT_EQ(odbtest::ReadFile(path), before);
    }
  }
}

}  // namespace
