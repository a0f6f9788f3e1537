// Stream records, the end points of a line, the pseudo-stream test and the two-point stub.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hostapi/RoutingArea.h"
#include "model/BoundaryNames.h"
#include "model/Codes.h"
#include "model/Port.h"
#include "model/Stream.h"
#include "model/StreamList.h"
#include "shapes/BoundaryBlocks.h"
#include "shapes/SimpleBlock.h"
#include "store/StoreFixtures.h"
#include "support/ProcessDiagram.h"

namespace {

using storetest::ReadRecords;

// Checks what a Diagram records for one stream and where it puts the ends of the stream's line,
// without running layout or routing. The fixture builds blocks, ports and streams by hand. A test
// joins them through Source, Sink, FromLeft and ToRight, calls a Diagram method, then compares its
// output arguments or the record read back from the output database. The ports carry most of the
// decision: an end with a usable port is taken at its block, while an end without one is mostly
// treated as lying on the drawing edge of its side.
class StreamRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // S1 has no display name of its own and takes it from its class, while S2 carries one, so the
    // two streams cover both places the name can come from.
    diagram_ = bftest::MakeDiagram(Tag(), R"(
      "STREAM-DEFAULTS": {"slots": {"Display Name": "Process stream"}},
      "S1": {"class": "STREAM-DEFAULTS", "slots": {"__CLASS_ID__": 705}},
      "S2": {"slots": {"__CLASS_ID__": 705, "Display Name": "Second"}})");
    ASSERT_TRUE(diagram_ && diagram_->valid) << CzoODB::LastDiagnostic();
    out_ = "mem:" + Tag() + "-out";
    // Set by hand, since no stage that computes the ranges runs here. The line ends expected at
    // the right edge, x 1118, lie 2 inside this 1120.
    diagram_->xRange = 1120;
    diagram_->yRange = 1000;
  }

  // The running test's name goes into the database name, so records of one test can't turn up in
  // another. There is a current test only while one is running, so call this from SetUp or a test
  // body.
  static std::string Tag() {
    return std::string("store-streams-") +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  // The reference stays valid when later calls grow blocks_, because the vector holds pointers and
  // not the blocks themselves; tests keep blocks across further calls. x and y are the centre that
  // port offsets are added to.
  SimpleBlock& MakeBlock(const char* name, int x, int y) {
    blocks_.push_back(std::make_unique<SimpleBlock>());
    SimpleBlock& b = *blocks_.back();
    b.SetName(list_.CopyName(name));
    b.x = x;
    b.y = y;
    return b;
  }

  // dx and dy count from the block's centre: dx 20 on a block at x 160 puts the port at x 180.
  // Tests that want a port on no face call list_.MakePort directly and skip these assignments.
  Port* MakePort(int code, int face, int dx, int dy) {
    Port* p = list_.MakePort(code);
    p->face = face;
    p->dx = dx;
    p->dy = dy;
    return p;
  }

  // The stream goes into list_ at once, and tests use the returned pointer without deleting it. A
  // null name leaves the stream unnamed.
  Stream* MakeStream(const char* name) {
    Stream* s = new Stream();
    if (name) s->SetName(list_.CopyName(name));
    list_.additem(s);
    return s;
  }

  // A stream from the left edge: no source port, the left edge block as its source.
  void FromLeft(Stream* s) {
    // The port is not touched, so this makes an edge end only on a stream whose sourcePort has not
    // been set before.
    s->SetSource(BOUNDARY_LEFT);
    s->sourceBlock = &left_;
  }
  void ToRight(Stream* s) {
    s->SetSink(BOUNDARY_RIGHT);
    s->sinkBlock = &right_;
  }
  // Name, block and port are set together because a port counts as a real end only when its block
  // is there too. Tests of broken ends set the parts one by one instead.
  void Source(Stream* s, SimpleBlock& b, Port* p) {
    s->SetSource(b.name);
    s->sourceBlock = &b;
    s->sourcePort = p;
  }
  void Sink(Stream* s, SimpleBlock& b, Port* p) {
    s->SetSink(b.name);
    s->sinkBlock = &b;
    s->sinkPort = p;
  }

  // Members are destroyed from the bottom up: the blocks go first, then list_, whose streams point
  // at them, and the diagram last.
  std::unique_ptr<Diagram> diagram_;
  std::string out_;
  StreamList list_;
  LeftSide left_;
  RightSide right_;
  std::vector<std::unique_ptr<SimpleBlock>> blocks_;
};

