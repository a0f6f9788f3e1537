#pragma once
#include "BlockflowExport.h"
#include "shapes/BlockCodes.h"

class BlockG;
class PointerList;
class PortList;

// Base of everything drawn as a box: the four edge blocks and the equipment shapes. A block
// carries its identity, its geometry (centre, size, bounding rectangle), the streams that enter
// and leave it and its ports.
//
// Ownership: a block owns `inlets`, `outlets` and `ports` (and through `ports` every port in
// it), never the streams its links refer to, its name or its layout node. Blocks are not
// copied: a member-wise copy would release the same lists twice.
class BLOCKFLOW_API Block {
 public:
  Block();
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  // The virtual operations, in this order. The base versions do nothing.
  virtual ~Block();
  virtual void SetName(char* text);
  virtual void PlaceBlock(BlockG* node);
  virtual void InstallPorts();
  virtual void PlaceBoundingRect();

  // Drives the process-wide block identifier counter: ID_RESET sets it to 0, ID_NEXT adds 1;
  // any other request just reads it. Returns the counter.
  static int MakeID(int request);

  int GetID() { return id; }
  // xMin, yMax, xMax, yMin, in that order.
  void GetRanges(int& a, int& b, int& c, int& d);
  // rightSeq, leftSeq, numInlets, numOutlets into a, b, e, f; c and d are ignored.
  void GetBlockStats(int& a, int& b, int& c, int d, int& e, int& f);

  // Collects the ports of the block's streams into `ports` (inlet ends in the order of
  // `inlets`, then the sink ends of self-loops, then outlet ends in the order of `outlets`) and
  // gives every port with a face-bearing code its face and offsets. Afterwards every such port
  // on the block is placed; ports with other codes (the pseudo-stream ends) keep their values.
  //
  // A self-loop (a stream whose source and sink are this block) is linked only in `outlets`;
  // its sink end is placed here like an inlet, so both of its ends lie on the block. A port
  // already in `ports` is not appended again, so running this twice, or after InstallPorts,
  // keeps the list intact. Does nothing on an edge block.
  void PositionPorts();

  // Offset from the centre of port `index` (from 0) among `count` ports on `face`: spread over
  // the height on the left and right faces, over the width on the top and bottom faces, with
  // step extent / (count + 2). Writes nothing for any other face, or for count -2 (no step).
  void GetPortOffsets(int face, int index, int count, int& dx, int& dy);

  Block* next;
  int id;
  int blockType;
  char* name;
  int x;
  int y;
  int height;
  int width;
  int xMin;
  int yMax;
  int xMax;
  int yMin;
  int rightSeq;
  int leftSeq;
  int numInlets;
  int numOutlets;
  int numStages;
  PointerList* inlets;
  PointerList* outlets;
  PortList* ports;
};
