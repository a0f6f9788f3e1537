// The block list: edge blocks, lookup, hanging streams on blocks, the dump, building the
// equipment blocks and placing them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ShapeFixtures.h"
#include "hostapi/CzoODB.h"
#include "hostapi/PointerList.h"
#include "layout/BlockG.h"
#include "layout/BlockGList.h"
#include "model/BlockList.h"
#include "model/Codes.h"
#include "shapes/BoundaryBlocks.h"
#include "shapes/Pumparound.h"
#include "shapes/SimpleBlock.h"
#include "shapes/Tower.h"
#include "support/MemDb.h"

using shapetest::StreamTable;

namespace {

// Follows the chain in list order. A block without a name appears as "(null)", because building a
// std::string from a null pointer is undefined.
std::vector<std::string> Names(BlockList& list) {
  std::vector<std::string> out;
  for (Block* b = list.getfirst(); b; b = b->next) out.push_back(b->name ? b->name : "(null)");
  return out;
}

// The links hold untyped data, so the cast is right only for lists that hold streams, such as a
// block's inlets and outlets. The list pointer itself must not be null.
std::vector<Stream*> Streams(PointerList* links) {
  std::vector<Stream*> out;
  for (Link* l = links->GetFirst(); l; l = l->next)
    out.push_back(static_cast<Stream*>(l->GetData()));
  return out;
}

// BF_TEST_TMP overrides the directory that the test framework offers. The directory is created
// when it does not exist yet, because opening a file for writing does not create its parents.
std::string TempPath(const std::string& leaf) {
  const char* dir = std::getenv("BF_TEST_TMP");
  std::string base = dir ? dir : ::testing::TempDir();
  std::filesystem::create_directories(base);
  return base + "/" + leaf;
}

// A file that cannot be opened gives an empty string, so a dump that was not written shows up as a
// mismatch in the comparison.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(BlockListInitlist, EdgeBlocksFirstAndIdentifiersRestart) {
  // Moves the shared counter away from its start, so that the check at the end can tell whether
  // initlist() really resets it.
  Block::MakeID(ID_NEXT);
  Block::MakeID(ID_NEXT);
  BlockList list;
  list.initlist();
  EXPECT_EQ(list.numlinks(), 4);
  EXPECT_EQ(Names(list),
            (std::vector<std::string>{"**LEFT**", "**HIGH**", "**LOW**", "**RIGHT**"}));
  std::vector<int> ids;
  for (Block* b = list.getfirst(); b; b = b->next) ids.push_back(b->id);
  EXPECT_EQ(ids, (std::vector<int>{-1, -2, -3, -4}));
  EXPECT_EQ(list.tail->next, nullptr);
  EXPECT_EQ(list.tail->id, -4);
  // The first ordinary block gets 1, which shows that the edge blocks have fixed negative
  // identifiers and use up none from the counter.
  SimpleBlock first;
  EXPECT_EQ(first.id, 1);
}

TEST(BlockListFindBlock, LookupRules) {
  BlockList list;
  list.initlist();
  // The unnamed block stands ahead of both "A" blocks, so each search that gets past the edge
  // blocks has to step over a null name.
  SimpleBlock* unnamed = new SimpleBlock();
  SimpleBlock* a1 = new SimpleBlock();
  SimpleBlock* a2 = new SimpleBlock();
  a1->SetName(list.CopyName("A"));
  a2->SetName(list.CopyName("A"));
  list.additem(unnamed);
  list.additem(a1);
  list.additem(a2);

  EXPECT_EQ(list.FindBlock(nullptr), nullptr);
  EXPECT_EQ(list.FindBlock("**LOW**")->id, -3);
  EXPECT_EQ(list.FindBlock("**LEFT**")->id, -1);
  // With duplicate names the first one in list order wins. The next checks show that case and
  // trailing blanks count, and that an empty text does not match the block without a name.
  EXPECT_EQ(list.FindBlock("A"), a1);
  EXPECT_EQ(list.FindBlock("a"), nullptr);
  EXPECT_EQ(list.FindBlock("A "), nullptr);
  EXPECT_EQ(list.FindBlock(""), nullptr);
  EXPECT_EQ(list.FindBlock("B"), nullptr);
}

