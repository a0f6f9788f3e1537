// The stream table pass: the third stage of GetDrawingData.
//
// Postcondition: `streamList` holds one stream per stream name the visited blocks claim (a name
// claimed twice at the same end yields a renamed second stream), and every stream has a source
// and a sink name: open sources start at BOUNDARY_LEFT, open sinks end at BOUNDARY_RIGHT (the
// shared texts). A stream end that a block claimed carries a port with that block's port code;
// the boundary ends have no port.
#include <cstring>
#include <string>
#include <unordered_set>

#include "diagram/Diagram.h"
#include "hostapi/CzoODB.h"
#include "model/BoundaryNames.h"
#include "model/Codes.h"
#include "model/Stream.h"
#include "model/StreamList.h"
#include "process/BlockClassification.h"
#include "process/StreamConnections.h"

namespace {

bool IsCalculator(const std::string& model) {
  return model == "STREAM CALCULATOR" || model == "CALCULATOR";
}

// Inlets: each becomes a stream whose sink is the block. A pumparound's inlets are drawn from
// its base column.
void RecordInlets(StreamList& streams, const blockflow::detail::StreamSide& inlets,
                  const char* block, const std::string* baseColumn) {
  for (std::size_t k = 0; k < inlets.names.size(); ++k) {
    std::string name = inlets.names[k];
    if (name.empty()) break;
    streams.AvoidDuplicateInputStr(name);
    int portCode = inlets.ports[k];
    if (baseColumn) {
      if (!streams.UpdateStreamSrcInfo(name.c_str(), baseColumn->c_str(), PORT_OUTLET)) break;
      portCode = PORT_PA_DRAW;
    }
    if (!streams.UpdateStreamSnkInfo(name.c_str(), block, portCode)) break;
  }
}

// Outlets: each becomes a stream whose source is the block. A pumparound's outlets return to
// its base column.
void RecordOutlets(StreamList& streams, const blockflow::detail::StreamSide& outlets,
                   const char* block, const std::string* baseColumn) {
  for (std::size_t k = 0; k < outlets.names.size(); ++k) {
    std::string name = outlets.names[k];
    if (name.empty()) break;
    streams.AvoidDuplicateOutputStr(name);
    if (baseColumn) {
      if (!streams.UpdateStreamSrcInfo(name.c_str(), block, PORT_INLET)) break;
      if (!streams.UpdateStreamSnkInfo(name.c_str(), baseColumn->c_str(), PORT_PA_RETURN)) break;
    } else if (!streams.UpdateStreamSrcInfo(name.c_str(), block, outlets.ports[k])) {
      break;
    }
  }
}

}  // namespace

void Diagram::OrganizePass1() {
  if (!valid) return;
  // A block listed in two areas is visited once: a second visit would claim its streams again.
  std::unordered_set<std::string> visited;
  for (int i = 0; i < blockNames.GetLength(); ++i) {
    const char* block = blockNames.GetTextAt(i);
    if (!block || !*block) break;
    std::string model;
    if (!procODB->GetValue(block, "ITEM MODEL", model, 0)) break;
    if (!visited.insert(block).second) continue;
    if (IsCalculator(model)) continue;

    const blockflow::detail::BlockStreams streams =
        blockflow::detail::ReadBlockStreams(procODB, block);
    if (!streams.result || streams.identical) continue;

    std::string baseColumn;
    const bool pumparound = blockflow::detail::ReadPumparoundBase(procODB, block, baseColumn);
    const std::string* base = pumparound ? &baseColumn : nullptr;
    RecordInlets(*streamList, streams.inlets, block, base);
    RecordOutlets(*streamList, streams.outlets, block, base);
  }

  for (Stream* s = streamList->getfirst(); s; s = s->next) {
    int id = 0;
    char* name = nullptr;
    char* source = nullptr;
    char* sink = nullptr;
    s->GetStreamData(id, &name, &source, &sink);
    if (!source) s->SetSource(BOUNDARY_LEFT);
    if (!sink) s->SetSink(BOUNDARY_RIGHT);
  }
}
