// Faults the pipeline fuzz target found in the drawing store, one test each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/StoreFixtures.h"
#include "support/ProcessDiagram.h"

namespace {

using storetest::ReadRecords;
using storetest::Records;

struct ReservedNameCase {
  const char* label;
  const char* objects;  // process model, the JSON text inside "objects"
};

void PrintTo(const ReservedNameCase& c, std::ostream* out) {
  *out << c.label;
}

class BoundsRecordName : public ::testing::TestWithParam<ReservedNameCase> {};

// A block or stream named like the bounds record "**MAXIMUMS**" used to replace it: the record
// lost "Xloc" and "Yloc" and held the item's slots instead. The item now gets no record (and a
// diagnostic); the bounds stay as computed.
TEST_P(BoundsRecordName, ItemNamedLikeTheBoundsRecordLeavesTheBoundsIntact) {
  const ReservedNameCase& c = GetParam();
  const std::string tag = std::string("fuzz-bounds-") + c.label;
  auto d = bftest::MakeDiagram(tag, c.objects);
  ASSERT_TRUE(d && d->valid) << CzoODB::LastDiagnostic();
  bftest::DiagnosticLog log;
  d->GetDrawingData();
  const Records records = ReadRecords("mem:" + tag + "-out");
  ASSERT_TRUE(records.Has("**MAXIMUMS**"));
  EXPECT_EQ(records.At("**MAXIMUMS**").SlotNames(),
            (std::vector<std::string>{"Xloc", "Yloc", "Ymax"}));
  EXPECT_EQ(records.At("**MAXIMUMS**").Get("Xloc"),
            std::to_string(d->xRange > 1000 ? d->xRange : 1000));
  EXPECT_EQ(records.At("**MAXIMUMS**").Get("Ymax"), std::to_string(d->drawingYMax));
  int reported = 0;
  for (const std::string& t : log.texts)
    if (t.find("\"**MAXIMUMS**\" is the name of the drawing's bounds record") != std::string::npos)
      ++reported;
  EXPECT_EQ(reported, 1);
  // The rest of the drawing is stored as usual.
  EXPECT_TRUE(records.Has("P-1"));
}

INSTANTIATE_TEST_SUITE_P(Items, BoundsRecordName,
                         ::testing::Values(ReservedNameCase{"stream", R"(
          "_parent_object_": { "slots": { "A": null } },
          "A": { "slots": { "__CLASS_ID__": 205, "P-1": null } },
          "P-1": { "slots": { "__CLASS_ID__": 405, "ITEM MODEL": "PUMP",
                              "INLET STREAM": "FEED", "EXIT STREAM": "**MAXIMUMS**" } })"},
                                           ReservedNameCase{"block", R"(
          "_parent_object_": { "slots": { "A": null } },
          "A": { "slots": { "__CLASS_ID__": 205, "P-1": null, "**MAXIMUMS**": null } },
          "P-1": { "slots": { "__CLASS_ID__": 405, "ITEM MODEL": "PUMP",
                              "INLET STREAM": "FEED", "EXIT STREAM": "MID" } },
          "**MAXIMUMS**": { "slots": { "__CLASS_ID__": 405, "ITEM MODEL": "FLASH",
                                       "Feed 1": "MID", "EXIT STREAM": "GAS" } })"},
                                           ReservedNameCase{"unconnected", R"(
          "_parent_object_": { "slots": { "A": null } },
          "A": { "slots": { "__CLASS_ID__": 205, "P-1": null } },
          "P-1": { "slots": { "__CLASS_ID__": 405, "ITEM MODEL": "PUMP",
                              "INLET STREAM": "FEED", "EXIT STREAM": "OUT" } },
          "stream_list": { "slots": { "**MAXIMUMS**": null } },
          "**MAXIMUMS**": { "slots": { "__CLASS_ID__": 705 } })"}),
                         [](const ::testing::TestParamInfo<ReservedNameCase>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
