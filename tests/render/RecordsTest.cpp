/*
 * Checks the reading of diagram records, from the text forms of points and vertex lists up to
 * whole databases of blocks, streams and bounds. The parsers report bad text through their return
 * value, while ReadDiagramRecords throws a RecordError naming the object and slot. Objects that
 * carry no record slots are skipped without complaint, so only something that looks like a record
 * can be refused. Item models are read from a second database, using the blocks found in the
 * first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RenderFixture.h"
#include "render/DiagramRecords.h"

namespace {

using bfrender::ParsePoint;
using bfrender::ParseVertices;
using bfrender::Point;

// A point is exactly three whole numbers separated by commas. The third must be present but is not
// kept, so "1,2,7" gives (1, 2) while "1,2" is refused. A minus sign is accepted; a plus sign, a
// blank, an empty part, a fraction or a number beyond the range of int is not.
TEST(RecordText, PointsAndVertexLists) {
  struct Case {
    const char* text;
    bool ok;
    int x, y;
  } const points[] = {
      {"160,100,0", true, 160, 100},
      {"-5,-61,0", true, -5, -61},
      {"1,2,7", true, 1, 2},
      {"1,2", false, 0, 0},
      {"1,2,3,4", false, 0, 0},
      {" 1,2,0", false, 0, 0},
      {"1,,0", false, 0, 0},
      {"+1,2,0", false, 0, 0},
      {"1.5,2,0", false, 0, 0},
      {"99999999999,0,0", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const auto& c : points) {
    SCOPED_TRACE(c.text);
    Point p{-1, -1};
    EXPECT_EQ(ParsePoint(c.text, p), c.ok);
    // After a refusal the point's content is not checked, so callers should not count on it being
    // either kept or cleared.
    if (c.ok) {
      EXPECT_EQ(p.x, c.x);
      EXPECT_EQ(p.y, c.y);
    }
  }

  // A vertex list is a count followed by that many points, each after a semicolon. "3;0,0,0;1,0,0"
  // is refused because it announces three points and holds two; "0" alone is a valid empty list.
  struct VCase {
    const char* text;
    bool ok;
    std::size_t count;
  } const lists[] = {
      {"2;0,1015,0;500,1015,0", true, 2},
      {"0", true, 0},
      {"1;5,5,0", true, 1},
      {"3;0,0,0;1,0,0", false, 0},
      {"1;0,0,0;1,0,0", false, 0},
      {"2;0,0,0;;", false, 0},
      {"-1", false, 0},
      {"", false, 0},
      {"x;0,0,0", false, 0},
  };
  for (const auto& c : lists) {
    SCOPED_TRACE(c.text);
    std::vector<Point> v;
    EXPECT_EQ(ParseVertices(c.text, v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v.size(), c.count);
    }
  }
  // The table compares only sizes, so one list is also checked for the coordinates it yields.
  std::vector<Point> v;
  ASSERT_TRUE(ParseVertices("2;0,1015,0;500,1015,0", v));
  EXPECT_EQ(v[1].x, 500);
  EXPECT_EQ(v[1].y, 1015);
}

TEST(DiagramRecords, ReadsBlocksStreamsAndBounds) {
  bftest::MemoryDatabase db("records", bftest::FixtureText("flowsheet.json"));
  ASSERT_TRUE(db.ok()) << CzoODB::LastDiagnostic();
  const auto r = bfrender::ReadDiagramRecords(db.odb());
  EXPECT_TRUE(r.hasBounds);
  EXPECT_EQ(r.width, 1000);
  EXPECT_EQ(r.height, 1080);
  EXPECT_EQ(r.YRange(), 1000);
  EXPECT_TRUE(r.hasYmax);
  EXPECT_EQ(r.ymax, 1060);
  // Fatal checks, because the indexing below would run past the end of a shorter list.
  ASSERT_EQ(r.blocks.size(), 6u);
  ASSERT_EQ(r.streams.size(), 7u);
  // Database order is kept.
  EXPECT_EQ(r.blocks[0].name, "E-101");
  EXPECT_EQ(r.blocks[4].name, "<b>&\"x\"");
  EXPECT_EQ(r.streams[0].name, "FEED");
  // The column's rectangle uses integer halves, as the store computes it.
  const auto& column = r.blocks[3];
  EXPECT_EQ(column.Left(), 303);
  EXPECT_EQ(column.Right(), 337);
  EXPECT_EQ(column.Top(), 50);
  EXPECT_EQ(column.Bottom(), 150);
  // Only the block below the y range is in the band.
  EXPECT_EQ(r.BlockCount(true), 1);
  EXPECT_TRUE(r.blocks[5].unconnected);
  EXPECT_EQ(r.StreamCount(true), 1);
  EXPECT_EQ(r.streams[6].status, "Unconnected");
  EXPECT_EQ(r.streams[6].sourceBlock, "");  // an empty slot reads as no block
  EXPECT_EQ(r.streams[3].vertices.size(), 4u);
  EXPECT_EQ(r.streams[0].sourceFace, "No Port");
  EXPECT_EQ(r.blocks[1].outlets, "\n");
  EXPECT_EQ(r.blocks[4].displayName, "");
}

// Such an object is no error, and without a bounds object hasBounds stays false, so a caller must
// look at it before using width and height.
TEST(DiagramRecords, ObjectsWithoutRecordSlotsArePassedOver) {
  bftest::MemoryDatabase db("other", bftest::OneObject("NOTES", "\"Text\": \"hello\""));
  ASSERT_TRUE(db.ok());
  const auto r = bfrender::ReadDiagramRecords(db.odb());
  EXPECT_FALSE(r.hasBounds);
  EXPECT_TRUE(r.blocks.empty());
  EXPECT_TRUE(r.streams.empty());
}

// A record the store would never write is refused with its object and slot.
TEST(DiagramRecords, MalformedRecordsNameObjectAndSlot) {
  // The slots go into a single object named S-1, and mentions is the piece of the error message
  // that must point at the bad slot.
  struct Case {
    const char* what;
    std::string slots;
    std::string mentions;
  } const cases[] = {
      {"vertex count disagrees", "\"Vertices\": \"3;0,0,0\"", "slot \"Vertices\""},
      {"vertices not a text", "\"Vertices\": 4", "slot \"Vertices\": is not a text"},
      {"bad tag", "\"Vertices\": \"0\", \"Tag Position\": \"1;2\"", "slot \"Tag Position\""},
      {"bad insertion point", "\"Insertion Point\": \"a,b,c\", \"Width\": \"1\", \"Height\": \"1\"",
       "slot \"Insertion Point\""},
      {"missing width", "\"Insertion Point\": \"1,1,0\", \"Height\": \"1\"",
       "slot \"Width\": is missing"},
      {"negative height", "\"Insertion Point\": \"1,1,0\", \"Width\": \"1\", \"Height\": \"-3\"",
       "slot \"Height\": is negative"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The name "bad" can be used again on every pass because the guard drops the in-process
    // databases when it goes out of scope.
    bftest::MemoryDatabase db("bad", bftest::OneObject("S-1", c.slots));
    ASSERT_TRUE(db.ok()) << CzoODB::LastDiagnostic();
    // Caught by hand and not with EXPECT_THROW, since the message has to be examined; the failure
    // line is reached only when nothing was thrown.
    try {
      bfrender::ReadDiagramRecords(db.odb());
      ADD_FAILURE() << "accepted";
    } catch (const bfrender::RecordError& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find("object \"S-1\""), std::string::npos) << text;
      EXPECT_NE(text.find(c.mentions), std::string::npos) << text;
    }
  }
  // The bounds object is held to the same rule: a position that is no number throws and is not
  // taken as absent bounds.
  bftest::MemoryDatabase bounds("bounds", bftest::OneObject("**MAXIMUMS**", "\"Xloc\": \"wide\""));
  ASSERT_TRUE(bounds.ok());
  EXPECT_THROW(bfrender::ReadDiagramRecords(bounds.odb()), bfrender::RecordError);
}

// T-100 has a model only through its class and LV-101 has the number 7, which leaves V-101.
// COLUMNS does hold a readable model of its own but is no block of the diagram, so it is not in
// the result.
TEST(DiagramRecords, ItemModelsComeFromTheBlocksOwnSlot) {
  bftest::MemoryDatabase diagram("diagram", bftest::FixtureText("flowsheet.json"));
  const std::string process =
      "{\"blockflow\": \"odb\", \"version\": 1, \"objects\": {"
      "\"COLUMNS\": {\"slots\": {\"ITEM MODEL\": \"COLUMN\"}},"
      "\"T-100\": {\"class\": \"COLUMNS\", \"slots\": {}},"
      "\"V-101\": {\"slots\": {\"ITEM MODEL\": \"FLASH\"}},"
      "\"LV-101\": {\"slots\": {\"ITEM MODEL\": 7}}}}";
  // Both guards have to live to the end of the test: the destructor of either calls
  // DropMemoryDatabases, which is not limited to the guard's own database.
  bftest::MemoryDatabase model("process", process);
  ASSERT_TRUE(diagram.ok() && model.ok());
  const auto models =
      bfrender::ReadItemModels(model.odb(), bfrender::ReadDiagramRecords(diagram.odb()));
  // Inherited and non-text values do not count, as for the system's own reading.
  EXPECT_EQ(models.size(), 1u);
  EXPECT_EQ(models.at("V-101"), "FLASH");
}

}  // namespace
