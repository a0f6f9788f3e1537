/*
 * Pins down how a database handle answers reads and writes, using in-memory databases so that no
 * file is involved. Each fixture test starts from the same seven objects: SetUp parses the JSON
 * into "mem:rules" and opens the handle, the test calls that handle, and TearDown closes it and
 * drops the memory databases, so edits made by one test do not reach the next. The JSON text is
 * the state the expectations rest on, because slot order, class links and value kinds are compared
 * literally. The last test works without the fixture, since it needs a handle that has not been
 * opened yet.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "OdbTestSupport.h"
#include "hostapi/odb.h"

namespace {

using odbtest::Db;

// T-100 has class MID, which has class BASE, and this chain drives the inheritance cases. MID
// holds null in "Display Name" but a number in "COLOR", so one lookup must pass through it and the
// other must stop there. Reordering the objects, or the slots of BASE or T-100, breaks the tests
// that compare whole name lists.
const char* kObjects = R"(
  "BASE": {"slots": {"ITEM MODEL": "GENERIC", "Display Name": "Base name", "COLOR": "grey"}},
  "MID": {"class": "BASE", "slots": {"Display Name": null, "COLOR": 7}},
  "T-100": {"class": "MID",
            "slots": {"TEXT": "COLUMN", "NUM": 12.5, "UNITS": {"number": 1.2, "units": "bar"},
                      "LIST": ["S1", "S2"], "EMPTY": null, "Display Name": null,
                      "OWN": "mine"}},
  "LOOP-A": {"class": "LOOP-B", "slots": {"X": null}},
  "LOOP-B": {"class": "LOOP-A", "slots": {}},
  "SELF": {"class": "SELF", "slots": {}},
  "ORPHAN": {"class": "NO-SUCH", "slots": {}}
)";

class ReadingRules : public ::testing::Test {
 protected:
  void SetUp() override {
    // A static call has no handle to ask for its error, hence LastDiagnostic here and
    // db_.Diagnostic below.
    ASSERT_EQ(CzoODB::CreateMemoryDatabase("mem:rules", Db(kObjects).c_str()), 1)
        << CzoODB::LastDiagnostic();
    ASSERT_EQ(db_.Open(0), 1) << db_.Diagnostic();
  }
  void TearDown() override {
    // Closing a memory database keeps its content, so the drop is what gives the next test a fresh
    // start.
    db_.Close(0);
    CzoODB::DropMemoryDatabases();
  }
  // The member is constructed before SetUp runs, so Open has to find content that was created
  // after the handle. Mode 1 lets the write tests change it.
  CzoODB db_{0, "mem:rules", 1};
};

// What each read form gives for each kind of slot of the object's own.
TEST_F(ReadingRules, EachReadFormSucceedsOnlyForItsKind) {
  struct Case {
    const char* slot;
    bool text;    // the text forms
    bool number;  // the double form
    bool typed;   // the CzoSlot form
    // Checked even when the typed read fails: MISSING and EMPTY both leave an EMPTY value, and
    // only the return value tells them apart.
    CzoSlot::Kind kind;
  };
  const std::vector<Case> cases = {
      {"TEXT", true, false, true, CzoSlot::TEXT},
      {"NUM", false, true, true, CzoSlot::NUMBER},
      {"UNITS", false, true, true, CzoSlot::NUMBER},
      {"LIST", false, false, true, CzoSlot::LIST},
      {"EMPTY", false, false, true, CzoSlot::EMPTY},
      {"MISSING", false, false, false, CzoSlot::EMPTY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    // Starting from "junk" proves that a failed read clears the output itself; a buffer that began
    // empty would pass even if it were left alone.
    char buf[512] = "junk";
    EXPECT_EQ(db_.GetValue("T-100", c.slot, buf, 0) != 0, c.text);
    if (!c.text) {
      EXPECT_STREQ(buf, "");
    }
    std::strcpy(buf, "junk");
    EXPECT_EQ(db_.GetValue("T-100", c.slot, buf, sizeof buf, 0) != 0, c.text);
    if (!c.text) {
      EXPECT_STREQ(buf, "");
    }
    std::string s = "junk";
    EXPECT_EQ(db_.GetValue("T-100", c.slot, s) != 0, c.text);
    if (!c.text) {
      EXPECT_EQ(s, "");
    }
    double d = -1;
    // The units pointer may be null: the UNITS slot must still succeed for a caller that wants
    // just the number.
    EXPECT_EQ(db_.GetValue("T-100", c.slot, d, nullptr, 0) != 0, c.number);
    CzoSlot v(nullptr, 0);
    // Old content in a reused value must not survive, so LIST has to replace the text and MISSING
    // has to reset it to EMPTY.
    v.SetText("stale");
    EXPECT_EQ(db_.GetValue("T-100", c.slot, v, 0) != 0, c.typed);
    EXPECT_EQ(v.GetKind(), c.kind);
  }
}

TEST_F(ReadingRules, TypedValuesCarryTheirContent) {
  char text[512];
  ASSERT_TRUE(db_.GetValue("T-100", "TEXT", text, 0));
  EXPECT_STREQ(text, "COLUMN");

  double d = 0;
  // NUM has no units, so a successful read must overwrite "junk" with an empty string.
  char units[128] = "junk";
  ASSERT_TRUE(db_.GetValue("T-100", "NUM", d, units, 0));
  EXPECT_EQ(d, 12.5);
  EXPECT_STREQ(units, "");
  ASSERT_TRUE(db_.GetValue("T-100", "UNITS", d, units, 0));
  EXPECT_EQ(d, 1.2);
  EXPECT_STREQ(units, "bar");

  CzoSlot v(nullptr, 0);
  ASSERT_TRUE(db_.GetValue("T-100", "UNITS", v, 0));
  EXPECT_TRUE(v.IsNumber() && v.HasUnits());
  EXPECT_STREQ(v.Units(), "bar");
  // v still carries "bar" from the previous read, and reading a plain number into it must remove
  // those units.
  ASSERT_TRUE(db_.GetValue("T-100", "NUM", v, 0));
  EXPECT_FALSE(v.HasUnits());
  ASSERT_TRUE(db_.GetValue("T-100", "LIST", v, 0));
  ASSERT_TRUE(v.IsList());
  const CStrList list = v.List();
  ASSERT_EQ(list.GetLength(), 2);
  EXPECT_STREQ(list.GetTextAt(0), "S1");
  EXPECT_STREQ(list.GetTextAt(1), "S2");
}

TEST_F(ReadingRules, SizedFormsFailRatherThanCut) {
  // "COLUMN" has six characters, so seven bytes hold it with its NUL. With size 6 the read must
  // return 0 and leave an empty string, not a shortened "COLUM".
  char buf[7];
  EXPECT_EQ(db_.GetValue("T-100", "TEXT", buf, sizeof buf, 0), 1) << "COLUMN and NUL fit";
  EXPECT_STREQ(buf, "COLUMN");
  EXPECT_EQ(db_.GetValue("T-100", "TEXT", buf, 6, 0), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_NE(std::string(db_.Diagnostic()).find("TEXT"), std::string::npos) << db_.Diagnostic();
  // The same limit holds for an inherited value: "GENERIC" has seven characters and needs eight
  // bytes, so 7 fails and the 8 of `wide` succeeds.
  EXPECT_EQ(db_.GetValueWithInheritance("T-100", "ITEM MODEL", buf, 7), 0);
  EXPECT_STREQ(buf, "");
  char wide[8];
  EXPECT_EQ(db_.GetValueWithInheritance("T-100", "ITEM MODEL", wide, sizeof wide), 1);
  EXPECT_STREQ(wide, "GENERIC");
}

TEST_F(ReadingRules, GetSlotsKeepsOrderInEveryForm) {
  // The order is that of the JSON text, with a newline between names and none after the last.
  const char* expected = "TEXT\nNUM\nUNITS\nLIST\nEMPTY\nDisplay Name\nOWN";
  CStrList names;
  ASSERT_TRUE(db_.GetSlots("T-100", names, 0));
  CzoString joined;
  names.GetTextList(joined);
  EXPECT_STREQ(joined.Text(), expected);

  char buf[2048];
  ASSERT_TRUE(db_.GetSlots("T-100", buf, sizeof buf, 0));
  EXPECT_STREQ(buf, expected);
  // The smallest size that fits, counting the NUL; one byte less must fail and empty the buffer.
  const int exact = static_cast<int>(std::strlen(expected)) + 1;
  EXPECT_EQ(db_.GetSlots("T-100", buf, exact, 0), 1);
  EXPECT_EQ(db_.GetSlots("T-100", buf, exact - 1, 0), 0);
  EXPECT_STREQ(buf, "");

  std::string s;
  ASSERT_TRUE(db_.GetSlots("T-100", s));
  EXPECT_EQ(s, expected);

  // An object without slots is a success with empty output, while an unknown object is a failure.
  // Callers must look at the return value to tell the two apart.
  EXPECT_EQ(db_.GetSlots("LOOP-B", s), 1);
  EXPECT_EQ(s, "");
  EXPECT_EQ(db_.GetSlots("NOPE", names, 0), 0);
  EXPECT_EQ(names.GetLength(), 0);
}

TEST_F(ReadingRules, LoadAllSlotsPairsTextsAndNullsOtherKinds) {
  CStrList names, values;
  ASSERT_TRUE(db_.LoadAllSlots("T-100", names, values, 0, 0));
  // The lists run in parallel, one entry per slot. A slot that holds no text keeps its place with
  // a null value, so indexes in both lists stay aligned.
  ASSERT_EQ(names.GetLength(), 7);
  ASSERT_EQ(values.GetLength(), 7);
  EXPECT_STREQ(list2_get_slot_value(names, values, "TEXT"), "COLUMN");
  EXPECT_STREQ(list2_get_slot_value(names, values, "OWN"), "mine");
  // Null comes back both for a slot of another kind and for a name that is not in the list.
  for (const char* other : {"NUM", "UNITS", "LIST", "EMPTY", "MISSING"})
    EXPECT_EQ(list2_get_slot_value(names, values, other), nullptr) << other;
  EXPECT_EQ(db_.LoadAllSlots("NOPE", names, values, 0, 0), 0);
}

// The walk starts at the object and follows class links. A missing or empty slot passes the search
// on, and the first slot that holds something ends it, even if its kind makes a text read fail.
// T-100/COLOR therefore stops at MID's 7 and does not reach BASE's "grey".
TEST_F(ReadingRules, InheritanceWalksClassesUntilASlotHoldsAValue) {
  struct Case {
    const char* object;
    const char* slot;
    const char* result;  // null: the read fails
  };
  const std::vector<Case> cases = {
      {"T-100", "OWN", "mine"},                // own value
      {"T-100", "ITEM MODEL", "GENERIC"},      // from the class's class
      {"T-100", "Display Name", "Base name"},  // empty in the object and its class
      {"T-100", "COLOR", nullptr},             // the class holds a number: that decides
      {"T-100", "NUM", nullptr},               // own number
      {"T-100", "LIST", nullptr},              // own list
      {"T-100", "NOWHERE", nullptr},
      {"MID", "COLOR", nullptr},
      {"BASE", "COLOR", "grey"},
      {"LOOP-A", "X", nullptr},  // a class cycle ends
      {"LOOP-B", "Y", nullptr},
      {"SELF", "Z", nullptr},
      {"ORPHAN", "Z", nullptr},  // class names no object
      {"NOPE", "Z", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.object) + "/" + c.slot);
    char buf[512] = "junk";
    std::string s = "junk";
    if (c.result) {
      EXPECT_EQ(db_.GetValueWithInheritance(c.object, c.slot, buf), 1);
      EXPECT_STREQ(buf, c.result);
      EXPECT_EQ(db_.GetValueWithInheritance(c.object, c.slot, s), 1);
      EXPECT_EQ(s, c.result);
    } else {
      EXPECT_EQ(db_.GetValueWithInheritance(c.object, c.slot, buf), 0);
      EXPECT_STREQ(buf, "");
      EXPECT_EQ(db_.GetValueWithInheritance(c.object, c.slot, s), 0);
    }
  }
  char buf[512];
  EXPECT_EQ(db_.GetValue("T-100", "ITEM MODEL", buf, 0), 0) << "plain reads never inherit";
}

TEST_F(ReadingRules, WritesFollowTheSlotRules) {
  // A missing slot is appended at the end; an existing one keeps its place.
  ASSERT_EQ(db_.SetValue("BASE", "NEW", "v", 0, 0), 1);
  // Writing a number over the text "GENERIC" changes the slot's kind in place, which is why ITEM
  // MODEL is still first in the list below.
  ASSERT_EQ(db_.SetValue("BASE", "ITEM MODEL", 3.0, "kg", 0, 0), 1);
  std::string slots;
  db_.GetSlots("BASE", slots);
  EXPECT_EQ(slots, "ITEM MODEL\nDisplay Name\nCOLOR\nNEW");
  double d = 0;
  char units[128];
  EXPECT_TRUE(db_.GetValue("BASE", "ITEM MODEL", d, units, 0));
  EXPECT_EQ(d, 3.0);
  EXPECT_STREQ(units, "kg");

  // A null text empties the slot; the slot stays.
  ASSERT_EQ(db_.SetValue("BASE", "NEW", nullptr, 0, 0), 1);
  CzoSlot v(nullptr, 0);
  ASSERT_TRUE(db_.GetValue("BASE", "NEW", v, 0));
  EXPECT_TRUE(v.IsEmpty());

  // AddSlots keeps existing slots as they are and skips empty lines.
  ASSERT_EQ(db_.AddSlots("BASE", "COLOR\nA1\n\nA2\nA1\n"), 1);
  db_.GetSlots("BASE", slots);
  // Only A1 and A2 are new: COLOR existed already, and the second A1 repeats one added by the same
  // call.
  EXPECT_EQ(slots, "ITEM MODEL\nDisplay Name\nCOLOR\nNEW\nA1\nA2");
  char text[512];
  EXPECT_TRUE(db_.GetValue("BASE", "COLOR", text, 0));
  EXPECT_STREQ(text, "grey");
  EXPECT_EQ(db_.AddSlots("NOPE", "A"), 0);

  // Typed writes.
  CStrList list;
  list.Append("X", 0);
  CzoSlot listValue(nullptr, 0);
  listValue.SetList(list);
  // BASE has no slot L, so the typed write has to create it as the text form does.
  ASSERT_EQ(db_.SetValue("BASE", "L", listValue), 1);
  ASSERT_TRUE(db_.GetValue("BASE", "L", v, 0));
  ASSERT_TRUE(v.IsList());
  EXPECT_STREQ(v.List().GetTextAt(0), "X");

  // Writing a slot does not create its object; an unknown object fails and is named in the
  // diagnostic.
  EXPECT_EQ(db_.SetValue("NOPE", "S", "v", 0, 0), 0);
  EXPECT_NE(std::string(db_.Diagnostic()).find("NOPE"), std::string::npos);
}

TEST_F(ReadingRules, ObjectsAreCreatedOnceDeletedAndKeptInOrder) {
  EXPECT_EQ(db_.CreateObject("BASE", nullptr), 0) << "exists";
  EXPECT_NE(std::string(db_.Diagnostic()).find("exists"), std::string::npos);
  char text[512];
  EXPECT_TRUE(db_.GetValue("BASE", "COLOR", text, 0)) << "the existing object is kept";

  ASSERT_EQ(db_.CreateObject("NEW-1", "BASE"), 1);
  EXPECT_TRUE(db_.ObjectExists("NEW-1"));
  std::string cls;
  EXPECT_TRUE(db_.GetObjectClass("NEW-1", cls));
  EXPECT_EQ(cls, "BASE");
  EXPECT_TRUE(db_.GetValueWithInheritance("NEW-1", "COLOR", text));
  EXPECT_STREQ(text, "grey");

  ASSERT_EQ(db_.DeleteObjects("MID"), 1);
  EXPECT_FALSE(db_.ObjectExists("MID"));
  EXPECT_EQ(db_.DeleteObjects("MID"), 0);
  ASSERT_EQ(db_.CreateObject("MID", nullptr), 1);

  CStrList names;
  ASSERT_TRUE(db_.GetObjectNames(names));
  CzoString joined;
  names.GetTextList(joined);
  // MID was deleted and created again, so it loses its old place after BASE and comes last, behind
  // NEW-1.
  EXPECT_STREQ(joined.Text(), "BASE\nT-100\nLOOP-A\nLOOP-B\nSELF\nORPHAN\nNEW-1\nMID");
}

TEST(ReadingRulesClosed, EveryCallNeedsTheDatabaseOpen) {
  ASSERT_TRUE(
      CzoODB::CreateMemoryDatabase("mem:closed", Db(R"("A": {"slots": {"S": "x"}})").c_str()));
  CzoODB db(0, "mem:closed", 1);
  ASSERT_TRUE(db.IsValid());
  EXPECT_FALSE(db.IsOpen());
  char buf[64];
  EXPECT_EQ(db.GetValue("A", "S", buf, 0), 0);
  EXPECT_NE(std::string(db.Diagnostic()).find("not open"), std::string::npos) << db.Diagnostic();
  // On a closed database 0 does not mean that the object is absent: the same call gives 1 after
  // Open.
  EXPECT_EQ(db.ObjectExists("A"), 0);
  EXPECT_EQ(db.SetValue("A", "S", "y", 0, 0), 0);
  EXPECT_EQ(db.Close(0), 0) << "never opened";
  ASSERT_EQ(db.Open(0), 1);
  EXPECT_EQ(db.ObjectExists("A"), 1);
  EXPECT_EQ(db.Close(0), 1);
  CzoODB::DropMemoryDatabases();
}

}  // namespace
