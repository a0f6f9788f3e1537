// The block base: identifier counter, reports, port offsets and port placement.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ShapeFixtures.h"
#include "model/Codes.h"
#include "shapes/Block.h"
#include "shapes/BoundaryBlocks.h"
#include "shapes/Pumparound.h"
#include "shapes/SimpleBlock.h"
#include "shapes/Tower.h"

using shapetest::HangInlet;
using shapetest::HangOutlet;
using shapetest::StreamTable;

namespace {

// A reset returns 0, a request for the next identifier increments first and returns the new value,
// and other arguments only read the counter.
TEST(BlockMakeID, ResetNextAndReadOnlyRequests) {
  EXPECT_EQ(Block::MakeID(ID_RESET), 0);
  EXPECT_EQ(Block::MakeID(ID_NEXT), 1);
  EXPECT_EQ(Block::MakeID(ID_NEXT), 2);
  EXPECT_EQ(Block::MakeID(ID_NEXT), 3);
  EXPECT_EQ(Block::MakeID(5), 3);
  EXPECT_EQ(Block::MakeID(0), 3);
  EXPECT_EQ(Block::MakeID(ID_NEXT), 4);
}

// Blocks and ports each keep their own counter, so the two port requests do not push the first
// block beyond 1.
TEST(BlockMakeID, IndependentOfThePortCounter) {
  Block::MakeID(ID_RESET);
  Port::MakeID(ID_RESET);
  Port::MakeID(ID_NEXT);
  Port::MakeID(ID_NEXT);
  EXPECT_EQ(Block::MakeID(ID_NEXT), 1);
  EXPECT_EQ(Port::MakeID(0), 2);
}

TEST(BlockBase, ConstructorDefaultsAndNoOpVirtuals) {
  Block b;
  EXPECT_EQ(b.next, nullptr);
  EXPECT_EQ(b.id, 0);
  EXPECT_EQ(b.name, nullptr);
  EXPECT_EQ(b.x, 0);
  EXPECT_EQ(b.y, 0);
  EXPECT_EQ(b.height, 0);
  EXPECT_EQ(b.width, 0);
  EXPECT_EQ(b.numInlets, 0);
  EXPECT_EQ(b.numOutlets, 0);
  EXPECT_EQ(b.numStages, 0);
  EXPECT_EQ(b.inlets, nullptr);
  EXPECT_EQ(b.outlets, nullptr);
  EXPECT_EQ(b.ports, nullptr);

  // A writable array is used since SetName is given a char pointer, to which a string literal does
  // not convert in C++.
  char text[] = "X";
  b.SetName(text);
  b.PlaceBlock(nullptr);
  // The stream lists are still null at this point, so the base versions must not look at them.
  b.InstallPorts();
  b.PlaceBoundingRect();
  b.PositionPorts();
  EXPECT_EQ(b.name, nullptr);
  EXPECT_EQ(b.ports, nullptr);
  EXPECT_EQ(b.x, 0);
}

TEST(BlockBase, GetRangesReportsTheRectangleInOrder) {
  Block b;
  // Four different values make an exchanged pair visible. The report order is xMin, yMax, xMax,
  // yMin, which is easy to get wrong at a call site.
  b.xMin = 1;
  b.yMax = 2;
  b.xMax = 3;
  b.yMin = 4;
  int a = 0, c = 0, d = 0, e = 0;
  b.GetRanges(a, c, d, e);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(c, 2);
  EXPECT_EQ(d, 3);
  EXPECT_EQ(e, 4);
}

TEST(BlockBase, GetBlockStatsLeavesTheThirdArgumentUntouched) {
  Block b;
  b.rightSeq = 11;
  b.leftSeq = 12;
  b.numInlets = 13;
  b.numOutlets = 14;
  int a = 0, bb = 0, c = 777, e = 0, f = 0;
  // The literal in the fourth place can only be an input, because a plain int reference cannot
  // bind to it. The third argument keeps its 777, so a caller has to initialise that variable
  // itself.
  b.GetBlockStats(a, bb, c, 999, e, f);
  EXPECT_EQ(a, 11);
  EXPECT_EQ(bb, 12);
  EXPECT_EQ(c, 777);
  EXPECT_EQ(e, 13);
  EXPECT_EQ(f, 14);
}

// One port on one face: index counts from 0 among the count ports sharing that face, and dx and dy
// are the expected offsets from the block centre.
struct OffsetCase {
  const char* what;
  int height;
  int width;
  int face;
  int index;
  int count;
  int dx;
  int dy;
};

// The test framework finds this overload by argument type and prints the text for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const OffsetCase& c, std::ostream* os) {
  *os << c.what;
}

