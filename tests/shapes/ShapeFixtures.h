#pragma once
// Small flowsheets for the shape and block-list tests: streams with ports, hung on blocks.
#include <cstring>

#include "hostapi/PointerList.h"
#include "model/BoundaryNames.h"
#include "model/Port.h"
#include "model/Stream.h"
#include "model/StreamList.h"
#include "shapes/Block.h"

namespace shapetest {

constexpr int kNoPort = 0;

// A stream table whose streams and ports the list owns. Ends named "**LEFT**" or "**RIGHT**"
// get the shared edge names and no port, as the stream table gives them.
class StreamTable {
 public:
  Stream* Add(const char* name, const char* source, int sourceCode, const char* sink,
              int sinkCode) {
    Stream* s = new Stream();
    s->SetName(list.CopyName(name));
    SetEnd(s, source, sourceCode, true);
    SetEnd(s, sink, sinkCode, false);
    list.additem(s);
    return s;
  }

  StreamList list;

 private:
  void SetEnd(Stream* s, const char* block, int code, bool source) {
    if (!block) return;
    char* text = nullptr;
    if (std::strcmp(block, "**LEFT**") == 0)
      text = BOUNDARY_LEFT;
    else if (std::strcmp(block, "**RIGHT**") == 0)
      text = BOUNDARY_RIGHT;
    else
      text = list.CopyName(block);
    Port* port = (text == BOUNDARY_LEFT || text == BOUNDARY_RIGHT || code == kNoPort)
                     ? nullptr
                     : list.MakePort(code);
    if (source) {
      s->SetSource(text);
      s->sourcePort = port;
    } else {
      s->SetSink(text);
      s->sinkPort = port;
    }
  }
};

// Hangs a stream on a block the way the block list does.
inline void HangInlet(Block& block, Stream* s) {
  block.inlets->AddTail(new PointerLink(s));
  ++block.numInlets;
}

inline void HangOutlet(Block& block, Stream* s) {
  block.outlets->AddTail(new PointerLink(s));
  ++block.numOutlets;
}

struct Offset {
  int dx;
  int dy;
};

inline bool operator==(const Offset& a, const Offset& b) {
  return a.dx == b.dx && a.dy == b.dy;
}

}  // namespace shapetest