TEST(BlockListFindBlock, EmptyList) {
  BlockList list;
  EXPECT_EQ(list.FindBlock("**LEFT**"), nullptr);
  EXPECT_EQ(list.getfirst(), nullptr);
  EXPECT_EQ(list.numlinks(), 0);
}

// A block list with edge blocks and the named equipment blocks, in order.
struct Sheet {
  // The edge blocks go in first, so the named blocks follow them in the order given. The same name
  // may be passed twice, which makes two separate blocks. The stream table starts empty and each
  // test fills it.
  explicit Sheet(std::vector<const char*> blocks) {
    list.initlist();
    for (const char* n : blocks) {
      Block* b = new SimpleBlock();
      b->SetName(list.CopyName(n));
      list.additem(b);
    }
  }
  // Members are destroyed in reverse order, so declaring the table first keeps the streams alive
  // until the block list, whose links point at them, is gone.
  StreamTable t;
  BlockList list;
};

TEST(InsertStreamsIntoBlocks, EndsDecideTheLists) {
  // One stream for each way of ending: edge to edge, edge to block, block to block, a block to
  // itself, block to the right edge, and block to the high edge.
  Sheet s({"P1", "P2"});
  Stream* through = s.t.Add("LR", "**LEFT**", 0, "**RIGHT**", 0);
  Stream* feed = s.t.Add("F", "**LEFT**", 0, "P1", PORT_FEED);
  Stream* mid = s.t.Add("M", "P1", PORT_OUTLET, "P2", PORT_INLET);
  Stream* loop = s.t.Add("L", "P2", PORT_OUTLET, "P2", PORT_INLET);
  Stream* prod = s.t.Add("X", "P2", PORT_OUTLET, "**RIGHT**", 0);
  Stream* toEdge = s.t.Add("H", "P1", PORT_OUTLET, "**HIGH**", PORT_INLET);
  s.list.InsertStreamsIntoBlocks(&s.t.list);

  Block* left = s.list.FindBlock("**LEFT**");
  Block* high = s.list.FindBlock("**HIGH**");
  Block* low = s.list.FindBlock("**LOW**");
  Block* right = s.list.FindBlock("**RIGHT**");
  Block* p1 = s.list.FindBlock("P1");
  Block* p2 = s.list.FindBlock("P2");

  struct Expect {
    Block* block;
    std::vector<Stream*> inlets;
    std::vector<Stream*> outlets;
  };
  // A stream becomes an outlet of its source and an inlet of its sink, in stream table order.
  // There are two exceptions: the self-loop is listed only among the outlets of P2, and the stream
  // ending at **HIGH** is not added to that block's inlets.
  const Expect expected[] = {
      {left, {}, {through, feed}},
      {high, {}, {}},
      {low, {}, {}},
      {right, {through, prod}, {}},
      {p1, {feed}, {mid, toEdge}},
      {p2, {mid}, {loop, prod}},
  };
  for (const Expect& e : expected) {
    EXPECT_EQ(Streams(e.block->inlets), e.inlets) << e.block->name;
    EXPECT_EQ(Streams(e.block->outlets), e.outlets) << e.block->name;
    // The counters are kept apart from the link lists, so they are compared separately.
    EXPECT_EQ(e.block->numInlets, static_cast<int>(e.inlets.size())) << e.block->name;
    EXPECT_EQ(e.block->numOutlets, static_cast<int>(e.outlets.size())) << e.block->name;
  }
}

TEST(InsertStreamsIntoBlocks, EndsThatNameNoBlockAreLinkedNowhere) {
  Sheet s({"PA-1"});
  // A pumparound whose base column never became a block: the sink names no block.
  Stream* ret = s.t.Add("R", "PA-1", PORT_INLET, "T-404", PORT_PA_RETURN);
  Stream* orphan = s.t.Add("O", "GHOST", PORT_OUTLET, "ALSO-GHOST", PORT_INLET);
  // Both names are null here, so matching names has to cope with a stream that has no text at
  // either end.
  Stream* nameless = s.t.Add("N", nullptr, 0, nullptr, 0);
  s.list.InsertStreamsIntoBlocks(&s.t.list);
  Block* pa = s.list.FindBlock("PA-1");
  // The two ends are handled independently: the source still gets its outlet although the sink
  // names nothing.
  EXPECT_EQ(Streams(pa->outlets), (std::vector<Stream*>{ret}));
  EXPECT_EQ(pa->numInlets, 0);
  int linked = 0;
  for (Block* b = s.list.getfirst(); b; b = b->next) {
    // The return stream is counted among the inlets only, because its place among the outlets of
    // PA-1 is correct and was checked above.
    for (Stream* x : Streams(b->inlets)) linked += (x == orphan || x == nameless || x == ret);
    for (Stream* x : Streams(b->outlets)) linked += (x == orphan || x == nameless);
  }
  EXPECT_EQ(linked, 0);
}

