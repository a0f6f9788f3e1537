/*
 * Checks how the name given to CzoODB turns into a location: aliases are applied first, "mem:"
 * names stay in memory, and other names resolve against the database directory. The directory, the
 * aliases and the memory databases are set through static calls and outlive any one handle. The
 * fixture therefore points the directory at its own temporary folder and resets all three after
 * each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OdbTestSupport.h"
#include "hostapi/odb.h"

namespace {

using odbtest::Db;
using odbtest::TempDir;
using odbtest::WriteFile;

class Locations : public ::testing::Test {
 protected:
  void SetUp() override { CzoODB::SetDatabaseDirectory(dir_.path().c_str()); }
  void TearDown() override {
    CzoODB::SetDatabaseDirectory(nullptr);
    CzoODB::ClearAliases();
    CzoODB::DropMemoryDatabases();
  }
  // A database file holding one object that names the file it came from.
  static void MakeDb(const std::string& path, const std::string& tag) {
    WriteFile(path + ".seed.json", Db("\"" + tag + "\": {}"));
    CzoODB in(0, (path + ".seed.json").c_str(), 0), out(0, path.c_str(), 1);
    ASSERT_TRUE(in.Open(0) && out.Open(0));
    ASSERT_TRUE(odbtest::CopyAll(in, out));
    ASSERT_TRUE(out.Close(0));
    in.Close(0);
    std::filesystem::remove(path + ".seed.json");
  }
  // Joins the object names without a separator, which is enough for databases of one object. On
  // failure the diagnostic comes back in angle brackets, so a failed comparison shows the reason.
  static std::string ObjectsOf(const char* name) {
    CzoODB db(0, name, 0);
    if (!db.IsValid() || !db.Open(0)) return std::string("<") + db.Diagnostic() + ">";
    std::string objects;
    CStrList names;
    db.GetObjectNames(names);
    for (int i = 0; i < names.GetLength(); ++i) objects += names.GetTextAt(i);
    db.Close(0);
    return objects;
  }
  TempDir dir_;
};

// With neither file there, the diagnostic must name both places tried. The JSON file is found
// while it is alone, and stays in place when the .db file is added, which proves that .db wins.
TEST_F(Locations, PlainNamesLookForDbThenJsonInTheDatabaseDirectory) {
  CzoODB none(0, "UTILITY", 0);
  EXPECT_FALSE(none.IsValid());
  const std::string why = none.Diagnostic();
  EXPECT_NE(why.find(dir_ / "UTILITY.db"), std::string::npos) << why;
  EXPECT_NE(why.find(dir_ / "UTILITY.json"), std::string::npos) << why;

  WriteFile(dir_ / "UTILITY.json", Db("\"FROM-JSON\": {}"));
  EXPECT_EQ(CzoODB(0, "UTILITY", 0).Location(), dir_ / "UTILITY.json");
  EXPECT_EQ(ObjectsOf("UTILITY"), "FROM-JSON");

  MakeDb(dir_ / "UTILITY.db", "FROM-DB");
  EXPECT_EQ(CzoODB(0, "UTILITY", 0).Location(), dir_ / "UTILITY.db");
  EXPECT_EQ(ObjectsOf("UTILITY"), "FROM-DB");
}

TEST_F(Locations, ModeOneCreatesNameDotDb) {
  {
    CzoODB db(0, "DIAGRAM", 1);
    ASSERT_TRUE(db.IsValid()) << db.Diagnostic();
    EXPECT_EQ(db.Location(), dir_ / "DIAGRAM.db");
    ASSERT_TRUE(db.Open(0));
    ASSERT_TRUE(db.CreateObject("X", nullptr));
    ASSERT_TRUE(db.Close(0)) << db.Diagnostic();
  }
  // Exactly one entry also shows that writing left no helper file beside the database.
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{"DIAGRAM.db"});
  EXPECT_EQ(ObjectsOf("DIAGRAM"), "X");
}

TEST_F(Locations, FileNamesResolveAgainstTheDatabaseDirectory) {
  std::filesystem::create_directory(dir_ / "sub");
  WriteFile(dir_ / "sub/model.json", Db("\"IN-SUB\": {}"));
  WriteFile(dir_ / "top.json", Db("\"TOP\": {}"));
  EXPECT_EQ(ObjectsOf("sub/model.json"), "IN-SUB");
  EXPECT_EQ(ObjectsOf("top.json"), "TOP");
  EXPECT_EQ(ObjectsOf((dir_ / "top.json").c_str()), "TOP") << "absolute names stay";

  // Two spellings of one file share one state.
  CzoODB a(0, "top.json", 0), b(0, (dir_ / "./sub/../top.json").c_str(), 0);
  ASSERT_TRUE(a.Open(0));
  // `b` was never opened itself; it reports open because both names resolve to the location that
  // `a` opened.
  EXPECT_TRUE(b.IsOpen());
  EXPECT_EQ(a.Location(), b.Location());
  a.Close(0);
}

TEST_F(Locations, AliasesComeBeforeTheDirectory) {
  // This file stays throughout, so each removed alias shows by the result falling back to
  // "DIRECTORY". Setting an alias again replaces it, null removes that one, and ClearAliases
  // removes them all.
  WriteFile(dir_ / "UTILITY.json", Db("\"DIRECTORY\": {}"));
  WriteFile(dir_ / "elsewhere.json", Db("\"ALIASED\": {}"));
  CzoODB::SetAlias("UTILITY", (dir_ / "elsewhere.json").c_str());
  EXPECT_EQ(ObjectsOf("UTILITY"), "ALIASED");

  ASSERT_TRUE(CzoODB::CreateMemoryDatabase("util", Db("\"IN-MEMORY\": {}").c_str()));
  CzoODB::SetAlias("UTILITY", "mem:util");
  EXPECT_EQ(CzoODB(0, "UTILITY", 0).Location(), "mem:util");
  EXPECT_EQ(ObjectsOf("UTILITY"), "IN-MEMORY");

  CzoODB::SetAlias("UTILITY", nullptr);
  EXPECT_EQ(ObjectsOf("UTILITY"), "DIRECTORY");
  CzoODB::SetAlias("UTILITY", "mem:util");
  CzoODB::ClearAliases();
  EXPECT_EQ(ObjectsOf("UTILITY"), "DIRECTORY");
}

TEST_F(Locations, MemoryNamesNeverTouchTheDirectory) {
  {
    // The ".db" is just part of the memory name here. The content outlives this handle, so a later
    // one can read "M" although the folder stays empty.
    CzoODB db(0, "mem:UTILITY.db", 1);
    EXPECT_EQ(db.Location(), "mem:UTILITY.db");
    ASSERT_TRUE(db.Open(0));
    ASSERT_TRUE(db.CreateObject("M", nullptr));
    ASSERT_TRUE(db.Close(0));
  }
  EXPECT_EQ(dir_.Entries(), std::vector<std::string>{});
  EXPECT_EQ(ObjectsOf("mem:UTILITY.db"), "M");
}

}  // namespace
