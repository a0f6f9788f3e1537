// The equipment shapes: defaults, naming, placement on the grid and port installation.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ShapeFixtures.h"
#include "hostapi/PointerList.h"
#include "layout/BlockG.h"
#include "model/Codes.h"
#include "shapes/Flash.h"
#include "shapes/Pumparound.h"
#include "shapes/SimpleBlock.h"
#include "shapes/Tower.h"
#include "shapes/Valve.h"

using shapetest::HangInlet;
using shapetest::HangOutlet;
using shapetest::StreamTable;

namespace {

// Checks the equipment shapes from construction to port installation. One parameterised suite runs
// the constructor, SetName and PlaceBlock on each shape in kShapes; a second builds a Rig, which
// hangs streams with ports of their own on a block, calls InstallPorts and compares the resulting
// port list with a literal layout. The plain tests check worked rectangles and the virtual call,
// then follow single streams to see which port they end up on and what a second installation does.
struct ShapeCase {
  const char* label;
  std::function<Block*()> make;
  int blockType;
  int height;
  int width;
};

void PrintTo(const ShapeCase& c, std::ostream* os) {
  *os << c.label;
}

// Height comes before width. The 35 of Tower1 is the one odd size here, and it shows that half
// sizes are cut to whole numbers.
const ShapeCase kShapes[] = {
    {"SimpleBlock", [] { return new SimpleBlock(); }, BLOCK_SIMPLE, 30, 40},
    {"Valve", [] { return new Valve(); }, BLOCK_VALVE, 16, 30},
    {"Flash", [] { return new Flash(); }, BLOCK_FLASH, 40, 40},
    {"Tower1", [] { return new Tower1(); }, BLOCK_COLUMN, 100, 35},
    {"Tower2", [] { return new Tower2(); }, BLOCK_SIDESTRIPPER, 40, 24},
    {"Pumparound", [] { return new Pumparound(); }, BLOCK_PUMPAROUND, 10, 30},
};

class ShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeTest, ConstructorDefaults) {
  const ShapeCase& c = GetParam();
  Block::MakeID(ID_RESET);
  // The reset puts the counter at 0 and this call draws 1, so the block must get 2. MakeID(0)
  // still reading 2 afterwards shows that the constructor drew exactly one identifier.
  Block::MakeID(ID_NEXT);
  std::unique_ptr<Block> b(c.make());
  EXPECT_EQ(b->GetID(), 2);
  EXPECT_EQ(Block::MakeID(0), 2);
  EXPECT_EQ(b->blockType, c.blockType);
  EXPECT_EQ(b->height, c.height);
  EXPECT_EQ(b->width, c.width);
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(b->name, nullptr);
  EXPECT_EQ(b->x, 0);
  EXPECT_EQ(b->y, 0);
  int a = 0, bb = 0, cc = 0, d = 0;
  b->GetRanges(a, bb, cc, d);
  EXPECT_EQ(a, RANGE_UNSET);
  EXPECT_EQ(bb, RANGE_UNSET);
  EXPECT_EQ(cc, RANGE_UNSET);
  EXPECT_EQ(d, RANGE_UNSET);
  EXPECT_EQ(b->rightSeq, SEQ_UNSET);
  EXPECT_EQ(b->leftSeq, SEQ_UNSET);
  EXPECT_EQ(b->numInlets, 0);
  EXPECT_EQ(b->numOutlets, 0);
  EXPECT_EQ(b->numStages, 0);
  ASSERT_NE(b->inlets, nullptr);
  ASSERT_NE(b->outlets, nullptr);
  ASSERT_NE(b->ports, nullptr);
  EXPECT_EQ(b->inlets->NumLinks(), 0);
  EXPECT_EQ(b->outlets->NumLinks(), 0);
  EXPECT_EQ(b->ports->count, 0);
}

TEST_P(ShapeTest, SetNameKeepsThePointer) {
  std::unique_ptr<Block> b(GetParam().make());
  char text[] = "P1";
  b->SetName(text);
  EXPECT_EQ(b->name, text);
  // Editing the buffer shows through b->name, so SetName stores the pointer and the caller must
  // keep the text alive for as long as the name is read.
  text[0] = 'Q';
  EXPECT_STREQ(b->name, "Q1");
}

