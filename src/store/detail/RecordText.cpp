/*
 * Turns numbers, link lists and port states into the texts stored in record slots, and decides
 * whether a stream end counts as being at its port. The usability tests pass from a stream to its
 * block and port and give either that same port or null. The face and status texts take their
 * answer from that result, so a null port reads as an open end.
 */
#include "store/detail/RecordText.h"

#include <cstring>

#include "hostapi/PointerList.h"
#include "model/Codes.h"
#include "model/Port.h"
#include "model/Stream.h"
#include "shapes/Block.h"

namespace blockflow::detail {

std::string PointText(int x, int y, int z) {
  return std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z);
}

std::string VerticesText(int count, const int* x, const int* y, const int* z) {
  if (count < 0 || !x || !y) count = 0;
  std::string text = std::to_string(count);
  text.reserve(text.size() + static_cast<std::size_t>(count) * 16);
  for (int i = 0; i < count; ++i) {
    text += ';';
    // A null `z` gives 0 for each vertex: two points (0,15) and (500,15) become
    // "2;0,15,0;500,15,0".
    text += PointText(x[i], y[i], z ? z[i] : 0);
  }
  return text;
}

std::string PseudoNamesText(const PointerList* links, const char* marker) {
  std::string text;
  if (!links) return text;
  for (const Link* link = links->GetFirst(); link; link = link->next) {
    const auto* stream = static_cast<const Stream*>(link->GetData());
    if (stream && stream->name && marker && std::strstr(stream->name, marker)) text += stream->name;
    // The break depends on the link, not on a name having been added, so links A, B, C of which
    // only B lacks the marker give "A\n\nC" and keep their line positions.
    if (link->next) text += '\n';
  }
  return text;
}

const char* FaceText(const Port* port) {
  if (!port) return "No Port";
  switch (port->face) {
    case FACE_LEFT:
      return "Left";
    case FACE_TOP:
      return "Top";
    case FACE_RIGHT:
      return "Right";
    case FACE_BOTTOM:
      return "Bottom";
    default:
      return "No Port";
  }
}

const char* StatusText(bool sourceAtPort, bool sinkAtPort) {
  if (!sourceAtPort && !sinkAtPort) return "Unconnected";
  if (!sourceAtPort) return "From Left";
  if (!sinkAtPort) return "To Right";
  return "In Middle";
}

bool IsPlacedPort(const Port* port) {
  if (!port) return false;
  return port->face == FACE_LEFT || port->face == FACE_TOP || port->face == FACE_RIGHT ||
         port->face == FACE_BOTTOM;
}

Port* UsablePort(const Block* block, Port* port) {
  if (!port || !block) return nullptr;
  if (block->blockType == BLOCK_BOUNDARY) return nullptr;
  if (!block->name || !*block->name) return nullptr;
  return IsPlacedPort(port) ? port : nullptr;
}

Port* UsableSourcePort(const Stream& stream) {
  return UsablePort(stream.sourceBlock, stream.sourcePort);
}

Port* UsableSinkPort(const Stream& stream) {
  return UsablePort(stream.sinkBlock, stream.sinkPort);
}

}  // namespace blockflow::detail
