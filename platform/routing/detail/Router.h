#pragma once
// The routing engine behind RoutingArea.
//
// Search space: an orthogonal visibility graph. Every rectangle contributes the four sides of
// its outline grown by the clearance, each extended until it meets another grown rectangle;
// every committed path contributes the lines of its segments (over their own stretch) and a
// track on either side at the spacing distance (beside the segment and a little beyond, never
// past the obstacles of its channel); the drawing's border lines, the current ends and their
// stub tips add lines across the whole area. Moves run along a line to the next line that
// crosses it there. A* over (point, heading) states finds the least cost of length + bends +
// crossings + closeness to parallel paths, never entering a grown rectangle and never sharing
// a collinear stretch with an earlier path. Line data (blocked intervals, occupied intervals)
// is indexed by coordinate, so a move costs a few array reads and binary searches, and nothing
// is rebuilt per path. Lines to an edge are estimated by a distance field to that edge round
// the rectangles. A found line is straightened where one corner does for several bends (and a
// line to an edge with many more bends than its ends need is searched again for fewer); a
// line with no clear path is searched again with the earlier lines soft and its shared
// stretches moved to free tracks (see Nudge).
#include <algorithm>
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
  std::vector<Interval> occ;      // union of the closed stretches of committed paths, sorted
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
    const int64_t lo = std::max<int64_t>(int64_t{v} - r, lo_) - lo_;
    const int64_t hi = std::min<int64_t>(int64_t{v} + r, hi_) - lo_;
    const int64_t self = int64_t{v} - lo_;
    for (int64_t i = lo; i <= hi;) {
      const size_t w = static_cast<size_t>(i >> 6);
      const int from = static_cast<int>(i & 63);
      const int to = static_cast<int>(std::min<int64_t>(hi - (i & ~int64_t{63}), 63));
      uint64_t mask =
          (to == 63 ? ~uint64_t{0} : ((uint64_t{1} << (to + 1)) - 1)) & (~uint64_t{0} << from);
      if ((self >> 6) == static_cast<int64_t>(w)) mask &= ~(uint64_t{1} << (self & 63));
      if (occBits_[w] & mask) return true;
      i = (i & ~int64_t{63}) + 64;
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
  std::vector<uint64_t> words_;  // bit w set when bits_[w] holds a line: long empty runs skip fast
  std::vector<uint64_t> occBits_;
  std::vector<int32_t> index_;
  std::vector<Line> lines_;
};

// Lines that exist over one stretch only: the segments of committed paths and the tracks beside
// them. They are bucketed by the coordinate along them (cells of kCell) and by their own
// coordinate (blocks of kBlock), so a move across them finds the next one that holds its own
// line in a few reads, and a long line costs one short sorted insert per cell it spans; the
// grid therefore does not fill up with tracks far from the paths that opened them. Lines of
// one coordinate that overlap or meet in a bucket are kept as their union.
class LocalLines {
 public:
  // `at` runs along the lines over atLo..atHi, their own coordinates over cLo..cHi. Until
  // Finish, lines are only collected (each bucket is sorted and merged once, in Finish), and
  // no query may be made.
  void Reset(int atLo, int atHi, int cLo, int cHi);
  void Finish();
  // A line at coordinate c holding the points a..b along it.
  void Add(int c, int a, int b);
  // The least line coordinate above v (the greatest below v) that holds `at`, when it is
  // nearer than `limit`; otherwise `limit`.
  int NextUp(int v, int at, int limit) const;
  int NextDown(int v, int at, int limit) const;

 private:
  struct Entry {
    int c, a, b;
  };
  static constexpr int kCell = 32;
  static constexpr int kBlock = 128;
  // Buckets at most: a drawing whose spans multiply to more (a rectangle far out) gets coarser
  // cells and blocks, so memory follows the spans' sum rather than their product.
  static constexpr int64_t kMaxBuckets = int64_t{1} << 20;
  int CellOf(int at) const {
    return static_cast<int>(
        std::clamp((int64_t{at} - atLo_) / cell_, int64_t{0}, int64_t{cellCount_} - 1));
  }
  int BlockOf(int c) const {
    return static_cast<int>(
        std::clamp((int64_t{c} - cLo_) / block_, int64_t{0}, int64_t{blockCount_} - 1));
  }
  const std::vector<Entry>& Bucket(int cell, int block) const {
    return buckets_[static_cast<size_t>(cell) * static_cast<size_t>(blockCount_) +
                    static_cast<size_t>(block)];
  }
  int atLo_ = 0, cLo_ = 0, cellCount_ = 1, blockCount_ = 1, cell_ = kCell, block_ = kBlock;
  bool collecting_ = false;
  std::vector<std::vector<Entry>> buckets_;  // each sorted by c, then a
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
  // Cells at most; beyond it the cell grows, as in LocalLines.
  static constexpr int64_t kMaxCells = int64_t{1} << 18;
  int x0_ = 0, y0_ = 0, cell_ = 64, nx_ = 1, ny_ = 1;
  std::vector<std::vector<int>> cells_;
};