TEST(InsertStreamsIntoBlocks, EveryBlockOfADuplicatedNameIsLinked) {
  Sheet s({"D", "D"});
  Stream* in = s.t.Add("I", "**LEFT**", 0, "D", PORT_FEED);
  s.list.InsertStreamsIntoBlocks(&s.t.list);
  int holders = 0;
  for (Block* b = s.list.getfirst(); b; b = b->next) holders += b->numInlets;
  // Both "D" blocks hold the stream. Going through FindBlock would stop at the first match and
  // give 1. The left edge adds nothing to the sum, since it has the stream as an outlet.
  EXPECT_EQ(holders, 2);
  EXPECT_EQ(Streams(s.list.tail->inlets), (std::vector<Stream*>{in}));
}

TEST(BlockListDisplay, FormatOfTheDump) {
  // The dump prints identifiers, so the counter is reset to make the row of P1 predictable
  // whatever tests ran before.
  Block::MakeID(ID_RESET);
  BlockList list;
  list.initlist();
  Block* p1 = new SimpleBlock();
  p1->SetName(list.CopyName("P1"));
  list.additem(p1);
  const std::string path = TempPath("blocklist-dump.txt");
  list.display(path.c_str());

  // A row is 10 + 20 + 20 + 10 + 10 = 70 characters plus the line end, which fits the buffer as
  // long as no name is wider than its column.
  char line[128];
  std::string expected = "\n\n\n\n\n";
  std::snprintf(line, sizeof line, "%10s%20s%20s%10s%10s\n", "Block Id", "Alpha Bid", "Block Name",
                "R. Seq", "L. Seq");
  expected += line;
  // The edge rows show 0 in the identifier column, although the blocks themselves carry -1 to -4.
  for (const char* n : {"**LEFT**", "**HIGH**", "**LOW**", "**RIGHT**"}) {
    std::snprintf(line, sizeof line, "%10d%20c%20s%10d%10d\n", 0, '_', n, 0, 0);
    expected += line;
  }
  std::snprintf(line, sizeof line, "%10d%20c%20s%10d%10d\n", 1, '_', "P1", 0, 0);
  expected += line;
  // The file is read straight after display() returns, so display() must have closed or flushed it
  // by then.
  EXPECT_EQ(ReadFile(path), expected);
  // Spot-check the layout independently of the format strings.
  EXPECT_NE(ReadFile(path).find(
                "         1                   _                  P1         0         0\n"),
            std::string::npos);
}

TEST(BlockListDisplay, UnopenableFileIsSkipped) {
  BlockList list;
  list.initlist();
  // Neither a path that cannot be opened nor a null path may crash or alter the list.
  list.display("/nonexistent-dir/for/sure/dump.txt");
  list.display(nullptr);
  EXPECT_EQ(list.numlinks(), 4);
}

TEST(BlockListCopy, CopiesShareTheChainAndReleaseItOnce) {
  auto* original = new BlockList();
  original->initlist();
  Block* p = new SimpleBlock();
  p->SetName(original->CopyName("P"));
  original->additem(p);
  // One copy is made by the constructor and one by assignment onto an empty list, so both ways of
  // sharing are covered.
  BlockList copy(*original);
  BlockList assigned;
  assigned = *original;
  delete original;
  // The same pointer is found after the original list is gone, so copying did not clone the blocks
  // and deleting one holder did not free them. The remaining two lists go at the end of the test,
  // where releasing the chain twice would show.
  EXPECT_EQ(copy.FindBlock("P"), p);
  EXPECT_STREQ(assigned.FindBlock("P")->name, "P");
  EXPECT_EQ(assigned.numlinks(), 5);
}

