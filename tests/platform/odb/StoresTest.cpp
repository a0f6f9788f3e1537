/*
 * Checks how databases live in JSON files, SQLite files and memory, and what reaches the disk and
 * when. A typical test writes a seed file, opens it through a handle with mode 0 for reading or
 * mode 1 for writing, changes it, closes it, and then compares full dumps, raw bytes, time stamps
 * or the folder's entries. Handles on one location share one open database, whose changes are
 * expected in the file once the last of them closes, so the order of Open and Close calls is part
 * of what is tested. Other cases cover files and locations that must be refused and left as they
 * were.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "OdbTestSupport.h"
#include "hostapi/odb.h"

namespace {

using odbtest::Db;
using odbtest::Dump;
using odbtest::DumpAt;
using odbtest::ReadFile;
using odbtest::Stamp;
using odbtest::TempDir;
using odbtest::WriteFile;

// Every kind, classes, units, escapes, UTF-8 and an order that is not alphabetical.
const char* kRich = R"({ "blockflow": "odb", "version": 1,
  "objects": {
    "_parent_object_": { "slots": { "AREA-1": null } },
    "AREA-1":  { "slots": { "__CLASS_ID__": 205, "T-100": null } },
    "COLUMN-DEFAULTS": { "slots": { "STAGES": 12, "Display Name": "Column" } },
    "T-100":   { "class": "COLUMN-DEFAULTS",
                 "slots": { "__CLASS_ID__": 405, "ITEM MODEL": "COLUMN",
                            "Feed 1": "CRUDE", "Bottoms Product": ["RESID", "SLOP"],
                            "EMPTY LIST": [],
                            "STAGE PRESSURE": "T-100 STAGES",
                            "TOP PRESSURE": { "number": 1.2, "units": "bar" },
                            "NEGATIVE": -0.000125, "BIG": 1e300,
                            "QUOTED": "say \"hi\"\\ \ttab\nline",
                            "UTF8": "Druck \u00fcber 5 \u00b0C" } },
    "Z-LAST": { "slots": {} },
    "A-FIRST-AFTER": { "class": "T-100", "slots": { "ONLY": "x" } }
  } })";

class Stores : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so each starts with an empty folder of
  // its own, and checks on the full list of entries are possible.
  TempDir dir_;
};

TEST_F(Stores, JsonToSqliteToJsonKeepsEverything) {
  const std::string json1 = dir_ / "one.json", sqlite = dir_ / "two.db",
                    json2 = dir_ / "three.json";
  WriteFile(json1, kRich);
  const std::string original = DumpAt(json1);
  // A failed dump is a message that starts with "<", such as "<invalid: ...", and kRich contains
  // no such character. Without this check two equal failure messages could pass as equal content.
  ASSERT_EQ(original.find('<'), std::string::npos) << original;
  EXPECT_NE(original.find("Bottoms Product = list:2|RESID|SLOP"), std::string::npos) << original;
  EXPECT_NE(original.find("TOP PRESSURE = number:1.2 units:bar"), std::string::npos);

  // The second pair reads the SQLite file that the first one wrote, so a loss in either direction
  // shows up as a difference from the original dump.
  for (auto [from, to] : {std::pair{json1, sqlite}, std::pair{sqlite, json2}}) {
    CzoODB in(0, from.c_str(), 0), out(0, to.c_str(), 1);
    ASSERT_TRUE(in.IsValid() && in.Open(0)) << in.Diagnostic();
    ASSERT_TRUE(out.IsValid() && out.Open(0)) << out.Diagnostic();
    ASSERT_TRUE(odbtest::CopyAll(in, out)) << out.Diagnostic();
    EXPECT_EQ(in.Close(0), 1);
    // The output must be closed before DumpAt reads its path, because the content is written at
    // Close.
    ASSERT_EQ(out.Close(0), 1) << out.Diagnostic();
    EXPECT_EQ(DumpAt(to), original) << to;
  }
  // The written JSON reads back the same through the in-process parser too.
  ASSERT_TRUE(CzoODB::CreateMemoryDatabase("mem:reparsed", ReadFile(json2).c_str()))
      << CzoODB::LastDiagnostic();
  EXPECT_EQ(DumpAt("mem:reparsed"), original);
  // The entries come back sorted by name, which puts "three.json" before "two.db". A temporary
  // file left behind would make the list longer.
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"one.json", "three.json", "two.db"}));
  CzoODB::DropMemoryDatabases();
}

TEST_F(Stores, ModeOneWritesAtCloseAndLeavesNoTemporaryFile) {
  for (const char* name : {"w.json", "w.db"}) {
    SCOPED_TRACE(name);
    const std::string path = dir_ / name;
    WriteFile(dir_ / "seed.json", kRich);
    {
      CzoODB seed(0, (dir_ / "seed.json").c_str(), 0), out(0, path.c_str(), 1);
      ASSERT_TRUE(seed.Open(0) && out.Open(0));
      ASSERT_TRUE(odbtest::CopyAll(seed, out));
      ASSERT_TRUE(out.Close(0)) << out.Diagnostic();
      seed.Close(0);
    }
    // The baseline is the file as the first session left it. The changes below cover an overwrite,
    // a deletion and a creation, and each is looked for in the final dump.
    const std::string before = ReadFile(path);
    CzoODB db(0, path.c_str(), 1);
    ASSERT_TRUE(db.Open(0));
    ASSERT_TRUE(db.SetValue("T-100", "Feed 1", "NEW CRUDE", 0, 0));
    ASSERT_TRUE(db.DeleteObjects("Z-LAST"));
    ASSERT_TRUE(db.CreateObject("ADDED", "T-100"));
    EXPECT_EQ(ReadFile(path), before) << "nothing written before Close";
    ASSERT_EQ(db.Close(0), 1) << db.Diagnostic();
    const std::string after = DumpAt(path);
    EXPECT_NE(after.find("Feed 1 = text:NEW CRUDE"), std::string::npos);
    EXPECT_EQ(after.find("Z-LAST"), std::string::npos);
    EXPECT_NE(after.find("[ADDED] class=T-100"), std::string::npos);
    EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"seed.json", name}));
    // Removed so that the next round finds just seed.json and its own file in the folder.
    std::filesystem::remove(path);
  }
}

TEST_F(Stores, ModeOneCreatesAnEmptyDatabaseThatReadsBack) {
  for (const char* name : {"new.db", "new.json", "new.sqlite"}) {
    const std::string path = dir_ / name;
    {
      CzoODB db(0, path.c_str(), 1);
      ASSERT_TRUE(db.IsValid()) << db.Diagnostic();
      EXPECT_FALSE(odbtest::fs::exists(path)) << "validity checks create nothing";
      ASSERT_TRUE(db.Open(0));
      // Nothing was changed since Open, yet Close must still produce a file for a new database.
      ASSERT_TRUE(db.Close(0)) << db.Diagnostic();
    }
    // An empty dump means a database that opened and has no objects; a failure to open would give
    // a text starting with "<".
    EXPECT_EQ(DumpAt(path), "") << name;
  }
  EXPECT_EQ(dir_.Entries(), (std::vector<std::string>{"new.db", "new.json", "new.sqlite"}));
}

TEST_F(Stores, ModeZeroRefusesEveryWriteAndNeverTouchesTheFile) {
  const std::string json = dir_ / "ro.json", sqlite = dir_ / "ro.db";
  WriteFile(json, kRich);
  {
    CzoODB in(0, json.c_str(), 0), out(0, sqlite.c_str(), 1);
    // The conditions run from left to right, so out.Close comes last and ro.db is complete before
    // the loop opens it.
    ASSERT_TRUE(in.Open(0) && out.Open(0) && odbtest::CopyAll(in, out) && out.Close(0));
    in.Close(0);
  }
  for (const std::string& path : {json, sqlite}) {
    SCOPED_TRACE(path);
    // Equal bytes alone would not reveal a file rewritten with the same content; the modification
    // time does, and the entry list reveals extra files.
    const std::string bytes = ReadFile(path), stamp = Stamp(path);
    const auto entries = dir_.Entries();
    CzoODB db(0, path.c_str(), 0);
    ASSERT_TRUE(db.Open(0)) << db.Diagnostic();
    CzoSlot v(nullptr, 0);
    v.SetText("x");
    // The calls run while the list is being built, in the order written. The results are checked
    // afterwards, each under the name of its call.
    const std::vector<std::pair<const char*, int>> writes = {
        {"CreateObject", db.CreateObject("NEW", nullptr)},
        {"DeleteObjects", db.DeleteObjects("T-100")},
        {"AddSlots", db.AddSlots("T-100", "NEW SLOT")},
        {"SetValue text", db.SetValue("T-100", "Feed 1", "X", 0, 0)},
        {"SetValue null", db.SetValue("T-100", "Feed 1", nullptr, 0, 0)},
        {"SetValue number", db.SetValue("T-100", "STAGES", 3.0, nullptr, 0, 0)},
        {"SetValue typed", db.SetValue("T-100", "Feed 1", v)},
    };
    for (const auto& w : writes) EXPECT_EQ(w.second, 0) << w.first;
    // The diagnostic seen here is the one left by the last refused call, the typed SetValue.
    EXPECT_NE(std::string(db.Diagnostic()).find("read-only"), std::string::npos);
    char buf[64];
    // The refused writes must not have changed the loaded content either, so the slot still reads
    // "CRUDE".
    EXPECT_TRUE(db.GetValue("T-100", "Feed 1", buf, sizeof buf, 0));
    EXPECT_STREQ(buf, "CRUDE");
    EXPECT_EQ(db.Close(0), 1);
    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_EQ(Stamp(path), stamp);
    EXPECT_EQ(dir_.Entries(), entries);
  }
}

TEST_F(Stores, HandlesOnOneDatabaseShareContentAndOpenFlag) {
  const std::string path = dir_ / "shared.db";
  CzoODB writer(0, path.c_str(), 1), reader(0, path.c_str(), 0);
  EXPECT_FALSE(reader.IsValid()) << "no file yet, and nobody has it open";
  ASSERT_TRUE(writer.Open(0));
  // Unlike `reader`, this handle is made while the writer has the database open, so it is valid
  // although no file exists at the path yet.
  CzoODB late(0, path.c_str(), 0);
  ASSERT_TRUE(late.IsValid()) << "the open database is found before its file exists";
  EXPECT_TRUE(late.IsOpen());
  ASSERT_TRUE(writer.CreateObject("A", nullptr));
  ASSERT_TRUE(writer.SetValue("A", "S", "v1", 0, 0));
  char buf[64];
  // `late` has not called Open itself: being open belongs to the shared database and not to the
  // handle.
  EXPECT_TRUE(late.GetValue("A", "S", buf, sizeof buf, 0)) << "reads through any handle";
  EXPECT_STREQ(buf, "v1");
  // The database now has two opens, one through each handle, and needs two closes.
  ASSERT_TRUE(late.Open(0));
  ASSERT_TRUE(writer.Close(0)) << writer.Diagnostic();
  EXPECT_TRUE(late.IsOpen()) << "still open through the second handle";
  // The writer has closed its own session, but it still reports open because `late` holds the
  // database.
  EXPECT_TRUE(writer.IsOpen());
  // This is the last close, after which both handles report closed and reads fail.
  ASSERT_TRUE(late.Close(0));
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_FALSE(late.IsOpen());
  EXPECT_FALSE(late.GetValue("A", "S", buf, sizeof buf, 0));

  // The next session reloads from the file.
  ASSERT_TRUE(writer.Open(0));
  ASSERT_TRUE(writer.SetValue("A", "S", "v2", 0, 0));
  // A mode 0 handle joins and leaves while the writer's "v2" is pending; the change must still
  // reach the file when the writer closes.
  ASSERT_TRUE(late.Open(0));
  EXPECT_TRUE(late.Close(0));
  EXPECT_TRUE(writer.Close(0));
  EXPECT_NE(DumpAt(path).find("S = text:v2"), std::string::npos);
}

TEST_F(Stores, ALastReadOnlySessionStillWritesWhatAWriterLeftPending) {
  const std::string path = dir_ / "pending.json";
  CzoODB reader(0, path.c_str(), 0);
  CzoODB writer(0, path.c_str(), 1);
  ASSERT_TRUE(writer.Open(0));
  // This handle has to be made after writer.Open: with mode 0 and no file, an open database is the
  // only thing it can find.
  CzoODB lateReader(0, path.c_str(), 0);
  ASSERT_TRUE(lateReader.Open(0));
  ASSERT_TRUE(writer.CreateObject("A", nullptr));
  ASSERT_TRUE(writer.Close(0));
  // Created after the writer's own Close, so B can reach the file only through the close that
  // follows.
  ASSERT_TRUE(writer.CreateObject("B", nullptr)) << "still open through the reader";
  // The last close comes from a mode 0 handle. That mode forbids changes through the handle, but
  // the pending objects A and B must still be written.
  ASSERT_TRUE(lateReader.Close(0)) << lateReader.Diagnostic();
  const std::string text = DumpAt(path);
  EXPECT_NE(text.find("[A]"), std::string::npos);
  EXPECT_NE(text.find("[B]"), std::string::npos);
}

TEST_F(Stores, MemoryDatabasesLiveUntilDropped) {
  {
    CzoODB db(0, "mem:kept", 1);
    ASSERT_TRUE(db.Open(0));
    ASSERT_TRUE(db.CreateObject("A", nullptr));
    // The handle is closed here and destroyed at the end of the block, yet the dump below still
    // finds the object.
    ASSERT_TRUE(db.Close(0));
  }
  EXPECT_EQ(DumpAt("mem:kept"), "[A] class=\n");
  CzoODB::DropMemoryDatabases();
  CzoODB gone(0, "mem:kept", 0);
  EXPECT_FALSE(gone.IsValid());
  EXPECT_NE(std::string(gone.Diagnostic()).find("mem:kept"), std::string::npos);
  // The prefix without a name is refused even in mode 1, which otherwise creates a missing memory
  // database.
  CzoODB none(0, "mem:", 1);
  EXPECT_FALSE(none.IsValid());
}

TEST(MemoryDatabases, BadJsonIsRefusedWithItsLine) {
  EXPECT_EQ(CzoODB::CreateMemoryDatabase("mem:bad",
                                         "{\"blockflow\": \"odb\",\n\"version\": 1,\n"
                                         "\"objects\": {\"A\": {\"slots\": {\"S\": true}}}}"),
            0);
  const std::string why = CzoODB::LastDiagnostic();
  EXPECT_NE(why.find("mem:bad: line 3"), std::string::npos) << why;
  EXPECT_NE(why.find("\"A\""), std::string::npos) << why;
  EXPECT_NE(why.find("\"S\""), std::string::npos) << why;
  // A refused text leaves no database behind under its name, so a mode 0 handle finds nothing.
  EXPECT_FALSE(CzoODB(0, "mem:bad", 0).IsValid());
}

// A SQLite file with the given statements run on it.
void MakeSqlite(const std::string& path, const std::vector<std::string>& sql) {
  // sqlite3_open works on the existing file, so the statements alter the database that is already
  // at the path.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  for (const std::string& s : sql)
    ASSERT_EQ(sqlite3_exec(db, s.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << s;
  sqlite3_close(db);
}

// A valid database file written by the library, whose marker a case then changes.
void MakeValidSqlite(const std::string& path) {
  CzoODB db(0, path.c_str(), 1);
  ASSERT_TRUE(db.Open(0));
  ASSERT_TRUE(db.CreateObject("A", nullptr));
  ASSERT_TRUE(db.Close(0));
}

TEST_F(Stores, BadFilesAreRefusedClearlyAndLeftUnchanged) {
  struct Case {
    const char* what;
    const char* file;
    // An empty text selects the other way of preparing the file: a valid SQLite database is
    // written and sqlUpdate is then run on it.
    std::string text;                    // file content, or "" for a SQLite case
    std::vector<std::string> sqlUpdate;  // run on a valid SQLite file
    std::vector<std::string> expected;   // pieces of the diagnostic
  };
  const std::vector<Case> cases = {
      {"malformed JSON",
       "m.json",
       "{\"blockflow\": \"odb\",\n \"version\": 1,\n \"objects\": {\n  \"A\": {\"slots\": {}}\n"
       "  \"B\": {\"slots\": {}}\n }\n}\n",
       {},
       {"m.json", "line 5", "expected '}'"}},
      {"a slot of a wrong kind",
       "k.json",
       "{\"blockflow\": \"odb\", \"version\": 1, \"objects\": {\n\"T\": {\"slots\": {\n"
       "\"ok\": 1,\n\"flag\": false}}}}",
       {},
       {"k.json", "line 4", "object \"T\", slot \"flag\""}},
      {"a list holding a number",
       "l.json",
       "{\"blockflow\": \"odb\", \"version\": 1, \"objects\": {\"T\": {\"slots\": {\"L\": "
       "[\"a\",\n 2]}}}}",
       {},
       {"l.json", "line 2", "slot \"L\"", "texts only"}},
      {"unknown JSON version",
       "v.json",
       "{\"blockflow\": \"odb\", \"version\": 2, \"objects\": {}}",
       {},
       {"v.json", "unknown format version 2"}},
      {"not a blockflow file", "n.json", "{\"objects\": {}}", {}, {"n.json", "blockflow"}},
      {"a duplicate object",
       "d.json",
       "{\"blockflow\": \"odb\", \"version\": 1, \"objects\": {\"A\": {},\n\"A\": {}}}",
       {},
       {"d.json", "line 2", "\"A\" appears twice"}},
      {"a text file named .db",
       "t.db",
       "just some text, not a database\n",
       {},
       {"t.db", "not an SQLite database"}},
      {"SQLite without marker",
       "nomark.db",
       "",
       {"DROP TABLE meta"},
       {"nomark.db", "no format marker"}},
      {"unknown SQLite version",
       "v2.db",
       "",
       {"UPDATE meta SET value = '2' WHERE key = 'version'"},
       {"v2.db", "unknown format version 2"}},
      {"a foreign SQLite file",
       "other.db",
       "",
       {"DELETE FROM meta WHERE key = 'format'"},
       {"other.db", "not a blockflow database"}},
  };
  for (const Case& c : cases) {
    // Mode 1 creates missing databases, so it must be shown that it does not replace a file it
    // cannot read with an empty one.
    for (int mode : {0, 1}) {
      SCOPED_TRACE(std::string(c.what) + ", mode " + std::to_string(mode));
      const std::string path = dir_ / c.file;
      if (!c.text.empty()) {
        WriteFile(path, c.text);
      } else {
        MakeValidSqlite(path);
        MakeSqlite(path, c.sqlUpdate);
      }
      // Taken after the file has been prepared, so any later difference comes from the handle
      // under test.
      const std::string bytes = ReadFile(path), stamp = Stamp(path);
      const auto entries = dir_.Entries();
      {
        CzoODB db(0, path.c_str(), mode);
        // The refusal may come from the constructor or from Open, and either is accepted. Open is
        // called only if the handle is valid.
        const bool refused = !db.IsValid() || !db.Open(0);
        EXPECT_TRUE(refused);
        EXPECT_FALSE(db.IsOpen());
        const std::string why = db.Diagnostic();
        for (const std::string& piece : c.expected)
          EXPECT_NE(why.find(piece), std::string::npos) << "'" << piece << "' not in: " << why;
        // The static diagnostic must agree with that of the handle that failed last.
        EXPECT_EQ(CzoODB::LastDiagnostic(), why);
        // The refused handle was never opened, so Close reports 0 and must have nothing to write.
        EXPECT_EQ(db.Close(0), 0);
      }
      EXPECT_EQ(ReadFile(path), bytes);
      EXPECT_EQ(Stamp(path), stamp);
      EXPECT_EQ(dir_.Entries(), entries) << "nothing created";
      // Mode 1 prepares the same path again. If the altered SQLite file were still there,
      // MakeValidSqlite would open that one and be refused.
      std::filesystem::remove(path);
    }
  }
}

TEST_F(Stores, MissingOrUnusableLocationsGiveAnInvalidHandle) {
  const std::string missing = dir_ / "absent.json";
  CzoODB absent(0, missing.c_str(), 0);
  EXPECT_FALSE(absent.IsValid());
  EXPECT_NE(std::string(absent.Diagnostic()).find("absent.json"), std::string::npos);
  EXPECT_EQ(absent.Open(0), 0);

  // Mode 1 may create a file but not the folders leading to it, so the handle is already invalid
  // before Open.
  const std::string noFolder = dir_ / "no/such/folder/x.db";
  CzoODB inMissingFolder(0, noFolder.c_str(), 1);
  EXPECT_FALSE(inMissingFolder.IsValid());
  EXPECT_NE(std::string(inMissingFolder.Diagnostic()).find("does not exist"), std::string::npos)
      << inMissingFolder.Diagnostic();

  CzoODB empty(0, "", 0);
  EXPECT_FALSE(empty.IsValid());
  EXPECT_NE(std::string(empty.Diagnostic()).find("empty"), std::string::npos);
  CzoODB null(0, nullptr, 1);
  EXPECT_FALSE(null.IsValid());

  // An existing folder is not a database location, even for reading.
  CzoODB folder(0, dir_.path().c_str(), 0);
  EXPECT_FALSE(folder.IsValid());
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{});
}

// The folder-permission check, run as an unprivileged user when the test runs as root (root may
// write anywhere, so it would see no refusal).
TEST_F(Stores, ModeOneRefusesAFolderThatCannotBeWritten) {
  const std::string locked = dir_ / "locked";
  odbtest::fs::create_directory(locked);
  // mkdtemp makes the temporary folder accessible to its owner only, so it is set to 0755 for
  // another user to pass through. Mode 0555 on the inner folder allows listing and reading but no
  // new entries.
  WriteFile(locked + "/existing.json", Db(""));
  ::chmod(dir_.path().c_str(), 0755);
  ::chmod(locked.c_str(), 0555);
  ::chmod((locked + "/existing.json").c_str(), 0644);
  // Returns a count instead of using EXPECT, because in the forked child the exit status is what
  // carries the result back. Three refused mode 1 locations and one readable file make 4.
  auto check = [&]() {
    int refusals = 0;
    // To its owner existing.json is writable by itself (0644), so in the run without root its
    // refusal has to come from the folder.
    for (const char* name : {"/new.db", "/new.json", "/existing.json"}) {
      CzoODB db(0, (locked + name).c_str(), 1);
      const std::string why = db.Diagnostic();
      if (!db.IsValid() && why.find(locked) != std::string::npos &&
          why.find("cannot be") != std::string::npos)
        ++refusals;
    }
    CzoODB reader(0, (locked + "/existing.json").c_str(), 0);
    if (reader.IsValid()) ++refusals;  // reading stays possible
    return refusals;
  };
  if (::geteuid() != 0) {
    EXPECT_EQ(check(), 4);
  } else {
    // The child gives up root for good, so the parent keeps the rights it needs for the rest of
    // the test and the cleanup.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The group has to change first, because after setuid the process may no longer change it.
      // Exit code 100 lies outside the 0 to 4 that check() can return. _exit skips destructors and
      // exit handlers, so the child does not remove the folder the parent still uses.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
      ::_exit(check());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit status has a meaning only if the child ended by itself and not through a signal.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 100) << "could not become an unprivileged user";
    EXPECT_EQ(WEXITSTATUS(status), 4);
  }
  ::chmod(locked.c_str(), 0755);
  // Lists the folder after all attempts, including those of the child, to show that a refused
  // location left no file behind.
  std::vector<std::string> inLocked;
  for (auto& e : odbtest::fs::directory_iterator(locked)) inLocked.push_back(e.path().filename());
  EXPECT_EQ(inLocked, std::vector<std::string>{"existing.json"}) << "nothing created";
}

}  // namespace
