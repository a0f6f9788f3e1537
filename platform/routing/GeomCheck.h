#pragma once
// Geometry checker for routed lines: given the solid rectangles and the lines drawn among them,
// it reports the lines that break the router's promises and measures the drawing.
//
// The rules are the router's: a line is orthogonal, without zero-length segments or redundant
// vertices; its ends are the installed ends (an end with y = -61 only fixes the edge, any y on
// it will do); an end on a rectangle's outline leaves or enters that face at right angles with a
// stub of at least `clearance` units; apart from those stubs no segment comes closer than
// `clearance` to any rectangle, and the stubs do not enter one. A line whose end cannot have a
// clear path at all (the end lies inside another rectangle, or its stub tip inside another
// rectangle's clearance) is counted under endFaultPaths, not invalidPaths.
#include <cstdint>
#include <string>
#include <vector>

namespace geomcheck {

struct Point {
  int x = 0;
  int y = 0;
};

// Edges in drawing units, y down: yMin is the top edge.
struct Rect {
  int xMin = 0;
  int xMax = 0;
  int yMin = 0;
  int yMax = 0;
};

struct PathInput {
  std::vector<Point> vertices;
  // The ends the line was routed for; y = -61 marks an end on the left or right edge.
  bool hasEnds = false;
  Point start;
  Point end;
  bool hasTag = false;
  Point tag;
};

struct Scene {
  int width = 1000;
  int height = 1000;
  int clearance = 4;
  int spacing = 4;
  std::vector<Rect> rects;
  std::vector<PathInput> paths;
};

enum class Fault {
  kTooFewVertices,
  kNotOrthogonal,
  kZeroLength,
  kRedundantVertex,
  kWrongStart,
  kWrongEnd,
  kBadStub,        // an end segment not at right angles to its face, or shorter than the stub
  kThroughRect,    // a segment runs through the inside of a rectangle
  kInClearance,    // a segment comes closer than the clearance to a rectangle
  kEndInsideRect,  // an end (or its stub) lies inside another rectangle: no clear path exists
  kEndCrowded,     // a stub tip lies inside another rectangle's clearance: no clear path exists
  kCollinearOverlap,
  kSharedEndOverlap,  // overlap of two lines that share an end point
  kTagInsideRect,
};

const char* FaultName(Fault f);

struct Finding {
  int path = -1;
  int other = -1;  // the second line of an overlap
  Fault fault = Fault::kNotOrthogonal;
  std::string detail;
};

struct Report {
  int paths = 0;
  int vertices = 0;
  int invalidPaths = 0;   // faults of the router
  int endFaultPaths = 0;  // lines whose ends allow no clear path (reported apart)
  int notOrthogonal = 0;  // lines with a diagonal, zero-length or redundant-vertex fault
  int wrongEnds = 0;
  int badStubs = 0;
  int throughRect = 0;
  int inClearance = 0;
  int collinearOverlaps = 0;  // pairs of segments of different lines
  int sharedEndOverlaps = 0;  // of which the lines share an end point at the overlap
  int closeParallels = 0;     // parallel overlapping segments closer than the spacing
  int crossings = 0;
  int bends = 0;
  int bendLowerBound = 0;  // sum over lines of the least bends their ends allow
  double meanBends = 0;
  double meanBendLowerBound = 0;
  double meanExcessBends = 0;
  // Sum over lines of BendFloor: the least bends a clear line between their ends can have among
  // the rectangles, as far as the checker can show it.
  int bendFloor = 0;
  double meanBendFloor = 0;
  int64_t totalLength = 0;
  int64_t manhattanLength = 0;  // sum of the Manhattan distances between each line's ends
  double lengthRatio = 0;
  int tags = 0;
  int tagsInsideRects = 0;
  std::vector<Finding> findings;
};

// Least number of bends a line between these ends can have, given the faces they lie on.
int BendLowerBound(const Scene& scene, const PathInput& path);

// A lower bound on the bends of any line between these ends that passes the checker among the
// scene's rectangles: BendLowerBound, raised past each count of up to two bends that no clear
// line can have (at most 4). It never exceeds the bends of such a line. Ends that allow no clear
// line at all keep BendLowerBound; installed ends that coincide get 0 (a line of one vertex).
int BendFloor(const Scene& scene, const PathInput& path);

Report Check(const Scene& scene);
std::string ReportText(const Report& report);
std::string ReportJson(const Report& report, bool withFindings = true);

}  // namespace geomcheck
