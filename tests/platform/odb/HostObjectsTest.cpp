/*
 * Checks how the host objects judge their constructor arguments, how the current project and
 * scenario are stored and read back, and how live objects are counted. The stored pair and the
 * count belong to the classes, not to an object, so they outlast each test. The tests therefore
 * clear the pair when done and measure the count against its starting value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostapi/odb.h"

namespace {

// Only the project name decides; the second name may be empty. A null project counts like an empty
// one.
TEST(CzoProject, ValidWhenTheProjectNameIsNotEmpty) {
  EXPECT_EQ(CzoProject(0, "PLANT", "BASE", 0, nullptr, nullptr, 0).IsValid(), 1);
  EXPECT_EQ(CzoProject(0, "PLANT", "", 0, nullptr, nullptr, 0).IsValid(), 1);
  EXPECT_EQ(CzoProject(0, "", "BASE", 0, nullptr, nullptr, 0).IsValid(), 0);
  EXPECT_EQ(CzoProject(0, nullptr, nullptr, 0, nullptr, nullptr, 0).IsValid(), 0);
}

// Either name missing makes the case invalid. The simulator type, the last constructor argument,
// is still returned then.
TEST(CzoSimCase, ValidWhenCaseAndProjectNamesAreNotEmpty) {
  struct Case {
    const char* caseName;
    const char* project;
    int valid;
  };
  const std::vector<Case> cases = {{"dummy", "PLANT", 1},
                                   {"", "PLANT", 0},
                                   {"dummy", "", 0},
                                   {nullptr, "PLANT", 0},
                                   {"dummy", nullptr, 0}};
  for (const Case& c : cases) {
    CzoSimCase sim(0, c.caseName, c.project, nullptr, 0, 4);
    EXPECT_EQ(sim.IsValid(), c.valid)
        << (c.caseName ? c.caseName : "null") << "/" << (c.project ? c.project : "null");
    EXPECT_EQ(sim.SimulatorType(), 4);
  }
}

TEST(CzoQorLib, KeepsTheCurrentProjectAndScenario) {
  CzoQorLib::SetCurrentProjectScenario("PLANT", "BASE CASE");
  // The buffers start with text, so the empty strings expected after a failed read must have been
  // written by the call.
  char project[128] = "x", scenario[128] = "y";
  EXPECT_EQ(CzoQorLib::GetCurrentProjectScenario(project, scenario), 1);
  EXPECT_STREQ(project, "PLANT");
  EXPECT_STREQ(scenario, "BASE CASE");

  CzoQorLib::SetCurrentProjectScenario(nullptr, nullptr);
  EXPECT_EQ(CzoQorLib::GetCurrentProjectScenario(project, scenario), 0);
  EXPECT_STREQ(project, "");
  EXPECT_STREQ(scenario, "");
}

TEST(CzoQorLib, RefusesANameTheBufferCannotHoldInsteadOfCuttingIt) {
  // A 128-byte buffer holds 127 characters and the terminator, so these two lengths sit on either
  // side of the limit. One name too long empties both outputs: with "P" and `tooLong` the project
  // comes back empty as well.
  const std::string fits(127, 'p');
  const std::string tooLong(128, 'q');
  struct Case {
    std::string project, scenario;
    int result;
  };
  const std::vector<Case> cases = {
      {fits, fits, 1}, {tooLong, "S", 0}, {"P", tooLong, 0}, {tooLong, tooLong, 0}};
  for (const Case& c : cases) {
    CzoQorLib::SetCurrentProjectScenario(c.project.c_str(), c.scenario.c_str());
    char project[128] = "x", scenario[128] = "y";
    EXPECT_EQ(CzoQorLib::GetCurrentProjectScenario(project, scenario), c.result);
    if (c.result) {
      EXPECT_EQ(project, c.project);
      EXPECT_EQ(scenario, c.scenario);
    } else {
      EXPECT_STREQ(project, "");
      EXPECT_STREQ(scenario, "");
    }
    // The string form hands any length back whole.
    std::string p, s;
    EXPECT_EQ(CzoQorLib::GetCurrentProjectScenario(p, s), 1);
    EXPECT_EQ(p, c.project);
    EXPECT_EQ(s, c.scenario);
  }
  CzoQorLib::SetCurrentProjectScenario("", "");
}

TEST(CzoBaseMem, CountsEveryHostObjectFromNewToDelete) {
  // Other objects may already be alive, so the checks compare with this value instead of zero.
  const long before = CzoBaseMem::LiveObjects();
  std::vector<CzoBaseMem*> made = {
      new (0) CzoProject(0, "P", "S", 0, nullptr, nullptr, 0),
      new (0) CzoSimCase(0, "dummy", "P", nullptr, 0, 4),
      new (0) CzoODB(0, "mem:live-count", 1),
      new CzoProject(0, "P", "S", 0, nullptr, nullptr, 0),
  };
  EXPECT_EQ(CzoBaseMem::LiveObjects(), before + 4);
  long expected = before + 4;
  for (CzoBaseMem* object : made) {
    delete object;  // through the virtual destructor
    EXPECT_EQ(CzoBaseMem::LiveObjects(), --expected);
  }
  {
    // A local object never passes through operator new, so the count must not move.
    CzoProject onStack(0, "P", "S", 0, nullptr, nullptr, 0);
    EXPECT_EQ(CzoBaseMem::LiveObjects(), before) << "only the host allocator counts";
  }
  EXPECT_EQ(CzoBaseMem::LiveObjects(), before);
}

}  // namespace
