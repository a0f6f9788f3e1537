/*
 * Checks whether a stream counts as a utility stream, which holds when the first line of its
 * DESCRIPTION equals, apart from letter case, an entry in the utility database's list. The fixture
 * opens the process database itself and reaches the utility database through the alias "UTILITY",
 * which single tests point elsewhere to provoke failures. Two side effects are watched throughout:
 * queries must release the handles they make, and they must leave the utility database open or
 * closed as they found it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hostapi/odb.h"
#include "process/UtilityStreams.h"
#include "support/MemDb.h"

namespace {

// At 300 characters it is too long for the 256-byte buffers below, while the same text stands in
// the utility list and so matches when it is read whole.
const std::string kLongDescription(300, 'D');

// Inside the raw string, \n is a JSON escape that turns into a line break only when the database
// text is parsed.
const std::string kProcess = R"(
  "CW": {"slots": {"DESCRIPTION": "Cooling Water"}},
  "CW-BLANKS": {"slots": {"DESCRIPTION": "cooling water   "}},
  "CW-LINES": {"slots": {"DESCRIPTION": "COOLING WATER\nsupply header 3  "}},
  "CW-LINE-BLANKS": {"slots": {"DESCRIPTION": "Cooling Water  \nsupply"}},
  "CW-LEADING": {"slots": {"DESCRIPTION": "  Cooling Water"}},
  "BLANKS": {"slots": {"DESCRIPTION": "     "}},
  "NEWLINE-FIRST": {"slots": {"DESCRIPTION": "\nCooling Water"}},
  "NUMBER": {"slots": {"DESCRIPTION": 12}},
  "NODESC": {"slots": {"__CLASS_ID__": 705}},
  "CRUDE": {"slots": {"DESCRIPTION": "Crude feed"}},
  "STEAM": {"slots": {"DESCRIPTION": "LP STEAM"}},
  "LONG": {"slots": {"DESCRIPTION": ")" +
                             kLongDescription + R"(   "}}
)";

// Descriptions are matched against the slot values, not the slot names. The number and the null in
// the list name no utility and must not disturb the search.
const std::string kUtilities = R"(
  "Process Utilities Description": {"slots": {
      "CW": "COOLING WATER", "LPS": "lp steam", "N": 3, "E": null,
      "L": ")" + kLongDescription +
                               R"("}}
)";

// The process database is opened here; "UTILITY" resolves to an in-process database.
class UtilityStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string proc = bftest::MemDb("utility-proc", kProcess);
    ASSERT_FALSE(proc.empty()) << CzoODB::LastDiagnostic();
    utility_ = bftest::MemDb("utility-db", kUtilities);
    ASSERT_FALSE(utility_.empty()) << CzoODB::LastDiagnostic();
    CzoODB::SetAlias("UTILITY", utility_.c_str());
    proc_ = new (0) CzoODB(0, proc.c_str(), 0);
    ASSERT_TRUE(proc_->IsValid());
    ASSERT_TRUE(proc_->Open(0));
    // Taken after proc_ is created and opened, so that the process handle is part of the baseline.
    // For the same reason TearDown compares the count before it closes and deletes proc_.
    baseline_ = CzoBaseMem::LiveObjects();
  }
  void TearDown() override {
    // Every handle the queries made is released again.
    EXPECT_EQ(CzoBaseMem::LiveObjects(), baseline_);
    proc_->Close(0);
    delete proc_;
    // Aliases outlive the fixture, so they are cleared to keep "UTILITY" from leading the next
    // test to this database.
    CzoODB::ClearAliases();
  }
  // Asks through a second handle, which is never opened itself, whether the database is open at
  // all. The probe is gone on return and does not upset the count of live objects.
  bool UtilityOpen() {
    CzoODB probe(0, utility_.c_str(), 0);
    return probe.IsValid() && probe.IsOpen();
  }

  CzoODB* proc_ = nullptr;
  std::string utility_;
  long baseline_ = 0;
};

// Blanks are dropped from the end of the whole text before it is cut at the first line break.
// CW-BLANKS therefore matches, while CW-LINE-BLANKS keeps the two blanks before its break and does
// not. Leading blanks are kept as well.
TEST_F(UtilityStreams, DescriptionsTable) {
  const struct {
    const char* stream;
    int expected;
  } cases[] = {
      {"CW", 1},         {"CW-BLANKS", 1},      {"CW-LINES", 1}, {"STEAM", 1},
      {"CW-LEADING", 0}, {"CW-LINE-BLANKS", 0},  // blanks at the end of a first line stay
      {"BLANKS", 0},     {"NEWLINE-FIRST", 0},  {"NUMBER", 0},   {"NODESC", 0},
      {"CRUDE", 0},      {"missing-object", 0}, {"LONG", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsProcessUtilityStream(proc_, 0, c.stream), c.expected) << c.stream;
    EXPECT_FALSE(UtilityOpen()) << "left open after " << c.stream;
  }
}

TEST_F(UtilityStreams, NoProcessDatabaseMeansProcessStream) {
  EXPECT_EQ(IsProcessUtilityStream(nullptr, 0, "CW"), 0);
}

TEST_F(UtilityStreams, UtilityDatabaseTheHostHoldsOpenStaysOpen) {
  // Opened before the queries, so one that closed the database regardless of who had opened it
  // would be caught. One query finds a match and the other does not, which covers both outcomes.
  CzoODB held(0, utility_.c_str(), 0);
  ASSERT_TRUE(held.Open(0));
  EXPECT_EQ(IsProcessUtilityStream(proc_, 0, "CW"), 1);
  EXPECT_EQ(IsUtilityDescription("crude feed", 0), 0);
  EXPECT_TRUE(held.IsOpen());
  EXPECT_TRUE(UtilityOpen());
  held.Close(0);
}

// Two separate failures: the alias leads to no database, and then to one that exists but lacks the
// list object.
TEST_F(UtilityStreams, MissingUtilityDatabaseOrListGivesZero) {
  CzoODB::SetAlias("UTILITY", "mem:no-such-utility-db");
  EXPECT_EQ(IsUtilityDescription("COOLING WATER", 0), 0);
  const std::string empty = bftest::MemDb("utility-empty", R"("other": {"slots": {}})");
  CzoODB::SetAlias("UTILITY", empty.c_str());
  EXPECT_EQ(IsUtilityDescription("COOLING WATER", 0), 0);
}

// The blank at the end of "COOLING WATER " counts here, since trimming belongs to reading the
// description and not to the comparison. "COOLING" shows that a prefix is not enough.
TEST_F(UtilityStreams, ComparisonFoldsOnlyLetterCase) {
  EXPECT_EQ(IsUtilityDescription("cOoLiNg WaTeR", 0), 1);
  EXPECT_EQ(IsUtilityDescription("COOLING WATER ", 0), 0);
  EXPECT_EQ(IsUtilityDescription("COOLING", 0), 0);
  EXPECT_EQ(IsUtilityDescription("", 0), 0);
}

// The buffer is set to "junk" before each call, because a description that is absent or all blanks
// must empty it as well as return 0.
TEST_F(UtilityStreams, FirstLineOfTheDescription) {
  char description[256] = "junk";
  EXPECT_EQ(GetObjectDescription(proc_, "CW-LINES", description), 1);
  EXPECT_STREQ(description, "COOLING WATER");
  std::strcpy(description, "junk");
  EXPECT_EQ(GetObjectDescription(proc_, "NODESC", description), 0);
  EXPECT_STREQ(description, "");
  std::strcpy(description, "junk");
  EXPECT_EQ(GetObjectDescription(proc_, "BLANKS", description), 0);
  EXPECT_STREQ(description, "");
}

// The string form gives all 300 characters without the three trailing blanks. The buffer form
// returns 0 with an empty text, since a cut description could be mistaken for a complete one.
TEST_F(UtilityStreams, LongDescriptionWholeInStringFormRefusedInBuffer) {
  std::string whole;
  EXPECT_EQ(GetObjectDescription(proc_, "LONG", whole), 1);
  EXPECT_EQ(whole, kLongDescription);
  char buffer[256] = "junk";
  EXPECT_EQ(GetObjectDescription(proc_, "LONG", buffer), 0);
  EXPECT_STREQ(buffer, "");
}

TEST_F(UtilityStreams, NoDescriptionLeavesTheUtilityDatabaseUntouched) {
  // Any attempt to reach "UTILITY" now leaves its refusal in the latest diagnostic.
  CzoODB::SetAlias("UTILITY", "mem:never-made-utility");
  { CzoODB marker(0, "mem:", 0); }
  const std::string before = CzoODB::LastDiagnostic();
  // If the old message already named this database, the unchanged text checked in the loop would
  // prove nothing.
  ASSERT_EQ(before.find("never-made-utility"), std::string::npos);
  const char* streams[] = {"NODESC", "BLANKS", "NUMBER", "missing-object"};
  for (const char* stream : streams) {
    EXPECT_EQ(IsProcessUtilityStream(proc_, 0, stream), 0) << stream;
    EXPECT_EQ(CzoODB::LastDiagnostic(), before) << stream;
  }
  // The counter-check: a stream that has a description does reach for the database, which shows
  // that the diagnostic would have changed in the loop too.
  EXPECT_EQ(IsProcessUtilityStream(proc_, 0, "CW"), 0);
  EXPECT_NE(std::string(CzoODB::LastDiagnostic()).find("never-made-utility"), std::string::npos);
}

}  // namespace
