/*
 * Sets up, runs and tears down one diagram run. The constructor gets the project and scenario,
 * then the two databases, and makes the lists only when all four exist; GetDrawingData then passes
 * those lists from stage to stage up to the stored drawing. Copies hold the same raw pointers, and
 * the use count of shareToken_ tells ReleaseShared which holder is the last and must free them.
 */
#include "diagram/Diagram.h"

#include <cstring>
#include <string>

#include "diagram/Diagnostics.h"
#include "hostapi/CzoODB.h"
#include "hostapi/CzoProject.h"
#include "layout/BlockGList.h"
#include "model/BlockList.h"
#include "model/Codes.h"
#include "model/Port.h"
#include "model/StreamList.h"

unsigned int Diagram::userInstance = 0;
char Diagram::procFileName[512] = "";
char Diagram::blkDigFileName[512] = "";

namespace {

// Copies a database name into a 512-character setting; a longer name is refused whole.
void StoreFileName(char (&setting)[512], const char* name, const char* what) {
  // A null name counts as empty, so passing null clears the setting.
  const char* text = name ? name : "";
  const std::size_t length = std::strlen(text);
  // The terminating zero needs a place too: 511 characters fit, 512 do not.
  if (length >= sizeof setting) {
    setting[0] = '\0';
    blockflow::ReportDiagnostic(std::string(what) + " name of " + std::to_string(length) +
                                " characters is longer than 511; it was not set.\n");
    return;
  }
  std::memcpy(setting, text, length + 1);
}

// Shared by CreateProcODB and CreateBlkDigODB: makes the handle, keeps it when the database
// is valid and either open already (then the flag stays 0) or opened here.
void AcquireDatabase(CzoODB*& handle, int& openedFlag, unsigned long instance, const char* name,
                     int mode) {
  // A handle that is already set is left alone, so a second call neither leaks it nor opens the
  // database twice.
  if (handle) return;
  handle = new (0) CzoODB(instance, name, mode);
  if (!handle->IsValid()) {
    delete handle;
    handle = nullptr;
    return;
  }
  if (handle->IsOpen()) return;
  openedFlag = handle->Open(0);
  // After a failed open the handle goes back to null, so callers need to test only the pointer to
  // know whether the database is usable.
  if (!openedFlag) {
    delete handle;
    handle = nullptr;
  }
}

void ReleaseDatabase(CzoODB*& handle, int openedFlag) {
  if (!handle) return;
  // Only a database that AcquireDatabase opened is closed here; one that was found open is not,
  // since other code opened it.
  if (openedFlag) handle->Close(0);
  delete handle;
  handle = nullptr;
}

}  // namespace

void Diagram::SetUserInstance(unsigned long instance) {
  userInstance = static_cast<unsigned int>(instance);
}

void Diagram::GetUserInstance(unsigned long& instance) { instance = userInstance; }

void Diagram::SetProcFileName(char* name) {
  StoreFileName(procFileName, name, "Process database");
}

void Diagram::GetProcFileName(char* name) { std::strcpy(name, procFileName); }

void Diagram::SetBlkDigFileName(char* name) {
  StoreFileName(blkDigFileName, name, "Block-diagram database");
}

void Diagram::GetBlkDigFileName(char* name) { std::strcpy(name, blkDigFileName); }

Diagram::Diagram()
    : xRange(0),
      yRange(0),
      drawingYMax(0),
      streamList(nullptr),
      unconnectedStreams(nullptr),
      blockList(nullptr),
      unconnectedBlocks(nullptr),
      blockGList(nullptr),
      valid(0),
      project(nullptr),
      simCase(nullptr),
      procODB(nullptr),
      blkDigODB(nullptr),
      procODBOpened(0),
      blkDigODBOpened(0),
      shareToken_(std::make_shared<char>(0)) {
  CreateApiObjects();
  // CreateApiObjects reports failure by leaving a pointer null; without both host objects no
  // database is touched.
  if (project && simCase) {
    CreateProcODB();
    CreateBlkDigODB();
  }
  // If anything is absent, the lists stay null and valid stays 0, while whatever was acquired is
  // kept until ReleaseShared runs.
  if (project && simCase && procODB && blkDigODB) {
    streamList = new StreamList();
    unconnectedStreams = new StreamList();
    blockList = new BlockList();
    unconnectedBlocks = new BlockList();
    blockGList = new BlockGList();
    PassFileODBs();
    valid = 1;
  }
}

// Copying the token raises its use count, which keeps the shared objects alive until the last
// holder lets go. The pointers and the token must therefore always be copied together.
Diagram::Diagram(Diagram& other)
    : xRange(other.xRange),
      yRange(other.yRange),
      drawingYMax(other.drawingYMax),
      blockNames(other.blockNames),
      streamNames(other.streamNames),
      streamList(other.streamList),
      unconnectedStreams(other.unconnectedStreams),
      blockList(other.blockList),
      unconnectedBlocks(other.unconnectedBlocks),
      blockGList(other.blockGList),
      valid(other.valid),
      project(other.project),
      simCase(other.simCase),
      procODB(other.procODB),
      blkDigODB(other.blkDigODB),
      procODBOpened(other.procODBOpened),
      blkDigODBOpened(other.blkDigODBOpened),
      shareToken_(other.shareToken_) {}