TEST_F(StreamRecordsTest, RecordHasItsSlotsInOrder) {
  Stream* s = MakeStream("S1");
  Source(s, MakeBlock("A", 160, 100), MakePort(PORT_OUTLET, FACE_RIGHT, 20, 0));
  Sink(s, MakeBlock("B", 320, 100), MakePort(PORT_FEED, FACE_LEFT, -20, 0));
  int x[3] = {180, 250, 300};
  int y[3] = {100, 100, 100};
  int z[3] = {0, 0, 0};
  // Not a real path; the record stores whatever it is given.
  diagram_->CreateStreamFileObj(s, 3, x, y, z, 240, 94);
  const storetest::Record r = ReadRecords(out_).At("S1");
  const std::vector<std::string> slots = {"Display Name", "Vertices",     "Tag Position",
                                          "Status",       "Source Block", "Sink Block",
                                          "Source Face",  "Sink Face"};
  // Comparing the whole list makes a missing, an extra or a reordered slot fail, which the single
  // Get checks below would not all notice.
  EXPECT_EQ(r.SlotNames(), slots);
  EXPECT_EQ(r.Get("Display Name"), "Process stream");
  EXPECT_EQ(r.Get("Vertices"), "3;180,100,0;250,100,0;300,100,0");
  EXPECT_EQ(r.Get("Tag Position"), "240,94,0");
  EXPECT_EQ(r.Get("Status"), "In Middle");
  EXPECT_EQ(r.Get("Source Block"), "A");
  EXPECT_EQ(r.Get("Sink Block"), "B");
  EXPECT_EQ(r.Get("Source Face"), "Right");
  EXPECT_EQ(r.Get("Sink Face"), "Left");
}

// The two flags choose how each end is built: true gives a port on block A or B, false gives the
// edge block. The remaining fields are the texts expected in the record.
struct StatusCase {
  const char* name;
  bool sourcePort;
  bool sinkPort;
  const char* status;
  const char* sourceBlock;
  const char* sinkBlock;
  const char* sourceFace;
  const char* sinkFace;
};

// Status follows the ports, while the block slots can still name the edges: the "edges" row is
// "Unconnected" and yet has "**LEFT**" and "**RIGHT**" as its blocks.
TEST_F(StreamRecordsTest, StatusBlocksAndFacesFollowTheEnds) {
  const std::vector<StatusCase> cases = {
      {"both", true, true, "In Middle", "A", "B", "Top", "Bottom"},
      {"feed", false, true, "From Left", "**LEFT**", "B", "No Port", "Bottom"},
      {"product", true, false, "To Right", "A", "**RIGHT**", "Top", "No Port"},
      {"edges", false, false, "Unconnected", "**LEFT**", "**RIGHT**", "No Port", "No Port"},
  };
  SimpleBlock& a = MakeBlock("A", 160, 100);
  SimpleBlock& b = MakeBlock("B", 320, 100);
  for (const StatusCase& c : cases) {
    Stream* s = MakeStream(c.name);
    if (c.sourcePort)
      Source(s, a, MakePort(PORT_OVHD_VAPOR, FACE_TOP, 0, -15));
    else
      FromLeft(s);
    if (c.sinkPort)
      Sink(s, b, MakePort(-41, FACE_BOTTOM, 0, 15));
    else
      ToRight(s);
    int x[2] = {0, 10};
    int y[2] = {5, 5};
    // Without a z array each vertex gets z 0, so the points (0,5) and (10,5) become
    // "2;0,5,0;10,5,0".
    diagram_->CreateStreamFileObj(s, 2, x, y, nullptr, 0, 0);
    const storetest::Record r = ReadRecords(out_).At(c.name);
    EXPECT_EQ(r.Get("Status"), c.status) << c.name;
    EXPECT_EQ(r.Get("Source Block"), c.sourceBlock) << c.name;
    EXPECT_EQ(r.Get("Sink Block"), c.sinkBlock) << c.name;
    EXPECT_EQ(r.Get("Source Face"), c.sourceFace) << c.name;
    EXPECT_EQ(r.Get("Sink Face"), c.sinkFace) << c.name;
    EXPECT_EQ(r.Get("Vertices"), "2;0,5,0;10,5,0") << c.name;
  }
}