class GetPortOffsetsTest : public ::testing::TestWithParam<OffsetCase> {};

TEST_P(GetPortOffsetsTest, Offset) {
  const OffsetCase& c = GetParam();
  Block b;
  b.height = c.height;
  b.width = c.width;
  // Starting values that no case expects, so a call that writes nothing fails the test.
  int dx = 12345;
  int dy = 12345;
  b.GetPortOffsets(c.face, c.index, c.count, dx, dy);
  EXPECT_EQ(dx, c.dx) << c.what;
  EXPECT_EQ(dy, c.dy) << c.what;
}

// The values follow step = extent / (count + 2), with the first port at -((count - 1) * step) / 2
// and each later one a step further, all in integers. Two on a face 30 high: step 7, first -7 / 2
// = -3, second -3 + 7 = 4. Three: step 6, giving -6, 0 and 6. The other coordinate is half the
// width or height, negative on the left and top faces.
INSTANTIATE_TEST_SUITE_P(
    Faces, GetPortOffsetsTest,
    ::testing::Values(
        // Divisor count + 2 and truncation toward zero: two on a face 30 high, -3 and 4.
        OffsetCase{"left 2 of 30, first", 30, 40, FACE_LEFT, 0, 2, -20, -3},
        OffsetCase{"left 2 of 30, second", 30, 40, FACE_LEFT, 1, 2, -20, 4},
        OffsetCase{"right 3 of 30, first", 30, 40, FACE_RIGHT, 0, 3, 20, -6},
        OffsetCase{"right 3 of 30, middle", 30, 40, FACE_RIGHT, 1, 3, 20, 0},
        OffsetCase{"right 3 of 30, last", 30, 40, FACE_RIGHT, 2, 3, 20, 6},
        OffsetCase{"single on a side is centred", 100, 35, FACE_LEFT, 0, 1, -17, 0},
        OffsetCase{"single on top is centred", 100, 35, FACE_TOP, 0, 1, 0, -50},
        OffsetCase{"single on bottom is centred", 7, 13, FACE_BOTTOM, 0, 1, 0, 3},
        OffsetCase{"odd width: -35/2 is -17", 100, 35, FACE_LEFT, 0, 3, -17, -20},
        OffsetCase{"odd height: -7/2 is -3", 7, 10, FACE_TOP, 0, 1, 0, -3},
        OffsetCase{"top 2 of 35, first", 100, 35, FACE_TOP, 0, 2, -4, -50},
        OffsetCase{"top 2 of 35, second", 100, 35, FACE_TOP, 1, 2, 4, -50},
        OffsetCase{"bottom spreads along x", 30, 40, FACE_BOTTOM, 0, 2, -5, 15},
        OffsetCase{"step 0 when count + 2 exceeds the extent", 10, 30, FACE_LEFT, 8, 9, -15, 0},
        OffsetCase{"zero extent", 0, 0, FACE_RIGHT, 1, 2, 0, 0}));

TEST(GetPortOffsets, OtherFacesAndAMissingStepWriteNothing) {
  Block b;
  b.height = 30;
  b.width = 40;
  // A value that is not one of the four faces leaves both outputs as they were, so the caller must
  // set them beforehand.
  for (int face : {0, -69, -74, FACE_LEFT + 1}) {
    int dx = 7, dy = 8;
    b.GetPortOffsets(face, 0, 1, dx, dy);
    EXPECT_EQ(dx, 7) << face;
    EXPECT_EQ(dy, 8) << face;
  }
  int dx = 7, dy = 8;
  // A count of -2 makes the divisor count + 2 zero, so it has to be caught before the division.
  b.GetPortOffsets(FACE_LEFT, 0, -2, dx, dy);
  EXPECT_EQ(dx, 7);
  EXPECT_EQ(dy, 8);
}

