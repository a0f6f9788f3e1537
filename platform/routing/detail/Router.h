#pragma once
// The routing engine behind RoutingArea.
//
// Search space: a sparse grid of lines. Every rectangle contributes the four lines of its
// outline grown by the clearance; every committed path contributes the lines of its segments
// and one track on either side at the spacing distance; the current ends and their stub tips
// add lines for one search. Moves run along a line to the next line. A* over (point, heading)
// states finds the least cost of length + bends + crossings + closeness to parallel paths,
// never entering a grown rectangle and never sharing a collinear stretch with an earlier path.
// Line data (blocked intervals, occupied intervals) is indexed by coordinate, so a move costs
// a few array reads and binary searches, and nothing is rebuilt per path.
#include <cstdint>
#include <vector>

#include "platform/routing/detail/Geometry.h"

namespace routing::detail {

struct Interval {
  int s = 0;
  int e = 0;
};

// Data of one line (constant y for a horizontal line, constant x for a vertical one).
struct Line {
  bool blockedReady = false;
  std::vector<Interval> blocked;  // merged open intervals where the line enters a grown rectangle
  std::vector<Interval> occ;      // closed stretches used by committed paths, sorted by start
  std::vector<int> occMax;        // prefix maxima of occ[i].e
};

// The line coordinates along one axis, indexed by coordinate for constant-time look-up.
class Axis {
 public:
  static constexpr int kNone = INT32_MIN;

  void Reset(int lo, int hi);
  int Lo() const { return lo_; }
  int Hi() const { return hi_; }
  bool InRange(int v) const { return v >= lo_ && v <= hi_; }
  bool Has(int v) const {
    if (!InRange(v)) return false;
    const unsigned i = static_cast<unsigned>(v - lo_);
    return (bits_[i >> 6] >> (i & 63)) & 1u;
  }
  // Adds the line (in range only); returns true when it was absent.
  bool Add(int v);
  void Remove(int v);
  int NextUp(int v) const;
  int NextDown(int v) const;
  // Line data, or null when the coordinate never was a line.
  Line* Get(int v) {
    if (!InRange(v)) return nullptr;
    const int i = index_[static_cast<size_t>(v - lo_)];
    return i < 0 ? nullptr : &lines_[static_cast<size_t>(i)];
  }
  Line& Ensure(int v);
  // Marks coordinate v as holding a stretch of a committed path.
  void MarkOccupied(int v) {
    const unsigned i = static_cast<unsigned>(v - lo_);
    occBits_[i >> 6] |= uint64_t{1} << (i & 63);
  }
  // True when some coordinate in [v - r, v + r] other than v holds a committed stretch.
  bool OccupiedNear(int v, int r) const {
    for (int k = 1; k <= r; ++k) {
      if (IsOccupied(v - k) || IsOccupied(v + k)) return true;
    }
    return false;
  }
  bool IsOccupied(int v) const {
    if (!InRange(v)) return false;
    const unsigned i = static_cast<unsigned>(v - lo_);
    return (occBits_[i >> 6] >> (i & 63)) & 1u;
  }

 private:
  int lo_ = 0;
  int hi_ = -1;
  std::vector<uint64_t> bits_;
  std::vector<uint64_t> occBits_;
  std::vector<int32_t> index_;
  std::vector<Line> lines_;
};

// Buckets of rectangle (or tag) numbers over the routing bounds.
class BucketGrid {
 public:
  void Reset(int x0, int y0, int x1, int y1, int cell);
  void Insert(int id, int xMin, int yMin, int xMax, int yMax);
  // Calls f(id) for every id whose box may meet [xMin, xMax] x [yMin, yMax]; ids can repeat.
  template <typename F>
  void Visit(int xMin, int yMin, int xMax, int yMax, F&& f) const {
    const int cx0 = CellX(xMin), cx1 = CellX(xMax), cy0 = CellY(yMin), cy1 = CellY(yMax);
    for (int cy = cy0; cy <= cy1; ++cy)
      for (int cx = cx0; cx <= cx1; ++cx)
        for (int id :
             cells_[static_cast<size_t>(cy) * static_cast<size_t>(nx_) + static_cast<size_t>(cx)])
          f(id);
  }