TEST_F(StreamRecordsTest, StreamWithoutEndNamesGetsEmptyBlockSlots) {
  // An unconnected stream: no source or sink name, no ports, no blocks.
  Stream* s = MakeStream("S2");
  int x[2] = {0, 500};
  int y[2] = {1015, 1015};
  int z[2] = {0, 0};
  diagram_->CreateStreamFileObj(s, 2, x, y, z, 40, 1008);
  const storetest::Record r = ReadRecords(out_).At("S2");
  EXPECT_EQ(r.Get("Display Name"), "Second");
  EXPECT_EQ(r.Get("Vertices"), "2;0,1015,0;500,1015,0");
  EXPECT_EQ(r.Get("Status"), "Unconnected");
  // Get returns "<missing>" for an absent slot, so "<empty>" shows that the slot was written, only
  // without a value.
  EXPECT_EQ(r.Get("Source Block"), "<empty>");
  EXPECT_EQ(r.Get("Sink Block"), "<empty>");
  EXPECT_EQ(r.Get("Source Face"), "No Port");
  EXPECT_EQ(r.Get("Sink Face"), "No Port");
  // An empty name is treated the same way as no name.
  Stream* t = MakeStream("T");
  t->SetSource(list_.CopyName(""));
  t->SetSink(list_.CopyName(""));
  diagram_->CreateStreamFileObj(t, 0, nullptr, nullptr, nullptr, 0, 0);
  EXPECT_EQ(ReadRecords(out_).At("T").Get("Source Block"), "<empty>");
  EXPECT_EQ(ReadRecords(out_).At("T").Get("Sink Block"), "<empty>");
}

TEST_F(StreamRecordsTest, EndAtAMissingOrUnplacedPortIsRecordedAsAnEdgeEnd) {
  SimpleBlock& a = MakeBlock("A", 160, 100);
  // The sink names a block that was never drawn: its port exists but has no block.
  Stream* missing = MakeStream("MISSING");
  // The source is complete, so just the sink can turn the status into "To Right".
  Source(missing, a, MakePort(PORT_INLET, FACE_LEFT, -20, 0));
  // sinkBlock stays unset here. The record then drops the name T-999 and gives the right edge as
  // the sink block.
  missing->SetSink(list_.CopyName("T-999"));
  missing->sinkPort = list_.MakePort(PORT_PA_RETURN);
  // The source port sits on no face.
  Stream* unplaced = MakeStream("UNPLACED");
  // Name, block and port are all present, but the port has no face. That alone makes the end "From
  // Left", with "**LEFT**" recorded in place of A.
  Source(unplaced, a, list_.MakePort(PORT_OUTLET));
  Sink(unplaced, MakeBlock("B", 320, 100), MakePort(PORT_FEED, FACE_LEFT, -20, 0));
  int x[2] = {1, 2};
  int y[2] = {3, 3};
  diagram_->CreateStreamFileObj(missing, 2, x, y, nullptr, 0, 0);
  diagram_->CreateStreamFileObj(unplaced, 2, x, y, nullptr, 0, 0);
  const storetest::Records records = ReadRecords(out_);
  const storetest::Record& m = records.At("MISSING");
  EXPECT_EQ(m.Get("Status"), "To Right");
  EXPECT_EQ(m.Get("Source Block"), "A");
  EXPECT_EQ(m.Get("Sink Block"), "**RIGHT**");
  EXPECT_EQ(m.Get("Source Face"), "Left");
  EXPECT_EQ(m.Get("Sink Face"), "No Port");
  const storetest::Record& u = records.At("UNPLACED");
  EXPECT_EQ(u.Get("Status"), "From Left");
  EXPECT_EQ(u.Get("Source Block"), "**LEFT**");
  EXPECT_EQ(u.Get("Source Face"), "No Port");
  EXPECT_EQ(u.Get("Sink Face"), "Left");
}

TEST_F(StreamRecordsTest, VerticesTextHasTheCountAndEveryVertex) {
  Stream* s = MakeStream("S1");
  // With a count of 0 the arrays may be null, and the text is the bare count without a semicolon.
  diagram_->CreateStreamFileObj(s, 0, nullptr, nullptr, nullptr, 0, 0);
  EXPECT_EQ(ReadRecords(out_).At("S1").Get("Vertices"), "0");
  // 256 vertices with large coordinates: far more than 512 characters.
  std::vector<int> x(256), y(256), z(256, 0);
  // Each vertex adds 19 characters, such as ";1000000,-2000000,0", so the full text has 3 + 256 *
  // 19 = 4867. Comparing all of it would reveal a cut at any point.
  std::string expected = "256";
  for (int i = 0; i < 256; ++i) {
    x[i] = 1000000 + i;
    y[i] = -2000000 - i;
    z[i] = i % 2;
    expected +=
        ";" + std::to_string(x[i]) + "," + std::to_string(y[i]) + "," + std::to_string(z[i]);
  }
  diagram_->CreateStreamFileObj(s, 256, x.data(), y.data(), z.data(), -5, 7);
  const storetest::Record r = ReadRecords(out_).At("S1");
  EXPECT_GT(r.Get("Vertices").size(), 512u);
  EXPECT_EQ(r.Get("Vertices"), expected);
  EXPECT_EQ(r.Get("Tag Position"), "-5,7,0");
}