// The process database of the build tests: item models and column stage lists.
class BuildBlocksTest : public ::testing::Test {
 protected:
  // A failed assertion in here keeps the test body from running, so the tests can rely on an open
  // database, a reset identifier counter and a list holding the edge blocks.
  void SetUp() override {
    // This long text serves both as the slot value of T-2 and as the name of the object it refers
    // to, so a name cut short on the way would find no object.
    const std::string longStages(300, 'S');
    location_ =
        bftest::MemDb("shapes-build",
                      R"("V-1": {"slots": {"ITEM MODEL": "VALVE"}},
           "F-1": {"slots": {"ITEM MODEL": "FLASH"}},
           "T-1": {"slots": {"ITEM MODEL": "COLUMN", "STAGE PRESSURE": "T-1 STAGES"}},
           "T-1 STAGES": {"slots": {"1": 1.0, "2": 1.1, "3": 1.2}},
           "T-2": {"slots": {"ITEM MODEL": "TRAYCOL", "STAGE PRESSURE": ")" +
                          longStages + R"("}},
           ")" + longStages +
                          R"(": {"slots": {"a": null, "b": null, "c": null, "d": null, "e": null}},
           "T-3": {"slots": {"ITEM MODEL": "COLUMN"}},
           "T-4": {"slots": {"ITEM MODEL": "COLUMN", "STAGE PRESSURE": "NOWHERE"}},
           "T-5": {"slots": {"ITEM MODEL": "COLUMN", "STAGE PRESSURE": 12}},
           "T-6": {"slots": {"ITEM MODEL": "COLUMN", "STAGE PRESSURE": "EMPTY STAGES"}},
           "EMPTY STAGES": {"slots": {}},
           "S-1": {"slots": {"ITEM MODEL": "SIDESTRIPPER", "STAGE PRESSURE": "T-1 STAGES"}},
           "PA-1": {"slots": {"ITEM MODEL": "PUMPAROUND"}},
           "H-1": {"slots": {"ITEM MODEL": "HEATX"}},
           "U-1": {"slots": {"ITEM MODEL": 5}})");
    ASSERT_FALSE(location_.empty()) << CzoODB::LastDiagnostic();
    db_ = std::make_unique<CzoODB>(0, location_.c_str(), 0);
    ASSERT_TRUE(db_->Open(0));
    Block::MakeID(ID_RESET);
    sheet_.list.initlist();
    sheet_.list.procODB = db_.get();
  }
  void TearDown() override {
    // TearDown also runs after a SetUp that failed before the database object existed.
    if (db_) db_->Close(0);
  }

  Block* Built(const char* name) { return sheet_.list.FindBlock(name); }

  std::string location_;
  // Declared ahead of the sheet so that it is destroyed after it: the block list keeps a plain
  // pointer to this database.
  std::unique_ptr<CzoODB> db_;
  struct {
    StreamTable t;
    BlockList list;
  } sheet_;
};

TEST_F(BuildBlocksTest, EmptyStreamTableLeavesTheEdgeBlocks) {
  sheet_.list.BuildBlocks(&sheet_.t.list);
  EXPECT_EQ(sheet_.list.numlinks(), 4);
  // Without a layout there is nothing to place, and the drawing extent stays at zero.
  sheet_.list.InitialConfig2(nullptr);
  EXPECT_EQ(sheet_.list.maxX, 0);
  EXPECT_EQ(sheet_.list.maxY, 0);
}

TEST_F(BuildBlocksTest, OneBlockPerSourceInOrderOfFirstAppearance) {
  sheet_.t.Add("S1", "B", PORT_OUTLET, "A", PORT_INLET);
  sheet_.t.Add("S2", "A", PORT_OUTLET, "B", PORT_INLET);
  sheet_.t.Add("S3", "B", PORT_OUTLET, "**RIGHT**", 0);
  // A name that appears only as a sink makes no block, and neither does the edge name at the
  // source end.
  sheet_.t.Add("S4", "**LEFT**", 0, "SINK-ONLY", PORT_FEED);
  sheet_.t.Add("S5", "B", PORT_OUTLET, "**RIGHT**", 0);
  sheet_.list.BuildBlocks(&sheet_.t.list);
  EXPECT_EQ(Names(sheet_.list),
            (std::vector<std::string>{"**LEFT**", "**HIGH**", "**LOW**", "**RIGHT**", "B", "A"}));
  // Identifiers follow the order of first appearance, and a repeated source uses none up: B comes
  // up three times and A still gets 2.
  EXPECT_EQ(Built("B")->id, 1);
  EXPECT_EQ(Built("A")->id, 2);
  EXPECT_EQ(Built("SINK-ONLY"), nullptr);
  // The block's name is a copy, not the stream's text.
  EXPECT_NE(Built("B")->name, sheet_.t.list.getfirst()->sourceName);
}

