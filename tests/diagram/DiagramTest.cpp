/*
 * Checks that a Diagram acquires its project, scenario, two databases and lists on construction
 * and gives back on destruction what it took. The fixture stores a small process model in a memory
 * database and puts the names in static settings of Diagram; the constructor takes no arguments,
 * so they must be set before it runs. Two measures show the outcome from outside: the live-object
 * count against a baseline, and a fresh database handle that tells whether some other handle still
 * has the database open.
 */
#include "diagram/Diagram.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagram/Diagnostics.h"
#include "layout/BlockGList.h"
#include "model/BlockList.h"
#include "model/StreamList.h"
#include "hostapi/odb.h"
#include "support/MemDb.h"

namespace {

const char* kModel = R"(
  "_parent_object_": {"slots": {"AREA-1": null}},
  "AREA-1": {"slots": {"__CLASS_ID__": 205, "B1": null}},
  "B1": {"slots": {"__CLASS_ID__": 405, "ITEM MODEL": "MIXER", "Feed 1": "S1"}},
  "stream_list": {"slots": {"S1": null}},
  "S1": {"slots": {"__CLASS_ID__": 705}}
)";

// The sink is a plain function and cannot capture the fixture, so this pointer leads it to the
// running test's vector. While it is null, Collect drops the text.
std::vector<std::string>* g_seen = nullptr;
void Collect(const char* text, void*) {
  if (g_seen) g_seen->push_back(text);
}

// Settings of one run: a project, a process database and a block-diagram database name.
class DiagramTest : public ::testing::Test {
 protected:
  // The baseline is read after the model is stored and before the test makes a Diagram, so later
  // differences come from the test itself. The sink goes in after the settings, which keeps
  // messages of the setup out of seen_.
  void SetUp() override {
    proc_ = bftest::MemDb("diagram-proc", kModel);
    ASSERT_FALSE(proc_.empty()) << CzoODB::LastDiagnostic();
    CzoQorLib::SetCurrentProjectScenario("PLANT", "BASE CASE");
    Diagram::SetUserInstance(7);
    Set(proc_, "mem:diagram-out");
    baseline_ = CzoBaseMem::LiveObjects();
    blockflow::SetDiagnosticSink(Collect, nullptr);
    g_seen = &seen_;
  }
  // Both are undone because seen_ dies with the fixture, and a later message would otherwise be
  // pushed into a destroyed vector.
  void TearDown() override {
    blockflow::SetDiagnosticSink(nullptr, nullptr);
    g_seen = nullptr;
  }
  static void Set(const std::string& proc, const std::string& blkDig) {
    Diagram::SetProcFileName(const_cast<char*>(proc.c_str()));
    Diagram::SetBlkDigFileName(const_cast<char*>(blkDig.c_str()));
  }
  // Whether some handle has the database open, seen from a fresh handle.
  static bool IsOpenElsewhere(const std::string& name) {
    // The probe is never opened itself, so an open state can come only from another handle on the
    // same name; the tests rely on handles sharing that state.
    CzoODB probe(0, name.c_str(), 0);
    return probe.IsValid() && probe.IsOpen();
  }

  std::string proc_;
  long baseline_ = 0;
  std::vector<std::string> seen_;
};

