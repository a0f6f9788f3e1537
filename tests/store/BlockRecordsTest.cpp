// Block records and the one-slot writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostapi/PointerList.h"
#include "model/Stream.h"
#include "model/StreamList.h"
#include "shapes/SimpleBlock.h"
#include "store/StoreFixtures.h"
#include "support/ProcessDiagram.h"

namespace {

using storetest::ReadRecords;

// Writes block records through CreateBlockFileObj and AddToBlkDigSlot and reads them back from the
// output database to compare slot texts. SetUp builds a diagram on this process model and names
// the output after the running test; a test then makes a block, may hang streams on it, writes it
// and looks it up by name with ReadRecords. Display names come from the model, while position,
// size and links come from the block. The read-only test swaps the diagram's database handle for
// one in read mode.
const char kProcess[] = R"(
  "HEATER-DEFAULTS": {"slots": {"Display Name": "Feed heater"}},
  "E-101": {"class": "HEATER-DEFAULTS", "slots": {"__CLASS_ID__": 405, "Display Name": null}},
  "V-101": {"slots": {"__CLASS_ID__": 405, "Display Name": "Feed flash drum"}},
  "P-1": {"slots": {"__CLASS_ID__": 405}},
  "LONG": {"slots": {"__CLASS_ID__": 405, "Display Name": "LONGNAME"}}
)";

class BlockRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string process = kProcess;
    const std::string longName(1500, 'n');
    // The eight letters of the placeholder give way to 1500, long enough to show that a display
    // name is not cut at 1024 characters.
    process.replace(process.find("LONGNAME"), 8, longName);
    diagram_ = bftest::MakeDiagram(Tag(), process);
    // A fatal failure here keeps the test body from running, so the tests can use diagram_ without
    // checking it.
    ASSERT_TRUE(diagram_ && diagram_->valid) << CzoODB::LastDiagnostic();
    out_ = "mem:" + Tag() + "-out";
  }

  // The running test's name in the tag gives each fixture test a database of its own, so records
  // from one do not appear in another.
  static std::string Tag() {
    return std::string("store-blocks-") +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  // A plain block named `name` at (x, y), owned by the fixture.
  SimpleBlock& Block(const char* name, int x, int y) {
    // The vector holds pointers, so a reference returned earlier stays good when a later call
    // makes the vector grow.
    blocks_.push_back(std::make_unique<SimpleBlock>());
    SimpleBlock& b = *blocks_.back();
    b.SetName(streams_.CopyName(name));
    b.x = x;
    b.y = y;
    return b;
  }

  Stream* MakeStream(const char* name) {
    Stream* s = new Stream();
    s->SetName(streams_.CopyName(name));
    streams_.additem(s);
    return s;
  }

  static void HangInlets(SimpleBlock& b, const std::vector<Stream*>& list) {
    for (Stream* s : list) {
      b.inlets->AddTail(new PointerLink(s));
      ++b.numInlets;
    }
  }
  static void HangOutlets(SimpleBlock& b, const std::vector<Stream*>& list) {
    for (Stream* s : list) {
      b.outlets->AddTail(new PointerLink(s));
      ++b.numOutlets;
    }
  }

  std::unique_ptr<Diagram> diagram_;
  std::string out_;
  // Declared before blocks_, so it is destroyed after them: the blocks hold pointers to names and
  // streams that belong to this list.
  StreamList streams_;
  std::vector<std::unique_ptr<SimpleBlock>> blocks_;
};

TEST_F(BlockRecordsTest, RecordHasItsSlotsInOrderWithTheTexts) {
  SimpleBlock& b = Block("V-101", 160, 100);
  diagram_->CreateBlockFileObj(&b);
  const storetest::Record r = ReadRecords(out_).At("V-101");
  const std::vector<std::string> slots = {"Display Name", "Insertion Point", "Height",
                                          "Width",        "Inlets",          "Outlets"};
  EXPECT_EQ(r.SlotNames(), slots);
  EXPECT_EQ(r.Get("Display Name"), "Feed flash drum");
  EXPECT_EQ(r.Get("Insertion Point"), "160,100,0");
  EXPECT_EQ(r.Get("Height"), "30");
  EXPECT_EQ(r.Get("Width"), "40");
  EXPECT_EQ(r.Get("Inlets"), "");
  EXPECT_EQ(r.Get("Outlets"), "");
}