// Streams that start at an edge or have no source name add nothing, and a null stream table is
// accepted and leaves the list as it was.
TEST_F(BuildBlocksTest, EdgeNamesAndMissingSourcesMakeNoBlock) {
  sheet_.t.Add("S1", "**LEFT**", 0, "**RIGHT**", 0);
  sheet_.t.Add("S2", "**RIGHT**", PORT_OUTLET, "X", PORT_INLET);
  sheet_.t.Add("S3", "**HIGH**", PORT_OUTLET, "X", PORT_INLET);
  sheet_.t.Add("S4", nullptr, 0, "X", PORT_INLET);
  sheet_.list.BuildBlocks(&sheet_.t.list);
  EXPECT_EQ(sheet_.list.numlinks(), 4);
  sheet_.list.BuildBlocks(nullptr);
  EXPECT_EQ(sheet_.list.numlinks(), 4);
}

TEST_F(BuildBlocksTest, ShapeFollowsTheBlockType) {
  struct ShapeCase {
    const char* name;
    int blockType;
    int height;
    int width;
  };
  // Both column models give the same shape. An unknown model, a model slot holding a number and a
  // name absent from the database all fall back to the plain 30 by 40 block.
  const ShapeCase cases[] = {
      {"V-1", BLOCK_VALVE, 16, 30},        {"F-1", BLOCK_FLASH, 40, 40},
      {"T-1", BLOCK_COLUMN, 100, 35},      {"T-2", BLOCK_COLUMN, 100, 35},
      {"S-1", BLOCK_SIDESTRIPPER, 40, 24}, {"PA-1", BLOCK_PUMPAROUND, 10, 30},
      {"H-1", BLOCK_SIMPLE, 30, 40},       {"U-1", BLOCK_SIMPLE, 30, 40},
      {"NOT-IN-DB", BLOCK_SIMPLE, 30, 40},
  };
  for (const ShapeCase& c : cases) sheet_.t.Add("x", c.name, PORT_OUTLET, "**RIGHT**", 0);
  sheet_.list.BuildBlocks(&sheet_.t.list);
  int id = 1;
  for (const ShapeCase& c : cases) {
    Block* b = Built(c.name);
    ASSERT_NE(b, nullptr) << c.name;
    EXPECT_EQ(b->blockType, c.blockType) << c.name;
    EXPECT_EQ(b->height, c.height) << c.name;
    EXPECT_EQ(b->width, c.width) << c.name;
    // The table order is also the stream order, so the identifiers count up from 1 along with the
    // cases.
    EXPECT_EQ(b->id, id++) << c.name;
  }
}

// The stage count is the number of slots in the object that "STAGE PRESSURE" names. The values
// play no part: T-2 counts 5 although all its slots are null. Each broken link in that chain gives
// 0 rather than an error.
TEST_F(BuildBlocksTest, ColumnStageCount) {
  struct StageCase {
    const char* name;
    int stages;
  };
  const StageCase cases[] = {
      {"T-1", 3},  // "T-1 STAGES" has three slots
      {"T-2", 5},  // a 300-character object name is read whole
      {"T-3", 0},  // no "STAGE PRESSURE" slot
      {"T-4", 0},  // names no object
      {"T-5", 0},  // not a text
      {"T-6", 0},  // an object without slots
      {"S-1", 0},  // side strippers get no stage count
  };
  for (const StageCase& c : cases) sheet_.t.Add("x", c.name, PORT_OUTLET, "**RIGHT**", 0);
  sheet_.list.BuildBlocks(&sheet_.t.list);
  for (const StageCase& c : cases) {
    ASSERT_NE(Built(c.name), nullptr) << c.name;
    EXPECT_EQ(Built(c.name)->numStages, c.stages) << c.name;
  }
}