struct RouteResult {
  std::vector<Pt> path;
  bool fallback = false;
};

class Router {
 public:
  // Cost weights, in drawing units of length. A bend costs as much as a long detour: a drawing
  // reads by its corners, and a dear bend also keeps the search from trying every staircase.
  static constexpr int64_t kBendCost = 300;
  static constexpr int64_t kCrossCost = 5;
  static constexpr int64_t kCloseCost = 1;       // per unit run closer than the spacing
  static constexpr int64_t kViolationCost = 40;  // per unit of violation, fallback search only
  // Per unit run along an earlier line, fallback search only: dearer than cutting a corner of
  // a rectangle's clearance, since a shared stretch hides which line goes where.
  static constexpr int64_t kSharedCost = 400;
  static constexpr int64_t kTouchCost = 200;  // meeting an earlier path end-on at one point
  // Per unit run along an earlier line in the fallback that keeps clear of the rectangles: the
  // stretch is moved to a free track afterwards, so the search need not go far round it.
  static constexpr int64_t kNudgedCost = 60;
  // The same in the last fallback that keeps clear of the rectangles, where crossings and
  // closeness cost nothing: nearly the way round the rectangles alone, cheap to find.
  static constexpr int64_t kCheapSharedCost = 4;
  // The search starts as plain A*; crossings and closeness make the real cost of a long line
  // far larger than any cheap estimate, so after kStageAt[i] expansions it turns into weighted
  // A* (the estimate's distance times w = kStageWeight[i]) rather than flooding the drawing. In
  // the first kBendStages stages the bends found from then on, and those of the estimate, cost
  // w times as much, so the greedier search still prefers few corners to a staircase that hugs
  // the straight line; the last stage gives them their plain cost again, so a long line that
  // must weave through the rows does not try every way of doing it with one corner fewer.
  static constexpr size_t kStages = 3;
  static constexpr int kStageAt[kStages] = {300, 900, 2400};
  static constexpr int64_t kStageWeight[kStages] = {2, 4, 8};
  static constexpr size_t kBendStages = 2;
  // A fallback search still running after the last stage doubles the weight every
  // kGreedierEvery expansions, up to kMaxWeight. Its line breaks a rule anyway, and where many
  // lines leave one crowded place the cost of each grows with the lines before it while the
  // estimate stays, so a search at a fixed weight floods more of the drawing for every line.
  static constexpr int kGreedierEvery = 600;
  static constexpr int64_t kMaxWeight = 1024;
  // A fallback search that keeps clear of the rectangles and has reached its goal goes on for
  // at most this many expansions more, then takes the least costly end it reached. From a
  // crowded place the estimate misses the cost of every earlier line in the way, so the search
  // otherwise floods on long after it has a line that only needs its shared stretches moved.
  static constexpr int kGoalGrace = 600;
  // Expansions of a search by the rules (lines of the benchmark scenes up to 1,000 blocks take
  // at most about 30,000); beyond that the fallback finds a line sooner.
  static constexpr int kMaxExpansions = 60000;
  // Expansions of each fallback search.
  static constexpr int kFallbackBudget = 30000;
  // How many tracks a shared stretch may move aside when a fallback line is nudged (and a
  // close stretch of a planned line, see KeepApart).
  static constexpr int kNudgeTracks = 6;
  // A line to an edge with at least kRerouteExcess bends more than its ends need (a planned
  // line that had to jog, or a search that traded corners for crossings and closeness) is
  // searched again before it is handed out, with bends kRerouteBendMul times as dear, within
  // kRerouteBudget expansions and only among lines with fewer bends than it has.
  static constexpr int kRerouteExcess = 2;
  static constexpr int64_t kRerouteBendMul = 4;
  static constexpr int kRerouteBudget = 1600;
  // How far a track reaches beyond the ends of the segment that opened it.
  static constexpr int kTrackReach = 100;
  static constexpr int kMaxCoordinate = 1 << 22;
  // Cell of the buckets that find rectangles and tags near a place.
  static constexpr int kGridCell = 256;
  // Finest raster of the distance fields to the edges: fine enough that the narrowest channel
  // of the layout grid (12 units between grown rectangles) keeps a row of open cells.
  static constexpr int kFieldCell = 8;
  // Cells a field may hold (2 bytes each): kFieldCellsPerRect per rectangle, at least
  // kFieldMinCells and at most kFieldMaxCells. A larger drawing gets a coarser raster (a
  // multiple of kFieldCell), so memory follows the number of rectangles rather than the area.
  static constexpr int64_t kFieldCellsPerRect = 1024;
  static constexpr int64_t kFieldMinCells = int64_t{1} << 20;
  static constexpr int64_t kFieldMaxCells = int64_t{1} << 28;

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
    int8_t estBends;  // the estimate's parts, fixed for a state within one search
    int bends;
    int64_t estDist;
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
  // A local line at v holding a..b, reaching `reach` further each way but not past an obstacle.
  void AddChannelLine(bool horizontal, int v, int a, int b, int reach);
  // The stretch such a line holds (false when v is outside the grid).
  bool ChannelExtent(bool horizontal, int v, int a, int b, int reach, int& lo, int& hi);
  // What a search may do: kStrict keeps every rule; kLinesSoft keeps clear of the rectangles
  // but may run along earlier lines at a cost; kLinesCheap keeps clear of the rectangles and
  // sees earlier lines only as a small cost of running along them (no crossings, no
  // closeness), so that it goes nearly the way round the rectangles alone; kAllSoft turns
  // every rule into a cost.
  enum Rules { kStrict, kLinesSoft, kLinesCheap, kAllSoft };
  bool Search(const End& s, const End& t, int rules, std::vector<Pt>& out);
  std::vector<Pt> SimpleFallback(const End& s, const End& t) const;
  // True when the open stretch p..q runs along a stretch of an earlier line.
  bool SegmentShared(Pt p, Pt q);
  // True when p..q comes closer than `grow` to a rectangle (grow 0: enters one).
  bool SegmentNearRect(Pt p, Pt q, int grow) const;
  // True when the path from s to t keeps every rule (ends, stubs, clearance, no shared stretch).
  bool PathClear(const End& s, const End& t, const std::vector<Pt>& path);
  // Moves each segment that runs along an earlier line sideways to the nearest offset where it
  // and its two neighbours keep clear of rectangles and of earlier lines; segments at ports
  // and free ends stay.
  void Nudge(const End& s, const End& t, std::vector<Pt>& path);
  // True when the open stretch p..q runs closer than the spacing beside an earlier line.
  bool CloseBeside(Pt p, Pt q);
  // Length of p..q run closer than the spacing beside earlier lines; with `any`, stops at the
  // first such stretch.
  int64_t CloseLength(Pt p, Pt q, bool any = false);
  // Moves each segment of a clear line that runs closer than the spacing beside an earlier line
  // (but the segments at its ends, unless at an edge) sideways to the nearest offset where it
  // keeps the spacing and its neighbours get no closer; the line stays clear.
  void KeepApart(const End& s, const End& t, std::vector<Pt>& path);
  // True when p..q keeps every rule on its own: inside the grid, clear of the rectangles, along
  // no earlier line and not closer than the spacing beside one.
  bool SegmentFree(Pt p, Pt q);
  // Fewer bends where the search left a staircase: replaces a run of vertices by one corner (or
  // a straight segment, or a straight run to an edge end) where that is free, keeping the
  // ends, their stubs and headings.
  void Straighten(const End& s, const End& t, std::vector<Pt>& path);
  // A clear line from port `s` to edge `t` (in that direction) planned as runs along rows
  // towards the edge joined by jogs along columns, each jog to the row that then runs furthest;
  // a port facing across the edge's heading first leaves along its stub. Every vertex is a stop
  // of the grid and every move is allowed. False when no such line is found (a port facing
  // away from its edge is left to the search).
  bool EdgeShortcut(const End& s, const End& t, std::vector<Pt>& out);
  // Cost of a path from port `s` as the search counts it (stub, every move stop by stop,
  // bends), or -1 when a stretch of it is not allowed.
  int64_t PathCost(const End& s, const std::vector<Pt>& path);
  const std::vector<Interval>& Blocked(Line& line, bool horizontal, int coord);
  // Cost of a move from p to q (one axis), -1 when strict and not allowed.
  int64_t MoveCost(Pt p, Pt q, int rules);
  // MoveCost(p, q, kStrict) >= 0, without counting the cost.
  bool MoveAllowed(Pt p, Pt q);
  // Cost of a stub; ok is false when the rules do not allow it.
  int64_t StubPenalty(Pt p, Pt q, int rules, bool& ok);
  // The parts of the estimate of the cost to go, before the weights of the current stage: the
  // distance and the least number of bends.
  void EstimateParts(int x, int y, int dir, const End& t, int64_t& dist, int& bends);
  // The estimate of a node at the current weights (distance by weight_, bends by bendMul_),
  // from its kept parts; 0 at the goal.
  int64_t Estimate(const Node& nd) const {
    return nd.dir >= 4 ? 0 : weight_ * nd.estDist + bendMul_ * kBendCost * nd.estBends;
  }
  // Length of the shortest way from (x, y) to the left (side 0) or right edge round the grown
  // rectangles, ignoring the lines, on a raster of kFieldCell units; -1 when there is none.
  int64_t EdgeDistance(int side, int x, int y);
  void BuildEdgeField(int side);
  bool PointInGrown(Pt p, int grow, int skipRect) const;
  // Enters a state reached with `bends` bends; with a bend limit set, a state that cannot
  // reach the goal in fewer bends than the limit is not entered (returns -1). knownSlot and
  // knownIdx, when given, are what FindNode just answered for the state.
  int PushNode(int x, int y, int dir, int parent, int64_t g, const End& t, int bends,
               const size_t* knownSlot = nullptr, int knownIdx = -1);
  // Least bends from a state to the goal, ignoring obstacles.
  int LeastBendsTo(int x, int y, int dir, const End& t) const;
  // A line to an edge with many more bends than its ends need, routed again (see
  // kRerouteExcess); `path` is replaced only by a clear line with fewer bends.
  void RerouteForFewerBends(const End& s, const End& t, std::vector<Pt>& path);
  // The node of a state key, or -1; slot is where the probe stopped.
  int FindNode(uint64_t key, size_t& slot) const;
  // The next stop from p heading d: the nearest line across the move, global or local.
  Pt Step(Pt p, int d) const;

