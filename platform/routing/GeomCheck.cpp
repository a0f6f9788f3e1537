#include "platform/routing/GeomCheck.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/routing/detail/Geometry.h"

namespace geomcheck {
namespace {

namespace rd = routing::detail;

constexpr int kEdgeY = -61;

enum EndKind { kPort, kEdge, kFree };

struct EndInfo {
  EndKind kind = kFree;
  int dir = rd::kNoDir;  // port: outward normal; edge: heading into the drawing
  int rect = -1;
};

rd::IRect ToI(const Rect& r) {
  return rd::IRect{std::min(r.xMin, r.xMax), std::max(r.xMin, r.xMax), std::min(r.yMin, r.yMax),
                   std::max(r.yMin, r.yMax)};
}

EndInfo ClassifyEnd(const Scene& s, const std::vector<rd::IRect>& rects, Point p, bool given) {
  EndInfo e;
  const bool edgeMark = given && p.y == kEdgeY;
  if (!edgeMark) {
    for (size_t i = 0; i < rects.size(); ++i) {
      const int f = rd::FaceOf(rects[i], p.x, p.y);
      if (f != rd::kNoDir) {
        e.kind = kPort;
        e.dir = f;
        e.rect = static_cast<int>(i);
        return e;
      }
    }
  }
  if (edgeMark || (!given && (p.x == 1 || p.x == s.width - 2))) {
    e.kind = kEdge;
    e.dir = (int64_t{p.x} * 2 <= s.width) ? rd::kEast : rd::kWest;
  }
  return e;
}

struct Seg {
  int path;
  int index;
  bool horizontal;
  int c;  // the constant coordinate
  int a;  // smaller varying coordinate
  int b;  // larger varying coordinate
};

void Add(Report& r, int path, Fault f, std::string detail, int other = -1) {
  r.findings.push_back(Finding{path, other, f, std::move(detail)});
}

std::string PointText(rd::Pt p) {
  return std::to_string(p.x) + "," + std::to_string(p.y);
}

// Why an end allows no clear line at all (an end inside a rectangle, a stub through one, a stub
// tip inside another rectangle's clearance); false when it allows one.
bool EndFaultOf(const std::vector<rd::IRect>& rects, int c, const EndInfo& e, rd::Pt p,
                Fault* fault, std::string* detail) {
  if (e.kind == kEdge) return false;
  for (const rd::IRect& r : rects) {
    if (p.x > r.xMin && p.x < r.xMax && p.y > r.yMin && p.y < r.yMax) {
      *fault = Fault::kEndInsideRect;
      *detail = PointText(p);
      return true;
    }
  }
  if (e.kind != kPort) return false;
  // Saturated: an end can lie at the ends of the int range.
  auto step = [&](int v, int d) {
    return static_cast<int>(std::clamp<int64_t>(int64_t{v} + int64_t{d} * c, INT_MIN, INT_MAX));
  };
  const rd::Pt tip{step(p.x, rd::DirDx(e.dir)), step(p.y, rd::DirDy(e.dir))};
  const int x1 = std::min(p.x, tip.x), x2 = std::max(p.x, tip.x);
  const int y1 = std::min(p.y, tip.y), y2 = std::max(p.y, tip.y);
  for (const rd::IRect& r : rects) {
    if (rd::SegmentHitsOpenRect(x1, y1, x2, y2, r, 0)) {
      *fault = Fault::kEndInsideRect;
      *detail = "stub at " + PointText(p);
      return true;
    }
  }
  for (size_t k = 0; k < rects.size(); ++k) {
    const rd::IRect& r = rects[k];
    if (static_cast<int>(k) == e.rect) continue;
    const int64_t cc = c;  // rectangles can lie at the ends of the int range
    if (tip.x > r.xMin - cc && tip.x < r.xMax + cc && tip.y > r.yMin - cc && tip.y < r.yMax + cc) {
      *fault = Fault::kEndCrowded;
      *detail = "stub at " + PointText(p);
      return true;
    }
  }
  return false;
}

// The floor among the rectangles. Every question below is put in a working frame, turned or
// mirrored so that the line's first segment heads east; the rules of a clear line are the
// checker's (open-interior tests against the rectangles grown by the clearance, the stubs at port
// ends tested against the rectangles themselves), in 64-bit arithmetic so that no grown side or
// sum overflows. Each answer "no line of this shape" is exact; where a shape is not examined the
// answer is "maybe", so the floor never rises on a guess.
namespace fl {

using i64 = int64_t;
constexpr i64 kInf = i64{1} << 62;

struct Box {
  i64 xMin, xMax, yMin, yMax;
};

struct Range {
  i64 lo, hi;
  bool Empty() const { return lo > hi; }
};

Range Meet(Range a, Range b) {
  return Range{std::max(a.lo, b.lo), std::min(a.hi, b.hi)};
}

struct End {
  i64 x = 0, y = 0;
  bool yFree = false;    // an edge end: any y in the drawing
  int dir = rd::kNoDir;  // start: heading away; end: heading on arrival; kNoDir: any
  i64 trim = 0;          // length of the stub, exempt from the clearance
  i64 minLen = 1;        // least length of the segment at this end
};

struct Boxes {
  std::vector<Box> raw;    // the rectangles
  std::vector<Box> grown;  // the same grown by the clearance
};

struct Frame {
  const Boxes* boxes = nullptr;
  i64 yLo = 0, yHi = 0;  // the y an edge end may take
  End s, t;
};

// The four frames: 0 as given, 1 mirrored in x, 2 x and y swapped, 3 swapped then mirrored.
void Map(int f, i64& x, i64& y) {
  if (f >= 2) std::swap(x, y);
  if (f == 1 || f == 3) x = -x;
}

int MapDir(int f, int d) {
  if (d == rd::kNoDir) return d;
  i64 dx = rd::DirDx(d), dy = rd::DirDy(d);
  Map(f, dx, dy);
  return dx > 0 ? rd::kEast : dx < 0 ? rd::kWest : dy > 0 ? rd::kSouth : rd::kNorth;
}

int FrameHeadingEast(int d) {
  return d == rd::kEast ? 0 : d == rd::kWest ? 1 : d == rd::kSouth ? 2 : 3;
}

Box MapBox(int f, const Box& b) {
  i64 x1 = b.xMin, y1 = b.yMin, x2 = b.xMax, y2 = b.yMax;
  Map(f, x1, y1);
  Map(f, x2, y2);
  return Box{std::min(x1, x2), std::max(x1, x2), std::min(y1, y2), std::max(y1, y2)};
}

// Open-interior overlap of the segment (x1 <= x2, y1 <= y2) with b.
bool Hits(i64 x1, i64 y1, i64 x2, i64 y2, const Box& b) {
  if (y1 == y2) return y1 > b.yMin && y1 < b.yMax && std::max(x1, b.xMin) < std::min(x2, b.xMax);
  return x1 > b.xMin && x1 < b.xMax && std::max(y1, b.yMin) < std::min(y2, b.yMax);
}

bool AnyHit(const std::vector<Box>& boxes, i64 ax, i64 ay, i64 bx, i64 by) {
  const i64 x1 = std::min(ax, bx), x2 = std::max(ax, bx);
  const i64 y1 = std::min(ay, by), y2 = std::max(ay, by);
  for (const Box& b : boxes)
    if (Hits(x1, y1, x2, y2, b)) return true;
  return false;
}

// A segment between fixed points, with stubs of the given lengths at its ends, as the checker
// tests it.
bool SegmentClear(const Frame& f, i64 ax, i64 ay, i64 bx, i64 by, i64 trimA, i64 trimB) {
  const i64 len = std::abs(bx - ax) + std::abs(by - ay);
  const i64 ux = (bx > ax) - (bx < ax), uy = (by > ay) - (by < ay);
  trimA = std::min(trimA, len);
  trimB = std::min(trimB, len);
  const i64 a2x = ax + ux * trimA, a2y = ay + uy * trimA;
  const i64 b2x = bx - ux * trimB, b2y = by - uy * trimB;
  if (trimA + trimB < len && AnyHit(f.boxes->grown, a2x, a2y, b2x, b2y)) return false;
  if (trimA > 0 && AnyHit(f.boxes->raw, ax, ay, a2x, a2y)) return false;
  if (trimB > 0 && AnyHit(f.boxes->raw, b2x, b2y, bx, by)) return false;
  return true;
}

// Lengths of a clear segment from (px, py) heading dir, with a stub of `trim` at its start and
// at least minLen long (minLen >= trim): an interval, since a longer segment covers a shorter.
Range ClearRun(const Frame& f, i64 px, i64 py, int dir, i64 trim, i64 minLen) {
  const i64 dx = rd::DirDx(dir), dy = rd::DirDy(dir);
  if (trim > 0 && AnyHit(f.boxes->raw, px, py, px + dx * trim, py + dy * trim)) return Range{1, 0};
  const bool horizontal = dx != 0;
  const i64 sign = horizontal ? dx : dy;
  const i64 perp = horizontal ? py : px, along = horizontal ? px : py;
  i64 limit = kInf;
  for (const Box& b : f.boxes->grown) {
    const i64 pl = horizontal ? b.yMin : b.xMin, ph = horizontal ? b.yMax : b.xMax;
    if (perp <= pl || perp >= ph) continue;
    const i64 lo = horizontal ? b.xMin : b.yMin, hi = horizontal ? b.xMax : b.yMax;
    const i64 uL = sign > 0 ? lo - along : along - hi;
    const i64 uH = sign > 0 ? hi - along : along - lo;
    if (uH > trim) limit = std::min(limit, uL);
  }
  return Range{minLen, std::max(limit, trim)};
}

// Whether some value v in `want` leaves clear the segment at v across the frame (a column x = v
// when `column`, else a row y = v) that spans [a1, a2] along it.
bool SomeClearAcross(const Frame& f, bool column, i64 a1, i64 a2, Range want) {
  if (want.Empty()) return false;
  std::vector<Range> blocked;
  for (const Box& b : f.boxes->grown) {
    const i64 alo = column ? b.yMin : b.xMin, ahi = column ? b.yMax : b.xMax;
    if (std::max(a1, alo) >= std::min(a2, ahi)) continue;
    const i64 lo = column ? b.xMin : b.yMin, hi = column ? b.xMax : b.yMax;
    if (hi - lo >= 2) blocked.push_back(Range{lo + 1, hi - 1});
  }
  std::sort(blocked.begin(), blocked.end(), [](Range l, Range r) { return l.lo < r.lo; });
  i64 at = want.lo;
  for (const Range& r : blocked) {
    if (r.lo > at) break;
    at = std::max(at, r.hi + 1);
    if (at > want.hi) return false;
  }
  return at <= want.hi;
}

bool Arrives(const End& t, int d) {
  return t.dir == rd::kNoDir || t.dir == d;
}

// For an edge start heading east from column s.x: how far east a row y runs clear of the grown
// rectangles, as pieces of constant value over the edge's y range.
struct Reach {
  std::vector<i64> from;  // first y of each piece
  std::vector<i64> east;  // the farthest x reachable on its rows
};

Reach ReachFromEdge(const Frame& f) {
  std::vector<std::tuple<i64, int, i64>> events;  // y, +1 enters / -1 leaves, the west side
  for (const Box& b : f.boxes->grown) {
    if (b.xMax <= f.s.x || b.yMax - b.yMin < 2) continue;
    events.emplace_back(b.yMin + 1, 1, b.xMin);
    events.emplace_back(b.yMax, -1, b.xMin);
  }
  std::sort(events.begin(), events.end());
  std::multiset<i64> active;
  Reach r;
  auto value = [&] { return active.empty() ? kInf : *active.begin(); };
  r.from.push_back(f.yLo);
  r.east.push_back(kInf);
  size_t i = 0;
  for (; i < events.size() && std::get<0>(events[i]) <= f.yLo; ++i) {
    if (std::get<1>(events[i]) > 0) {
      active.insert(std::get<2>(events[i]));
    } else {
      active.erase(active.find(std::get<2>(events[i])));
    }
  }
  r.east.back() = value();
  while (i < events.size() && std::get<0>(events[i]) <= f.yHi) {
    const i64 y = std::get<0>(events[i]);
    for (; i < events.size() && std::get<0>(events[i]) == y; ++i) {
      if (std::get<1>(events[i]) > 0) {
        active.insert(std::get<2>(events[i]));
      } else {
        active.erase(active.find(std::get<2>(events[i])));
      }
    }
    r.from.push_back(y);
    r.east.push_back(value());
  }
  return r;
}

i64 FarthestOver(const Reach& r, Range ys) {
  if (ys.Empty()) return -kInf;
  size_t k =
      static_cast<size_t>(std::upper_bound(r.from.begin(), r.from.end(), ys.lo) - r.from.begin());
  k = k > 0 ? k - 1 : 0;
  i64 best = -kInf;
  for (; k < r.from.size() && r.from[k] <= ys.hi; ++k) best = std::max(best, r.east[k]);
  return best;
}

// An edge start on a row of its choice, east to a column m in `ms`, along it to the end's row,
// then on to the end: whether some such line is clear. Over a stretch of m with the same
// rectangles across column m the rows the column allows stay the same, and the smallest m is the
// easiest to reach from the edge, so one m per stretch is tried.
constexpr size_t kMaxStretches = 4096;

bool EdgeZClear(const Frame& f, Range ms, const Reach& reach) {
  std::vector<i64> tries{ms.lo};
  for (const Box& b : f.boxes->grown) {
    for (i64 v : {b.xMin + 1, b.xMax})
      if (v > ms.lo && v <= ms.hi) tries.push_back(v);
  }
  std::sort(tries.begin(), tries.end());
  tries.erase(std::unique(tries.begin(), tries.end()), tries.end());
  if (tries.size() > kMaxStretches) return true;  // not examined: maybe
  const End& t = f.t;
  for (i64 m : tries) {
    i64 upFrom = -kInf, downTo = kInf;
    for (const Box& b : f.boxes->grown) {
      if (m <= b.xMin || m >= b.xMax) continue;
      if (b.yMin < t.y) upFrom = std::max(upFrom, b.yMax);
      if (b.yMax > t.y) downTo = std::min(downTo, b.yMin);
    }
    const Range up{std::max(upFrom, f.yLo), std::min(t.y - 1, f.yHi)};
    const Range down{std::max(t.y + 1, f.yLo), std::min(downTo, f.yHi)};
    if (FarthestOver(reach, up) >= m || FarthestOver(reach, down) >= m) return true;
  }
  return false;
}

// Whether a clear line with exactly `bends` bends (0, 1 or 2) whose first segment heads east may
// exist in this frame.
bool MayExist(const Frame& f, int bends) {
  const End& s = f.s;
  const End& t = f.t;
  if (bends == 0) {
    if (!Arrives(t, rd::kEast) || t.x <= s.x) return false;
    if (s.yFree && t.yFree) return SomeClearAcross(f, false, s.x, t.x, Range{f.yLo, f.yHi});
    const i64 y = t.y;
    if (s.yFree ? (y < f.yLo || y > f.yHi) : s.y != y) return false;
    if (t.x - s.x < std::max(s.minLen, t.minLen)) return false;
    return SegmentClear(f, s.x, y, t.x, y, s.trim, t.trim);
  }
  if (bends == 1) {
    if (t.yFree || t.x <= s.x) return false;
    if (s.yFree) {
      for (int a : {rd::kSouth, rd::kNorth}) {
        if (!Arrives(t, a)) continue;
        const Range run = ClearRun(f, t.x, t.y, rd::Opposite(a), t.trim, t.minLen);
        if (run.Empty()) continue;
        const i64 dy = rd::DirDy(a);
        const Range ys =
            dy > 0 ? Range{t.y - run.hi, t.y - run.lo} : Range{t.y + run.lo, t.y + run.hi};
        if (SomeClearAcross(f, false, s.x, t.x, Meet(ys, Range{f.yLo, f.yHi}))) return true;
      }
      return false;
    }
    if (t.y == s.y || !Arrives(t, t.y > s.y ? rd::kSouth : rd::kNorth)) return false;
    if (t.x - s.x < s.minLen || std::abs(t.y - s.y) < t.minLen) return false;
    return SegmentClear(f, s.x, s.y, t.x, s.y, s.trim, 0) &&
           SegmentClear(f, t.x, s.y, t.x, t.y, 0, t.trim);
  }
  if (s.yFree && t.yFree) return true;  // not examined: maybe
  if (!s.yFree && s.y == t.y) return false;
  Range first{s.x + 1, kInf};
  if (!s.yFree) {
    const Range run = ClearRun(f, s.x, s.y, rd::kEast, s.trim, s.minLen);
    first = Range{s.x + run.lo, s.x + run.hi};
  }
  if (first.Empty()) return false;
  Reach reach;
  bool haveReach = false;
  for (int a : {rd::kEast, rd::kWest}) {
    if (!Arrives(t, a)) continue;
    const Range run = ClearRun(f, t.x, t.y, rd::Opposite(a), t.trim, t.minLen);
    if (run.Empty()) continue;
    const Range last =
        a == rd::kEast ? Range{t.x - run.hi, t.x - run.lo} : Range{t.x + run.lo, t.x + run.hi};
    const Range ms = Meet(first, last);
    if (ms.Empty()) continue;
    if (!s.yFree) {
      if (SomeClearAcross(f, true, std::min(s.y, t.y), std::max(s.y, t.y), ms)) return true;
      continue;
    }
    if (!haveReach) {
      reach = ReachFromEdge(f);
      haveReach = true;
    }
    if (EdgeZClear(f, ms, reach)) return true;
  }
  return false;
}

// The rectangles in each working frame, made when first needed and kept for every line of a
// scene.
class FrameBoxes {
 public:
  FrameBoxes(const std::vector<rd::IRect>& rects, int c) : rects_(rects), c_(c) {}
  const Boxes& Get(int f) {
    Boxes& b = frames_[static_cast<size_t>(f)];
    if (!made_[static_cast<size_t>(f)]) {
      for (const rd::IRect& r : rects_) {
        const Box m = MapBox(f, Box{r.xMin, r.xMax, r.yMin, r.yMax});
        b.raw.push_back(m);
        b.grown.push_back(Box{m.xMin - c_, m.xMax + c_, m.yMin - c_, m.yMax + c_});
      }
      made_[static_cast<size_t>(f)] = true;
    }
    return b;
  }

