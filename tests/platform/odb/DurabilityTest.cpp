// A session that ends without Close, or a process killed in the middle of the write at Close,
// leaves the previous content intact and readable.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

#include "OdbTestSupport.h"
#include "hostapi/odb.h"
#include "platform/odb/detail/FaultHook.h"

namespace {

using odbtest::DumpAt;
using odbtest::TempDir;

// A database of `count` objects with a few slots each.
void MakeDatabase(const std::string& path, int count) {
  CzoODB db(0, path.c_str(), 1);
  ASSERT_TRUE(db.Open(0)) << db.Diagnostic();
  for (int i = 0; i < count; ++i) {
    const std::string name = "OBJ-" + std::to_string(i);
    ASSERT_TRUE(db.CreateObject(name.c_str(), i ? "OBJ-0" : nullptr));
    db.SetValue(name.c_str(), "TEXT", ("value " + std::to_string(i)).c_str(), 0, 0);
    db.SetValue(name.c_str(), "NUMBER", i * 0.5, "kg/h", 0, 0);
  }
  ASSERT_TRUE(db.Close(0)) << db.Diagnostic();
}

// Runs `body` in a child process and returns its wait status.
template <typename Body>
int InChild(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// Changes much of the database through an open mode 1 handle.
void Rewrite(CzoODB& db) {
  db.DeleteObjects("OBJ-1");
  db.SetValue("OBJ-2", "TEXT", "changed", 0, 0);
  for (int i = 0; i < 50; ++i) db.CreateObject(("NEW-" + std::to_string(i)).c_str(), nullptr);
}

void KillHere(const char*) {
  std::raise(SIGKILL);
}

class Durability : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    path_ = dir_ / (std::string("data") + GetParam());
    MakeDatabase(path_, 200);
    before_ = DumpAt(path_);
    ASSERT_EQ(before_.find('<'), std::string::npos) << before_;
  }
  // The content is the earlier one, read in both modes.
  void ExpectIntact() {
    EXPECT_EQ(DumpAt(path_), before_);
    CzoODB db(0, path_.c_str(), 1);
    ASSERT_TRUE(db.IsValid() && db.Open(0)) << db.Diagnostic();
    EXPECT_EQ(odbtest::Dump(db), before_);
    EXPECT_TRUE(db.Close(0));
  }
  TempDir dir_;
  std::string path_;
  std::string before_;
};

TEST_P(Durability, AProcessThatExitsWithoutCloseChangesNothing) {
  const std::string path = path_;
  const int status = InChild([&] {
    CzoODB* db = new (0) CzoODB(0, path.c_str(), 1);
    if (!db->Open(0)) ::_exit(2);
    Rewrite(*db);
    ::_exit(0);  // no Close, no destructor
  });
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ExpectIntact();
}

TEST_P(Durability, AProcessKilledDuringTheWriteLeavesThePreviousContent) {
  const std::string path = path_;
  const int status = InChild([&] {
    bf_odb_detail::SetFaultHook(KillHere);
    CzoODB* db = new (0) CzoODB(0, path.c_str(), 1);
    if (!db->Open(0)) ::_exit(2);
    Rewrite(*db);
    db->Close(0);
    ::_exit(3);  // the write finished: the kill point was never reached
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  ExpectIntact();

  // And the next complete write goes through.
  {
    CzoODB db(0, path_.c_str(), 1);
    ASSERT_TRUE(db.Open(0));
    Rewrite(db);
    ASSERT_TRUE(db.Close(0)) << db.Diagnostic();
  }
  const std::string after = DumpAt(path_);
  EXPECT_NE(after, before_);
  EXPECT_NE(after.find("[NEW-49]"), std::string::npos);
  EXPECT_EQ(after.find("[OBJ-1]"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Stores, Durability, ::testing::Values(".db", ".json"),
                         [](const auto& info) { return std::string(info.param + 1); });

}  // namespace