TEST_F(BuildBlocksTest, WithoutADatabaseEveryBlockIsPlain) {
  // The database itself describes T-1 as a column, so only the missing pointer can explain the
  // plain block expected here.
  sheet_.list.procODB = nullptr;
  sheet_.t.Add("x", "T-1", PORT_OUTLET, "**RIGHT**", 0);
  sheet_.list.BuildBlocks(&sheet_.t.list);
  ASSERT_NE(Built("T-1"), nullptr);
  EXPECT_EQ(Built("T-1")->blockType, BLOCK_SIMPLE);
}

// A layout graph with one node per equipment identifier, as the arrangement leaves it.
struct Grid {
  // Each pair is a column and a row, and cells[i] describes the block with identifier i + 1. Node
  // 0 stands for no block, hence the extra node: two cells make three nodes.
  explicit Grid(std::vector<std::pair<int, int>> cells) {
    layout.numNodes = static_cast<int>(cells.size()) + 1;
    layout.nodes = new BlockG[layout.numNodes];
    for (int i = 0; i < layout.numNodes; ++i) layout.nodes[i].nodeId = i;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      layout.nodes[i + 1].gridColumn = cells[i].first;
      layout.nodes[i + 1].gridRow = cells[i].second;
    }
  }
  BlockGList layout;
};

TEST_F(BuildBlocksTest, InitialConfig2PlacesBlocksAndPorts) {
  Stream* feed = sheet_.t.Add("F", "**LEFT**", 0, "H-1", PORT_FEED);
  Stream* mid = sheet_.t.Add("M", "H-1", PORT_OUTLET, "T-1", PORT_FEED);
  Stream* top = sheet_.t.Add("V", "T-1", PORT_OVHD_VAPOR, "**RIGHT**", 0);
  Stream* bot = sheet_.t.Add("B", "T-1", PORT_BOTTOMS, "**RIGHT**", 0);
  sheet_.list.BuildBlocks(&sheet_.t.list);
  // Streams must be hung on the blocks before placement, because the ports to position are found
  // through each block's inlets and outlets.
  sheet_.list.InsertStreamsIntoBlocks(&sheet_.t.list);
  // BuildBlocks gave H-1 identifier 1 and T-1 identifier 2, so the first cell belongs to H-1 and
  // the second to T-1.
  Grid grid({{0, 0}, {1, 3}});
  sheet_.list.InitialConfig2(&grid.layout);

  Block* h = Built("H-1");
  Block* t = Built("T-1");
  // Columns are 80 apart and rows 50 apart, starting one step in: cell (1, 3) gives x = 80 * 2 =
  // 160 and y = 50 * 4 = 200.
  EXPECT_EQ(h->x, 80);
  EXPECT_EQ(h->y, 50);
  EXPECT_EQ(t->x, 160);
  EXPECT_EQ(t->y, 200);
  // The rectangle comes from the centre and half the size, with integer division: 160 - 35 / 2 =
  // 143 and 200 + 100 / 2 = 250.
  EXPECT_EQ(t->xMin, 143);
  EXPECT_EQ(t->yMax, 250);
  // The extent is the largest block centre and not the largest edge, which for T-1 would lie
  // further right.
  EXPECT_EQ(sheet_.list.maxX, 160);
  EXPECT_EQ(sheet_.list.maxY, 200);
  EXPECT_EQ(feed->sinkPort->face, FACE_LEFT);
  EXPECT_EQ(feed->sinkPort->dx, -20);
  EXPECT_EQ(mid->sourcePort->dx, 20);
  EXPECT_EQ(mid->sinkPort->dx, -17);
  // Offsets are relative to the block centre and y grows downward, so the overhead port is at -50
  // and the bottoms port at +50.
  EXPECT_EQ(top->sourcePort->dy, -50);
  EXPECT_EQ(bot->sourcePort->dy, 50);
  EXPECT_EQ(h->ports->count, 2);
  EXPECT_EQ(t->ports->count, 3);
  // Edge blocks stay at the origin.
  EXPECT_EQ(sheet_.list.FindBlock("**RIGHT**")->x, 0);
  EXPECT_EQ(sheet_.list.FindBlock("**LEFT**")->ports, nullptr);
  // Every port at an equipment block has been taken over by that block. The stream ends at the
  // sheet edges, added with code 0, do not count as pending.
  EXPECT_EQ(sheet_.t.list.PendingPortCount(), 0);
}

