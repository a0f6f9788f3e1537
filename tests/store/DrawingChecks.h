/*
 * CheckDrawing takes a Diagram that has already drawn and the records read back from its output,
 * and works out again from the block and stream lists what those records should hold. Blocks come
 * first, because their centres give the ranges that the line ends and the band below depend on.
 * Rectangles and paths gather in one scene for geomcheck, and expected names in a set that is
 * compared with the stored names at the end. Mismatches become test failures on the spot, while
 * the returned counts let a caller compare totals.
 */
#pragma once
// Whole-drawing checks of the block-diagram database against the flowsheet the Diagram built:
// the records that must exist and no others, their texts, the ends of every line, the geometry
// of every path, and the bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "diagram/Diagram.h"
#include "model/BlockList.h"
#include "model/Codes.h"
#include "model/Port.h"
#include "model/Stream.h"
#include "model/StreamList.h"
#include "platform/routing/GeomCheck.h"
#include "shapes/Block.h"
#include "store/StoreFixtures.h"

namespace storetest {

// The range rule, written out again: the next multiple of 80 above the largest centre, at
// least 40 beyond it, at least 1000.
inline int ExpectedRange(int largest) {
  // For 1030 the next multiple is 1040, only 10 beyond, so 40 more gives 1080. For 1000 it is
  // 1040, exactly 40 beyond, and stays. A largest centre of 0 gives 80, which the floor lifts to
  // 1000.
  int r = largest - largest % 80 + 80;
  if (r < largest + 40) r += 40;
  return std::max(r, 1000);
}

inline const char* ExpectedFace(int face) {
  switch (face) {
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

inline bool IsPseudo(const Stream& s) {
  return (s.sourcePort && s.sourcePort->portCode == PORT_DUMMY_OUTLET) ||
         (s.sinkPort && s.sinkPort->portCode == PORT_DUMMY_INLET);
}

// An end is drawn at its port when the port is on a face of a named, drawn block.
inline bool AtPort(const Block* b, const Port* p) {
  // The pointers are tested before they are read, so an end with no block or no port counts as not
  // at a port. Type -7 is the type CheckDrawing expects no block record for.
  return p && b && b->blockType != -7 && b->name && *b->name &&
         (p->face == FACE_LEFT || p->face == FACE_TOP || p->face == FACE_RIGHT ||
          p->face == FACE_BOTTOM);
}

// The walk stops at a null link or after count items, whichever comes first, so a list whose last
// item links back to the first still ends. A null list gives an empty vector.
inline std::vector<Block*> BlocksOf(BlockList* list) {
  std::vector<Block*> out;
  int walked = 0;
  for (Block* b = list ? list->getfirst() : nullptr; b && walked < list->count;
       b = b->next, ++walked)
    out.push_back(b);
  return out;
}

inline std::vector<Stream*> StreamsOf(StreamList* list) {
  std::vector<Stream*> out;
  int walked = 0;
  for (Stream* s = list ? list->getfirst() : nullptr; s && walked < list->count;
       s = s->next, ++walked)
    out.push_back(s);
  return out;
}

struct DrawingSummary {
  int blockRecords = 0;
  int streamRecords = 0;
  int unconnectedBlockRecords = 0;
  int unconnectedStreamRecords = 0;
  int pseudoStreams = 0;
  geomcheck::Report geometry;
};

inline void ExpectBlockRecord(const Records& records, const Block& b) {
  ASSERT_TRUE(records.Has(b.name)) << "no record for block " << b.name;
  const Record& r = records.At(b.name);
  std::vector<std::string> slots = {"Insertion Point", "Height", "Width", "Inlets", "Outlets"};
  // The slots are compared in order. A display name is optional, but when there is one it must
  // come first.
  if (r.Has("Display Name")) slots.insert(slots.begin(), "Display Name");
  EXPECT_EQ(r.SlotNames(), slots) << b.name;
  EXPECT_EQ(r.Get("Insertion Point"), std::to_string(b.x) + "," + std::to_string(b.y) + ",0")
      << b.name;
  EXPECT_EQ(r.Get("Height"), std::to_string(b.height)) << b.name;
  EXPECT_EQ(r.Get("Width"), std::to_string(b.width)) << b.name;
  // One line per link: as many separators as links less one.
  const std::string inlets = r.Get("Inlets");
  const std::string outlets = r.Get("Outlets");
  // Three links need two separators. No link and one link both need none, which is why the count
  // is held at zero.
  EXPECT_EQ(std::count(inlets.begin(), inlets.end(), '\n'), std::max(0, b.numInlets - 1)) << b.name;
  EXPECT_EQ(std::count(outlets.begin(), outlets.end(), '\n'), std::max(0, b.numOutlets - 1))
      << b.name;
}

// The end vertex `v` of a line at a port lies on the named face of the named block's record
// and is the block centre plus the port offset.
inline void ExpectEndAtPort(const Records& records, const Point& v, const Block& b, const Port& p,
                            const std::string& what) {
  // The end is checked twice: against the block and port in memory, then against the stored centre
  // and size, so a record that disagrees with its own line is found too.
  EXPECT_EQ(v.x, b.x + p.dx) << what;
  EXPECT_EQ(v.y, b.y + p.dy) << what;
  Point centre;
  const Record& r = records.At(b.name);
  ASSERT_TRUE(ParsePoint(r.Get("Insertion Point"), centre)) << what;
  const int halfW = std::stoi(r.Get("Width")) / 2;
  const int halfH = std::stoi(r.Get("Height")) / 2;
  // The face fixes one coordinate and the other may lie anywhere along the side, corners included.
  // Y grows downwards, so the top is at centre minus half the height. Halves are whole numbers: a
  // width of 35 puts the side faces 17 from the centre.
  switch (p.face) {
    case FACE_LEFT:
    case FACE_RIGHT:
      EXPECT_EQ(v.x, centre.x + (p.face == FACE_LEFT ? -halfW : halfW)) << what;
      EXPECT_LE(std::abs(v.y - centre.y), halfH) << what;
      break;
    default:
      EXPECT_EQ(v.y, centre.y + (p.face == FACE_TOP ? -halfH : halfH)) << what;
      EXPECT_LE(std::abs(v.x - centre.x), halfW) << what;
      break;
  }
}

// Checks every record of `records` against what `d` drew; returns the counts and the geometry
// report of the routed lines.
inline DrawingSummary CheckDrawing(Diagram& d, const Records& records) {
  DrawingSummary sum;
  const Record& bounds = records.At("**MAXIMUMS**");
  EXPECT_TRUE(records.Has("**MAXIMUMS**"));
  EXPECT_EQ(bounds.SlotNames(), (std::vector<std::string>{"Xloc", "Yloc", "Ymax"}));

  // Bounds from the largest centre of the flowsheet's blocks.
  int maxX = 0, maxY = 0;
  geomcheck::Scene scene;
  std::set<std::string> expectedNames = {"**MAXIMUMS**"};
  for (Block* b : BlocksOf(d.blockList)) {
    // The maxima are taken before the tests below, so a block that is not drawn still widens the
    // bounds.
    maxX = std::max(maxX, b->x);
    maxY = std::max(maxY, b->y);
    if (b->blockType == -7) {
      EXPECT_FALSE(records.Has(b->name)) << b->name;
      continue;
    }
    if (!b->name || !*b->name) continue;
    ExpectBlockRecord(records, *b);
    expectedNames.insert(b->name);
    ++sum.blockRecords;
    scene.rects.push_back({b->xMin, b->xMax, b->yMin, b->yMax});
  }
  const int xRange = ExpectedRange(maxX);
  const int yRange = ExpectedRange(maxY);
  // ExpectedRange already gives at least 1000, so the width equals xRange and the height yRange
  // plus 80: a largest centre y of 1000 gives 1040 and a height of 1120.
  const int width = std::max(xRange, 1000);
  const int height = std::max(yRange + 80, 1000);
  EXPECT_EQ(bounds.Get("Xloc"), std::to_string(width));
  EXPECT_EQ(bounds.Get("Yloc"), std::to_string(height));
  scene.width = width;
  scene.height = height;

  for (Stream* s : StreamsOf(d.streamList)) {
    const std::string name = s->name ? s->name : "";
    if (IsPseudo(*s)) {
      EXPECT_FALSE(records.Has(name)) << "pseudo stream " << name << " has a record";
      ++sum.pseudoStreams;
      continue;
    }
    const bool src = AtPort(s->sourceBlock, s->sourcePort);
    const bool snk = AtPort(s->sinkBlock, s->sinkPort);
    if (!src && !snk) {
      EXPECT_FALSE(records.Has(name)) << name;
      continue;
    }
    // This function returns a value, so the fatal ASSERT macros cannot be used in it; it records a
    // failure and skips the stream.
    if (!records.Has(name)) {
      ADD_FAILURE() << "no record for stream " << name;
      continue;
    }
    expectedNames.insert(name);
    ++sum.streamRecords;
    const Record& r = records.At(name);
    std::vector<std::string> slots = {"Vertices",   "Tag Position", "Status",   "Source Block",
                                      "Sink Block", "Source Face",  "Sink Face"};
    if (r.Has("Display Name")) slots.insert(slots.begin(), "Display Name");
    EXPECT_EQ(r.SlotNames(), slots) << name;
    const char* status = src && snk ? "In Middle" : src ? "To Right" : "From Left";
    EXPECT_EQ(r.Get("Status"), status) << name;
    EXPECT_EQ(r.Get("Source Block"), src ? std::string(s->sourceName) : "**LEFT**") << name;
    EXPECT_EQ(r.Get("Sink Block"), snk ? std::string(s->sinkName) : "**RIGHT**") << name;
    EXPECT_EQ(r.Get("Source Face"), src ? ExpectedFace(s->sourcePort->face) : "No Port") << name;
    EXPECT_EQ(r.Get("Sink Face"), snk ? ExpectedFace(s->sinkPort->face) : "No Port") << name;

    std::vector<Point> vertices;
    EXPECT_TRUE(ParseVertices(r.Get("Vertices"), vertices)) << name << ": " << r.Get("Vertices");
    if (vertices.size() < 2) {
      ADD_FAILURE() << name << " has " << vertices.size() << " vertices";
      continue;
    }
    for (const Point& v : vertices) EXPECT_EQ(v.z, 0) << name;
    geomcheck::PathInput path;
    for (const Point& v : vertices) path.vertices.push_back({v.x, v.y});
    path.hasEnds = true;
    if (src) {
      ExpectEndAtPort(records, vertices.front(), *s->sourceBlock, *s->sourcePort, name + " start");
      // The ends given to geomcheck come from the flowsheet and not from the stored vertices;
      // otherwise the path would be compared with itself.
      path.start = {s->sourceBlock->x + s->sourcePort->dx, s->sourceBlock->y + s->sourcePort->dy};
    } else {
      EXPECT_EQ(vertices.front().x, 1) << name;
      path.start = {1, -61};
    }
    if (snk) {
      ExpectEndAtPort(records, vertices.back(), *s->sinkBlock, *s->sinkPort, name + " end");
      path.end = {s->sinkBlock->x + s->sinkPort->dx, s->sinkBlock->y + s->sinkPort->dy};
    } else {
      EXPECT_EQ(vertices.back().x, width - 2) << name;
      path.end = {width - 2, -61};
    }
    Point tag;
    EXPECT_TRUE(ParsePoint(r.Get("Tag Position"), tag)) << name;
    path.hasTag = true;
    path.tag = {tag.x, tag.y};
    scene.paths.push_back(path);
  }
  sum.geometry = geomcheck::Check(scene);
  EXPECT_EQ(sum.geometry.invalidPaths, 0) << geomcheck::ReportText(sum.geometry);
  EXPECT_EQ(sum.geometry.wrongEnds, 0) << geomcheck::ReportText(sum.geometry);

  // The band below the drawing, by its layout rules.
  int ymax = yRange + 40;
  // Blocks fill the right half in rows. With xRange 1000 the centres run 540, 620 and so on to
  // 1020, seven to a row, because the wrap is tested only after a block is placed.
  int bx = xRange / 2;
  int by = yRange;
  for (Block* b : BlocksOf(d.unconnectedBlocks)) {
    ExpectBlockRecord(records, *b);
    EXPECT_EQ(records.At(b->name).Get("Insertion Point"),
              std::to_string(bx + 40) + "," + std::to_string(by + 30) + ",0");
    EXPECT_EQ(records.At(b->name).Get("Inlets"), "");
    EXPECT_EQ(records.At(b->name).Get("Outlets"), "");
    // Insertion also fails for a name that a drawn block or stream already took, so the band
    // cannot repeat an item of the flowsheet.
    EXPECT_TRUE(expectedNames.insert(b->name).second) << "unconnected block twice: " << b->name;
    ++sum.unconnectedBlockRecords;
    if (bx + 40 > xRange) {
      bx = xRange / 2;
      by += 60;
    } else {
      bx += 80;
    }
    // Taken after the step to the next place, so a row that has just filled up already counts the
    // empty row below it: with yRange 1000 the seventh block moves it from 1060 to 1120.
    ymax = by + 60;
  }
  // Lines are stacked 15 apart across the left half, beside the blocks. With yRange 1000 and no
  // blocks, one stream leaves ymax at 1040 and a second raises it to 1045.
  int line = yRange + 15;
  for (Stream* s : StreamsOf(d.unconnectedStreams)) {
    if (!records.Has(s->name)) {
      ADD_FAILURE() << "no record for unconnected stream " << s->name;
      continue;
    }
    const Record& r = records.At(s->name);
    EXPECT_EQ(r.Get("Vertices"), "2;0," + std::to_string(line) + ",0;" +
                                     std::to_string(xRange / 2) + "," + std::to_string(line) + ",0")
        << s->name;
    EXPECT_EQ(r.Get("Tag Position"), "40," + std::to_string(line - 7) + ",0") << s->name;
    EXPECT_EQ(r.Get("Status"), "Unconnected") << s->name;
    EXPECT_EQ(r.Get("Source Block"), "<empty>") << s->name;
    EXPECT_EQ(r.Get("Sink Block"), "<empty>") << s->name;
    EXPECT_EQ(r.Get("Source Face"), "No Port") << s->name;
    EXPECT_EQ(r.Get("Sink Face"), "No Port") << s->name;
    EXPECT_TRUE(expectedNames.insert(s->name).second) << "unconnected stream twice: " << s->name;
    ++sum.unconnectedStreamRecords;
    line += 15;
    ymax = std::max(ymax, line);
  }
  EXPECT_EQ(bounds.Get("Ymax"), std::to_string(ymax));

  // Nothing else is in the database.
  const std::set<std::string> actual(records.order.begin(), records.order.end());
  EXPECT_EQ(actual, expectedNames);
  // A set hides repeats, so the sizes are compared as well to catch a name listed twice.
  EXPECT_EQ(records.order.size(), expectedNames.size());
  return sum;
}

}  // namespace storetest