Diagram& Diagram::operator=(Diagram& other) {
  // On self-assignment the release further down could free the very objects that are copied next,
  // so this case has to leave early.
  if (this == &other || shareToken_ == other.shareToken_) {
    // Same shared objects: only the plain values and name lists can differ.
    xRange = other.xRange;
    yRange = other.yRange;
    drawingYMax = other.drawingYMax;
    blockNames = other.blockNames;
    streamNames = other.streamNames;
    return *this;
  }
  // The old set must be let go before its pointers are overwritten; if this was its last holder,
  // nothing else could free it afterwards.
  ReleaseShared();
  xRange = other.xRange;
  yRange = other.yRange;
  drawingYMax = other.drawingYMax;
  blockNames = other.blockNames;
  streamNames = other.streamNames;
  streamList = other.streamList;
  unconnectedStreams = other.unconnectedStreams;
  blockList = other.blockList;
  unconnectedBlocks = other.unconnectedBlocks;
  blockGList = other.blockGList;
  valid = other.valid;
  project = other.project;
  simCase = other.simCase;
  procODB = other.procODB;
  blkDigODB = other.blkDigODB;
  procODBOpened = other.procODBOpened;
  blkDigODBOpened = other.blkDigODBOpened;
  shareToken_ = other.shareToken_;
  return *this;
}

Diagram::~Diagram() { ReleaseShared(); }

void Diagram::ReleaseShared() {
  // A count of 1 means that no other Diagram holds these objects. The lists go first because
  // PassFileODBs gave them the database pointers, then the databases, then the project and
  // scenario.
  if (shareToken_.use_count() == 1) {
    if (valid == 1) {
      delete streamList;
      delete unconnectedStreams;
      delete blockList;
      delete unconnectedBlocks;
      delete blockGList;
    }
    RemoveProcODB();
    RemoveBlkDigODB();
    RemoveApiObjects();
  }
  // A copy that still shares the objects just lets go of them.
  streamList = unconnectedStreams = nullptr;
  blockList = unconnectedBlocks = nullptr;
  blockGList = nullptr;
  project = nullptr;
  simCase = nullptr;
  procODB = blkDigODB = nullptr;
  procODBOpened = blkDigODBOpened = 0;
  // Dropping the token lowers the count for the remaining holders, so that one of them can later
  // see 1 and free the objects.
  shareToken_.reset();
}

void Diagram::CreateApiObjects() {
  std::string projectName;
  std::string scenarioName;
  CzoQorLib::GetCurrentProjectScenario(projectName, scenarioName);

  project = new (0) CzoProject(userInstance, projectName.c_str(), scenarioName.c_str(), 0,
                               nullptr, nullptr, 0);
  if (!project->IsValid()) {
    blockflow::ReportDiagnostic("Could not access project, " + projectName + ".\n");
    // The early return also leaves simCase null, so the constructor opens no database and valid
    // stays 0.
    delete project;
    project = nullptr;
    return;
  }

  // The scenario object is always the case "dummy" of simulator type 4; the scenario name
  // reported by the host is not passed.
  simCase = new (0) CzoSimCase(userInstance, "dummy", projectName.c_str(), nullptr, 0, 4);
  // Unlike a project failure, this one is not reported; the project is kept, but the constructor
  // stops at the null simCase.
  if (!simCase->IsValid()) {
    delete simCase;
    simCase = nullptr;
  }
}

void Diagram::RemoveApiObjects() {
  if (project) {
    delete project;
    project = nullptr;
  }
  if (simCase) {
    delete simCase;
    simCase = nullptr;
  }
}

void Diagram::CreateProcODB() {
  AcquireDatabase(procODB, procODBOpened, userInstance, procFileName, 0);
}

void Diagram::CreateBlkDigODB() {
  // An empty name leaves the handle null and so the whole Diagram unusable. A name that
  // StoreFileName refused as too long ends up here as well, because it leaves the setting empty.
  if (blkDigFileName[0] == '\0') return;
  AcquireDatabase(blkDigODB, blkDigODBOpened, userInstance, blkDigFileName, 1);
}

void Diagram::RemoveProcODB() { ReleaseDatabase(procODB, procODBOpened); }

void Diagram::RemoveBlkDigODB() { ReleaseDatabase(blkDigODB, blkDigODBOpened); }

// Gives the lists the handles they work with; ownership stays with the Diagram, which deletes the
// handles in ReleaseShared. All five lists must exist, as they are used here without a test.
void Diagram::PassFileODBs() {
  streamList->procODB = procODB;
  streamList->blkDigODB = blkDigODB;
  unconnectedStreams->procODB = procODB;
  unconnectedStreams->blkDigODB = blkDigODB;
  blockList->procODB = procODB;
  blockList->blkDigODB = blkDigODB;
  unconnectedBlocks->procODB = procODB;
  unconnectedBlocks->blkDigODB = blkDigODB;
  blockGList->procODB = procODB;
  blockGList->blkDigODB = blkDigODB;
  blockGList->userInstance = userInstance;
}

void Diagram::GetDrawingData() {
  // When valid is 0 the lists are null, and the stages below would call methods through them.
  if (!valid) return;
  // The stages run in this fixed order; none looks at the outcome of the one before.
  ExtractObjectNames();
  Port::MakeID(ID_RESET);
  OrganizePass1();
  blockList->initlist();
  blockList->BuildBlocks(streamList);
  blockGList->BuildGBlocks(blockList, streamList);
  blockGList->ArrangeGBlocks();
  blockList->InsertStreamsIntoBlocks(streamList);
  streamList->InsertBlocksIntoStreams(blockList);
  blockList->InitialConfig2(blockGList);
  StoreDiagramData(blockList, streamList);
  // Runs after the main drawing has been stored; the two lists handed over here for the
  // unconnected items are the ones the next call stores.
  GenerateUnconnectedItems(blockList, streamList, unconnectedBlocks, unconnectedStreams);
  StoreUnconnectedItems(unconnectedBlocks, unconnectedStreams);
}
