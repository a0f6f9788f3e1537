#pragma once
// Geometry shared by the router and the geometry checker, so that both agree on what a face,
// a stub and the least number of bends are.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace routing::detail {

// Directions in drawing coordinates (y grows downward), clockwise from east.
enum Dir : int { kEast = 0, kSouth = 1, kWest = 2, kNorth = 3, kNoDir = 4 };

inline int DirDx(int d) {
  return d == kEast ? 1 : d == kWest ? -1 : 0;
}
inline int DirDy(int d) {
  return d == kSouth ? 1 : d == kNorth ? -1 : 0;
}
inline int Opposite(int d) {
  return (d + 2) & 3;
}
inline bool IsHorizontal(int d) {
  return d == kEast || d == kWest;
}

struct Pt {
  int x = 0;
  int y = 0;
  friend bool operator==(const Pt& a, const Pt& b) { return a.x == b.x && a.y == b.y; }
  friend bool operator!=(const Pt& a, const Pt& b) { return !(a == b); }
};

struct IRect {
  int xMin = 0;
  int xMax = 0;
  int yMin = 0;
  int yMax = 0;
};

// Direction of travel from a to b along one axis; kNoDir when they are equal or not aligned.
inline int SegmentDir(const Pt& a, const Pt& b) {
  if (a.y == b.y && b.x != a.x) return b.x > a.x ? kEast : kWest;
  if (a.x == b.x && b.y != a.y) return b.y > a.y ? kSouth : kNorth;
  return kNoDir;
}

// Outward direction of the face of `r` that holds p, or kNoDir when p is not on its boundary.
// A corner belongs to the left or right face.
inline int FaceOf(const IRect& r, int x, int y) {
  if (y >= r.yMin && y <= r.yMax) {
    if (x == r.xMin) return kWest;
    if (x == r.xMax) return kEast;
  }
  if (x >= r.xMin && x <= r.xMax) {
    if (y == r.yMin) return kNorth;
    if (y == r.yMax) return kSouth;
  }
  return kNoDir;
}

// Open-interior overlap of an axis-parallel segment with a rectangle grown by `grow`.
// The segment runs from (x1, y1) to (x2, y2) with x1 <= x2, y1 <= y2.
inline bool SegmentHitsOpenRect(int x1, int y1, int x2, int y2, const IRect& r, int grow) {
  const int64_t l = int64_t{r.xMin} - grow, h = int64_t{r.xMax} + grow;
  const int64_t t = int64_t{r.yMin} - grow, b = int64_t{r.yMax} + grow;
  if (y1 == y2) {
    return y1 > t && y1 < b && std::max<int64_t>(x1, l) < std::min<int64_t>(x2, h);
  }
  return x1 > l && x1 < h && std::max<int64_t>(y1, t) < std::min<int64_t>(y2, b);
}

// Least number of bends of an orthogonal line that is heading `d` at a point and has to arrive
// at a point (dx, dy) away heading `arrive` (kNoDir: any heading), ignoring obstacles. Turning at
// the current point counts as a bend.
inline int MinBends(int d, int64_t dx, int64_t dy, int arrive) {
  if (d == kNoDir) {
    int best = 4;
    for (int k = 0; k < 4; ++k) best = std::min(best, MinBends(k, dx, dy, arrive));
    return best;
  }
  // Rotate so that the current heading is east.
  int a = arrive == kNoDir ? kNoDir : ((arrive - d) & 3);
  for (int i = 0; i < d; ++i) {
    const int64_t t = dx;
    dx = dy;
    dy = -t;
  }
  if (dx == 0 && dy == 0 && (a == kEast || a == kNoDir)) return 0;
  switch (a) {
    case kEast:
      if (dx > 0) return dy == 0 ? 0 : 2;
      return 4;
    case kWest:
      return dy == 0 ? 4 : 2;
    case kNorth:
      if (dy < 0) return dx >= 0 ? 1 : 3;
      return 3;
    case kSouth:
      if (dy > 0) return dx >= 0 ? 1 : 3;
      return 3;
    default:
      if (dy == 0) return dx > 0 ? 0 : 3;
      return dx >= 0 ? 1 : 2;
  }
}

}  // namespace routing::detail