TEST_F(StreamRecordsTest, RewriteLeavesOneRecordWithTheNewValues) {
  Stream* s = MakeStream("S1");
  int x[2] = {0, 10};
  int y[2] = {5, 5};
  diagram_->CreateStreamFileObj(s, 2, x, y, nullptr, 1, 1);
  x[1] = 20;
  // Only x[1] and the tag position differ from the first write, so a value left over from the old
  // record would show.
  diagram_->CreateStreamFileObj(s, 2, x, y, nullptr, 2, 2);
  const storetest::Records records = ReadRecords(out_);
  // The fixture never stores drawing bounds, so the stream's record is the only one in the
  // database. Eight slots afterwards mean that the old ones were replaced, not added to.
  EXPECT_EQ(records.order.size(), 1u);
  EXPECT_EQ(records.At("S1").Get("Vertices"), "2;0,5,0;20,5,0");
  EXPECT_EQ(records.At("S1").Get("Tag Position"), "2,2,0");
  EXPECT_EQ(records.At("S1").slots.size(), 8u);
}

TEST_F(StreamRecordsTest, EndPointsAreThePortsOrTheEdges) {
  SimpleBlock& a = MakeBlock("A", 160, 100);
  SimpleBlock& b = MakeBlock("B", 320, 150);
  struct Case {
    const char* what;
    bool source;
    bool sink;
    int x1, y1, x2, y2;
  };
  // A port end is centre plus offset: 160 + 20 = 180 and 100 + 7 = 107 at the source, 320 - 20 =
  // 300 and 150 - 7 = 143 at the sink. An edge end has x 1 on the left or 1118 on the right, at
  // the fixed height EDGE_Y.
  const std::vector<Case> cases = {
      {"both ports", true, true, 180, 107, 300, 143},
      {"from the left edge", false, true, 1, RoutingArea::EDGE_Y, 300, 143},
      {"to the right edge", true, false, 180, 107, 1118, RoutingArea::EDGE_Y},
      // Neither port: the outputs keep what they held.
      {"no port", false, false, 11, 22, 33, 44},
  };
  for (const Case& c : cases) {
    Stream* s = MakeStream(c.what);
    if (c.source)
      Source(s, a, MakePort(PORT_OUTLET, FACE_RIGHT, 20, 7));
    else
      FromLeft(s);
    if (c.sink)
      Sink(s, b, MakePort(PORT_FEED, FACE_LEFT, -20, -7));
    else
      ToRight(s);
    int x1 = 11, y1 = 22, x2 = 33, y2 = 44;
    diagram_->GetEndPointsOfLine(s, x1, y1, x2, y2);
    EXPECT_EQ(x1, c.x1) << c.what;
    EXPECT_EQ(y1, c.y1) << c.what;
    EXPECT_EQ(x2, c.x2) << c.what;
    EXPECT_EQ(y2, c.y2) << c.what;
  }
}

TEST_F(StreamRecordsTest, EndWhoseBlockIsMissingGoesToTheEdgeOnItsSide) {
  Stream* s = MakeStream("PA-RETURN");
  Source(s, MakeBlock("PA-1", 240, 50), MakePort(PORT_INLET, FACE_LEFT, -15, 1));
  s->SetSink(list_.CopyName("T-999"));
  s->sinkPort = list_.MakePort(PORT_PA_RETURN);  // never placed, no block
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  diagram_->GetEndPointsOfLine(s, x1, y1, x2, y2);
  // The good end is still computed from its port, 240 - 15 = 225 and 50 + 1 = 51; only the end
  // without a block moves to the edge.
  EXPECT_EQ(x1, 225);
  EXPECT_EQ(y1, 51);
  EXPECT_EQ(x2, 1118);
  EXPECT_EQ(y2, RoutingArea::EDGE_Y);

  // The same at the source end, and with a block that has no name.
  Stream* t = MakeStream("DRAW");
  SimpleBlock& unnamed = MakeBlock("", 80, 50);
  // This port has a face and an offset, so the block's lack of a name is what sends the end to x
  // 1.
  Source(t, unnamed, MakePort(PORT_OUTLET, FACE_RIGHT, 20, 0));
  Sink(t, MakeBlock("PA-2", 240, 100), MakePort(PORT_PA_DRAW, FACE_LEFT, -15, 0));
  diagram_->GetEndPointsOfLine(t, x1, y1, x2, y2);
  EXPECT_EQ(x1, 1);
  EXPECT_EQ(y1, RoutingArea::EDGE_Y);
  EXPECT_EQ(x2, 225);
  EXPECT_EQ(y2, 100);
}