 private:
  const std::vector<rd::IRect>& rects_;
  i64 c_;
  std::array<Boxes, 4> frames_;
  std::array<bool, 4> made_{};
};

End EndOf(const EndInfo& e, Point p, bool given, bool isStart, int c) {
  End out;
  out.x = p.x;
  out.y = p.y;
  if (e.kind == kFree) return out;
  out.dir = isStart ? e.dir : rd::Opposite(e.dir);
  if (e.kind == kPort) {
    out.trim = c;
    out.minLen = std::max(c, 1);
  } else if (given && p.y == kEdgeY) {
    out.yFree = true;
  }
  return out;
}

}  // namespace fl

}  // namespace

const char* FaultName(Fault f) {
  switch (f) {
    case Fault::kTooFewVertices:
      return "too-few-vertices";
    case Fault::kNotOrthogonal:
      return "not-orthogonal";
    case Fault::kZeroLength:
      return "zero-length-segment";
    case Fault::kRedundantVertex:
      return "redundant-vertex";
    case Fault::kWrongStart:
      return "wrong-start";
    case Fault::kWrongEnd:
      return "wrong-end";
    case Fault::kBadStub:
      return "bad-stub";
    case Fault::kThroughRect:
      return "through-rectangle";
    case Fault::kInClearance:
      return "inside-clearance";
    case Fault::kEndInsideRect:
      return "end-inside-rectangle";
    case Fault::kEndCrowded:
      return "end-crowded";
    case Fault::kCollinearOverlap:
      return "collinear-overlap";
    case Fault::kSharedEndOverlap:
      return "shared-end-overlap";
    case Fault::kTagInsideRect:
      return "tag-inside-rectangle";
  }
  return "unknown";
}

namespace {

// Least bends between ends s and t, classified as es and et, ignoring the rectangles.
int LeastBendsOf(const EndInfo& es, const EndInfo& et, Point s, Point t) {
  const int sdir = es.kind == kFree ? rd::kNoDir : es.dir;
  const int arrive = et.kind == kFree ? rd::kNoDir : rd::Opposite(et.dir);
  const int64_t dx = int64_t{t.x} - s.x;
  // An edge end takes any y: straight across between opposite edges, a turn back between two
  // ends on one edge.
  if (es.kind == kEdge || et.kind == kEdge) {
    int best = 4;
    for (int d : {-1, 0, 1}) best = std::min(best, rd::MinBends(sdir, dx, d, arrive));
    return best;
  }
  return rd::MinBends(sdir, dx, int64_t{t.y} - s.y, arrive);
}

// The ends a path is judged by: the installed ends, or else its first and last vertices.
bool EndsOf(const PathInput& path, Point& s, Point& t) {
  if (path.hasEnds) {
    s = path.start;
    t = path.end;
    return true;
  }
  if (path.vertices.size() < 2) return false;
  s = path.vertices.front();
  t = path.vertices.back();
  return true;
}

// The floor for ends s and t, classified as es and et, whose least bends ignoring the
// rectangles is `least`; `endFault` when an end allows no clear line at all.
int FloorOf(const Scene& scene, fl::FrameBoxes& boxes, const EndInfo& es, const EndInfo& et,
            Point s, Point t, const PathInput& path, int least, bool endFault) {
  if (endFault) return least;
  const int c = std::max(0, scene.clearance);
  fl::End a = fl::EndOf(es, s, path.hasEnds, true, c);
  fl::End b = fl::EndOf(et, t, path.hasEnds, false, c);
  // The checker takes a line of one vertex between ends that coincide.
  if (!a.yFree && !b.yFree && a.x == b.x && a.y == b.y) return path.hasEnds ? 0 : least;
  // The rules read the same from either end: an edge end that takes its own y goes first.
  if (b.yFree && !a.yFree) {
    std::swap(a, b);
    if (a.dir != rd::kNoDir) a.dir = rd::Opposite(a.dir);
    if (b.dir != rd::kNoDir) b.dir = rd::Opposite(b.dir);
  }
  std::vector<fl::Frame> frames;
  for (int f = 0; f < 4; ++f) {
    if (a.dir != rd::kNoDir && f != fl::FrameHeadingEast(a.dir)) continue;
    fl::Frame fr;
    fr.boxes = &boxes.Get(f);
    fr.yLo = 0;
    fr.yHi = int64_t{scene.height} - 1;
    fr.s = a;
    fr.t = b;
    fl::Map(f, fr.s.x, fr.s.y);
    fl::Map(f, fr.t.x, fr.t.y);
    fr.s.dir = rd::kEast;
    fr.t.dir = fl::MapDir(f, b.dir);
    frames.push_back(std::move(fr));
  }
  // Between ends of fixed headings the count of bends keeps its parity.
  const int step = a.dir != rd::kNoDir && b.dir != rd::kNoDir ? 2 : 1;
  int bends = least;
  while (bends <= 2) {
    bool may = false;
    for (const fl::Frame& fr : frames) may = may || fl::MayExist(fr, bends);
    if (may) break;
    bends += step;
  }
  return bends;
}

}  // namespace

int BendLowerBound(const Scene& scene, const PathInput& path) {
  Point s, t;
  if (!EndsOf(path, s, t)) return 0;
  std::vector<rd::IRect> rects;
  for (const Rect& r : scene.rects) rects.push_back(ToI(r));
  return LeastBendsOf(ClassifyEnd(scene, rects, s, path.hasEnds),
                      ClassifyEnd(scene, rects, t, path.hasEnds), s, t);
}

int BendFloor(const Scene& scene, const PathInput& path) {
  Point s, t;
  if (!EndsOf(path, s, t)) return 0;
  std::vector<rd::IRect> rects;
  for (const Rect& r : scene.rects) rects.push_back(ToI(r));
  const int c = std::max(0, scene.clearance);
  fl::FrameBoxes boxes(rects, c);
  const EndInfo es = ClassifyEnd(scene, rects, s, path.hasEnds);
  const EndInfo et = ClassifyEnd(scene, rects, t, path.hasEnds);
  Fault fault = Fault::kEndInsideRect;
  std::string detail;
  const bool endFault = EndFaultOf(rects, c, es, rd::Pt{s.x, s.y}, &fault, &detail) ||
                        EndFaultOf(rects, c, et, rd::Pt{t.x, t.y}, &fault, &detail);
  return FloorOf(scene, boxes, es, et, s, t, path, LeastBendsOf(es, et, s, t), endFault);
}

Report Check(const Scene& scene) {
  Report rep;
  std::vector<rd::IRect> rects;
  for (const Rect& r : scene.rects) rects.push_back(ToI(r));
  const int c = std::max(0, scene.clearance);
  fl::FrameBoxes boxes(rects, c);
  std::vector<Seg> segs;
  rep.paths = static_cast<int>(scene.paths.size());

  for (size_t pi = 0; pi < scene.paths.size(); ++pi) {
    const int id = static_cast<int>(pi);
    const PathInput& in = scene.paths[pi];
    std::vector<rd::Pt> v;
    for (const Point& p : in.vertices) v.push_back(rd::Pt{p.x, p.y});
    const size_t n = v.size();
    rep.vertices += static_cast<int>(n);
    if (in.hasTag) {
      ++rep.tags;
      for (const rd::IRect& r : rects) {
        if (in.tag.x >= r.xMin && in.tag.x <= r.xMax && in.tag.y >= r.yMin && in.tag.y <= r.yMax) {
          ++rep.tagsInsideRects;
          Add(rep, id, Fault::kTagInsideRect, PointText(rd::Pt{in.tag.x, in.tag.y}));
          break;
        }
      }
    }
    if (n < 2) {
      const bool point = n == 1 && in.hasEnds && in.start.x == in.end.x && in.start.y == in.end.y &&
                         in.start.y != kEdgeY && v[0] == rd::Pt{in.start.x, in.start.y};
      if (!point) {
        ++rep.invalidPaths;
        ++rep.notOrthogonal;
        Add(rep, id, Fault::kTooFewVertices, std::to_string(n));
      }
      continue;
    }
    bool shapeFault = false, endsFault = false, stubFault = false, through = false, near = false;
    for (size_t i = 1; i < n; ++i) {
      const rd::Pt a = v[i - 1], b = v[i];
      if (a == b) {
        shapeFault = true;
        Add(rep, id, Fault::kZeroLength, "at vertex " + std::to_string(i));
      } else if (a.x != b.x && a.y != b.y) {
        shapeFault = true;
        Add(rep, id, Fault::kNotOrthogonal, PointText(a) + " to " + PointText(b));
      }
      if (i + 1 < n) {
        const rd::Pt d = v[i + 1];
        if ((a.x == b.x && b.x == d.x) || (a.y == b.y && b.y == d.y)) {
          shapeFault = true;
          Add(rep, id, Fault::kRedundantVertex, PointText(b));
        }
      }
    }
    const Point sGiven = in.hasEnds ? in.start : Point{v.front().x, v.front().y};
    const Point tGiven = in.hasEnds ? in.end : Point{v.back().x, v.back().y};
    if (in.hasEnds) {
      auto matches = [&](Point want, rd::Pt got) {
        if (want.y == kEdgeY) return got.x == want.x && got.y >= 0 && got.y < scene.height;
        return got.x == want.x && got.y == want.y;
      };
      if (!matches(in.start, v.front())) {
        endsFault = true;
        Add(rep, id, Fault::kWrongStart, PointText(v.front()));
      }
      if (!matches(in.end, v.back())) {
        endsFault = true;
        Add(rep, id, Fault::kWrongEnd, PointText(v.back()));
      }
    }
    const EndInfo es = ClassifyEnd(scene, rects, sGiven, in.hasEnds);
    const EndInfo et = ClassifyEnd(scene, rects, tGiven, in.hasEnds);

    // Stubs: the first segment leaves along the start's normal, the last enters against the
    // end's normal, each at least the clearance long (edge ends: straight into the drawing).
    if (!shapeFault) {
      const int d0 = rd::SegmentDir(v[0], v[1]);
      const int d1 = rd::SegmentDir(v[n - 2], v[n - 1]);
      const int64_t l0 = std::abs(int64_t{v[1].x} - v[0].x) + std::abs(int64_t{v[1].y} - v[0].y);
      const int64_t l1 =
          std::abs(int64_t{v[n - 1].x} - v[n - 2].x) + std::abs(int64_t{v[n - 1].y} - v[n - 2].y);
      if (es.kind != kFree && (d0 != es.dir || (es.kind == kPort && l0 < c))) {
        stubFault = true;
        Add(rep, id, Fault::kBadStub, "start");
      }
      if (et.kind != kFree && (d1 != rd::Opposite(et.dir) || (et.kind == kPort && l1 < c))) {
        stubFault = true;
        Add(rep, id, Fault::kBadStub, "end");
      }
    }

    // Ends that allow no clear path.
    bool endFault = false;
    auto checkEnd = [&](const EndInfo& e, rd::Pt p) {
      Fault f = Fault::kEndInsideRect;
      std::string detail;
      if (EndFaultOf(rects, c, e, p, &f, &detail)) {
        endFault = true;
        Add(rep, id, f, detail);
      }
    };
    checkEnd(es, rd::Pt{sGiven.x, sGiven.y});
    checkEnd(et, rd::Pt{tGiven.x, tGiven.y});

    // Clearance, with the stubs at port ends exempt from it (they still may not enter a
    // rectangle).
    if (!shapeFault) {
      for (size_t i = 1; i < n; ++i) {
        rd::Pt a = v[i - 1], b = v[i];
        const int dir = rd::SegmentDir(a, b);
        const int64_t len = std::abs(int64_t{b.x} - a.x) + std::abs(int64_t{b.y} - a.y);
        std::vector<std::pair<rd::Pt, rd::Pt>> stubs;
        int64_t trimA = (i == 1 && es.kind == kPort) ? std::min<int64_t>(c, len) : 0;
        int64_t trimB = (i == n - 1 && et.kind == kPort) ? std::min<int64_t>(c, len) : 0;
        const rd::Pt a2{static_cast<int>(a.x + rd::DirDx(dir) * trimA),
                        static_cast<int>(a.y + rd::DirDy(dir) * trimA)};
        const rd::Pt b2{static_cast<int>(b.x - rd::DirDx(dir) * trimB),
                        static_cast<int>(b.y - rd::DirDy(dir) * trimB)};
        if (trimA > 0) stubs.emplace_back(a, a2);
        if (trimB > 0) stubs.emplace_back(b2, b);
        auto box = [](rd::Pt p, rd::Pt q) {
          return std::make_tuple(std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x),
                                 std::max(p.y, q.y));
        };
        const bool restExists = trimA + trimB < len;
        for (size_t k = 0; k < rects.size(); ++k) {
          const rd::IRect& r = rects[k];
          if (restExists) {
            auto [x1, y1, x2, y2] = box(a2, b2);
            if (rd::SegmentHitsOpenRect(x1, y1, x2, y2, r, 0)) {
              if (!through) Add(rep, id, Fault::kThroughRect, "segment " + std::to_string(i));
              through = true;
            } else if (rd::SegmentHitsOpenRect(x1, y1, x2, y2, r, c)) {
              if (!near) Add(rep, id, Fault::kInClearance, "segment " + std::to_string(i));
              near = true;
            }
          }
          for (const auto& st : stubs) {
            auto [x1, y1, x2, y2] = box(st.first, st.second);
            if (rd::SegmentHitsOpenRect(x1, y1, x2, y2, r, 0)) {
              if (!through) Add(rep, id, Fault::kThroughRect, "stub " + std::to_string(i));
              through = true;
            }
          }
        }
      }
    }
    if (shapeFault) ++rep.notOrthogonal;
    if (endsFault) ++rep.wrongEnds;
    if (stubFault) ++rep.badStubs;
    if (through) ++rep.throughRect;
    if (near) ++rep.inClearance;
    if (shapeFault || endsFault || stubFault) {
      ++rep.invalidPaths;
    } else if (through || near) {
      if (endFault) {
        ++rep.endFaultPaths;
      } else {
        ++rep.invalidPaths;
      }
    } else if (endFault) {
      ++rep.endFaultPaths;
    }

    rep.bends += static_cast<int>(n) - 2;
    const int least = LeastBendsOf(es, et, sGiven, tGiven);
    rep.bendLowerBound += least;
    rep.bendFloor += FloorOf(scene, boxes, es, et, sGiven, tGiven, in, least, endFault);
    rep.manhattanLength +=
        std::abs(int64_t{v.back().x} - v.front().x) + std::abs(int64_t{v.back().y} - v.front().y);
    for (size_t i = 1; i < n; ++i) {
      const rd::Pt a = v[i - 1], b = v[i];
      rep.totalLength += std::abs(int64_t{b.x} - a.x) + std::abs(int64_t{b.y} - a.y);
      if (a == b || (a.x != b.x && a.y != b.y)) continue;
      const bool h = a.y == b.y;
      segs.push_back(Seg{id, static_cast<int>(i), h, h ? a.y : a.x,
                         h ? std::min(a.x, b.x) : std::min(a.y, b.y),
                         h ? std::max(a.x, b.x) : std::max(a.y, b.y)});
    }
  }