  int width_, height_;
  int clear_ = 4;
  int spacing_ = 4;
  bool dirty_ = true;
  std::vector<IRect> rects_;
  std::vector<std::vector<Pt>> committed_;
  // Bounds wanted beyond the area and the rectangles (ends met so far).
  int wantXlo_ = 0, wantXhi_ = 0, wantYlo_ = 0, wantYhi_ = 0;
  Axis xs_;            // vertical lines across the whole area
  Axis ys_;            // horizontal lines across the whole area
  LocalLines xLocal_;  // vertical lines of committed paths, bucketed by y
  LocalLines yLocal_;  // horizontal lines of committed paths, bucketed by x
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
  int64_t bendMul_ = 1;
  int64_t bendBase_ = 1;  // bend cost factor of the whole search (raised for a reroute)
  int bendLimit_ = 0;     // when > 0, states that cannot beat this many bends are dropped
  bool softSearch_ = false;
  int budget_ = kMaxExpansions;  // expansions the current search may take
  struct EdgeField {
    bool ready = false;
    std::vector<uint16_t> d;  // cells from the edge (saturated); kFieldClosed, kFieldUnreached
  };
  static constexpr uint16_t kFieldClosed = 0xFFFF;
  static constexpr uint16_t kFieldUnreached = 0xFFFE;
  static constexpr uint16_t kFieldFar = 0xFFFD;  // this many cells or more
  EdgeField edgeField_[2];
  std::vector<uint32_t> frontier_, nextFrontier_;  // cells of one distance, and of the next
  int fieldCell_ = kFieldCell;
  int fieldNx_ = 1, fieldNy_ = 1;
};

// Keeps at most `capacity` vertices of an orthogonal path, still joined to both of its ends.
std::vector<Pt> TruncatePath(const std::vector<Pt>& path, int capacity);
// Removes repeated points and vertices in the middle of a straight stretch.
void SimplifyPath(std::vector<Pt>& path);

}  // namespace routing::detail