// The walk stops one port past the recorded count. A chain that loops back on itself then gives a
// list that is too long and fails the comparison, instead of running forever.
std::vector<Port*> PortsOf(Block& b) {
  std::vector<Port*> out;
  int n = 0;
  for (Port* p = b.ports->getfirst(); p && n < b.ports->count + 1; p = p->next, ++n)
    out.push_back(p);
  return out;
}

TEST(PositionPorts, SimpleBlockWithTwoFeedsAndAnExit) {
  StreamTable t;
  SimpleBlock b;
  char name[] = "P1";
  b.SetName(name);
  Stream* f1 = t.Add("F1", "**LEFT**", 0, "P1", PORT_FEED);
  Stream* f2 = t.Add("F2", "**LEFT**", 0, "P1", PORT_FEED);
  Stream* out = t.Add("X", "P1", PORT_OUTLET, "**RIGHT**", 0);
  HangInlet(b, f1);
  HangInlet(b, f2);
  HangOutlet(b, out);

  b.PositionPorts();

  ASSERT_EQ(b.ports->count, 3);
  // Ports are listed with the inlets first and then the outlets, each in the order in which the
  // streams were hung.
  EXPECT_EQ(PortsOf(b), (std::vector<Port*>{f1->sinkPort, f2->sinkPort, out->sourcePort}));
  EXPECT_EQ(f1->sinkPort->face, FACE_LEFT);
  EXPECT_EQ(f1->sinkPort->dx, -20);
  EXPECT_EQ(f1->sinkPort->dy, -3);
  EXPECT_EQ(f2->sinkPort->dx, -20);
  EXPECT_EQ(f2->sinkPort->dy, 4);
  EXPECT_EQ(out->sourcePort->face, FACE_RIGHT);
  EXPECT_EQ(out->sourcePort->dx, 20);
  // Faces are counted separately, so the only port on the right stays in the middle whatever the
  // left side holds.
  EXPECT_EQ(out->sourcePort->dy, 0);
  EXPECT_EQ(t.list.PendingPortCount(), 0);
}

TEST(PositionPorts, ColumnWithOverheadsBottomsAndFeed) {
  StreamTable t;
  Tower1 b;
  char name[] = "T1";
  b.SetName(name);
  Stream* feed = t.Add("F", "**LEFT**", 0, "T1", PORT_FEED);
  Stream* vap = t.Add("V", "T1", PORT_OVHD_VAPOR, "**RIGHT**", 0);
  Stream* liq = t.Add("L", "T1", PORT_OVHD_LIQUID, "**RIGHT**", 0);
  Stream* bot = t.Add("B", "T1", PORT_BOTTOMS, "**RIGHT**", 0);
  HangInlet(b, feed);
  HangOutlet(b, vap);
  HangOutlet(b, liq);
  HangOutlet(b, bot);

  b.PositionPorts();

  struct Expect {
    Port* port;
    int face, dx, dy;
  };
  // The vapour and liquid codes differ but share the top face, so they are spread as two of two:
  // step 35 / 4 = 8, giving -4 and 4. The bottoms port and the feed are alone on their faces and
  // centred.
  for (const Expect& e :
       {Expect{vap->sourcePort, FACE_TOP, -4, -50}, Expect{liq->sourcePort, FACE_TOP, 4, -50},
        Expect{bot->sourcePort, FACE_BOTTOM, 0, 50}, Expect{feed->sinkPort, FACE_LEFT, -17, 0}}) {
    EXPECT_EQ(e.port->face, e.face);
    EXPECT_EQ(e.port->dx, e.dx);
    EXPECT_EQ(e.port->dy, e.dy);
  }
}

// The codes that have no name still decide a face and count toward it.
struct CodeCase {
  int code;
  int face;
};

void PrintTo(const CodeCase& c, std::ostream* os) {
  *os << "code " << c.code;
}

class PortCodeFaceTest : public ::testing::TestWithParam<CodeCase> {};