  // Overlaps and close parallels, per line coordinate.
  std::map<std::pair<bool, int>, std::vector<const Seg*>> byLine;
  for (const Seg& s : segs) byLine[{s.horizontal, s.c}].push_back(&s);
  for (auto& [key, list] : byLine) {
    std::sort(list.begin(), list.end(), [](const Seg* l, const Seg* r) {
      return std::tie(l->a, l->b, l->path) < std::tie(r->a, r->b, r->path);
    });
  }
  auto endsOf = [&](int p) {
    const auto& vs = scene.paths[static_cast<size_t>(p)].vertices;
    return std::make_pair(vs.front(), vs.back());
  };
  auto same = [](Point l, Point r) { return l.x == r.x && l.y == r.y; };
  for (auto& [key, list] : byLine) {
    for (size_t i = 0; i < list.size(); ++i) {
      for (size_t j = i + 1; j < list.size() && list[j]->a < list[i]->b; ++j) {
        const Seg& s1 = *list[i];
        const Seg& s2 = *list[j];
        if (s1.path == s2.path) continue;
        const int lo = std::max(s1.a, s2.a), hi = std::min(s1.b, s2.b);
        if (hi <= lo) continue;
        const auto [f1, l1] = endsOf(s1.path);
        const auto [f2, l2] = endsOf(s2.path);
        bool shared = false;
        for (Point p : {f1, l1}) {
          if (!same(p, f2) && !same(p, l2)) continue;
          const int along = key.first ? p.x : p.y;
          const int fixed = key.first ? p.y : p.x;
          if (fixed == key.second && along >= lo && along <= hi) shared = true;
        }
        if (shared) {
          ++rep.sharedEndOverlaps;
          Add(rep, s1.path, Fault::kSharedEndOverlap, "length " + std::to_string(int64_t{hi} - lo),
              s2.path);
        } else {
          ++rep.collinearOverlaps;
          Add(rep, s1.path, Fault::kCollinearOverlap,
              std::string(key.first ? "y=" : "x=") + std::to_string(key.second) + " length " +
                  std::to_string(int64_t{hi} - lo),
              s2.path);
        }
      }
    }
  }
  for (const Seg& s : segs) {
    for (int k = 1; k < scene.spacing && s.c <= INT_MAX - k; ++k) {
      auto it = byLine.find({s.horizontal, s.c + k});
      if (it == byLine.end()) continue;
      for (const Seg* o : it->second) {
        if (o->path != s.path && std::min(s.b, o->b) > std::max(s.a, o->a)) ++rep.closeParallels;
      }
    }
  }