TEST_P(ShapeTest, PlaceBlockCentresOnTheGridAndSetsTheRectangle) {
  const ShapeCase& c = GetParam();
  std::unique_ptr<Block> b(c.make());
  struct GridCase {
    int column, row, x, y;
  };
  // Columns are 80 apart and rows 50, counted from one step in: column 9, row 4 gives (9 + 1) * 80
  // = 800 and (4 + 1) * 50 = 250, while -1 gives 0. The same block is placed four times, so each
  // call must replace the previous rectangle.
  for (const GridCase& g : {GridCase{0, 0, 80, 50}, GridCase{9, 4, 800, 250},
                            GridCase{2, 3, 240, 200}, GridCase{-1, -1, 0, 0}}) {
    BlockG node;
    node.gridColumn = g.column;
    node.gridRow = g.row;
    b->PlaceBlock(&node);
    EXPECT_EQ(b->x, g.x) << c.label;
    EXPECT_EQ(b->y, g.y) << c.label;
    EXPECT_EQ(b->xMin, g.x - c.width / 2) << c.label;
    EXPECT_EQ(b->yMax, g.y + c.height / 2) << c.label;
    EXPECT_EQ(b->xMax, g.x + c.width / 2) << c.label;
    EXPECT_EQ(b->yMin, g.y - c.height / 2) << c.label;
  }
}

// A null node is a no-op: neither the centre nor the rectangle changes.
TEST_P(ShapeTest, PlaceBlockWithoutANodeLeavesTheBlock) {
  std::unique_ptr<Block> b(GetParam().make());
  b->PlaceBlock(nullptr);
  EXPECT_EQ(b->x, 0);
  EXPECT_EQ(b->xMin, RANGE_UNSET);
  EXPECT_EQ(b->yMin, RANGE_UNSET);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShapeTest, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<ShapeCase>& info) {
                           return std::string(info.param.label);
                         });

// Rectangles of typical placements, written out as numbers.
TEST(ShapePlacement, WorkedRectangles) {
  struct RectCase {
    std::function<Block*()> make;
    int column, row, xMin, yMax, xMax, yMin;
  };
  // Tower1 at column 2, row 3 is centred on (240, 200). Half of 35 is cut to 17, giving 223 and
  // 257, so the rectangle is 34 wide; half of 100 gives 150 and 250.
  const RectCase cases[] = {
      {[] { return new SimpleBlock(); }, 0, 0, 60, 65, 100, 35},
      {[] { return new Valve(); }, 0, 0, 65, 58, 95, 42},
      {[] { return new Pumparound(); }, 0, 0, 65, 55, 95, 45},
      {[] { return new Tower1(); }, 2, 3, 223, 250, 257, 150},
  };
  for (const RectCase& c : cases) {
    std::unique_ptr<Block> b(c.make());
    BlockG node;
    node.gridColumn = c.column;
    node.gridRow = c.row;
    b->PlaceBlock(&node);
    int a = 0, bb = 0, cc = 0, d = 0;
    b->GetRanges(a, bb, cc, d);
    EXPECT_EQ(a, c.xMin) << b->blockType;
    EXPECT_EQ(bb, c.yMax) << b->blockType;
    EXPECT_EQ(cc, c.xMax) << b->blockType;
    EXPECT_EQ(d, c.yMin) << b->blockType;
  }
}

// PlaceBlock reaches the rectangle through the virtual table, so a refinement of it is used.
class CountingBlock : public SimpleBlock {
 public:
  void PlaceBoundingRect() override { ++calls; }
  int calls = 0;
};

TEST(ShapePlacement, PlaceBlockCallsTheVirtualRectangle) {
  CountingBlock b;
  BlockG node;
  node.gridColumn = 1;
  node.gridRow = 1;
  Block* base = &b;
  base->PlaceBlock(&node);
  EXPECT_EQ(b.calls, 1);
  // PlaceBlock sets the centre itself, (1 + 1) * 80 = 160, and leaves the ranges to the virtual
  // call; xMin still being unset shows that the base rectangle code did not run as well.
  EXPECT_EQ(b.x, 160);
  EXPECT_EQ(b.xMin, RANGE_UNSET);
}