TEST_F(DiagramTest, UsableDiagramAcquiresEverythingAndReleasesIt) {
  {
    Diagram d;
    ASSERT_EQ(d.valid, 1);
    EXPECT_NE(d.project, nullptr);
    ASSERT_NE(d.simCase, nullptr);
    EXPECT_STREQ(d.simCase->CaseName(), "dummy");
    EXPECT_STREQ(d.simCase->ProjectName(), "PLANT");
    EXPECT_EQ(d.simCase->SimulatorType(), 4);
    EXPECT_NE(d.procODBOpened, 0);
    EXPECT_NE(d.blkDigODBOpened, 0);
    for (auto* list : {d.streamList, d.unconnectedStreams}) {
      ASSERT_NE(list, nullptr);
      EXPECT_EQ(list->procODB, d.procODB);
      EXPECT_EQ(list->blkDigODB, d.blkDigODB);
    }
    for (auto* list : {d.blockList, d.unconnectedBlocks}) {
      ASSERT_NE(list, nullptr);
      EXPECT_EQ(list->procODB, d.procODB);
      EXPECT_EQ(list->blkDigODB, d.blkDigODB);
    }
    ASSERT_NE(d.blockGList, nullptr);
    EXPECT_EQ(d.blockGList->procODB, d.procODB);
    EXPECT_EQ(d.blockGList->userInstance, 7u);
    EXPECT_EQ(d.xRange, 0);
    EXPECT_EQ(d.drawingYMax, 0);
    EXPECT_TRUE(IsOpenElsewhere(proc_));
    // Only four of the objects held are counted here. An unusable Diagram with a project, a
    // scenario and the process database accounts for three, as the assignment test shows.
    EXPECT_EQ(CzoBaseMem::LiveObjects(), baseline_ + 4);
  }
  EXPECT_FALSE(IsOpenElsewhere(proc_));
  EXPECT_FALSE(IsOpenElsewhere("mem:diagram-out"));
  EXPECT_EQ(CzoBaseMem::LiveObjects(), baseline_);
  EXPECT_TRUE(seen_.empty());
}

// Each failure leaves the Diagram unusable, holding exactly what it had acquired.
TEST_F(DiagramTest, FailedAcquisitionsLeaveAnUnusableDiagram) {
  struct Case {
    const char* what;
    const char* project;
    std::string proc;
    std::string blkDig;
    bool project_set, simcase_set, proc_set, blkdig_set;
  };
  // The two databases are acquired independently: without the process database the block-diagram
  // one is still there, and the reverse. Without a project all four pointers stay null.
  const std::vector<Case> cases = {
      {"empty block-diagram name", "PLANT", proc_, "", true, true, true, false},
      {"missing process database", "PLANT", "mem:no-such-model", "mem:diagram-out", true, true,
       false, true},
      {"empty process database name", "PLANT", "", "mem:diagram-out", true, true, false, true},
      {"no project", "", proc_, "mem:diagram-out", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CzoQorLib::SetCurrentProjectScenario(c.project, "BASE CASE");
    Set(c.proc, c.blkDig);
    {
      Diagram d;
      EXPECT_EQ(d.valid, 0);
      EXPECT_EQ(d.project != nullptr, c.project_set);
      EXPECT_EQ(d.simCase != nullptr, c.simcase_set);
      EXPECT_EQ(d.procODB != nullptr, c.proc_set);
      EXPECT_EQ(d.blkDigODB != nullptr, c.blkdig_set);
      EXPECT_EQ(d.streamList, nullptr);
      EXPECT_EQ(d.blockGList, nullptr);
      // An unusable Diagram reads nothing.
      d.GetDrawingData();
      d.ExtractObjectNames();
      EXPECT_EQ(d.blockNames.GetLength(), 0);
      EXPECT_EQ(d.streamNames.GetLength(), 0);
    }
    EXPECT_EQ(CzoBaseMem::LiveObjects(), baseline_);
    EXPECT_FALSE(IsOpenElsewhere(proc_));
  }
  // Of the four cases only the one without a project sends a message; a database that cannot be
  // acquired shows in the null pointer alone.
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0], "Could not access project, .\n");
}

TEST_F(DiagramTest, DatabaseTheHostHasOpenIsUsedAndLeftOpen) {
  CzoODB host(0, proc_.c_str(), 0);
  ASSERT_TRUE(host.IsValid());
  ASSERT_TRUE(host.Open(0));
  {
    Diagram d;
    ASSERT_EQ(d.valid, 1);
    // Zero records that the database was already open, so the destructor must leave it open. The
    // block-diagram database was opened by the Diagram and is closed with it.
    EXPECT_EQ(d.procODBOpened, 0);
    EXPECT_NE(d.blkDigODBOpened, 0);
  }
  EXPECT_TRUE(host.IsOpen());
  EXPECT_TRUE(IsOpenElsewhere(proc_));
  EXPECT_FALSE(IsOpenElsewhere("mem:diagram-out"));
  host.Close(0);
  EXPECT_FALSE(IsOpenElsewhere(proc_));
}

