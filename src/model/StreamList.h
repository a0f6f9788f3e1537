#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "BlockflowExport.h"

class BlockList;
class CzoODB;
class PointerList;
class Port;
class Stream;

namespace blockflow::detail {
struct StreamListStore;
class StreamNameIndex;
}  // namespace blockflow::detail

// The ordered streams of one diagram, and the rules that give every stream one source and one
// sink. Intrusive: streams chain through their `next`, in the order appended; the list owns them
// and deletes at most `count` of them.
//
// Ownership of what the streams point to: the list keeps every name copy it hands to a stream
// (CopyName) and every port it makes for a stream end (MakePort) that no PortList has taken yet;
// both are released with the list, so a stream's pointers stay valid as long as the list lives.
// The edge names are shared constant texts and are never released. Copies share the chain and
// these records; everything is released once, by the last of the sharing lists to go.
class BLOCKFLOW_API StreamList {
 public:
  StreamList();
  StreamList(const StreamList& other);
  // Copies the nine fields: both lists then share one chain of streams and the same arrays.
  StreamList& operator=(const StreamList& other);
  ~StreamList();

  // Appends at the tail; the caller passes a stream whose `next` is null.
  void additem(Stream* stream);
  Stream* getfirst() { return head; }
  int numlinks() { return count; }
  // Port pointers set, over all streams: 1 for a sourcePort and 1 for a sinkPort.
  int numports();
  // The first stream, walking the chain from `head`, whose name equals `name` exactly; streams
  // without a name never match. Names are looked up in an index that follows the chain: it
  // takes in streams appended at its end and starts again after a new head or a
  // Stream::SetName; a name written into a stream's `name` field directly is not seen by it.
  Stream* FindStream(const char* name);
  // Writes a table of id, name, source and sink to the file at `path`; a file that cannot be
  // opened is skipped silently. A null text is written as an empty field.
  void display(const char* path);

  // A heap copy of `text` that this list keeps and releases with itself.
  char* CopyName(const char* text);
  // A new Port (next port identifier) carrying `portCode`, owned by this list until a block's
  // PortList takes it with additem.
  Port* MakePort(int portCode);
  // Ports made by MakePort that no PortList has taken (yet).
  int PendingPortCount() const;

  // Duplicate tests: 1 when a stream of that name exists and already has a sink (input) or a
  // source (output) name; an empty name gives 0.
  int DuplicateInputStream(const char* name);
  int DuplicateOutputStream(const char* name);

  // Renaming: when the name is already taken at that end, replaces it by the name followed by
  // "  <<dup #1>>", "  <<dup #2>>", ..., the first that is free; otherwise leaves it unchanged.
  // A renaming is reported to the diagnostics sink.
  //
  // The char* form trusts the caller's buffer to hold the name with its suffix. The sized form
  // never writes more than `size` bytes: when the new name does not fit it leaves the buffer
  // unchanged and returns 0 (else 1). The string form takes any length.
  void AvoidDuplicateInputStr(char* name);
  int AvoidDuplicateInputStr(char* name, std::size_t size);
  void AvoidDuplicateInputStr(std::string& name);
  void AvoidDuplicateOutputStr(char* name);
  int AvoidDuplicateOutputStr(char* name, std::size_t size);
  void AvoidDuplicateOutputStr(std::string& name);

  // Recording an end: makes the stream (with a name copy) when the list has none of that name,
  // then, unless a block name is missing or the end is already claimed, gives it a copy of
  // `block` as its source (sink) and a new port carrying `portCode`. The first block to claim an
  // end keeps it. Returns 0 only for an empty stream name, which changes nothing.
  int UpdateStreamSrcInfo(const char* name, const char* block, int portCode);
  int UpdateStreamSnkInfo(const char* name, const char* block, int portCode);

  // Tests on name lists (entries separated by "\n", the last one may lack it).
  // 0 when `token` is a whole entry of `list`, else 1; an empty token is never an entry.
  int IsUniqueToken(const char* token, const char* list);
  // 1 when some entry of `first` occurs as a whole entry of `second`, judging only the first
  // occurrence of each entry in `second`; null or empty lists give 0. The two forms are the same
  // test; both take lists and entries of any length.
  int IdenticalInputAndOutputStr(const char* first, const char* second);
  static int DoListsContainAnIdenticalStr(const char* first, const char* second);

  // Cross-links, once the blocks exist.

  // Sets every stream's sourceBlock and sinkBlock to the block its source and sink names name
  // (BlockList::FindBlock); a missing name or one that names no block gives null.
  void InsertBlocksIntoStreams(BlockList* blocks);
  // Makes the four boundary arrays (numports + 1 entries each, -1 where nothing is recorded) and
  // records, at the index of the port's identifier, the offsets of the sink port of every stream
  // without a source port (feedDx, feedDy) and of the source port of every stream without a
  // sink port (productDx, productDy). The list keeps every set of arrays it made and releases
  // them with itself.
  void AssignBoundaryStreams();
  // Appends to `links` one StreamInfoLink per drawable stream, in list order: its two end points
  // (block centre plus port offset; x 1 for a line from the left edge, x 2998 for one to the
  // right edge) and its name. Streams without both blocks, or without the ports their case
  // needs, are passed over.
  void InsertionPointsToList(PointerList* links);

  int count;
  Stream* head;
  Stream* tail;
  CzoODB* procODB;
  CzoODB* blkDigODB;
  int* feedDx;
  int* productDx;
  int* feedDy;
  int* productDy;

 private:
  void Release();
  int UpdateStreamEnd(const char* name, const char* block, int portCode, bool source);
  void AvoidDuplicate(std::string& name, bool input);

  std::shared_ptr<blockflow::detail::StreamListStore> store_;
  // Each list (a copy too) keeps its own index of the chain from its own head.
  std::unique_ptr<blockflow::detail::StreamNameIndex> index_;
};
