#pragma once
#include <string>
#include <vector>

class CzoODB;

// The inlet and outlet streams of a block, from its stream slots. Diagram::GetStreamNames,
// GetInStreamNames and GetOutStreamNames hand these out as newline-separated lists with port
// arrays of the caller; the stream table pass uses them directly, so a block with any number of
// streams is handled whole.
namespace blockflow::detail {

// Entries of each port array a caller hands to the Diagram's stream queries. A side with more
// distinct streams than kPortArrayEntries - 1 is refused there (empty list, diagnostic) rather
// than written past the array.
constexpr int kPortArrayEntries = 40;

// One side of a block: each distinct stream name once, in slot-table order (within a list slot
// in list order), with the port code of the first slot that names it.
struct StreamSide {
  std::vector<std::string> names;
  std::vector<int> ports;
  bool pseudo = false;  // holds only the pseudo stream "{i}" or "{o}" + block name

  bool empty() const { return names.empty(); }
  // The side as a name list: each name followed by "\n"; a pseudo name has no "\n".
  std::string ListText() const;
};

// Slot tables read: inlet slots "Feed 1" ... "INLET STREAM", outlet slots "Overhead liquid
// product" ... "EXIT STREAM". A text or list names streams, a number names the stream written
// as that whole number (12.6 names "13"), anything else names none. An empty text names no
// stream (so it cannot hide the streams of later slots), and a text of several lines names one
// stream per non-empty line.
StreamSide ReadInletStreams(CzoODB* odb, const char* block);
StreamSide ReadOutletStreams(CzoODB* odb, const char* block);

// Both sides of a block, as the stream table pass sees them.
struct BlockStreams {
  // 0 when the block has neither inlets nor outlets, else 1.
  int result = 0;
  // An outlet name is also an inlet name: the block gets no streams (both lists are refused).
  bool identical = false;
  StreamSide outlets;
  StreamSide inlets;
};

// Reads both sides; a block with outlets only gets the pseudo inlet "{i}" + block name
// (PORT_DUMMY_INLET), one with inlets only the pseudo outlet "{o}" + block name
// (PORT_DUMMY_OUTLET). Then an outlet entry that is a whole inlet entry sets `identical` and is
// reported to the diagnostics sink.
BlockStreams ReadBlockStreams(CzoODB* odb, const char* block);

}  // namespace blockflow::detail