TEST_P(PortCodeFaceTest, CodeDecidesFaceAndCount) {
  // The code is set at the source end even where it is an inlet code, because the face depends on
  // the code and not on the direction of the stream.
  const CodeCase& c = GetParam();
  StreamTable t;
  SimpleBlock b;
  char name[] = "P";
  b.SetName(name);
  // Two outlets with the same code: they share one face and are spread over it.
  Stream* s1 = t.Add("S1", "P", c.code, "**RIGHT**", 0);
  Stream* s2 = t.Add("S2", "P", c.code, "**RIGHT**", 0);
  HangOutlet(b, s1);
  HangOutlet(b, s2);
  b.PositionPorts();
  EXPECT_EQ(s1->sourcePort->face, c.face);
  EXPECT_EQ(s2->sourcePort->face, c.face);
  int dx0 = 0, dy0 = 0, dx1 = 0, dy1 = 0;
  // The expected offsets come from GetPortOffsets itself, whose arithmetic is tested above. What
  // is checked here is that PositionPorts passes the right face, index and count.
  b.GetPortOffsets(c.face, 0, 2, dx0, dy0);
  b.GetPortOffsets(c.face, 1, 2, dx1, dy1);
  EXPECT_EQ(s1->sourcePort->dx, dx0);
  EXPECT_EQ(s1->sourcePort->dy, dy0);
  EXPECT_EQ(s2->sourcePort->dx, dx1);
  EXPECT_EQ(s2->sourcePort->dy, dy1);
  // Packs each pair of offsets into one number to show that the two ports lie at different points.
  // The comparisons above would also hold if both offsets were the same.
  EXPECT_NE(s1->sourcePort->dx * 1000 + s1->sourcePort->dy,
            s2->sourcePort->dx * 1000 + s2->sourcePort->dy);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PortCodeFaceTest,
    ::testing::Values(CodeCase{PORT_INLET, FACE_LEFT}, CodeCase{PORT_FEED, FACE_LEFT},
                      CodeCase{PORT_PA_DRAW, FACE_LEFT}, CodeCase{-34, FACE_TOP},
                      CodeCase{PORT_OVHD_VAPOR, FACE_TOP}, CodeCase{PORT_OVHD_LIQUID, FACE_TOP},
                      CodeCase{PORT_OVHD_WATER, FACE_TOP}, CodeCase{PORT_OUTLET, FACE_RIGHT},
                      CodeCase{-42, FACE_RIGHT}, CodeCase{-44, FACE_RIGHT},
                      CodeCase{PORT_PA_RETURN, FACE_RIGHT}, CodeCase{-41, FACE_BOTTOM},
                      CodeCase{PORT_BOTTOMS, FACE_BOTTOM}));

TEST(PositionPorts, PumparoundDrawAndReturnShareTheLeftFace) {
  StreamTable t;
  Pumparound b;
  char name[] = "PA";
  b.SetName(name);
  Stream* draw = t.Add("D", "T1", PORT_OUTLET, "PA", PORT_PA_DRAW);
  // The source end carries PORT_INLET, which puts it on the left face. The table above shows that
  // PORT_PA_RETURN at this end would have put it on the right.
  Stream* ret = t.Add("R", "PA", PORT_INLET, "T1", PORT_PA_RETURN);
  HangInlet(b, draw);
  HangOutlet(b, ret);
  b.PositionPorts();
  EXPECT_EQ(draw->sinkPort->face, FACE_LEFT);
  EXPECT_EQ(draw->sinkPort->dx, -15);
  // Two ports on a face 10 high: step 10 / 4 = 2, so the first is at -1 and the second at 1. The
  // draw comes first because inlets are numbered before outlets.
  EXPECT_EQ(draw->sinkPort->dy, -1);
  EXPECT_EQ(ret->sourcePort->face, FACE_LEFT);
  EXPECT_EQ(ret->sourcePort->dx, -15);
  EXPECT_EQ(ret->sourcePort->dy, 1);
}

TEST(PositionPorts, PumparoundTwoDrawsAndOneReturn) {
  StreamTable t;
  Pumparound b;
  char name[] = "PA";
  b.SetName(name);
  Stream* d1 = t.Add("D1", "T1", PORT_OUTLET, "PA", PORT_PA_DRAW);
  Stream* d2 = t.Add("D2", "T1", PORT_OUTLET, "PA", PORT_PA_DRAW);
  Stream* ret = t.Add("R", "PA", PORT_INLET, "T1", PORT_PA_RETURN);
  HangInlet(b, d1);
  HangInlet(b, d2);
  HangOutlet(b, ret);
  b.PositionPorts();
  // Inlets and outlets on one face share a single numbering: step 10 / 5 = 2, with the draws at -2
  // and 0 and the return at 2.
  EXPECT_EQ(d1->sinkPort->dy, -2);
  EXPECT_EQ(d2->sinkPort->dy, 0);
  EXPECT_EQ(ret->sourcePort->dy, 2);
}