TEST_F(BlockRecordsTest, DisplayNameIsInheritedOrLeftOut) {
  diagram_->CreateBlockFileObj(&Block("E-101", 80, 50));
  diagram_->CreateBlockFileObj(&Block("P-1", 80, 50));
  diagram_->CreateBlockFileObj(&Block("NOT-IN-MODEL", 80, 50));
  const storetest::Records records = ReadRecords(out_);
  // E-101's own display name is null, so the text of its class HEATER-DEFAULTS is used. P-1 has
  // neither, and its slot is left out instead of being written empty.
  EXPECT_EQ(records.At("E-101").Get("Display Name"), "Feed heater");
  EXPECT_FALSE(records.At("P-1").Has("Display Name"));
  EXPECT_FALSE(records.At("NOT-IN-MODEL").Has("Display Name"));
  EXPECT_EQ(records.At("NOT-IN-MODEL").Get("Insertion Point"), "80,50,0");
}

TEST_F(BlockRecordsTest, LongDisplayNameIsWrittenWhole) {
  diagram_->CreateBlockFileObj(&Block("LONG", 80, 50));
  EXPECT_EQ(ReadRecords(out_).At("LONG").Get("Display Name"), std::string(1500, 'n'));
}

TEST_F(BlockRecordsTest, NegativeAndLargeNumbersAreDecimal) {
  SimpleBlock& b = Block("P-1", -40, 123456);
  b.height = 0;
  b.width = -7;
  diagram_->CreateBlockFileObj(&b);
  const storetest::Record r = ReadRecords(out_).At("P-1");
  EXPECT_EQ(r.Get("Insertion Point"), "-40,123456,0");
  EXPECT_EQ(r.Get("Height"), "0");
  EXPECT_EQ(r.Get("Width"), "-7");
}

struct LinkCase {
  const char* what;
  std::vector<const char*> inlets;
  std::vector<const char*> outlets;
  const char* inletsText;
  const char* outletsText;
};

// Links are joined with a line break, so n links give n - 1 breaks, and a name is written if it
// contains the marker of its side, {i} or {o}. The inlets A, {i}P-1, B give an empty line, {i}P-1
// and another empty line. A single ordinary link therefore reads the same as no link.
TEST_F(BlockRecordsTest, InletsAndOutletsKeepOneLinePerLinkAndOnlyPseudoNames) {
  const std::vector<LinkCase> cases = {
      {"no links", {}, {}, "", ""},
      {"one pseudo inlet", {"{i}P-1"}, {"OUT"}, "{i}P-1", ""},
      {"two ordinary inlets", {"A", "B"}, {"{o}P-1"}, "\n", "{o}P-1"},
      {"pseudo in the middle", {"A", "{i}P-1", "B"}, {"X", "Y", "Z"}, "\n{i}P-1\n", "\n\n"},
      // The marker is looked for anywhere in the name, and only the side's own marker counts.
      {"markers anywhere", {"xx{i}yy", "{o}Q"}, {"{i}R", "a{o}"}, "xx{i}yy\n", "\na{o}"},
  };
  int n = 0;
  for (const LinkCase& c : cases) {
    // Each case gets a new name, because the cases share one database and a repeated name would
    // replace the earlier record.
    const std::string name = "B" + std::to_string(n++);
    SimpleBlock& b = Block(name.c_str(), 80, 50);
    std::vector<Stream*> ins, outs;
    for (const char* s : c.inlets) ins.push_back(MakeStream(s));
    for (const char* s : c.outlets) outs.push_back(MakeStream(s));
    HangInlets(b, ins);
    HangOutlets(b, outs);
    diagram_->CreateBlockFileObj(&b);
    const storetest::Record r = ReadRecords(out_).At(name);
    EXPECT_EQ(r.Get("Inlets"), c.inletsText) << c.what;
    EXPECT_EQ(r.Get("Outlets"), c.outletsText) << c.what;
  }
}

