#pragma once
#include <memory>

#include "BlockflowExport.h"
#include "hostapi/CStrList.h"

class Block;
class BlockGList;
class BlockList;
class CzoODB;
class CzoProject;
class CzoSimCase;
class Port;
class RoutingArea;
class Stream;
class StreamList;

// One diagram-generation run over the host's current project scenario.
//
// The host sets the three static settings, constructs a Diagram (which acquires the project and
// scenario objects and opens both databases), calls GetDrawingData and destroys the Diagram.
// After construction `valid` is 1 exactly when the project, the scenario, both database handles
// and the five lists all exist; an unusable Diagram does nothing and touches no database.
//
// Copies share everything with their source (lists, host objects, databases). The shared
// objects are released once, by whichever of the sharing Diagrams is destroyed last.
class BLOCKFLOW_API Diagram {
 public:
  // Process-wide settings, read by the constructor.
  static void SetUserInstance(unsigned long instance);
  static void GetUserInstance(unsigned long& instance);
  // A name of more than 511 characters is refused: the setting becomes empty (so no database is
  // opened under a truncated name) and a diagnostic is reported.
  static void SetProcFileName(char* name);
  static void GetProcFileName(char* name);  // caller's buffer holds 512 characters
  static void SetBlkDigFileName(char* name);
  static void GetBlkDigFileName(char* name);  // caller's buffer holds 512 characters

  Diagram();
  Diagram(Diagram& other);
  Diagram& operator=(Diagram& other);
  ~Diagram();

  // Acquisition and release of the host objects and databases.
  void CreateApiObjects();
  void RemoveApiObjects();
  void CreateProcODB();
  void RemoveProcODB();
  void CreateBlkDigODB();
  void RemoveBlkDigODB();
  void PassFileODBs();

  // Reads the process model, lays it out and writes the block-diagram database.
  void GetDrawingData();

  // Object name extraction.
  void ExtractObjectNames();
  void ExtractAreaObjects(char* area);
  void AddToStreamNamesList(char* name);
  void AddToBlockNamesList(char* name);

  // Stream table assembly.
  void OrganizePass1();

  // Process data queries.
  int GetBlockType(char* block);
  int IsPumparoundBlk(char* block, char* baseBlock);
  int GetStreamNames(char* block, char** outNames, int* outPorts, char** inNames, int* inPorts);
  int GetInStreamNames(char* block, char** inNames, int* inPorts);
  int GetOutStreamNames(char* block, char** outNames, int* outPorts);

  // Drawing store.
  void StoreDiagramData(BlockList* blocks, StreamList* streams);
  void StoreBlockData(BlockList* blocks, RoutingArea* area);
  void StoreStreamData(StreamList* streams, RoutingArea* area);
  void SetDrawingRanges(int maxX, int maxY);
  void StoreDrawingBounds(int x, int y);
  void CreateBlockFileObj(Block* block);
  int AddToBlkDigSlot(char* object, char* slot, char* value);
  void CreateStreamFileObj(Stream* stream, int count, int* x, int* y, int* z, int tagX, int tagY);
  void CreateShortStream(Stream* stream, int* x, int* y);
  void GetEndPointsOfLine(Stream* stream, int& x1, int& y1, int& x2, int& y2);
  int IsDummyStream(Port* sourcePort, Port* sinkPort);
  void GenerateUnconnectedItems(BlockList* blocks, StreamList* streams,
                                BlockList* unconnectedBlockList,
                                StreamList* unconnectedStreamList);
  void StoreUnconnectedItems(BlockList* blocks, StreamList* streams);

  int xRange;
  int yRange;
  int drawingYMax;
  CStrList blockNames;
  CStrList streamNames;
  StreamList* streamList;
  StreamList* unconnectedStreams;
  BlockList* blockList;
  BlockList* unconnectedBlocks;
  BlockGList* blockGList;
  int valid;
  CzoProject* project;
  CzoSimCase* simCase;
  CzoODB* procODB;
  CzoODB* blkDigODB;
  int procODBOpened;
  int blkDigODBOpened;

 private:
  static unsigned int userInstance;
  static char procFileName[512];
  static char blkDigFileName[512];

  // Releases the lists, databases and host objects this Diagram holds, when no copy still
  // shares them; then forgets them.
  void ReleaseShared();

  // One token per set of shared objects; copies hold the same token.
  std::shared_ptr<char> shareToken_;
};
