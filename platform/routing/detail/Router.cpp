#include "platform/routing/detail/Router.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace routing::detail {
namespace {

constexpr int kTagHalfW = 12;
constexpr int kTagHalfH = 4;
constexpr int kTagGap = 6;

int64_t Len(Pt a, Pt b) {
  return std::abs(int64_t{a.x} - b.x) + std::abs(int64_t{a.y} - b.y);
}

bool HeapLess(int64_t fa, int64_t ga, int ia, int64_t fb, int64_t gb, int ib) {
  if (fa != fb) return fa < fb;
  if (ga != gb) return ga > gb;  // deeper first: heads straight for the goal on ties
  return ia < ib;
}

struct HeapCmp {
  template <typename T>
  bool operator()(const T& a, const T& b) const {
    return HeapLess(b.f, b.g, b.idx, a.f, a.g, a.idx);
  }
};

// Open-interval overlap of (a, b) with merged intervals; returns the overlapping length.
int64_t OverlapOpen(const std::vector<Interval>& iv, int a, int b, bool wantLength) {
  auto it =
      std::upper_bound(iv.begin(), iv.end(), a, [](int v, const Interval& x) { return v < x.e; });
  int64_t total = 0;
  for (; it != iv.end() && it->s < b; ++it) {
    const int64_t l = std::min(b, it->e) - std::max(a, it->s);
    if (l > 0) {
      if (!wantLength) return 1;
      total += l;
    }
  }
  return total;
}

// Closed-interval intersection of [a, b] with a line's occupied stretches.
bool OccTouches(const Line& line, int a, int b) {
  if (line.occ.empty()) return false;
  const auto k = std::upper_bound(line.occ.begin(), line.occ.end(), b,
                                  [](int v, const Interval& x) { return v < x.s; }) -
                 line.occ.begin();
  return k > 0 && line.occMax[static_cast<size_t>(k - 1)] >= a;
}

// Length of the open overlap of (a, b) with a line's occupied stretches.
int64_t OccOverlap(const Line& line, int a, int b) {
  if (line.occ.empty()) return 0;
  auto k = std::lower_bound(line.occ.begin(), line.occ.end(), b,
                            [](const Interval& x, int v) { return x.s < v; }) -
           line.occ.begin();
  int64_t total = 0;
  for (auto j = k - 1; j >= 0 && line.occMax[static_cast<size_t>(j)] > a; --j) {
    const Interval& x = line.occ[static_cast<size_t>(j)];
    const int64_t l = std::min(b, x.e) - std::max(a, x.s);
    if (l > 0) total += l;
  }
  return total;
}

void OccInsert(Line& line, int a, int b) {
  auto it = std::upper_bound(line.occ.begin(), line.occ.end(), a,
                             [](int v, const Interval& x) { return v < x.s; });
  const auto pos = static_cast<size_t>(it - line.occ.begin());
  line.occ.insert(it, Interval{a, b});
  line.occMax.resize(line.occ.size());
  for (size_t i = pos; i < line.occ.size(); ++i) {
    line.occMax[i] = std::max(line.occ[i].e, i > 0 ? line.occMax[i - 1] : line.occ[i].e);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
void Axis::Reset(int lo, int hi) {
  lo_ = lo;
  hi_ = hi;
  const size_t n = static_cast<size_t>(hi - lo + 1);
  bits_.assign((n + 63) / 64, 0);
  occBits_.assign((n + 63) / 64, 0);
  index_.assign(n, -1);
  lines_.clear();
}

Line& Axis::Ensure(int v) {
  int32_t& i = index_[static_cast<size_t>(v - lo_)];
  if (i < 0) {
    i = static_cast<int32_t>(lines_.size());
    lines_.emplace_back();
  }
  return lines_[static_cast<size_t>(i)];
}

bool Axis::Add(int v) {
  if (!InRange(v) || Has(v)) return false;
  Ensure(v);
  const unsigned i = static_cast<unsigned>(v - lo_);
  bits_[i >> 6] |= uint64_t{1} << (i & 63);
  return true;
}

void Axis::Remove(int v) {
  if (!InRange(v)) return;
  const unsigned i = static_cast<unsigned>(v - lo_);
  bits_[i >> 6] &= ~(uint64_t{1} << (i & 63));
}

int Axis::NextUp(int v) const {
  if (v >= hi_) return kNone;
  const int64_t start = std::max<int64_t>(int64_t{v} - lo_ + 1, 0);
  size_t w = static_cast<size_t>(start >> 6);
  uint64_t word = bits_[w] & (~uint64_t{0} << (start & 63));
  while (!word) {
    if (++w >= bits_.size()) return kNone;
    word = bits_[w];
  }
  const int64_t i = static_cast<int64_t>(w) * 64 + __builtin_ctzll(word);
  return i > hi_ - lo_ ? kNone : static_cast<int>(lo_ + i);
}

int Axis::NextDown(int v) const {
  if (v <= lo_) return kNone;
  const int64_t start = std::min<int64_t>(int64_t{v} - lo_ - 1, hi_ - lo_);
  size_t w = static_cast<size_t>(start >> 6);
  const int bit = static_cast<int>(start & 63);
  uint64_t word = bits_[w] & (bit == 63 ? ~uint64_t{0} : ((uint64_t{1} << (bit + 1)) - 1));
  while (!word) {
    if (w == 0) return kNone;
    word = bits_[--w];
  }
  return static_cast<int>(lo_ + static_cast<int64_t>(w) * 64 + 63 - __builtin_clzll(word));
}

// ---------------------------------------------------------------------------------------------
void LocalLines::Reset(int lo, int hi) {
  lo_ = lo;
  cells_.assign(static_cast<size_t>((int64_t{hi} - lo) / kCell + 1), {});
}

void LocalLines::Add(int c, int a, int b) {
  for (size_t i = CellOf(a), last = CellOf(b); i <= last; ++i) {
    std::vector<Entry>& cell = cells_[i];
    auto it = std::upper_bound(cell.begin(), cell.end(), c,
                               [](int v, const Entry& e) { return v < e.c; });
    cell.insert(it, Entry{c, a, b});
  }
}

int LocalLines::NextUp(int v, int at, int limit) const {
  const std::vector<Entry>& cell = cells_[CellOf(at)];
  auto it =
      std::upper_bound(cell.begin(), cell.end(), v, [](int x, const Entry& e) { return x < e.c; });
  for (; it != cell.end() && it->c < limit; ++it) {
    if (it->a <= at && at <= it->b) return it->c;
  }
  return limit;
}

int LocalLines::NextDown(int v, int at, int limit) const {
  const std::vector<Entry>& cell = cells_[CellOf(at)];
  auto it =
      std::lower_bound(cell.begin(), cell.end(), v, [](const Entry& e, int x) { return e.c < x; });
  while (it != cell.begin()) {
    --it;
    if (it->c <= limit) break;
    if (it->a <= at && at <= it->b) return it->c;
  }
  return limit;
}

// ---------------------------------------------------------------------------------------------
void BucketGrid::Reset(int x0, int y0, int x1, int y1, int cell) {
  x0_ = x0;
  y0_ = y0;
  cell_ = cell;
  nx_ = std::max(1, (x1 - x0) / cell + 1);
  ny_ = std::max(1, (y1 - y0) / cell + 1);
  cells_.assign(static_cast<size_t>(nx_) * static_cast<size_t>(ny_), {});
}

int BucketGrid::CellX(int x) const {
  return std::clamp(static_cast<int>((int64_t{x} - x0_) / cell_), 0, nx_ - 1);
}

int BucketGrid::CellY(int y) const {
  return std::clamp(static_cast<int>((int64_t{y} - y0_) / cell_), 0, ny_ - 1);
}

void BucketGrid::Insert(int id, int xMin, int yMin, int xMax, int yMax) {
  for (int cy = CellY(yMin); cy <= CellY(yMax); ++cy)
    for (int cx = CellX(xMin); cx <= CellX(xMax); ++cx)
      cells_[static_cast<size_t>(cy) * static_cast<size_t>(nx_) + static_cast<size_t>(cx)]
          .push_back(id);
}

// ---------------------------------------------------------------------------------------------
Router::Router(int width, int height) : width_(width), height_(height) {}

void Router::AddRect(int xMin, int xMax, int yMin, int yMax) {
  IRect r{std::min(xMin, xMax), std::max(xMin, xMax), std::min(yMin, yMax), std::max(yMin, yMax)};
  rects_.push_back(r);
  dirty_ = true;
}

void Router::SetClearance(int c) {
  clear_ = std::max(1, c);
  dirty_ = true;
}

void Router::SetSpacing(int s) {
  spacing_ = std::max(1, s);
  dirty_ = true;
}

Router::End Router::Classify(Pt p) const {
  End e;
  e.p = p;
  if (p.y == -61) {
    e.kind = kEdgeEnd;
    e.dir = (int64_t{p.x} * 2 <= width_) ? kEast : kWest;
    return e;
  }
  for (const IRect& r : rects_) {
    const int f = FaceOf(r, p.x, p.y);
    if (f != kNoDir) {
      e.kind = kPortEnd;
      e.dir = f;
      e.tip = Pt{p.x + DirDx(f) * clear_, p.y + DirDy(f) * clear_};
      return e;
    }
  }
  return e;
}

void Router::AddChannelLine(bool horizontal, int v, int a, int b, int reach) {
  Axis& axis = horizontal ? ys_ : xs_;
  if (!axis.InRange(v)) return;
  const Axis& across = horizontal ? xs_ : ys_;
  const auto& blocked = Blocked(axis.Ensure(v), horizontal, v);
  int lo = std::max<int64_t>(int64_t{a} - reach, across.Lo());
  int hi = std::min<int64_t>(int64_t{b} + reach, across.Hi());
  for (const Interval& iv : blocked) {
    if (iv.e <= a) lo = std::max(lo, iv.e);
    if (iv.s >= b) hi = std::min(hi, iv.s);
  }
  (horizontal ? yLocal_ : xLocal_).Add(v, lo, hi);
}

void Router::AddPathLines(const std::vector<Pt>& path) {
  // The stretches become occupied and their lines stops for the moves that cross them (so
  // crossings are counted). Interior segments also open a track on either side at the spacing
  // distance, so a later line through the same channel finds the next free track. A track
  // exists beside the segment and kTrackReach beyond its ends, and never past the obstacles
  // that close its channel. The end segments at ports add no tracks: port rows are many and
  // their tracks would crowd the grid.
  for (size_t i = 1; i < path.size(); ++i) {
    const Pt p = path[i - 1], q = path[i];
    const bool horizontal = p.y == q.y;
    Axis& axis = horizontal ? ys_ : xs_;
    LocalLines& local = horizontal ? yLocal_ : xLocal_;
    const int v = horizontal ? p.y : p.x;
    const int a = horizontal ? std::min(p.x, q.x) : std::min(p.y, q.y);
    const int b = horizontal ? std::max(p.x, q.x) : std::max(p.y, q.y);
    if (!axis.InRange(v)) continue;
    const bool endSegment = (i == 1 || i + 1 == path.size());
    const bool atPort = endSegment && Classify(i == 1 ? p : q).kind == kPortEnd;
    if (!atPort) {
      AddChannelLine(horizontal, v - spacing_, a, b, kTrackReach);
      AddChannelLine(horizontal, v + spacing_, a, b, kTrackReach);
    }
    Line& line = axis.Ensure(v);
    local.Add(v, a, b);
    axis.MarkOccupied(v);
    OccInsert(line, a, b);
  }
}

void Router::Rebuild() {
  const int m = 4 * clear_ + 4 * spacing_ + 16;
  int xlo = std::min(0, wantXlo_), xhi = std::max(width_ - 1, wantXhi_);
  int ylo = std::min(0, wantYlo_), yhi = std::max(height_ - 1, wantYhi_);
  for (const IRect& r : rects_) {
    xlo = std::min(xlo, r.xMin - m);
    xhi = std::max(xhi, r.xMax + m);
    ylo = std::min(ylo, r.yMin - m);
    yhi = std::max(yhi, r.yMax + m);
  }
  xs_.Reset(xlo, xhi);
  ys_.Reset(ylo, yhi);
  xLocal_.Reset(ylo, yhi);
  yLocal_.Reset(xlo, xhi);
  for (int v : {xlo, xhi, 1, width_ - 2}) xs_.Add(v);
  for (int v : {ylo, yhi}) ys_.Add(v);
  rectGrid_.Reset(xlo, ylo, xhi, yhi, 64);
  tagGrid_.Reset(xlo, ylo, xhi, yhi, 64);
  for (size_t i = 0; i < rects_.size(); ++i) {
    const IRect& r = rects_[i];
    rectGrid_.Insert(static_cast<int>(i), r.xMin - clear_, r.yMin - clear_, r.xMax + clear_,
                     r.yMax + clear_);
  }
  for (size_t i = 0; i < tags_.size(); ++i) {
    const IRect& t = tags_[i];
    tagGrid_.Insert(static_cast<int>(i), t.xMin, t.yMin, t.xMax, t.yMax);
  }
  visitStamp_.assign(rects_.size(), 0);
  visitCur_ = 0;
  // The outline of every rectangle grown by the clearance, each side extended until it meets
  // an obstacle: an orthogonal visibility graph, far sparser than lines across the area.
  const int far = std::max(xhi - xlo, yhi - ylo);
  for (const IRect& r : rects_) {
    const int l = r.xMin - clear_, h = r.xMax + clear_, t = r.yMin - clear_, b = r.yMax + clear_;
    AddChannelLine(true, t, l, h, far);
    AddChannelLine(true, b, l, h, far);
    AddChannelLine(false, l, t, b, far);
    AddChannelLine(false, h, t, b, far);
  }
  for (const auto& path : committed_) AddPathLines(path);
  dirty_ = false;
}

void Router::EnsureBounds(const End& s, const End& t) {
  const int m = 4 * clear_ + 4 * spacing_ + 16;
  bool grow = false;
  for (const End* e : {&s, &t}) {
    const int x = e->p.x;
    if (x - m < xs_.Lo()) wantXlo_ = std::min(wantXlo_, x - 2 * m), grow = true;
    if (x + m > xs_.Hi()) wantXhi_ = std::max(wantXhi_, x + 2 * m), grow = true;
    if (e->kind == kEdgeEnd) continue;
    const int y = e->p.y;
    if (y - m < ys_.Lo()) wantYlo_ = std::min(wantYlo_, y - 2 * m), grow = true;
    if (y + m > ys_.Hi()) wantYhi_ = std::max(wantYhi_, y + 2 * m), grow = true;
  }
  if (grow) Rebuild();
}

const std::vector<Interval>& Router::Blocked(Line& line, bool horizontal, int coord) {
  if (line.blockedReady) return line.blocked;
  line.blocked.clear();
  const int c = clear_;
  if (++visitCur_ == 0) {
    std::fill(visitStamp_.begin(), visitStamp_.end(), 0);
    visitCur_ = 1;
  }
  auto take = [&](int id) {
    if (visitStamp_[static_cast<size_t>(id)] == visitCur_) return;
    visitStamp_[static_cast<size_t>(id)] = visitCur_;
    const IRect& r = rects_[static_cast<size_t>(id)];
    if (horizontal) {
      if (coord > r.yMin - c && coord < r.yMax + c)
        line.blocked.push_back(Interval{r.xMin - c, r.xMax + c});
    } else {
      if (coord > r.xMin - c && coord < r.xMax + c)
        line.blocked.push_back(Interval{r.yMin - c, r.yMax + c});
    }
  };
  if (horizontal) {
    rectGrid_.Visit(xs_.Lo(), coord, xs_.Hi(), coord, take);
  } else {
    rectGrid_.Visit(coord, ys_.Lo(), coord, ys_.Hi(), take);
  }
  std::sort(line.blocked.begin(), line.blocked.end(), [](const Interval& a, const Interval& b) {
    return a.s < b.s || (a.s == b.s && a.e < b.e);
  });
  // Open intervals that only touch leave their common point free, so they stay apart.
  std::vector<Interval> merged;
  for (const Interval& iv : line.blocked) {
    if (!merged.empty() && iv.s < merged.back().e) {
      merged.back().e = std::max(merged.back().e, iv.e);
    } else {
      merged.push_back(iv);
    }
  }
  line.blocked.swap(merged);
  line.blockedReady = true;
  return line.blocked;
}

bool Router::PointInGrown(Pt p, int grow, int skipRect) const {
  bool inside = false;
  rectGrid_.Visit(p.x, p.y, p.x, p.y, [&](int id) {
    if (id == skipRect || inside) return;
    const IRect& r = rects_[static_cast<size_t>(id)];
    if (p.x > r.xMin - grow && p.x < r.xMax + grow && p.y > r.yMin - grow && p.y < r.yMax + grow)
      inside = true;
  });
  return inside;
}

int64_t Router::MoveCost(Pt p, Pt q, bool soft) {
  const bool horizontal = p.y == q.y;
  const int coord = horizontal ? p.y : p.x;
  const int a = horizontal ? std::min(p.x, q.x) : std::min(p.y, q.y);
  const int b = horizontal ? std::max(p.x, q.x) : std::max(p.y, q.y);
  Axis& along = horizontal ? ys_ : xs_;
  Axis& across = horizontal ? xs_ : ys_;
  Line* line = along.Get(coord);
  int64_t cost = b - a;
  if (line) {
    const auto& blocked = Blocked(*line, horizontal, coord);
    if (!blocked.empty()) {
      const int64_t v = OverlapOpen(blocked, a, b, soft);
      if (v > 0) {
        if (!soft) return -1;
        cost += kViolationCost * v;
      }
    }
    if (along.IsOccupied(coord) && OccTouches(*line, a, b)) {
      const int64_t shared = OccOverlap(*line, a, b);
      if (shared > 0 && !soft) return -1;
      cost += shared > 0 ? kSharedCost * shared : kTouchCost;
    }
  }
  // Crossing an earlier path where this move arrives.
  const int qa = horizontal ? q.x : q.y;
  const int qb = horizontal ? q.y : q.x;
  if (across.IsOccupied(qa) && OccTouches(*across.Get(qa), qb, qb)) cost += kCrossCost;
  if (spacing_ > 1 && along.OccupiedNear(coord, spacing_ - 1)) {
    for (int k = 1; k < spacing_; ++k) {
      for (int side : {coord - k, coord + k}) {
        Line* near = along.IsOccupied(side) ? along.Get(side) : nullptr;
        if (near) cost += kCloseCost * OccOverlap(*near, a, b);
      }
    }
  }
  return cost;
}

int64_t Router::StubPenalty(Pt p, Pt q, bool& ok) {
  ok = true;
  const int x1 = std::min(p.x, q.x), x2 = std::max(p.x, q.x);
  const int y1 = std::min(p.y, q.y), y2 = std::max(p.y, q.y);
  int64_t pen = 0;
  bool hit = false;
  rectGrid_.Visit(x1, y1, x2, y2, [&](int id) {
    if (SegmentHitsOpenRect(x1, y1, x2, y2, rects_[static_cast<size_t>(id)], 0)) hit = true;
  });
  if (hit) {
    ok = false;
    pen += kViolationCost * (x2 - x1 + y2 - y1);
  }
  const bool horizontal = p.y == q.y;
  Axis& along = horizontal ? ys_ : xs_;
  if (Line* line = along.Get(horizontal ? p.y : p.x);
      line && OccTouches(*line, horizontal ? x1 : y1, horizontal ? x2 : y2)) {
    const int64_t shared = OccOverlap(*line, horizontal ? x1 : y1, horizontal ? x2 : y2);
    if (shared > 0) ok = false;
    pen += shared > 0 ? kSharedCost * shared : kTouchCost;
  }
  return pen;
}

int64_t Router::Heuristic(int x, int y, int dir, const End& t) {
  // Weighted like the costs of the current stage: distance by weight_, bends by bendMul_.
  const int64_t dx = int64_t{t.p.x} - x;
  if (t.kind == kEdgeEnd) {
    const int arrive = Opposite(t.dir);
    int b = MinBends(dir, dx, 0, arrive);
    b = std::min(b, MinBends(dir, dx, 1, arrive));
    b = std::min(b, MinBends(dir, dx, -1, arrive));
    // Heading for the edge with a rectangle ahead: the line has to step aside and turn back.
    if (b == 0 && !softSearch_ && dx != 0) {
      if (Line* line = ys_.Get(y)) {
        const auto& blocked = Blocked(*line, true, y);
        if (!blocked.empty()) {
          const int lo = static_cast<int>(std::min<int64_t>(x, t.p.x));
          const int hi = static_cast<int>(std::max<int64_t>(x, t.p.x));
          if (OverlapOpen(blocked, lo, hi, false) > 0) b = 2;
        }
      }
    }
    return weight_ * std::abs(dx) + bendMul_ * kBendCost * b;
  }
  const int64_t dy = int64_t{t.p.y} - y;
  const int arrive = t.kind == kPortEnd ? Opposite(t.dir) : kNoDir;
  return weight_ * (std::abs(dx) + std::abs(dy)) +
         bendMul_ * kBendCost * MinBends(dir, dx, dy, arrive);
}

namespace {

inline uint64_t NodeKey(int x, int y, int dir, int xlo, int ylo) {
  return (uint64_t(uint32_t(x - xlo)) << 32) | (uint64_t(uint32_t(y - ylo)) << 3) | uint64_t(dir);
}

inline size_t HashSlot(uint64_t key, size_t mask) {
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 24) & mask;
}

}  // namespace

int Router::PushNode(int x, int y, int dir, int parent, int64_t g, const End& t) {
  if (nodes_.size() * 2 >= hash_.size()) {
    // Grow the table and enter every node again.
    const size_t n = std::max<size_t>(1 << 12, hash_.size() * 2);
    hash_.assign(n, HashEntry{0, -1, 0});
    hashCur_ = 1;
    for (size_t i = 0; i < nodes_.size(); ++i) {
      const Node& nd = nodes_[i];
      const uint64_t key = NodeKey(nd.x, nd.y, nd.dir, xs_.Lo(), ys_.Lo());
      size_t h = HashSlot(key, n - 1);
      while (hash_[h].stamp == hashCur_) h = (h + 1) & (n - 1);
      hash_[h] = HashEntry{key, static_cast<int32_t>(i), hashCur_};
    }
  }
  const uint64_t key = NodeKey(x, y, dir, xs_.Lo(), ys_.Lo());
  const size_t mask = hash_.size() - 1;
  size_t h = HashSlot(key, mask);
  int idx = -1;
  while (hash_[h].stamp == hashCur_) {
    if (hash_[h].key == key) {
      idx = hash_[h].val;
      break;
    }
    h = (h + 1) & mask;
  }
  if (idx >= 0) {
    Node& nd = nodes_[static_cast<size_t>(idx)];
    if (nd.closed || nd.g <= g) return idx;
    nd.g = g;
    nd.parent = parent;
  } else {
    idx = static_cast<int>(nodes_.size());
    nodes_.push_back(Node{x, y, dir, parent, g, false});
    hash_[h] = HashEntry{key, idx, hashCur_};
  }
  const int64_t hv = dir >= 4 ? 0 : Heuristic(x, y, dir, t);
  heap_.push_back(HeapItem{g + hv, g, idx});
  std::push_heap(heap_.begin(), heap_.end(), HeapCmp{});
  return idx;
}

Pt Router::Step(Pt p, int d) const {
  constexpr int kFar = std::numeric_limits<int>::max();
  constexpr int kNear = std::numeric_limits<int>::min() + 1;
  auto up = [](const Axis& axis, const LocalLines& local, int v, int at) {
    const int g = axis.NextUp(v);
    const int r = local.NextUp(v, at, g == Axis::kNone ? kFar : g);
    return r == kFar ? Axis::kNone : r;
  };
  auto down = [](const Axis& axis, const LocalLines& local, int v, int at) {
    const int g = axis.NextDown(v);
    const int r = local.NextDown(v, at, g == Axis::kNone ? kNear : g);
    return r == kNear ? Axis::kNone : r;
  };
  switch (d) {
    case kEast:
      return Pt{up(xs_, xLocal_, p.x, p.y), p.y};
    case kWest:
      return Pt{down(xs_, xLocal_, p.x, p.y), p.y};
    case kSouth:
      return Pt{p.x, up(ys_, yLocal_, p.y, p.x)};
    default:
      return Pt{p.x, down(ys_, yLocal_, p.y, p.x)};
  }
}

bool Router::Search(const End& s, const End& t, bool soft, std::vector<Pt>& out) {
  softSearch_ = soft;
  weight_ = 1;
  bendMul_ = 1;
  size_t stage = 0;
  nodes_.clear();
  heap_.clear();
  // A small table per search keeps the probes in cache; it grows while the search does.
  if (hash_.size() != (1u << 12)) {
    hash_.assign(1 << 12, HashEntry{0, -1, 0});
    hashCur_ = 0;
  }
  if (++hashCur_ == 0) {
    for (HashEntry& e : hash_) e.stamp = 0;
    hashCur_ = 1;
  }
  constexpr int kGoalDir = 5;

  int64_t targetStub = 0;
  if (t.kind == kPortEnd) {
    bool ok = true;
    targetStub = clear_ + StubPenalty(t.p, t.tip, ok);
    if (!ok && !soft) return false;
  }
  if (s.kind == kPortEnd) {
    bool ok = true;
    const int64_t g = clear_ + StubPenalty(s.p, s.tip, ok);
    if (!ok && !soft) return false;
    PushNode(s.tip.x, s.tip.y, s.dir, -1, g, t);
  } else if (s.kind == kEdgeEnd) {
    for (Pt p = Step(Pt{s.p.x, 0}, kSouth); p.y != Axis::kNone && p.y <= height_ - 2;
         p = Step(p, kSouth)) {
      PushNode(s.p.x, p.y, s.dir, -1, 0, t);
    }
  } else {
    for (int d = 0; d < 4; ++d) PushNode(s.p.x, s.p.y, d, -1, 0, t);
  }

  int goal = -1;
  int expansions = 0;
  while (!heap_.empty()) {
    std::pop_heap(heap_.begin(), heap_.end(), HeapCmp{});
    const HeapItem item = heap_.back();
    heap_.pop_back();
    Node cur = nodes_[static_cast<size_t>(item.idx)];
    if (cur.closed || item.g != cur.g) continue;
    nodes_[static_cast<size_t>(item.idx)].closed = true;
    if (cur.dir == kGoalDir) {
      goal = item.idx;
      break;
    }
    if (t.kind == kEdgeEnd && cur.x == t.p.x && cur.dir == Opposite(t.dir) && cur.y >= 1 &&
        cur.y <= height_ - 2) {
      goal = item.idx;
      break;
    }
    if (t.kind == kFreeEnd && cur.x == t.p.x && cur.y == t.p.y) {
      goal = item.idx;
      break;
    }
    if (++expansions > budget_) break;
    // Least cost first; a search that runs long turns greedier in place, keeping its work.
    if (stage < kStages && expansions == kStageAt[stage]) {
      weight_ = kStageWeight[stage++];
      bendMul_ = stage <= kBendStages ? weight_ : 1;
      for (HeapItem& it : heap_) {
        const Node& nd = nodes_[static_cast<size_t>(it.idx)];
        it.f = it.g + (nd.dir >= 4 ? 0 : Heuristic(nd.x, nd.y, nd.dir, t));
      }
      std::make_heap(heap_.begin(), heap_.end(), HeapCmp{});
    }
    const Pt p{cur.x, cur.y};
    if (t.kind == kPortEnd && p == t.tip && cur.dir != t.dir) {
      const int64_t g =
          cur.g + targetStub + (cur.dir != Opposite(t.dir) ? kBendCost * bendMul_ : 0);
      PushNode(t.p.x, t.p.y, kGoalDir, item.idx, g, t);
    }
    for (int turn : {0, 1, 3}) {
      const int nd = (cur.dir + turn) & 3;
      const Pt q = Step(p, nd);
      if (q.x == Axis::kNone || q.y == Axis::kNone) continue;
      const int64_t move = MoveCost(p, q, soft);
      if (move < 0) continue;
      PushNode(q.x, q.y, nd, item.idx, cur.g + move + (turn ? kBendCost * bendMul_ : 0), t);
    }
  }
  if (goal < 0) return false;
  out.clear();
  for (int i = goal; i >= 0; i = nodes_[static_cast<size_t>(i)].parent) {
    out.push_back(Pt{nodes_[static_cast<size_t>(i)].x, nodes_[static_cast<size_t>(i)].y});
  }
  if (s.kind == kPortEnd) out.push_back(s.p);
  std::reverse(out.begin(), out.end());
  SimplifyPath(out);
  return true;
}

int64_t Router::PathCost(const End& s, const std::vector<Pt>& path) {
  if (path.size() < 2 || path.front() != s.p) return -1;
  bool ok = true;
  int64_t cost = clear_ + StubPenalty(s.p, s.tip, ok);
  if (!ok) return -1;
  if (SegmentDir(s.p, path[1]) != s.dir || Len(s.p, path[1]) < clear_) return -1;
  // Stop by stop, as the search moves, so that every crossing is counted.
  Pt p = s.tip;
  for (size_t i = 1; i < path.size(); ++i) {
    const Pt goal = path[i];
    const int d = SegmentDir(p, goal);
    if (d == kNoDir && p != goal) return -1;
    while (p != goal) {
      Pt q = Step(p, d);
      if (q.x == Axis::kNone || q.y == Axis::kNone) return -1;
      if ((d == kEast && q.x > goal.x) || (d == kWest && q.x < goal.x) ||
          (d == kSouth && q.y > goal.y) || (d == kNorth && q.y < goal.y))
        return -1;  // every vertex of a candidate is a stop of the grid
      const int64_t move = MoveCost(p, q, false);
      if (move < 0) return -1;
      cost += move;
      p = q;
    }
  }
  return cost + kBendCost * static_cast<int64_t>(path.size() - 2);
}

bool Router::EdgeShortcut(const End& s, const End& t, std::vector<Pt>& out) {
  const int h = Opposite(t.dir);  // heading on arrival at the edge
  const int xe = t.p.x;
  if (s.dir == Opposite(h)) return false;
  const bool west = h == kWest;
  auto stepOk = [&](Pt p, int d, Pt& q) {
    q = Step(p, d);
    if (q.x == Axis::kNone || q.y == Axis::kNone) return false;
    return MoveCost(p, q, false) >= 0;
  };
  // How far a row runs clear from x towards the edge: to the first grown rectangle or the
  // first stretch of an earlier line along it.
  auto reach = [&](int y, int x) {
    int r = xe;
    Line& line = ys_.Ensure(y);
    const auto& blocked = Blocked(line, true, y);
    if (west) {
      auto it = std::upper_bound(blocked.begin(), blocked.end(), x,
                                 [](int v, const Interval& iv) { return v < iv.e; });
      if (it != blocked.begin()) r = std::max(r, std::prev(it)->e);
      if (ys_.IsOccupied(y) && !line.occ.empty()) {
        const auto k = std::lower_bound(line.occ.begin(), line.occ.end(), x,
                                        [](const Interval& iv, int v) { return iv.s < v; }) -
                       line.occ.begin();
        if (k > 0) r = std::max(r, std::min(line.occMax[static_cast<size_t>(k - 1)], x));
      }
    } else {
      auto it = std::lower_bound(blocked.begin(), blocked.end(), x,
                                 [](const Interval& iv, int v) { return iv.s < v; });
      if (it != blocked.end()) r = std::min(r, it->s);
      if (ys_.IsOccupied(y) && !line.occ.empty()) {
        const auto j =
            std::upper_bound(line.occMax.begin(), line.occMax.end(), x) - line.occMax.begin();
        if (static_cast<size_t>(j) < line.occ.size())
          r = std::min(r, std::max(line.occ[static_cast<size_t>(j)].s, x));
      }
    }
    return r;
  };
  auto remaining = [&](int x) { return std::abs(int64_t{x} - xe); };
  constexpr int kJogs = 16;
  constexpr int kJogPlaces = 16;  // the last stops of a run where a jog may start
  constexpr int64_t kJogReach = 400;
  // Depth first over jogs, the most promising first: the row reached by a jog is the one that
  // then runs furthest towards the edge (less the length of the jog). A few alternatives per
  // jog, and a bounded number of jogs tried in all, keep it cheap.
  constexpr size_t kAlternatives = 3;
  constexpr int kTries = 48;
  int tries = 0;
  struct Jog {
    int64_t score;
    Pt at, to;
  };
  std::function<bool(std::vector<Pt>&, Pt, int)> plan = [&](std::vector<Pt>& path, Pt cur,
                                                            int jogsLeft) {
    if (++tries > kTries) return false;
    std::vector<Pt> stops{cur};
    Pt q;
    while (stops.back().x != xe && stepOk(stops.back(), h, q)) stops.push_back(q);
    // A row outside the drawing may carry the line across it, but the line has to end on
    // the edge inside the drawing: then a last jog leads back in.
    const bool outside = cur.y < 1 || cur.y > height_ - 2;
    if (stops.back().x == xe) {
      if (!outside) {
        path.push_back(stops.back());
        return true;
      }
      stops.pop_back();
    }
    if (jogsLeft == 0 || stops.empty()) return false;
    const int64_t now = remaining(stops.back().x) + (outside ? kJogReach + 1 : 0);
    std::vector<Jog> best;
    auto worst = [&] { return best.size() < kAlternatives ? now : best.back().score; };
    const size_t first = stops.size() > kJogPlaces ? stops.size() - kJogPlaces : 0;
    for (size_t i = stops.size(); i-- > first;) {
      const Pt xc = stops[i];
      for (int d : {kNorth, kSouth}) {
        Pt p = xc, v;
        while (stepOk(p, d, v)) {
          const int64_t dy = std::abs(int64_t{v.y} - cur.y);
          if (dy >= worst() || dy > kJogReach) break;
          const bool in = v.y >= 1 && v.y <= height_ - 2;
          const int64_t score = remaining(reach(v.y, xc.x)) + dy;
          if ((in || !outside) && score < worst()) {
            if (best.size() == kAlternatives) best.pop_back();
            auto it = std::upper_bound(best.begin(), best.end(), score,
                                       [](int64_t sc, const Jog& j) { return sc < j.score; });
            best.insert(it, Jog{score, xc, v});
          }
          p = v;
        }
      }
    }
    const size_t keep = path.size();
    for (const Jog& j : best) {
      path.push_back(j.at);
      path.push_back(j.to);
      if (plan(path, j.to, jogsLeft - 1)) return true;
      path.resize(keep);
    }
    return false;
  };
  std::vector<std::vector<Pt>> cands;
  std::vector<Pt> r;
  if (s.dir == h) {
    r = {s.p};
    if (plan(r, s.tip, kJogs)) cands.push_back(r);
  } else {
    // The port faces across the edge's heading: leave along the stub, then turn for the edge.
    Pt y1 = s.tip;
    for (int n = 0; n < 4; ++n) {
      r = {s.p, y1};
      tries = 0;
      if (plan(r, y1, kJogs)) cands.push_back(r);
      Pt next;
      if (!stepOk(y1, s.dir, next)) break;
      y1 = next;
    }
  }
  int64_t best = -1;
  for (std::vector<Pt>& c : cands) {
    SimplifyPath(c);
    const int64_t cost = PathCost(s, c);
    if (cost >= 0 && (best < 0 || cost < best)) {
      best = cost;
      out = c;
    }
  }
  shortcutCost_ = best;
  return best >= 0;
}

std::vector<Pt> Router::SimpleFallback(const End& s, const End& t) const {
  std::vector<Pt> path;
  const Pt tFirst = t.kind == kPortEnd ? t.tip : t.p;
  if (s.kind == kPortEnd) {
    path.push_back(s.p);
    path.push_back(s.tip);
  } else if (s.kind == kEdgeEnd) {
    path.push_back(Pt{s.p.x, t.kind == kEdgeEnd ? height_ / 2 : tFirst.y});
  } else {
    path.push_back(s.p);
  }
  const Pt a = path.back();
  if (t.kind == kEdgeEnd) {
    path.push_back(Pt{t.p.x, a.y});
  } else {
    path.push_back(Pt{tFirst.x, a.y});
    path.push_back(tFirst);
    path.push_back(t.p);
  }
  SimplifyPath(path);
  return path;
}

RouteResult Router::Route(Pt a, Pt b) {
  if (dirty_) Rebuild();
  RouteResult result;
  End s = Classify(a);
  End t = Classify(b);
  for (const End* e : {&s, &t}) {
    if (std::abs(e->p.x) > kMaxCoordinate || std::abs(e->p.y) > kMaxCoordinate) {
      result.path = SimpleFallback(s, t);
      result.fallback = true;
      return result;
    }
  }
  if (s.kind != kEdgeEnd && t.kind != kEdgeEnd && a == b) {
    result.path = {a};
    return result;
  }
  EnsureBounds(s, t);

  // Lines through the ends and stub tips exist for this search only, unless a path keeps them.
  std::vector<std::pair<Axis*, int>> added;
  auto addLine = [&](Axis& axis, int v) {
    if (axis.Add(v)) added.emplace_back(&axis, v);
  };
  for (const End* e : {&s, &t}) {
    addLine(xs_, e->p.x);
    if (e->kind != kEdgeEnd) addLine(ys_, e->p.y);
    if (e->kind == kPortEnd) {
      addLine(xs_, e->tip.x);
      addLine(ys_, e->tip.y);
    }
  }
  // A stub tip inside another rectangle's clearance leaves no clear path: go to the fallback.
  bool crowded = false;
  for (const End* e : {&s, &t}) {
    if (e->kind == kPortEnd && PointInGrown(e->tip, clear_, -1)) crowded = true;
    if (e->kind == kFreeEnd && PointInGrown(e->p, clear_, -1)) crowded = true;
  }
  // A line from an edge is searched from its other end: one source and a whole edge as the
  // goal guide the search far better than a source anywhere on the edge.
  const bool reverse = s.kind == kEdgeEnd && t.kind != kEdgeEnd;
  const End& from = reverse ? t : s;
  const End& to = reverse ? s : t;
  bool found = false;
  if (!crowded && from.kind == kPortEnd && to.kind == kEdgeEnd) {
    // A line to an edge often crosses the whole drawing, where the search's estimate is
    // weakest (the edge leaves the row open, and crossings and closeness are not foreseen), so
    // it floods every row. A planned line of few jogs is taken instead unless the search finds
    // a cheaper one within a short budget; with no plan the search runs in full.
    std::vector<Pt> planned;
    int least = 4;
    for (int dy : {-1, 0, 1})
      least = std::min(least, MinBends(from.dir, int64_t{to.p.x} - from.p.x, dy, Opposite(to.dir)));
    if (EdgeShortcut(from, to, planned) && static_cast<int>(planned.size()) - 2 <= least) {
      // No line has fewer bends.
      result.path = std::move(planned);
      found = true;
    } else if (!planned.empty()) {
      budget_ = kShortcutBudget;
      found = Search(from, to, false, result.path);
      budget_ = kMaxExpansions;
      if (!found || PathCost(from, result.path) > shortcutCost_) {
        result.path = std::move(planned);
        found = true;
      }
    }
  }
  if (!found && !crowded) found = Search(from, to, false, result.path);
  if (!found) {
    result.fallback = true;
    found = Search(from, to, true, result.path);
  }
  if (found && reverse) std::reverse(result.path.begin(), result.path.end());
  if (!found) result.path = SimpleFallback(s, t);
  for (auto& [axis, v] : added) axis->Remove(v);
  return result;
}

void Router::Commit(const std::vector<Pt>& path) {
  if (path.size() < 2) return;
  if (dirty_) Rebuild();
  for (const Pt& p : path) {
    if (!xs_.InRange(p.x) || !ys_.InRange(p.y)) return;  // only the unsearched fallback
  }
  committed_.push_back(path);
  AddPathLines(path);
}

Pt Router::PlaceTag(const int* x, const int* y, int n) {
  if (dirty_) Rebuild();
  if (!x || !y || n <= 0) return Pt{0, 0};
  if (n == 1) return Pt{x[0], y[0]};
  struct Seg {
    int64_t len;
    int i;
    bool horizontal;
  };
  std::vector<Seg> segs;
  for (int i = 1; i < n; ++i) {
    const Pt a{x[i - 1], y[i - 1]}, b{x[i], y[i]};
    if (a.y == b.y && a.x != b.x) segs.push_back(Seg{Len(a, b), i, true});
    if (a.x == b.x && a.y != b.y) segs.push_back(Seg{Len(a, b), i, false});
  }
  std::stable_sort(segs.begin(), segs.end(), [](const Seg& l, const Seg& r) {
    if (l.horizontal != r.horizontal) return l.horizontal;
    return l.len > r.len;
  });
  std::vector<Pt> cands;
  int hCount = 0, vCount = 0;
  for (const Seg& sg : segs) {
    if (sg.horizontal ? hCount++ >= 4 : vCount++ >= 2) continue;
    const Pt a{x[sg.i - 1], y[sg.i - 1]}, b{x[sg.i], y[sg.i]};
    for (int num : {3, 2, 4, 1, 5}) {
      const int64_t along = sg.horizontal ? a.x + (int64_t{b.x} - a.x) * num / 6
                                          : a.y + (int64_t{b.y} - a.y) * num / 6;
      if (sg.horizontal) {
        cands.push_back(Pt{static_cast<int>(along), a.y - kTagGap});
        cands.push_back(Pt{static_cast<int>(along), a.y + kTagGap});
      } else {
        cands.push_back(Pt{a.x + kTagHalfW + 2, static_cast<int>(along)});
        cands.push_back(Pt{a.x - kTagHalfW - 2, static_cast<int>(along)});
      }
    }
  }
  if (cands.empty()) return Pt{x[0], y[0]};
  auto boxOf = [](Pt p) {
    return IRect{p.x - kTagHalfW, p.x + kTagHalfW, p.y - kTagHalfH, p.y + kTagHalfH};
  };
  auto pointInRect = [&](Pt p) {
    bool in = false;
    rectGrid_.Visit(p.x, p.y, p.x, p.y, [&](int id) {
      const IRect& r = rects_[static_cast<size_t>(id)];
      if (p.x >= r.xMin && p.x <= r.xMax && p.y >= r.yMin && p.y <= r.yMax) in = true;
    });
    return in;
  };
  auto boxMeetsRect = [&](const IRect& bx) {
    bool hit = false;
    rectGrid_.Visit(bx.xMin, bx.yMin, bx.xMax, bx.yMax, [&](int id) {
      const IRect& r = rects_[static_cast<size_t>(id)];
      if (bx.xMin < r.xMax && bx.xMax > r.xMin && bx.yMin < r.yMax && bx.yMax > r.yMin) hit = true;
    });
    return hit;
  };
  auto boxMeetsTag = [&](const IRect& bx) {
    bool hit = false;
    tagGrid_.Visit(bx.xMin, bx.yMin, bx.xMax, bx.yMax, [&](int id) {
      const IRect& r = tags_[static_cast<size_t>(id)];
      if (bx.xMin < r.xMax && bx.xMax > r.xMin && bx.yMin < r.yMax && bx.yMax > r.yMin) hit = true;
    });
    return hit;
  };
  Pt chosen = cands.front();
  bool done = false;
  // Best first: clear of rectangles and tags; then point outside rectangles, clear of tags;
  // then point outside rectangles.
  for (int pass = 0; pass < 3 && !done; ++pass) {
    for (const Pt& c : cands) {
      if (pointInRect(c)) continue;
      const IRect bx = boxOf(c);
      if (pass == 0 && (boxMeetsRect(bx) || boxMeetsTag(bx))) continue;
      if (pass == 1 && boxMeetsTag(bx)) continue;
      chosen = c;
      done = true;
      break;
    }
  }
  const IRect bx = boxOf(chosen);
  tags_.push_back(bx);
  tagGrid_.Insert(static_cast<int>(tags_.size() - 1), bx.xMin, bx.yMin, bx.xMax, bx.yMax);
  return chosen;
}

// ---------------------------------------------------------------------------------------------
void SimplifyPath(std::vector<Pt>& path) {
  std::vector<Pt> out;
  out.reserve(path.size());
  for (const Pt& p : path) {
    if (!out.empty() && out.back() == p) continue;
    while (out.size() >= 2) {
      const Pt& a = out[out.size() - 2];
      const Pt& b = out.back();
      if ((a.x == b.x && b.x == p.x) || (a.y == b.y && b.y == p.y)) {
        out.pop_back();
      } else {
        break;
      }
    }
    if (!out.empty() && out.back() == p) continue;
    out.push_back(p);
  }
  path.swap(out);
}

std::vector<Pt> TruncatePath(const std::vector<Pt>& path, int capacity) {
  const int n = static_cast<int>(path.size());
  if (n <= capacity) return path;
  if (capacity < 2) return {};
  const Pt first = path.front(), last = path.back();
  if (capacity == 2) {
    if (first.x == last.x || first.y == last.y) return {first, last};
    return {};
  }
  const int d0 = SegmentDir(path[0], path[1]);
  const int d1 = SegmentDir(path[static_cast<size_t>(n - 2)], path[static_cast<size_t>(n - 1)]);
  // Accepts a candidate that never doubles back and still leaves and enters as the route did.
  bool keepEnd = true;
  auto acceptable = [&](std::vector<Pt>& cand) {
    int prev = kNoDir;
    for (size_t i = 1; i < cand.size(); ++i) {
      const int d = SegmentDir(cand[i - 1], cand[i]);
      if (d == kNoDir) continue;
      if (prev != kNoDir && d == Opposite(prev)) return false;
      prev = d;
    }
    SimplifyPath(cand);
    return cand.size() >= 2 && static_cast<int>(cand.size()) <= capacity &&
           SegmentDir(cand[0], cand[1]) == d0 &&
           (!keepEnd || SegmentDir(cand[cand.size() - 2], cand.back()) == d1);
  };
  // A head and a tail of the route joined by one corner, the longest head first; failing that,
  // the same with any last direction that does not double back.
  for (int pass = 0; pass < 2; ++pass, keepEnd = false)
    for (int h = capacity - 2; h >= 1; --h) {
      const int t = capacity - 1 - h;
      const Pt a = path[static_cast<size_t>(h - 1)];
      const Pt b = path[static_cast<size_t>(n - t)];
      for (const Pt corner : {Pt{b.x, a.y}, Pt{a.x, b.y}}) {
        std::vector<Pt> cand(path.begin(), path.begin() + h);
        cand.push_back(corner);
        cand.insert(cand.end(), path.begin() + (n - t), path.end());
        if (acceptable(cand)) return cand;
      }
    }
  // No such join: keep the start of the route and run to the end with one corner.
  std::vector<Pt> out(path.begin(), path.begin() + (capacity - 2));
  const Pt a = out.back();
  out.push_back(d1 == kEast || d1 == kWest ? Pt{a.x, last.y} : Pt{last.x, a.y});
  out.push_back(last);
  SimplifyPath(out);
  return out;
}

}  // namespace routing::detail
