/*
 * Checks how the text in a block's ITEM MODEL slot becomes a numeric type code, and how a
 * pumparound hands back the name in its BASE BLOCK slot. The tests share one JSON table of blocks,
 * loaded into a fresh diagram before each test, so a new case needs a row there and an expected
 * value here. Type codes are asked of both the Diagram and its block list, since the two answer
 * differently when the slot cannot be read. Base names arrive in a caller's buffer that is filled
 * beforehand, so that a write, or the lack of one, is visible.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/BlockList.h"
#include "model/Codes.h"
#include "support/ProcessDiagram.h"

namespace {

const std::string kLongModel(100, 'M');
// At 600 characters this cannot fit the 512-byte buffers that the tests pass for a base name.
const std::string kLongBase(600, 'C');

// One block per case, named after its ITEM MODEL; the unreadable ones have none, a number, or
// only an inherited one.
const std::string kBlocks = R"(
  "VALVE": {"slots": {"ITEM MODEL": "VALVE"}},
  "FLASH": {"slots": {"ITEM MODEL": "FLASH"}},
  "DRUM2": {"slots": {"ITEM MODEL": "DRUM2"}},
  "COLUMN UNITS": {"slots": {"ITEM MODEL": "COLUMN UNITS"}},
  "COLUMN": {"slots": {"ITEM MODEL": "COLUMN"}},
  "KX_TOWER": {"slots": {"ITEM MODEL": "KX_TOWER"}},
  "TRAYCOL": {"slots": {"ITEM MODEL": "TRAYCOL"}},
  "CASCADEX": {"slots": {"ITEM MODEL": "CASCADEX"}},
  "SIDESTRIPPER": {"slots": {"ITEM MODEL": "SIDESTRIPPER"}},
  "PUMPAROUND": {"slots": {"ITEM MODEL": "PUMPAROUND", "BASE BLOCK": "T-100"}},
  "MIXER": {"slots": {"ITEM MODEL": "MIXER"}},
  "lower": {"slots": {"ITEM MODEL": "column"}},
  "trailing": {"slots": {"ITEM MODEL": "COLUMN "}},
  "empty": {"slots": {"ITEM MODEL": ""}},
  "long": {"slots": {"ITEM MODEL": ")" +
                            kLongModel + R"("}},
  "none": {"slots": {"Feed 1": "S1"}},
  "number": {"slots": {"ITEM MODEL": 5}},
  "blank": {"slots": {"ITEM MODEL": null}},
  "DEFAULTS": {"slots": {"ITEM MODEL": "VALVE"}},
  "inherits": {"class": "DEFAULTS", "slots": {"Feed 1": "S1"}},
  "PA-NOBASE": {"slots": {"ITEM MODEL": "PUMPAROUND"}},
  "PA-LONG": {"slots": {"ITEM MODEL": "PUMPAROUND", "BASE BLOCK": ")" +
                            kLongBase + R"("}},
  "PA-NUMBER": {"slots": {"ITEM MODEL": "PUMPAROUND", "BASE BLOCK": 100}}
)";

class BlockClassification : public ::testing::Test {
 protected:
  void SetUp() override {
    diagram_ = bftest::MakeDiagram("classify", kBlocks);
    // A fatal failure here makes gtest skip the test body, so a table that does not load is
    // reported once with its diagnostic and not as a row of wrong codes.
    ASSERT_EQ(diagram_->valid, 1) << CzoODB::LastDiagnostic();
  }
  std::unique_ptr<Diagram> diagram_;
};

// Keywords match exactly: "COLUMN" gives -12, while "column" and "COLUMN " with its trailing blank
// fall through to -15, the code for any readable text that is no keyword.
TEST_F(BlockClassification, BothVersionsTable) {
  const struct {
    const char* block;
    int diagramType;
    int listType;
  } cases[] = {
      {"VALVE", -10, -10},
      {"FLASH", -11, -11},
      {"DRUM2", -11, -11},
      {"COLUMN UNITS", -12, -12},
      {"COLUMN", -12, -12},
      {"KX_TOWER", -12, -12},
      {"TRAYCOL", -12, -12},
      {"CASCADEX", -12, -12},
      {"SIDESTRIPPER", -13, -13},
      {"PUMPAROUND", -14, -14},
      {"MIXER", -15, -15},
      {"lower", -15, -15},
      {"trailing", -15, -15},
      {"empty", -15, -15},
      {"long", -15, -15},
      // Unreadable "ITEM MODEL": -15 from the Diagram, 0 from the block list.
      {"none", -15, 0},
      {"number", -15, 0},
      {"blank", -15, 0},
      {"inherits", -15, 0},
      {"missing-object", -15, 0},
  };
  for (const auto& c : cases) {
    // The copy provides writable, terminated storage for the call.
    std::string block = c.block;
    EXPECT_EQ(diagram_->GetBlockType(block.data()), c.diagramType) << c.block;
    EXPECT_EQ(diagram_->blockList->GetBlockType(block.data()), c.listType) << c.block;
  }
}

TEST_F(BlockClassification, PumparoundGivesItsBaseColumn) {
  char base[512] = "UNTOUCHED";
  EXPECT_EQ(diagram_->IsPumparoundBlk(const_cast<char*>("PUMPAROUND"), base), 1);
  EXPECT_STREQ(base, "T-100");
}

// A base that is absent and one that is a number are treated alike: the result stays 1 and the
// buffer is emptied, so a caller has to look at the text to know whether a base was found.
TEST_F(BlockClassification, PumparoundWithoutReadableBaseIsStillOne) {
  const char* blocks[] = {"PA-NOBASE", "PA-NUMBER"};
  for (const char* block : blocks) {
    char base[512] = "UNTOUCHED";
    EXPECT_EQ(diagram_->IsPumparoundBlk(const_cast<char*>(block), base), 1) << block;
    EXPECT_STREQ(base, "") << block;
  }
}

TEST_F(BlockClassification, OtherBlocksLeaveTheBufferAlone) {
  const char* blocks[] = {"COLUMN", "MIXER", "none", "missing-object", "SIDESTRIPPER"};
  for (const char* block : blocks) {
    // Declared inside the loop so that each block starts with the marker text and a stray write
    // shows against the block that caused it.
    char base[512] = "UNTOUCHED";
    EXPECT_EQ(diagram_->IsPumparoundBlk(const_cast<char*>(block), base), 0) << block;
    EXPECT_STREQ(base, "UNTOUCHED") << block;
  }
}

TEST_F(BlockClassification, OverlongBaseColumnIsRefusedNotCut) {
  // Has to exist before the call whose message it collects.
  bftest::DiagnosticLog log;
  char base[512];
  // No terminator is left anywhere in the buffer, so the empty string expected below can only come
  // from a terminator written by the call.
  std::memset(base, 'x', sizeof base);
  EXPECT_EQ(diagram_->IsPumparoundBlk(const_cast<char*>("PA-LONG"), base), 1);
  EXPECT_STREQ(base, "");
  ASSERT_EQ(log.texts.size(), 1u);
  EXPECT_NE(log.texts[0].find("PA-LONG"), std::string::npos);
}

}  // namespace