struct PortExpect {
  int dx, dy, face, status;
};

// Copies the list in its own order, so comparing two layouts also checks the sequence in which
// ports were added.
std::vector<PortExpect> Layout(Block& b) {
  std::vector<PortExpect> out;
  for (Port* p = b.ports->getfirst(); p; p = p->next)
    out.push_back({p->dx, p->dy, p->face, p->status});
  return out;
}

bool operator==(const PortExpect& a, const PortExpect& b) {
  return a.dx == b.dx && a.dy == b.dy && a.face == b.face && a.status == b.status;
}

void PrintTo(const PortExpect& p, std::ostream* os) {
  *os << "(" << p.dx << ", " << p.dy << ", face " << p.face << ", status " << p.status << ")";
}

constexpr int L = FACE_LEFT;
constexpr int R = FACE_RIGHT;
constexpr int U = PORT_UNSET;
constexpr int A = PORT_ATTACHED;

// A block of a given shape with `ins` inlet and `outs` outlet streams, each with a port of its
// own from the stream table.
struct Rig {
  // Takes ownership of the block. The outer ends are edge names, for which the table makes no
  // port, so each stream starts with one port, at the end that meets the block.
  Rig(Block* block, int ins, int outs) : b(block) {
    char* n = t.list.CopyName("B");
    b->SetName(n);
    for (int i = 0; i < ins; ++i) {
      const std::string s = "I" + std::to_string(i);
      inlets.push_back(t.Add(s.c_str(), "**LEFT**", 0, "B", PORT_FEED));
      HangInlet(*b, inlets.back());
    }
    for (int i = 0; i < outs; ++i) {
      const std::string s = "O" + std::to_string(i);
      outlets.push_back(t.Add(s.c_str(), "B", PORT_OUTLET, "**RIGHT**", 0));
      HangOutlet(*b, outlets.back());
    }
  }
  // Declared before b, so it is destroyed after it: the links on the block point to streams this
  // table owns.
  StreamTable t;
  std::unique_ptr<Block> b;
  std::vector<Stream*> inlets;
  std::vector<Stream*> outlets;
};

struct InstallCase {
  const char* label;
  std::function<Block*()> make;
  int ins;
  int outs;
  std::vector<PortExpect> ports;
};

void PrintTo(const InstallCase& c, std::ostream* os) {
  *os << c.label;
}

class InstallPortsTest : public ::testing::TestWithParam<InstallCase> {};

TEST_P(InstallPortsTest, PortsMadeInOrder) {
  const InstallCase& c = GetParam();
  Rig rig(c.make(), c.ins, c.outs);
  rig.b->InstallPorts();
  EXPECT_EQ(Layout(*rig.b), c.ports) << c.label;
  EXPECT_EQ(rig.b->ports->count, static_cast<int>(c.ports.size()));
  // Ports get fresh, rising identifiers.
  int previous = -1;
  for (Port* p = rig.b->ports->getfirst(); p; p = p->next) {
    EXPECT_GT(p->id, previous);
    previous = p->id;
  }
}

