// Stream records: one object of the block-diagram database per drawn stream, named like the
// stream, with its display name, the vertices of its line, its label position, its status and
// the blocks and faces it joins; and the end points of a stream line.
//
// Ends follow the rule of store/detail/RecordText.h: an end is at its port only when that port
// is usable; otherwise it is an open end at the edge on its side. The record describes the line
// as drawn: an open end counts as no port for "Status" and its face, and names the edge
// ("**LEFT**" or "**RIGHT**") as its block. An end that names no block at all (the unconnected
// streams, which have no source or sink name) gets its "Source Block" or "Sink Block" slot
// added and left empty.
#include <string>

#include "diagram/Diagram.h"
#include "hostapi/CzoODB.h"
#include "hostapi/RoutingArea.h"
#include "model/BoundaryNames.h"
#include "model/Codes.h"
#include "model/Port.h"
#include "model/Stream.h"
#include "shapes/Block.h"
#include "store/detail/RecordObjects.h"
#include "store/detail/RecordText.h"

using blockflow::detail::UsableSinkPort;
using blockflow::detail::UsableSourcePort;
using blockflow::detail::WriteSlot;

namespace {

// The block name written for one end: the stream's own name for an end at a port or at an
// edge it was given, the edge for an end that had a port the store could not use, and null
// (an empty slot) for no name at all.
const char* EndBlockName(const char* name, const Port* rawPort, const Port* usablePort,
                         const char* edge) {
  if (rawPort && !usablePort) return edge;
  if (!name || !*name) return nullptr;
  return name;
}

// The point `length` units out from `(x, y)` at right angles to `face`.
void MoveOut(int face, int length, int& x, int& y) {
  switch (face) {
    case FACE_LEFT:
      x -= length;
      break;
    case FACE_TOP:
      y -= length;
      break;
    case FACE_RIGHT:
      x += length;
      break;
    default:
      y += length;
      break;
  }
}

}  // namespace

void Diagram::CreateStreamFileObj(Stream* stream, int count, int* x, int* y, int* z, int tagX,
                                  int tagY) {
  if (!stream || !stream->name) return;
  int id = 0;
  char* name = nullptr;
  char* source = nullptr;
  char* sink = nullptr;
  stream->GetStreamData(id, &name, &source, &sink);
  Port* sourcePort = UsableSourcePort(*stream);
  Port* sinkPort = UsableSinkPort(*stream);

  if (!blockflow::detail::StartRecord(blkDigODB, name)) return;
  blockflow::detail::CopyDisplayName(procODB, blkDigODB, name);
  WriteSlot(blkDigODB, name, "Vertices", blockflow::detail::VerticesText(count, x, y, z).c_str());
  WriteSlot(blkDigODB, name, "Tag Position", blockflow::detail::PointText(tagX, tagY, 0).c_str());
  WriteSlot(blkDigODB, name, "Status",
            blockflow::detail::StatusText(sourcePort != nullptr, sinkPort != nullptr));
  WriteSlot(blkDigODB, name, "Source Block",
            EndBlockName(source, stream->sourcePort, sourcePort, BOUNDARY_LEFT));
  WriteSlot(blkDigODB, name, "Sink Block",
            EndBlockName(sink, stream->sinkPort, sinkPort, BOUNDARY_RIGHT));
  WriteSlot(blkDigODB, name, "Source Face", blockflow::detail::FaceText(sourcePort));
  WriteSlot(blkDigODB, name, "Sink Face", blockflow::detail::FaceText(sinkPort));
}

void Diagram::GetEndPointsOfLine(Stream* stream, int& x1, int& y1, int& x2, int& y2) {
  if (!stream) return;
  const Port* sourcePort = UsableSourcePort(*stream);
  const Port* sinkPort = UsableSinkPort(*stream);
  if (!sourcePort && !sinkPort) return;
  if (sourcePort) {
    x1 = stream->sourceBlock->x + sourcePort->dx;
    y1 = stream->sourceBlock->y + sourcePort->dy;
  } else {
    x1 = 1;
    y1 = RoutingArea::EDGE_Y;
  }
  if (sinkPort) {
    x2 = stream->sinkBlock->x + sinkPort->dx;
    y2 = stream->sinkBlock->y + sinkPort->dy;
  } else {
    x2 = xRange - 2;
    y2 = RoutingArea::EDGE_Y;
  }
}

int Diagram::IsDummyStream(Port* sourcePort, Port* sinkPort) {
  if (sourcePort && sourcePort->portCode == PORT_DUMMY_OUTLET) return 1;
  if (sinkPort && sinkPort->portCode == PORT_DUMMY_INLET) return 1;
  return 0;
}

void Diagram::CreateShortStream(Stream* stream, int* x, int* y) {
  if (!stream || !x || !y) return;
  const Port* sourcePort = UsableSourcePort(*stream);
  const Port* sinkPort = UsableSinkPort(*stream);
  if ((sourcePort != nullptr) == (sinkPort != nullptr)) return;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  GetEndPointsOfLine(stream, x1, y1, x2, y2);
  constexpr int kStubLength = 30;
  if (sinkPort) {
    int outX = x2, outY = y2;
    MoveOut(sinkPort->face, kStubLength, outX, outY);
    x[0] = outX;
    y[0] = outY;
    x[1] = x2;
    y[1] = y2;
  } else {
    int outX = x1, outY = y1;
    MoveOut(sourcePort->face, kStubLength, outX, outY);
    x[0] = x1;
    y[0] = y1;
    x[1] = outX;
    y[1] = outY;
  }
}