TEST(PositionPorts, NinePortsOnATenHighFaceShareTheMidpoint) {
  StreamTable t;
  Pumparound b;
  char name[] = "PA";
  b.SetName(name);
  std::vector<Stream*> draws;
  for (int i = 0; i < 9; ++i) {
    const std::string n = "D" + std::to_string(i);
    draws.push_back(t.Add(n.c_str(), "T1", PORT_OUTLET, "PA", PORT_PA_DRAW));
    HangInlet(b, draws.back());
  }
  // The step is 10 / 11 = 0 in integers, so all nine ports end up on the same point.
  b.PositionPorts();
  for (Stream* s : draws) {
    EXPECT_EQ(s->sinkPort->dx, -15);
    EXPECT_EQ(s->sinkPort->dy, 0);
  }
}

TEST(PositionPorts, PseudoStreamPortsKeepTheirValuesAndDoNotCount) {
  StreamTable t;
  SimpleBlock b;
  char name[] = "P";
  b.SetName(name);
  Stream* dummyIn = t.Add("{i}P", "**LEFT**", 0, "P", PORT_DUMMY_INLET);
  Stream* feed = t.Add("F", "**LEFT**", 0, "P", PORT_FEED);
  Stream* dummyOut = t.Add("{o}P", "P", PORT_DUMMY_OUTLET, "**RIGHT**", 0);
  HangInlet(b, dummyIn);
  HangInlet(b, feed);
  HangOutlet(b, dummyOut);
  b.PositionPorts();
  // The pseudo-stream ports are still added to the block's list. They are left out only when ports
  // are counted per face and given offsets.
  EXPECT_EQ(b.ports->count, 3);
  for (Port* p : {dummyIn->sinkPort, dummyOut->sourcePort}) {
    EXPECT_EQ(p->face, 0);
    EXPECT_EQ(p->dx, PORT_UNSET);
    EXPECT_EQ(p->dy, PORT_UNSET);
  }
  // The only counted left port sits in the middle of the face.
  EXPECT_EQ(feed->sinkPort->dx, -20);
  // Had the dummy inlet counted, the feed would be the second of two and sit at 4.
  EXPECT_EQ(feed->sinkPort->dy, 0);
}

TEST(PositionPorts, BlockWithoutStreamsGetsNoPorts) {
  SimpleBlock b;
  b.PositionPorts();
  // The list object exists even when it is empty, unlike on an edge block, where it stays null.
  EXPECT_EQ(b.ports->count, 0);
  EXPECT_EQ(b.ports->getfirst(), nullptr);
}

TEST(PositionPorts, EdgeBlockIsLeftAlone) {
  StreamTable t;
  LeftSide left;
  Stream* s = t.Add("F", "SRC", PORT_OUTLET, "P", PORT_FEED);
  HangOutlet(left, s);
  left.PositionPorts();
  EXPECT_EQ(left.ports, nullptr);
  EXPECT_EQ(s->sourcePort->face, 0);
  EXPECT_EQ(s->sourcePort->dx, PORT_UNSET);
  // The edge block took neither port, so both ends of the stream are still pending in the table.
  EXPECT_EQ(t.list.PendingPortCount(), 2);
}