  // Crossings: points where a horizontal segment of one line meets a vertical one of another,
  // other than an end point the two lines share.
  std::vector<const Seg*> verticals;
  for (const Seg& s : segs)
    if (!s.horizontal) verticals.push_back(&s);
  std::sort(verticals.begin(), verticals.end(),
            [](const Seg* l, const Seg* r) { return l->c < r->c; });
  std::set<std::tuple<int, int, int, int>> points;
  for (const Seg& h : segs) {
    if (!h.horizontal) continue;
    auto it = std::lower_bound(verticals.begin(), verticals.end(), h.a,
                               [](const Seg* s, int x) { return s->c < x; });
    for (; it != verticals.end() && (*it)->c <= h.b; ++it) {
      const Seg& w = **it;
      if (w.path == h.path || h.c < w.a || h.c > w.b) continue;
      const Point at{w.c, h.c};
      const auto [f1, l1] = endsOf(h.path);
      const auto [f2, l2] = endsOf(w.path);
      const bool atEnd1 = same(at, f1) || same(at, l1);
      const bool atEnd2 = same(at, f2) || same(at, l2);
      if (atEnd1 && atEnd2) continue;
      points.insert({std::min(h.path, w.path), std::max(h.path, w.path), at.x, at.y});
    }
  }
  rep.crossings = static_cast<int>(points.size());

