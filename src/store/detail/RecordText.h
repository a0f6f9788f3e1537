#pragma once
// The texts of the block-diagram records and the rules that decide how a stream end is drawn.
//
// Every text is built whole in a std::string: a long path, many inlets or a long display name
// are written completely, never cut at a buffer size.
//
// A stream end is drawn at its port only when the port is usable: the stream has the port, the
// block at that end exists, is not an edge block, has a name, and the port sits on one of the
// four faces. Any other end is an open end at the edge on its side (the left edge for a source,
// the right edge for a sink). So a port whose block is missing (a pumparound whose base column
// never became a block) or was never placed is never dereferenced or routed to; the store
// reports such an end as a diagnostic and writes the record of the line as drawn.
#include <string>

class Block;
class PointerList;
class Port;
class Stream;

namespace blockflow::detail {

// "x,y,z".
std::string PointText(int x, int y, int z);

// The count, then ";x,y,z" per vertex. A negative count is written as 0 vertices.
std::string VerticesText(int count, const int* x, const int* y, const int* z);

// One line per link of `links`, in order, joined by "\n" (none after the last): the stream's
// name when it contains `marker`, else an empty line. No links (or no list) give "".
std::string PseudoNamesText(const PointerList* links, const char* marker);

// "Left", "Top", "Right", "Bottom" for the four faces; "No Port" for a null port and for a port
// on no face.
const char* FaceText(const Port* port);

// "Unconnected", "From Left", "To Right" or "In Middle" from which ends are at a port.
const char* StatusText(bool sourceAtPort, bool sinkAtPort);

// True for a port on one of the four faces.
bool IsPlacedPort(const Port* port);

// The port of an end when that end is drawn at it (see above), else null.
Port* UsablePort(const Block* block, Port* port);
Port* UsableSourcePort(const Stream& stream);
Port* UsableSinkPort(const Stream& stream);

}  // namespace blockflow::detail