TEST_F(BuildBlocksTest, InitialConfig2SingleBlockAtTheOrigin) {
  sheet_.t.Add("X", "H-1", PORT_OUTLET, "**RIGHT**", 0);
  sheet_.list.BuildBlocks(&sheet_.t.list);
  Grid grid({{0, 0}});
  sheet_.list.InitialConfig2(&grid.layout);
  // Cell (0, 0) still lies one full step from the origin, so even a single block gives a nonzero
  // extent.
  EXPECT_EQ(sheet_.list.maxX, 80);
  EXPECT_EQ(sheet_.list.maxY, 50);
}

TEST_F(BuildBlocksTest, BlocksWithoutANodeStayPut) {
  sheet_.t.Add("X", "H-1", PORT_OUTLET, "V-1", PORT_INLET);
  sheet_.t.Add("Y", "V-1", PORT_OUTLET, "**RIGHT**", 0);
  sheet_.list.BuildBlocks(&sheet_.t.list);
  sheet_.list.InsertStreamsIntoBlocks(&sheet_.t.list);
  Grid grid({{2, 1}});  // a node for identifier 1 only
  sheet_.list.InitialConfig2(&grid.layout);
  EXPECT_EQ(Built("H-1")->x, 240);
  EXPECT_EQ(Built("V-1")->x, 0);
  // An unplaced block keeps its unset rectangle, yet its ports are positioned all the same,
  // because their offsets depend only on its size and streams.
  EXPECT_EQ(Built("V-1")->xMin, RANGE_UNSET);
  EXPECT_EQ(Built("V-1")->ports->count, 2);
  // Only H-1 contributes to the extent: column 2 gives 240 and row 1 gives 100.
  EXPECT_EQ(sheet_.list.maxX, 240);
  EXPECT_EQ(sheet_.list.maxY, 100);
}

// A pumparound whose base column is missing leaves a return stream whose sink names no block,
// and a draw stream from a column that never became a source. Every step runs over it without
// touching a missing block, the pumparound is placed, and the dangling ends stay unplaced.
TEST_F(BuildBlocksTest, StreamEndsThatNameNoBlockThroughEveryStep) {
  Stream* draw = sheet_.t.Add("D", "COL-NEVER", PORT_OUTLET, "PA-1", PORT_PA_DRAW);
  Stream* ret = sheet_.t.Add("R", "PA-1", PORT_INLET, "COL-MISSING", PORT_PA_RETURN);
  Stream* prod = sheet_.t.Add("P", "PA-1", PORT_OUTLET, "**RIGHT**", 0);
  sheet_.list.BuildBlocks(&sheet_.t.list);
  EXPECT_EQ(Names(sheet_.list), (std::vector<std::string>{"**LEFT**", "**HIGH**", "**LOW**",
                                                          "**RIGHT**", "COL-NEVER", "PA-1"}));
  // Drop the draw stream's source block to model a source that names no block.
  BlockList trimmed;
  // Initialising a second list restarts the identifiers, so this pumparound gets 1 and matches the
  // only cell of the grid below. Continuing the count from the first list would leave it without a
  // node.
  trimmed.initlist();
  Block* pa = new Pumparound();
  pa->SetName(trimmed.CopyName("PA-1"));
  trimmed.additem(pa);
  trimmed.InsertStreamsIntoBlocks(&sheet_.t.list);
  EXPECT_EQ(Streams(pa->inlets), (std::vector<Stream*>{draw}));
  // The return stream is an outlet by direction, although its source end carries the inlet code.
  EXPECT_EQ(Streams(pa->outlets), (std::vector<Stream*>{ret, prod}));
  Grid grid({{3, 2}});
  trimmed.InitialConfig2(&grid.layout);
  EXPECT_EQ(pa->x, 320);
  EXPECT_EQ(pa->y, 150);
  EXPECT_EQ(pa->ports->count, 3);
  // Draw and return share the left face; the product leaves on the right.
  EXPECT_EQ(draw->sinkPort->dy, -1);
  EXPECT_EQ(ret->sourcePort->dy, 1);
  EXPECT_EQ(prod->sourcePort->dx, 15);
  // The ends at blocks that do not exist are not placed, and stay with the stream table.
  EXPECT_EQ(draw->sourcePort->face, 0);
  EXPECT_EQ(ret->sinkPort->face, 0);
  EXPECT_EQ(ret->sinkPort->dx, PORT_UNSET);
  EXPECT_EQ(sheet_.t.list.PendingPortCount(), 2);
}

}  // namespace