  const int counted = std::max(1, rep.paths);
  rep.meanBends = static_cast<double>(rep.bends) / counted;
  rep.meanBendLowerBound = static_cast<double>(rep.bendLowerBound) / counted;
  rep.meanExcessBends = rep.meanBends - rep.meanBendLowerBound;
  rep.meanBendFloor = static_cast<double>(rep.bendFloor) / counted;
  rep.lengthRatio =
      rep.manhattanLength > 0 ? static_cast<double>(rep.totalLength) / rep.manhattanLength : 0.0;
  return rep;
}

namespace {

nlohmann::json Summary(const Report& r) {
  return nlohmann::json{{"paths", r.paths},
                        {"vertices", r.vertices},
                        {"invalidPaths", r.invalidPaths},
                        {"endFaultPaths", r.endFaultPaths},
                        {"notOrthogonal", r.notOrthogonal},
                        {"wrongEnds", r.wrongEnds},
                        {"badStubs", r.badStubs},
                        {"throughRect", r.throughRect},
                        {"inClearance", r.inClearance},
                        {"collinearOverlaps", r.collinearOverlaps},
                        {"sharedEndOverlaps", r.sharedEndOverlaps},
                        {"closeParallels", r.closeParallels},
                        {"crossings", r.crossings},
                        {"bends", r.bends},
                        {"bendLowerBound", r.bendLowerBound},
                        {"meanBends", r.meanBends},
                        {"meanBendLowerBound", r.meanBendLowerBound},
                        {"meanExcessBends", r.meanExcessBends},
                        {"bendFloor", r.bendFloor},
                        {"meanBendFloor", r.meanBendFloor},
                        {"totalLength", r.totalLength},
                        {"manhattanLength", r.manhattanLength},
                        {"lengthRatio", r.lengthRatio},
                        {"tags", r.tags},
                        {"tagsInsideRects", r.tagsInsideRects}};
}

}  // namespace

