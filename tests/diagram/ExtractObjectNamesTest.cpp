/*
 * Checks how the names of blocks and streams are collected from a process database. The models are
 * JSON fragments of objects with slots: the slots of "_parent_object_" lead to areas, those of an
 * area to blocks, and those of "stream_list" to streams, with "__CLASS_ID__" deciding what an
 * object counts as. The extraction tests build a Diagram on such a model, run ExtractObjectNames
 * and compare whole lists, so order and repeated entries matter as well as content.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagram/Diagram.h"
#include "support/ProcessDiagram.h"

namespace {

std::vector<std::string> Names(const CStrList& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.GetLength(); ++i) names.push_back(list.GetTextAt(i));
  return names;
}

// Areas and blocks of the tests below; "_other_object_" is added by each test as needed.
const std::string kAreas = R"(
  "_parent_object_": {"slots": {"AREA-1": null, "TOPBLOCK": null, "NOTAREA": null,
                                "AREA-2": null, "missing": null}},
  "AREA-1": {"slots": {"__CLASS_ID__": 205, "B1": null, "S-IN-AREA": null, "B2": null}},
  "AREA-2": {"slots": {"__CLASS_ID__": 205.9, "B3": null, "B1": null, "B-TEXT": null,
                       "B-406": null, "B-404.9": null, "B-405.7": null}},
  "NOTAREA": {"slots": {"__CLASS_ID__": 206, "B-HIDDEN": null}},
  "TOPBLOCK": {"slots": {"__CLASS_ID__": 405}},
  "B1": {"slots": {"__CLASS_ID__": 405}},
  "B2": {"slots": {"__CLASS_ID__": 405}},
  "B3": {"slots": {"__CLASS_ID__": 405}},
  "B-HIDDEN": {"slots": {"__CLASS_ID__": 405}},
  "B-TEXT": {"slots": {"__CLASS_ID__": "405"}},
  "B-406": {"slots": {"__CLASS_ID__": 406}},
  "B-404.9": {"slots": {"__CLASS_ID__": 404.9}},
  "B-405.7": {"slots": {"__CLASS_ID__": 405.7}},
  "S-IN-AREA": {"slots": {"__CLASS_ID__": 705}},
  "stream_list": {"slots": {"S1": null, "S2": null, "S3": null, "S4": null, "S-NONE": null,
                            "B2": null}},
  "S1": {"slots": {"__CLASS_ID__": 705}},
  "S2": {"slots": {"__CLASS_ID__": 705.4}},
  "S3": {"slots": {"__CLASS_ID__": 704.9}},
  "S4": {"slots": {"ITEM MODEL": "X"}},
  "S-OUTSIDE": {"slots": {"__CLASS_ID__": 705}}
)";

// The leading comma lets the fragment follow kAreas directly. B2 is also a slot of AREA-1, so it
// is expected twice.
const std::string kOtherArea = R"(,
  "_other_object_": {"slots": {"__CLASS_ID__": 205, "B-OTHER": null, "B2": null}},
  "B-OTHER": {"slots": {"__CLASS_ID__": 405}}
)";

const std::string kOtherNotArea = R"(,
  "_other_object_": {"slots": {"__CLASS_ID__": 305, "B-OTHER": null}},
  "B-OTHER": {"slots": {"__CLASS_ID__": 405}}
)";

TEST(ExtractObjectNames, BlocksAreaByAreaAndStreamsOfTheStreamList) {
  auto d = bftest::MakeDiagram("extract-plain", kAreas);
  ASSERT_EQ(d->valid, 1) << CzoODB::LastDiagnostic();
  d->ExtractObjectNames();
  // B1 is in two areas and listed twice; 205.9 is an area and 405.7 a block (truncated ids);
  // class 405 under "_parent_object_" or in a non-area, a text id, 406 and 404.9 are not.
  const std::vector<std::string> blocks = {"B1", "B2", "B3", "B1", "B-405.7"};
  EXPECT_EQ(Names(d->blockNames), blocks);
  // S1 has 705 and S2 has 705.4, which truncates to 705; S3 gives 704, S4 has no class id, S-NONE
  // has no object, and B2 is a block. S-OUTSIDE has the right class but is not in "stream_list".
  const std::vector<std::string> streams = {"S1", "S2"};
  EXPECT_EQ(Names(d->streamNames), streams);
}

TEST(ExtractObjectNames, OtherObjectIsTheLastArea) {
  auto d = bftest::MakeDiagram("extract-other", kAreas + kOtherArea);
  ASSERT_EQ(d->valid, 1);
  d->ExtractObjectNames();
  // "_other_object_" is not a slot of "_parent_object_", yet it is read as an area, after all
  // those listed there.
  const std::vector<std::string> blocks = {"B1", "B2", "B3", "B1", "B-405.7", "B-OTHER", "B2"};
  EXPECT_EQ(Names(d->blockNames), blocks);
}

TEST(ExtractObjectNames, OtherObjectOfAnotherClassIsNoArea) {
  auto d = bftest::MakeDiagram("extract-other-class", kAreas + kOtherNotArea);
  ASSERT_EQ(d->valid, 1);
  d->ExtractObjectNames();
  const std::vector<std::string> blocks = {"B1", "B2", "B3", "B1", "B-405.7"};
  EXPECT_EQ(Names(d->blockNames), blocks);
}

TEST(ExtractObjectNames, MissingObjectsYieldEmptyLists) {
  // None of the objects the extraction starts from exists here. The Diagram is valid all the same,
  // and the result is two empty lists.
  auto d = bftest::MakeDiagram("extract-empty", R"("unrelated": {"slots": {"X": 1}})");
  ASSERT_EQ(d->valid, 1);
  d->ExtractObjectNames();
  EXPECT_EQ(d->blockNames.GetLength(), 0);
  EXPECT_EQ(d->streamNames.GetLength(), 0);
}

TEST(ExtractObjectNames, LongNamesAreKeptWhole) {
  // A buffer of fewer than 701 bytes could not hold this name with its terminator. The raw strings
  // below break off inside the JSON quotes so that the name lands between them.
  const std::string block(700, 'B');
  const std::string stream(600, 'S');
  auto d = bftest::MakeDiagram("extract-long", R"(
    "_parent_object_": {"slots": {"AREA": null}},
    "AREA": {"slots": {"__CLASS_ID__": 205, ")" + block +
                                                   R"(": null}},
    ")" + block + R"(": {"slots": {"__CLASS_ID__": 405}},
    "stream_list": {"slots": {")" + stream + R"(": null}},
    ")" + stream + R"(": {"slots": {"__CLASS_ID__": 705}})");
  ASSERT_EQ(d->valid, 1);
  d->ExtractObjectNames();
  EXPECT_EQ(Names(d->blockNames), std::vector<std::string>{block});
  EXPECT_EQ(Names(d->streamNames), std::vector<std::string>{stream});
}

TEST(ExtractObjectNames, UnusableDiagramReadsNothing) {
  bftest::MemDb("extract-unusable", kAreas);
  // The project and both file names must be in place before the Diagram is constructed, as it
  // takes them from the static settings.
  CzoQorLib::SetCurrentProjectScenario("P", "S");
  Diagram::SetProcFileName(const_cast<char*>("mem:extract-unusable"));
  Diagram::SetBlkDigFileName(const_cast<char*>(""));
  Diagram d;
  ASSERT_EQ(d.valid, 0);
  ASSERT_NE(d.procODB, nullptr);  // the process database is open, yet nothing is read
  d.ExtractObjectNames();
  EXPECT_EQ(d.blockNames.GetLength(), 0);
  EXPECT_EQ(d.streamNames.GetLength(), 0);
}

TEST(ExtractObjectNames, AddersAppendCopies) {
  auto d = bftest::MakeDiagram("extract-add", R"("x": {"slots": {}})");
  ASSERT_EQ(d->valid, 1);
  char name[] = "B1";
  d->AddToBlockNamesList(name);
  d->AddToStreamNamesList(name);
  // Both lists must hold their own text: an entry that kept the caller's pointer would now read
  // "X1".
  name[0] = 'X';
  EXPECT_STREQ(d->blockNames.GetTextAt(0), "B1");
  EXPECT_STREQ(d->streamNames.GetTextAt(0), "B1");
}

}  // namespace
