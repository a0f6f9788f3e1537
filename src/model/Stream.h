#pragma once
#include "BlockflowExport.h"

class Block;
class Port;

// One process stream as the diagram sees it: its name, the blocks it leaves and enters, and the
// ports at both ends. A stream owns none of the texts or ports it points to.
class BLOCKFLOW_API Stream {
 public:
  Stream();
  Stream(int unused, char* source, char* sink);
  ~Stream();
  Stream(const Stream&) = default;
  Stream& operator=(const Stream&) = default;

  Stream* next;
  Block* sourceBlock;
  Block* sinkBlock;
  Port* sourcePort;
  Port* sinkPort;
  int id;
  char* name;
  char* sourceName;
  char* sinkName;
  int utility;

 private:
  // Stream identifiers rise for the life of the process; they are never reset.
  static int MakeID();
};