std::string ReportJson(const Report& report, bool withFindings) {
  nlohmann::json j = Summary(report);
  if (withFindings) {
    nlohmann::json list = nlohmann::json::array();
    for (const Finding& f : report.findings) {
      nlohmann::json e{{"path", f.path}, {"fault", FaultName(f.fault)}, {"detail", f.detail}};
      if (f.other >= 0) e["other"] = f.other;
      list.push_back(std::move(e));
    }
    j["findings"] = std::move(list);
  }
  return j.dump(2);
}

std::string ReportText(const Report& r) {
  std::ostringstream out;
  char buf[64];
  out << "lines: " << r.paths << " (" << r.vertices << " vertices)\n";
  out << "invalid lines: " << r.invalidPaths << " (not orthogonal " << r.notOrthogonal
      << ", wrong ends " << r.wrongEnds << ", bad stubs " << r.badStubs << ", through "
      << r.throughRect << ", in clearance " << r.inClearance << ")\n";
  out << "lines with impossible ends: " << r.endFaultPaths << "\n";
  out << "collinear overlaps: " << r.collinearOverlaps << " (plus " << r.sharedEndOverlaps
      << " at shared ends)\n";
  out << "close parallels: " << r.closeParallels << "\n";
  out << "crossings: " << r.crossings << "\n";
  std::snprintf(buf, sizeof buf, "%.3f", r.meanBends);
  out << "bends: " << r.bends << " (mean " << buf;
  std::snprintf(buf, sizeof buf, "%.3f", r.meanBendLowerBound);
  out << ", least possible " << buf;
  std::snprintf(buf, sizeof buf, "%.3f", r.meanExcessBends);
  out << ", excess " << buf << ")\n";
  std::snprintf(buf, sizeof buf, "%.3f", r.meanBendFloor);
  out << "floor among the blocks: " << r.bendFloor << " (mean " << buf;
  std::snprintf(buf, sizeof buf, "%.3f", r.meanBends - r.meanBendFloor);
  out << ", excess " << buf << ")\n";
  std::snprintf(buf, sizeof buf, "%.3f", r.lengthRatio);
  out << "length: " << r.totalLength << " against " << r.manhattanLength << " Manhattan (ratio "
      << buf << ")\n";
  out << "tags: " << r.tags << " (" << r.tagsInsideRects << " inside rectangles)\n";
  for (const Finding& f : r.findings) {
    out << "  line " << f.path;
    if (f.other >= 0) out << " with line " << f.other;
    out << ": " << FaultName(f.fault);
    if (!f.detail.empty()) out << " (" << f.detail << ")";
    out << "\n";
  }
  return out.str();
}

}  // namespace geomcheck
