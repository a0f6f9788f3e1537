#pragma once
// The records of a block-diagram database, read back for drawing and checking.
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

class CzoODB;

namespace bfrender {

struct Point {
  int x = 0;
  int y = 0;
};

// A block record: the object named like the block, with its centre and size.
struct BlockRecord {
  std::string name;
  std::string displayName;  // "" when the record has none
  Point centre;
  int width = 0;
  int height = 0;
  std::string inlets;
  std::string outlets;
  // Drawn in the band of unconnected items, below the flowsheet.
  bool unconnected = false;

  // Edges as the store computes them (integer halves): left, right, top (small y), bottom.
  int Left() const { return centre.x - width / 2; }
  int Right() const { return centre.x + width / 2; }
  int Top() const { return centre.y - height / 2; }
  int Bottom() const { return centre.y + height / 2; }
};

// A stream record: the line's vertices in order from source to sink, its label point and the
// blocks and faces it joins.
struct StreamRecord {
  std::string name;
  std::string displayName;
  std::vector<Point> vertices;
  bool hasTag = false;
  Point tag;
  std::string status;  // "In Middle", "From Left", "To Right" or "Unconnected"
  std::string sourceBlock;
  std::string sinkBlock;
  std::string sourceFace;  // "Left", "Top", "Right", "Bottom" or "No Port"
  std::string sinkFace;

  bool unconnected() const { return status == "Unconnected"; }
};

// Everything drawn from one block-diagram database, in the database's object order.
struct DiagramRecords {
  bool hasBounds = false;
  int width = 1000;   // "Xloc": the routing area's width, which is also the x range
  int height = 1080;  // "Yloc": the routing area's height, the y range + 80
  bool hasYmax = false;
  int ymax = 0;  // "Ymax": lowest y used by the unconnected items
  std::vector<BlockRecord> blocks;
  std::vector<StreamRecord> streams;

  // The y range: the top of the band of unconnected items.
  int YRange() const { return height - 80; }
  int BlockCount(bool unconnected) const;
  int StreamCount(bool unconnected) const;
};

// A record that cannot be read as the store writes it; the text names the object and slot.
class RecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads every record of an open database: objects with "Insertion Point" are blocks, objects
// with "Vertices" are streams, "**MAXIMUMS**" gives the bounds; other objects are passed over.
// Throws RecordError for a record whose slots do not have the store's form.
DiagramRecords ReadDiagramRecords(CzoODB& odb);

// The "ITEM MODEL" text of each block of `records` that has one in the process database (its
// own slot, as the system reads it).
std::map<std::string, std::string> ReadItemModels(CzoODB& process, const DiagramRecords& records);

// Parses "x,y,z" (the z is read and dropped); false for anything else.
bool ParsePoint(const std::string& text, Point& point);
// Parses "n;x,y,z;x,y,z..." with exactly n groups; false for anything else.
bool ParseVertices(const std::string& text, std::vector<Point>& vertices);

}  // namespace bfrender
