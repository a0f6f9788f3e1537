// A plain database name stays in the database directory: a symbolic link placed there cannot
// lead it to a file elsewhere, and a name never opens a pipe or device. Paths (names with '/')
// are used as the host gives them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "OdbTestSupport.h"
#include "hostapi/odb.h"

namespace {

namespace fs = std::filesystem;
using odbtest::Db;
using odbtest::Stamp;
using odbtest::TempDir;
using odbtest::WriteFile;

class NameConfinement : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_ / "db");
    fs::create_directory(dir_ / "outside");
    CzoODB::SetDatabaseDirectory(Folder().c_str());
    WriteFile(dir_ / "outside/secret.json", Db("\"SECRET\": {}"));
  }
  void TearDown() override {
    CzoODB::SetDatabaseDirectory(nullptr);
    CzoODB::ClearAliases();
  }
  std::string Folder() const { return dir_ / "db"; }
  std::string In(const std::string& name) const { return Folder() + "/" + name; }
  // The objects of a database, or "<diagnostic>" when it cannot be opened.
  static std::string ObjectsOf(const std::string& name, int mode = 0) {
    CzoODB db(0, name.c_str(), mode);
    if (!db.IsValid() || !db.Open(0)) return "<" + std::string(db.Diagnostic()) + ">";
    std::string objects;
    CStrList names;
    db.GetObjectNames(names);
    for (int i = 0; i < names.GetLength(); ++i) objects += names.GetTextAt(i);
    db.Close(0);
    return objects;
  }
  TempDir dir_;
};

TEST_F(NameConfinement, LinksOutOfTheDirectoryAreRefusedForPlainNames) {
  fs::create_symlink(dir_ / "outside/secret.json", In("UTILITY.json"));
  fs::create_symlink("../outside/secret.json", In("relative.json"));
  fs::create_symlink(In("relative.json"), In("chained.json"));
  fs::create_symlink(dir_ / "outside/not-there.db", In("DANGLING.db"));
  CzoODB::SetAlias("VIA-ALIAS", "relative.json");
  struct Case {
    const char* name;
    int mode;
  } const cases[] = {
      {"UTILITY", 0},      {"UTILITY", 1},   {"relative.json", 0}, {"chained.json", 0},
      {"chained.json", 1}, {"VIA-ALIAS", 0}, {"DANGLING", 1},      {"DANGLING.db", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
    CzoODB db(0, c.name, c.mode);
    EXPECT_FALSE(db.IsValid());
    EXPECT_NE(std::string(db.Diagnostic()).find("outside the database directory"),
              std::string::npos)
        << db.Diagnostic();
  }
  EXPECT_FALSE(fs::exists(dir_ / "outside/not-there.db"));
  EXPECT_EQ(odbtest::ReadFile(dir_ / "outside/secret.json"), Db("\"SECRET\": {}"));
}

TEST_F(NameConfinement, AWriteThroughAPlantedLinkLeavesTheTargetAlone) {
  // A database outside the directory, and a link to it under the name a drawing writes.
  {
    CzoODB victim(0, (dir_ / "outside/victim.db").c_str(), 1);
    ASSERT_TRUE(victim.Open(0));
    ASSERT_TRUE(victim.CreateObject("KEEP", nullptr));
    ASSERT_TRUE(victim.Close(0)) << victim.Diagnostic();
  }
  const std::string before = Stamp(dir_ / "outside/victim.db");
  fs::create_symlink(dir_ / "outside/victim.db", In("DIAGRAM.db"));
  {
    CzoODB db(0, "DIAGRAM", 1);
    EXPECT_FALSE(db.IsValid());
    EXPECT_FALSE(db.Open(0));
    EXPECT_FALSE(db.CreateObject("OVERWRITTEN", nullptr));
    EXPECT_FALSE(db.Close(0));
  }
  EXPECT_EQ(Stamp(dir_ / "outside/victim.db"), before);
  EXPECT_EQ(ObjectsOf(dir_ / "outside/victim.db"), "KEEP");
}

TEST_F(NameConfinement, LinksWithinTheDirectoryAndGivenPathsWork) {
  WriteFile(In("real.json"), Db("\"REAL\": {}"));
  fs::create_symlink("real.json", In("UTILITY.json"));
  fs::create_symlink(In("real.json"), In("absolute-link.json"));
  EXPECT_EQ(ObjectsOf("UTILITY"), "REAL");
  EXPECT_EQ(ObjectsOf("absolute-link.json"), "REAL");

  // A path is the host's (or the user's) choice, links and ".." included.
  fs::create_symlink(dir_ / "outside/secret.json", In("away.json"));
  EXPECT_EQ(ObjectsOf("../outside/secret.json"), "SECRET");
  EXPECT_EQ(ObjectsOf(In("away.json")), "SECRET");
  EXPECT_EQ(ObjectsOf("./away.json"), "SECRET");
  CzoODB::SetAlias("UTILITY", (dir_ / "outside/secret.json").c_str());
  EXPECT_EQ(ObjectsOf("UTILITY"), "SECRET");
}

TEST_F(NameConfinement, DotNamesStayInTheDirectory) {
  for (const char* name : {"..", ".", "..."}) {
    SCOPED_TRACE(name);
    CzoODB db(0, name, 1);
    ASSERT_TRUE(db.IsValid()) << db.Diagnostic();
    EXPECT_EQ(fs::path(db.Location()).parent_path(), fs::path(Folder()));
    ASSERT_TRUE(db.Open(0));
    ASSERT_TRUE(db.Close(0)) << db.Diagnostic();
  }
  std::vector<std::string> top;
  for (const auto& e : fs::directory_iterator(dir_.path())) top.push_back(e.path().filename());
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"db", "outside"}));
}

// A file name without a known extension is read for its header only when it is a regular
// file: a pipe is refused without being opened (opening one with no writer blocks).
TEST_F(NameConfinement, APipeIsRefusedUnread) {
  const std::string pipe = In("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Held open for reading and writing, with bytes waiting, so a faulty read would not block
  // but would take them.
  const int fd = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  const char header[17] = "SQLite format 3";
  for (const std::string& name : {pipe, std::string("./pipe")}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(::write(fd, header, 16), 16);
    CzoODB db(0, name.c_str(), 0);
    EXPECT_FALSE(db.IsValid());
    EXPECT_NE(std::string(db.Diagnostic()).find("not a regular file"), std::string::npos)
        << db.Diagnostic();
    char back[32] = {};
    EXPECT_EQ(::read(fd, back, sizeof back), 16) << "the pipe was read";
  }
  ::close(fd);
}

}  // namespace