TEST_F(StreamRecordsTest, IsDummyStreamLooksAtTheTwoPseudoCodes) {
  Port* ordinary = MakePort(PORT_OUTLET, FACE_RIGHT, 20, 0);
  Port* dummyIn = list_.MakePort(PORT_DUMMY_INLET);
  Port* dummyOut = list_.MakePort(PORT_DUMMY_OUTLET);
  struct Case {
    Port* source;
    Port* sink;
    int expected;
  };
  // The source counts only with PORT_DUMMY_OUTLET and the sink only with PORT_DUMMY_INLET. Either
  // one is enough, and a null port at the other end is accepted.
  const std::vector<Case> cases = {
      {nullptr, nullptr, 0},
      {ordinary, ordinary, 0},
      {nullptr, dummyIn, 1},
      {ordinary, dummyIn, 1},
      {dummyOut, nullptr, 1},
      {dummyOut, ordinary, 1},
      // Each code counts only at its own end.
      {dummyIn, nullptr, 0},
      {nullptr, dummyOut, 0},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(diagram_->IsDummyStream(cases[i].source, cases[i].sink), cases[i].expected) << i;
}

TEST_F(StreamRecordsTest, ShortStreamLeavesThePortAtRightAngles) {
  SimpleBlock& b = MakeBlock("B", 240, 150);
  struct Case {
    const char* what;
    bool atSink;
    int face;
    int dx, dy;
    int x0, y0, x1, y1;
  };
  // The stub is 30 long and points away from the block, with its points in flow order. For a sink
  // on top the port at 150 - 20 = 130 comes second, after the outer point at 100; for a source on
  // the right the port at x 260 comes first and the outer point at 290 second.
  const std::vector<Case> cases = {
      {"sink on top", true, FACE_TOP, 0, -20, 240, 100, 240, 130},
      {"sink on the left", true, FACE_LEFT, -20, 0, 190, 150, 220, 150},
      {"source on the right", false, FACE_RIGHT, 20, 0, 260, 150, 290, 150},
      {"source on the bottom", false, FACE_BOTTOM, 0, 15, 240, 165, 240, 195},
  };
  for (const Case& c : cases) {
    Stream* s = MakeStream(c.what);
    Port* p = MakePort(PORT_OUTLET, c.face, c.dx, c.dy);
    if (c.atSink) {
      FromLeft(s);
      Sink(s, b, p);
    } else {
      Source(s, b, p);
      ToRight(s);
    }
    int x[2] = {-1, -1};
    int y[2] = {-1, -1};
    diagram_->CreateShortStream(s, x, y);
    EXPECT_EQ(x[0], c.x0) << c.what;
    EXPECT_EQ(y[0], c.y0) << c.what;
    EXPECT_EQ(x[1], c.x1) << c.what;
    EXPECT_EQ(y[1], c.y1) << c.what;
  }
  // Both ports, or none: the arrays stay as they were.
  Stream* both = MakeStream("both");
  Source(both, b, MakePort(PORT_OUTLET, FACE_RIGHT, 20, 0));
  Sink(both, b, MakePort(PORT_FEED, FACE_LEFT, -20, 0));
  Stream* none = MakeStream("none");
  FromLeft(none);
  ToRight(none);
  // Four different start values make a write to any element, or a swap between them, visible.
  for (Stream* s : {both, none}) {
    int x[2] = {-1, -2};
    int y[2] = {-3, -4};
    diagram_->CreateShortStream(s, x, y);
    EXPECT_EQ(x[0], -1);
    EXPECT_EQ(x[1], -2);
    EXPECT_EQ(y[0], -3);
    EXPECT_EQ(y[1], -4);
  }
}

}  // namespace