// SimpleBlock and Pumparound get three ports a side however many streams there are, Valve one a
// side; streams take them in order and the rest stay unset. Flash and the towers get one port per
// stream and none on a side without streams. Inlet ports come before outlet ports. The fixed trios
// run from positive dy down, the per-stream ports from negative dy up, with a single one at 0.
INSTANTIATE_TEST_SUITE_P(
    Forms, InstallPortsTest,
    ::testing::Values(
        InstallCase{"SimpleBlockNoStreams",
                    [] { return new SimpleBlock(); },
                    0,
                    0,
                    {{-20, 7, L, U},
                     {-20, 0, L, U},
                     {-20, -7, L, U},
                     {20, 7, R, U},
                     {20, 0, R, U},
                     {20, -7, R, U}}},
        InstallCase{"SimpleBlockFiveInletsOneOutlet",
                    [] { return new SimpleBlock(); },
                    5,
                    1,
                    {{-20, 7, L, A},
                     {-20, 0, L, A},
                     {-20, -7, L, A},
                     {20, 7, R, A},
                     {20, 0, R, U},
                     {20, -7, R, U}}},
        InstallCase{"PumparoundTwoInlets",
                    [] { return new Pumparound(); },
                    2,
                    0,
                    {{-15, 2, L, A},
                     {-15, 0, L, A},
                     {-15, -2, L, U},
                     {15, 2, R, U},
                     {15, 0, R, U},
                     {15, -2, R, U}}},
        InstallCase{
            "ValveNoStreams", [] { return new Valve(); }, 0, 0, {{-15, 0, L, U}, {15, 0, R, U}}},
        InstallCase{"ValveTwoInletsTwoOutlets",
                    [] { return new Valve(); },
                    2,
                    2,
                    {{-15, 0, L, A}, {15, 0, R, A}}},
        InstallCase{"FlashNoStreams", [] { return new Flash(); }, 0, 0, {}},
        InstallCase{"FlashOneOutlet", [] { return new Flash(); }, 0, 1, {{20, 0, R, A}}},
        InstallCase{
            "FlashTwoInlets", [] { return new Flash(); }, 2, 0, {{-20, -5, L, A}, {-20, 5, L, A}}},
        InstallCase{"Tower1ThreeInletsOneOutlet",
                    [] { return new Tower1(); },
                    3,
                    1,
                    {{-17, -20, L, A}, {-17, 0, L, A}, {-17, 20, L, A}, {17, 0, R, A}}},
        InstallCase{"Tower2OneOutlet", [] { return new Tower2(); }, 0, 1, {{12, 0, R, A}}}),
    [](const ::testing::TestParamInfo<InstallCase>& info) {
      return std::string(info.param.label);
    });

TEST(InstallPorts, StreamsBeyondTheFixedPortsKeepTheirPorts) {
  Rig rig(new SimpleBlock(), 5, 0);
  std::vector<Port*> before;
  for (Stream* s : rig.inlets) before.push_back(s->sinkPort);
  rig.b->InstallPorts();
  Port* p = rig.b->ports->getfirst();
  // The first three list entries are the left-hand ports, handed out in inlet order; inlets 3 and
  // 4 find none free and keep the ports the stream table gave them.
  for (int i = 0; i < 3; ++i, p = p->next) {
    EXPECT_EQ(rig.inlets[i]->sinkPort, p) << i;
    EXPECT_NE(rig.inlets[i]->sinkPort, before[i]);
  }
  EXPECT_EQ(rig.inlets[3]->sinkPort, before[3]);
  EXPECT_EQ(rig.inlets[4]->sinkPort, before[4]);
}

TEST(InstallPorts, OutletsReceiveSourcePortsOnly) {
  Rig rig(new Flash(), 1, 2);
  // This end is "**RIGHT**", so the value is null, and it must stay null because the block
  // supplies the source end of an outlet.
  Port* oldSink0 = rig.outlets[0]->sinkPort;
  rig.b->InstallPorts();
  EXPECT_EQ(rig.outlets[0]->sinkPort, oldSink0);
  EXPECT_EQ(rig.outlets[0]->sourcePort->face, FACE_RIGHT);
  EXPECT_EQ(rig.outlets[0]->sourcePort->dy, -5);
  EXPECT_EQ(rig.outlets[1]->sourcePort->dy, 5);
  EXPECT_EQ(rig.inlets[0]->sinkPort->dx, -20);
  EXPECT_EQ(rig.inlets[0]->sinkPort->dy, 0);
}

TEST(InstallPorts, RepeatedInstallKeepsOwnershipSound) {
  Rig rig(new Valve(), 1, 1);
  rig.b->InstallPorts();
  rig.b->InstallPorts();
  // A second call adds two more valve ports after the first two instead of replacing them, hence
  // 4. The inlet moves to the third entry, which is the inlet port of the second run.
  EXPECT_EQ(rig.b->ports->count, 4);
  EXPECT_EQ(rig.inlets[0]->sinkPort, rig.b->ports->head->next->next);
}

}  // namespace