// A self-loop is linked only as an outlet; its sink end is placed among the inlet ports, so
// the line runs between two placed ports.
TEST(PositionPorts, SelfLoopPlacesBothEnds) {
  StreamTable t;
  SimpleBlock b;
  char name[] = "P";
  b.SetName(name);
  Stream* feed = t.Add("F", "**LEFT**", 0, "P", PORT_FEED);
  Stream* loop = t.Add("L", "P", PORT_OUTLET, "P", PORT_FEED);
  HangInlet(b, feed);
  HangOutlet(b, loop);
  b.PositionPorts();

  // The sink end of the loop comes after the real inlets and before the outlets, so it takes the
  // next index on the left face: second of two, at 4.
  EXPECT_EQ(PortsOf(b), (std::vector<Port*>{feed->sinkPort, loop->sinkPort, loop->sourcePort}));
  EXPECT_EQ(feed->sinkPort->dy, -3);
  EXPECT_EQ(loop->sinkPort->face, FACE_LEFT);
  EXPECT_EQ(loop->sinkPort->dx, -20);
  EXPECT_EQ(loop->sinkPort->dy, 4);
  EXPECT_EQ(loop->sourcePort->face, FACE_RIGHT);
  EXPECT_EQ(loop->sourcePort->dx, 20);
  EXPECT_EQ(loop->sourcePort->dy, 0);
  EXPECT_EQ(t.list.PendingPortCount(), 0);
}

TEST(PositionPorts, SelfLoopRecognisedByItsSinkBlockToo) {
  StreamTable t;
  SimpleBlock b;
  char name[] = "P";
  b.SetName(name);
  Stream* loop = t.Add("L", "P", PORT_OUTLET, "Q", PORT_INLET);
  loop->sinkBlock = &b;  // resolved to this block although the text differs
  HangOutlet(b, loop);
  b.PositionPorts();
  EXPECT_EQ(b.ports->count, 2);
  // Either sign is enough to recognise a loop: the sink name equal to the block's own, or the
  // resolved block pointer.
  EXPECT_EQ(loop->sinkPort->face, FACE_LEFT);
  EXPECT_EQ(loop->sinkPort->dy, 0);
}

TEST(PositionPorts, MissingPortsAreSkipped) {
  StreamTable t;
  SimpleBlock b;
  char name[] = "P";
  b.SetName(name);
  // These two streams have no port object at the end that touches the block, so following that
  // pointer unchecked would crash.
  Stream* noSink = t.Add("A", "**LEFT**", 0, "P", shapetest::kNoPort);
  Stream* noSource = t.Add("B", "P", shapetest::kNoPort, "**RIGHT**", 0);
  Stream* ok = t.Add("C", "P", PORT_OUTLET, "**RIGHT**", 0);
  HangInlet(b, noSink);
  HangOutlet(b, noSource);
  HangOutlet(b, ok);
  b.PositionPorts();
  EXPECT_EQ(b.ports->count, 1);
  EXPECT_EQ(ok->sourcePort->dx, 20);
  // Missing ports do not count toward the face either: the remaining outlet is centred as the only
  // one.
  EXPECT_EQ(ok->sourcePort->dy, 0);
}

TEST(PositionPorts, RunningTwiceKeepsTheListIntact) {
  StreamTable t;
  SimpleBlock b;
  char name[] = "P";
  b.SetName(name);
  Stream* f1 = t.Add("F1", "**LEFT**", 0, "P", PORT_FEED);
  Stream* f2 = t.Add("F2", "**LEFT**", 0, "P", PORT_FEED);
  HangInlet(b, f1);
  HangInlet(b, f2);
  b.PositionPorts();
  // The second pass must reuse the ports already listed. Appending f1 again behind f2 would turn
  // the chain into a loop, which the null check on the last port rules out.
  b.PositionPorts();
  EXPECT_EQ(b.ports->count, 2);
  EXPECT_EQ(PortsOf(b), (std::vector<Port*>{f1->sinkPort, f2->sinkPort}));
  EXPECT_EQ(f2->sinkPort->next, nullptr);
  EXPECT_EQ(f1->sinkPort->dy, -3);
  EXPECT_EQ(f2->sinkPort->dy, 4);
}

TEST(PositionPorts, AfterInstallPortsNoPortIsAppendedTwice) {
  StreamTable t;
  Tower1 b;
  char name[] = "T";
  b.SetName(name);
  Stream* f = t.Add("F", "**LEFT**", 0, "T", PORT_FEED);
  HangInlet(b, f);
  // InstallPorts has already listed the port, so PositionPorts has to recognise it and only work
  // out its position.
  b.InstallPorts();
  ASSERT_EQ(b.ports->count, 1);
  b.PositionPorts();
  EXPECT_EQ(b.ports->count, 1);
  EXPECT_EQ(b.ports->getfirst(), f->sinkPort);
  EXPECT_EQ(f->sinkPort->next, nullptr);
}

}  // namespace