 private:
  int CellX(int x) const;
  int CellY(int y) const;
  int x0_ = 0, y0_ = 0, cell_ = 64, nx_ = 1, ny_ = 1;
  std::vector<std::vector<int>> cells_;
};

struct RouteResult {
  std::vector<Pt> path;
  bool fallback = false;
};

class Router {
 public:
  // Cost weights, in drawing units of length.
  static constexpr int64_t kBendCost = 60;
  static constexpr int64_t kCrossCost = 10;
  static constexpr int64_t kCloseCost = 1;       // per unit run closer than the spacing
  static constexpr int64_t kViolationCost = 40;  // per unit of violation, fallback search only
  static constexpr int64_t kTouchCost = 200;     // meeting an earlier path end-on at one point
  // The search starts as plain A*; crossings and closeness make the real cost of a long line
  // far larger than any cheap estimate, so after kStageAt[i] expansions it turns into weighted
  // A* (f = g + w h) with w = kStageWeight[i] rather than flooding the drawing.
  static constexpr size_t kStages = 3;
  static constexpr int kStageAt[kStages] = {1000, 3000, 8000};
  static constexpr int64_t kStageWeight[kStages] = {2, 4, 8};
  static constexpr int kMaxExpansions = 200000;
  static constexpr int kMaxCoordinate = 1 << 22;

  Router(int width, int height);

  void AddRect(int xMin, int xMax, int yMin, int yMax);
  void SetClearance(int c);
  void SetSpacing(int s);
  int Clearance() const { return clear_; }
  int Spacing() const { return spacing_; }

  RouteResult Route(Pt a, Pt b);
  // Makes `path` an obstacle of the later paths: its stretches are taken, its lines and their
  // neighbouring tracks join the grid.
  void Commit(const std::vector<Pt>& path);
  Pt PlaceTag(const int* x, const int* y, int n);

 private:
  enum EndKind { kPortEnd, kEdgeEnd, kFreeEnd };
  struct End {
    EndKind kind = kFreeEnd;
    Pt p;
    int dir = kNoDir;  // port: outward normal; edge: heading into the drawing
    Pt tip;            // port: stub tip
  };
  struct Node {
    int x, y;
    int dir;
    int parent;
    int64_t g;
    bool closed;
  };
  struct HeapItem {
    int64_t f;
    int64_t g;
    int idx;
  };

  End Classify(Pt p) const;
  void Rebuild();
  void EnsureBounds(const End& s, const End& t);
  void AddPathLines(const std::vector<Pt>& path);
  bool Search(const End& s, const End& t, bool soft, std::vector<Pt>& out);
  std::vector<Pt> SimpleFallback(const End& s, const End& t) const;
  const std::vector<Interval>& Blocked(Line& line, bool horizontal, int coord);
  // Cost of a move from p to q (one axis), -1 when strict and not allowed.
  int64_t MoveCost(Pt p, Pt q, bool soft);
  int64_t StubPenalty(Pt p, Pt q, bool& ok);
  int64_t Heuristic(int x, int y, int dir, const End& t) const;
  bool PointInGrown(Pt p, int grow, int skipRect) const;
  int PushNode(int x, int y, int dir, int parent, int64_t g, const End& t);

  int width_, height_;
  int clear_ = 4;
  int spacing_ = 4;
  bool dirty_ = true;
  std::vector<IRect> rects_;
  std::vector<std::vector<Pt>> committed_;
  // Bounds wanted beyond the area and the rectangles (ends met so far).
  int wantXlo_ = 0, wantXhi_ = 0, wantYlo_ = 0, wantYhi_ = 0;
  Axis xs_;  // vertical lines
  Axis ys_;  // horizontal lines
  BucketGrid rectGrid_;
  BucketGrid tagGrid_;
  std::vector<IRect> tags_;
  std::vector<uint32_t> visitStamp_;
  uint32_t visitCur_ = 0;

  // Search state, reused between searches.
  std::vector<Node> nodes_;
  std::vector<HeapItem> heap_;
  struct HashEntry {
    uint64_t key;
    int32_t val;
    uint32_t stamp;
  };
  std::vector<HashEntry> hash_;
  uint32_t hashCur_ = 0;
  int64_t weight_ = 1;
};

// Keeps at most `capacity` vertices of an orthogonal path, still joined to both of its ends.
std::vector<Pt> TruncatePath(const std::vector<Pt>& path, int capacity);
// Removes repeated points and vertices in the middle of a straight stretch.
void SimplifyPath(std::vector<Pt>& path);

}  // namespace routing::detail
