#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hostapi/odb.h"
#include "layout/BlockG.h"
#include "layout/BlockGList.h"
#include "model/BlockList.h"
#include "model/Codes.h"
#include "model/Stream.h"
#include "model/StreamList.h"
#include "shapes/Block.h"
#include "shapes/SimpleBlock.h"
#include "support/MemDb.h"
#include "support/ProcessDiagram.h"

namespace {

std::vector<int> Ins(const BlockG& n) {
  return std::vector<int>(n.ins, n.ins + n.numIns);
}
std::vector<int> Outs(const BlockG& n) {
  return std::vector<int>(n.outs, n.outs + n.numOuts);
}

// The edge blocks and equipment blocks 1..n named B1..Bn; streams added by name.
class LayoutGraph : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string utility = bftest::MemDb(
        "graph-utility", R"("Process Utilities Description": {"slots": {"CW": "COOLING WATER"}})");
    CzoODB::SetAlias("UTILITY", utility.c_str());
    const std::string proc = bftest::MemDb("graph-proc", R"(
      "CWS": {"slots": {"DESCRIPTION": "Cooling water"}},
      "CW-BETWEEN": {"slots": {"DESCRIPTION": "Cooling water"}})");
    procODB_ = std::make_unique<CzoODB>(0, proc.c_str(), 0);
    ASSERT_TRUE(procODB_->Open(0));
    graph_.procODB = procODB_.get();
    blocks_.initlist();
  }
  void TearDown() override { procODB_->Close(0); }

  void AddBlocks(int n, int blockType = 0) {
    for (int k = 1; k <= n; ++k) {
      Block* b = new SimpleBlock();
      b->SetName(blocks_.CopyName(("B" + std::to_string(b->id)).c_str()));
      if (blockType) b->blockType = blockType;
      blocks_.additem(b);
    }
  }
  void AddStream(const char* name, const char* source, const char* sink) {
    auto* s = new Stream(0, streams_.CopyName(source), streams_.CopyName(sink));
    s->SetName(streams_.CopyName(name));
    streams_.additem(s);
  }

  std::unique_ptr<CzoODB> procODB_;
  BlockList blocks_;
  StreamList streams_;
  BlockGList graph_;
};

TEST_F(LayoutGraph, NoEquipmentGivesTheLeftEdgeOnly) {
  AddStream("THROUGH", "**LEFT**", "**RIGHT**");
  graph_.BuildGBlocks(&blocks_, &streams_);
  ASSERT_EQ(graph_.numNodes, 1);
  EXPECT_EQ(graph_.nodes[0].nodeId, 0);
  EXPECT_EQ(Outs(graph_.nodes[0]), std::vector<int>{-4});
  EXPECT_EQ(graph_.nodes[0].numIns, 0);
  EXPECT_EQ(graph_.nodes[0].blockType, -6);
}

TEST_F(LayoutGraph, LinksFollowTheStreamTable) {
  AddBlocks(3, -14);
  AddStream("FEED", "**LEFT**", "B3");
  AddStream("PRODUCT", "B2", "**RIGHT**");
  AddStream("A", "B1", "B2");
  AddStream("CW-BETWEEN", "B1", "B2");  // between equipment: never tested as utility
  AddStream("RECYCLE", "B3", "B1");
  AddStream("LOOP", "B3", "B3");
  AddStream("CWS", "**LEFT**", "B1");  // a utility stream from the edge
  AddStream("NO-SINK", "B2", "");
  graph_.BuildGBlocks(&blocks_, &streams_);

  ASSERT_EQ(graph_.numNodes, 4);
  struct Want {
    std::vector<int> ins, outs;
  };
  const Want want[] = {
      {{}, {3}},       // left edge
      {{3}, {2, 2}},   // B1: the recycle in; two streams to B2, in stream-list order
      {{1, 1}, {-4}},  // B2
      {{0}, {1, 3}},   // B3: the self-loop is one outlet to itself and no inlet
  };
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE("node " + std::to_string(k));
    EXPECT_EQ(graph_.nodes[k].nodeId, k);
    EXPECT_EQ(Ins(graph_.nodes[k]), want[k].ins);
    EXPECT_EQ(Outs(graph_.nodes[k]), want[k].outs);
    if (k > 0) {
      EXPECT_EQ(graph_.nodes[k].blockType, -14);
    }
  }
  EXPECT_EQ(streams_.FindStream("CWS")->IsUtilityStream(), 1);
  EXPECT_EQ(streams_.FindStream("CW-BETWEEN")->IsUtilityStream(), 0);
  EXPECT_EQ(streams_.FindStream("FEED")->IsUtilityStream(), 0);
}