TEST_F(BlockRecordsTest, ManyLongPseudoNamesAreWrittenWhole) {
  // Far beyond 1024 characters: 60 links, every third a pseudo stream of a 90-character name.
  SimpleBlock& b = Block("P-1", 80, 50);
  std::string expected;
  std::vector<Stream*> ins;
  for (int i = 0; i < 60; ++i) {
    std::string name = (i % 3 == 0 ? "{i}" : "S") + std::to_string(i) + std::string(90, 'x');
    ins.push_back(MakeStream(name.c_str()));
    if (i % 3 == 0) expected += name;
    // No break follows the last link. The 20 pseudo names add up to 1896 characters, and the 59
    // breaks make it 1955.
    if (i + 1 < 60) expected += "\n";
  }
  HangInlets(b, ins);
  diagram_->CreateBlockFileObj(&b);
  const std::string inlets = ReadRecords(out_).At("P-1").Get("Inlets");
  EXPECT_GT(inlets.size(), 1024u);
  EXPECT_EQ(inlets, expected);
}

TEST_F(BlockRecordsTest, WritingTwiceLeavesOneRecordWithTheSecondValues) {
  SimpleBlock& b = Block("V-101", 160, 100);
  diagram_->CreateBlockFileObj(&b);
  // An extra slot of the old record must not survive the rewrite.
  ASSERT_EQ(diagram_->AddToBlkDigSlot(const_cast<char*>("V-101"), const_cast<char*>("Extra"),
                                      const_cast<char*>("old")),
            1);
  b.x = 240;
  b.y = 150;
  diagram_->CreateBlockFileObj(&b);
  const storetest::Records records = ReadRecords(out_);
  // Writing under an existing name replaces the whole object: there is still one record, and the
  // slot added in between is gone.
  EXPECT_EQ(records.order.size(), 1u);
  EXPECT_EQ(records.At("V-101").Get("Insertion Point"), "240,150,0");
  EXPECT_FALSE(records.At("V-101").Has("Extra"));
}

// A null name, an empty name and a null block are each passed over without leaving a record.
TEST_F(BlockRecordsTest, BlockWithoutNameGetsNoRecord) {
  SimpleBlock unnamed;
  diagram_->CreateBlockFileObj(&unnamed);
  SimpleBlock& empty = Block("", 80, 50);
  diagram_->CreateBlockFileObj(&empty);
  diagram_->CreateBlockFileObj(nullptr);
  EXPECT_TRUE(ReadRecords(out_).order.empty());
}

TEST_F(BlockRecordsTest, AddToBlkDigSlotNeedsAnExistingObject) {
  char object[] = "V-101";
  char slot[] = "Note";
  char value[] = "first";
  EXPECT_EQ(diagram_->AddToBlkDigSlot(object, slot, value), 0);
  diagram_->CreateBlockFileObj(&Block("V-101", 80, 50));
  EXPECT_EQ(diagram_->AddToBlkDigSlot(object, slot, value), 1);
  char second[] = "second";
  EXPECT_EQ(diagram_->AddToBlkDigSlot(object, slot, second), 1);
  const storetest::Record r = ReadRecords(out_).At("V-101");
  EXPECT_EQ(r.Get("Note"), "second");
  EXPECT_EQ(r.SlotNames().back(), "Note");
  // A null text adds the slot and leaves it empty.
  char empty[] = "Empty";
  EXPECT_EQ(diagram_->AddToBlkDigSlot(object, empty, nullptr), 1);
  // ReadRecords tells a slot without a value, shown as "<empty>", from one holding an empty text,
  // which reads as "" like the Inlets of a block without links.
  EXPECT_EQ(ReadRecords(out_).At("V-101").Get("Empty"), "<empty>");
}

TEST(BlockRecordsReadOnly, ReadOnlyDatabaseGetsNothing) {
  auto d = bftest::MakeDiagram("store-blocks-readonly", kProcess);
  ASSERT_TRUE(d && d->valid);
  // A handle in read mode stands in for a database the system cannot write.
  CzoODB readOnly(0, "mem:store-blocks-readonly-out", 0);
  CzoODB* own = d->blkDigODB;
  d->blkDigODB = &readOnly;
  SimpleBlock b;
  StreamList names;
  b.SetName(names.CopyName("V-101"));
  d->CreateBlockFileObj(&b);
  char object[] = "V-101";
  char slot[] = "Note";
  char value[] = "x";
  EXPECT_EQ(d->AddToBlkDigSlot(object, slot, value), 0);
  // The diagram gets its own handle back before readOnly, declared after d, goes out of scope;
  // otherwise d would be destroyed while holding a pointer to a dead object.
  d->blkDigODB = own;
  EXPECT_TRUE(ReadRecords("mem:store-blocks-readonly-out").order.empty());
}

}  // namespace
