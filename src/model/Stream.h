#pragma once
#include "BlockflowExport.h"

class Block;
class Port;

// One process stream as the diagram sees it: its name, the names of the blocks it leaves
// (source) and enters (sink), the ports at both ends, the two blocks once they are known, an
// identifier and the utility flag.
//
// A stream owns none of the texts or ports it points to: the setters store the pointer given.
// The names come from the StreamList that made the stream (which keeps them) or are the shared
// edge names; the ports belong to a block's PortList or to the StreamList that made them.
class BLOCKFLOW_API Stream {
 public:
  // Next stream identifier; every other field null or 0.
  Stream();
  // Next stream identifier, with `source` and `sink` stored as given (not copied). The int is
  // accepted and not used; `name` stays null.
  Stream(int unused, char* source, char* sink);
  ~Stream();
  Stream(const Stream&) = default;
  // Copies all ten fields, `next` and `id` included.
  Stream& operator=(const Stream&) = default;

  void SetName(char* text);
  void SetSource(char* text);
  void SetSink(char* text);
  // The stream's own pointers, not copies.
  void GetStreamData(int& streamId, char** streamName, char** source, char** sink);
  void SetUtilityStream(int flag);
  int IsUtilityStream();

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