TEST_F(DiagramTest, SecondAcquisitionChangesNothing) {
  Diagram d;
  ASSERT_EQ(d.valid, 1);
  CzoODB* proc = d.procODB;
  CzoODB* blkDig = d.blkDigODB;
  const long live = CzoBaseMem::LiveObjects();
  // The constructor has already acquired both, so these calls must neither replace a handle nor
  // add a live object.
  d.CreateProcODB();
  d.CreateBlkDigODB();
  EXPECT_EQ(d.procODB, proc);
  EXPECT_EQ(d.blkDigODB, blkDig);
  EXPECT_EQ(CzoBaseMem::LiveObjects(), live);
}

// A copy shares every owned object with its source; whichever goes last releases them, once.
TEST_F(DiagramTest, CopiesShareAndReleaseOnce) {
  for (bool sourceFirst : {true, false}) {
    SCOPED_TRACE(sourceFirst ? "source destroyed first" : "copy destroyed first");
    auto* source = new Diagram;
    ASSERT_EQ(source->valid, 1);
    source->xRange = 120;
    auto* copy = new Diagram(*source);
    EXPECT_EQ(copy->streamList, source->streamList);
    EXPECT_EQ(copy->procODB, source->procODB);
    EXPECT_EQ(copy->xRange, 120);
    Diagram* survivor = sourceFirst ? copy : source;
    delete (sourceFirst ? source : copy);
    // The survivor still holds working objects.
    EXPECT_TRUE(IsOpenElsewhere(proc_));
    EXPECT_TRUE(survivor->procODB->IsOpen());
    // This would read freed memory if the first delete had released the list. It has no links
    // because no pass has filled it.
    EXPECT_EQ(survivor->streamList->numlinks(), 0);
    delete survivor;
    EXPECT_FALSE(IsOpenElsewhere(proc_));
    EXPECT_EQ(CzoBaseMem::LiveObjects(), baseline_);
  }
}

TEST_F(DiagramTest, AssignmentReleasesTheTargetsOwnObjects) {
  {
    Diagram a;
    Set(proc_, "");  // b is unusable but holds a project, a scenario and the process database
    Diagram b;
    ASSERT_EQ(b.valid, 0);
    ASSERT_NE(b.procODB, nullptr);
    const long live = CzoBaseMem::LiveObjects();
    b = a;
    // The drop is b's own three objects. Those of a are shared, not duplicated, so they add
    // nothing to the count.
    EXPECT_EQ(CzoBaseMem::LiveObjects(), live - 3);
    EXPECT_EQ(b.valid, 1);
    EXPECT_EQ(b.blockList, a.blockList);
    // Self-assignment must keep the number of owners right: a share lost or gained would show as
    // an early release or as a live count above the baseline after the scope.
    Diagram& self = b;
    b = self;
    EXPECT_EQ(b.blockList, a.blockList);
  }
  EXPECT_EQ(CzoBaseMem::LiveObjects(), baseline_);
  EXPECT_FALSE(IsOpenElsewhere(proc_));
}

TEST_F(DiagramTest, FileNameSettings) {
  // The getters receive no size, so the caller must provide room for the longest name: 511
  // characters and the terminator make 512.
  char buffer[512];
  Diagram::GetProcFileName(buffer);
  EXPECT_EQ(std::string(buffer), proc_);
  unsigned long instance = 0;
  Diagram::GetUserInstance(instance);
  EXPECT_EQ(instance, 7u);

  // A name too long for the setting is refused whole, never cut short.
  const std::string longName(600, 'x');
  Diagram::SetBlkDigFileName(const_cast<char*>(longName.c_str()));
  Diagram::GetBlkDigFileName(buffer);
  EXPECT_STREQ(buffer, "");
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_NE(seen_[0].find("600 characters"), std::string::npos);

  const std::string longest(511, 'y');
  Diagram::SetBlkDigFileName(const_cast<char*>(longest.c_str()));
  Diagram::GetBlkDigFileName(buffer);
  EXPECT_EQ(std::string(buffer), longest);
}

}  // namespace