// A sink that names no block (a stream table whose pumparound has no base column gives one) is
// linked nowhere: neither counted nor filled.
TEST_F(LayoutGraph, EndThatNamesNoBlockIsLeftOut) {
  AddBlocks(2);
  AddStream("DRAW", "B1", "");
  AddStream("RETURN", "NO SUCH COLUMN", "B2");
  AddStream("A", "B1", "B2");
  graph_.BuildGBlocks(&blocks_, &streams_);
  ASSERT_EQ(graph_.numNodes, 3);
  EXPECT_EQ(Outs(graph_.nodes[1]), std::vector<int>{2});
  EXPECT_EQ(Ins(graph_.nodes[2]), std::vector<int>{1});
  EXPECT_EQ(graph_.nodes[0].numOuts, 0);
}

// The whole way from a process model: a pumparound whose "BASE BLOCK" is missing.
TEST(LayoutGraphPipeline, PumparoundWithoutBaseColumn) {
  auto d = bftest::MakeDiagram("graph-pa", R"(
    "_parent_object_": {"slots": {"AREA": null}},
    "AREA": {"slots": {"__CLASS_ID__": 205, "T-1": null, "PA-1": null}},
    "T-1": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "COLUMN", "Feed 1": "CRUDE",
                      "Bottoms Product": "RESID", "EXIT STREAM": "PA DRAW"}},
    "PA-1": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "PUMPAROUND",
                       "INLET STREAM": "PA DRAW", "EXIT STREAM": "PA RETURN"}},
    "stream_list": {"slots": {}})");
  ASSERT_EQ(d->valid, 1);
  d->ExtractObjectNames();
  d->OrganizePass1();
  d->blockList->initlist();
  d->blockList->BuildBlocks(d->streamList);
  d->blockGList->BuildGBlocks(d->blockList, d->streamList);
  BlockGList& g = *d->blockGList;
  // Every entry of every link array names a node or the right edge.
  for (int k = 0; k < g.numNodes; ++k) {
    for (int in : Ins(g.nodes[k])) EXPECT_TRUE(in >= 0 && in < g.numNodes) << k;
    for (int out : Outs(g.nodes[k])) EXPECT_TRUE(out == -4 || (out >= 1 && out < g.numNodes)) << k;
  }
  EXPECT_GE(g.numNodes, 2);

  // The rest of the layout stages run on it without touching a missing block.
  g.ArrangeGBlocks();
  d->blockList->InsertStreamsIntoBlocks(d->streamList);
  d->streamList->InsertBlocksIntoStreams(d->blockList);
  d->blockList->InitialConfig2(&g);
  int orphans = 0;
  for (Stream* s = d->streamList->getfirst(); s; s = s->next) {
    if (!s->sourceBlock || !s->sinkBlock) ++orphans;
  }
  EXPECT_GT(orphans, 0);
  for (Block* b = d->blockList->getfirst(); b; b = b->next) {
    if (b->id > 0) {
      EXPECT_GT(b->x, 0) << b->name;
      EXPECT_GT(b->y, 0) << b->name;
    }
  }
}

TEST(LayoutGraphXref, ZeroFilledTable) {
  BlockGList g;
  std::unique_ptr<char[]> table(g.AllocateXrefTab(4));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(table[i], 0);
}

}  // namespace
