#include "platform/routing/detail/Router.h"

#include <algorithm>
#include <array>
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

// Least bends from heading `dir` to an edge reached heading `arrive`, dx away along x, at any y:
// MinBends depends only on the signs of its offsets, so a small table answers it.
int EdgeLeastBends(int dir, int64_t dx, int arrive) {
  static const std::array<int8_t, 48> table = [] {
    std::array<int8_t, 48> t{};
    for (int a = 0; a < 4; ++a)
      for (int d = 0; d < 4; ++d)
        for (int sx = -1; sx <= 1; ++sx)
          t[static_cast<size_t>((a * 4 + d) * 3 + sx + 1)] = static_cast<int8_t>(
              std::min({MinBends(d, sx, 0, a), MinBends(d, sx, 1, a), MinBends(d, sx, -1, a)}));
    return t;
  }();
  const int sx = dx > 0 ? 2 : dx < 0 ? 0 : 1;
  return table[static_cast<size_t>((arrive * 4 + dir) * 3 + sx)];
}

// MinBends for a heading 0..3 and an arrival heading or kNoDir, from the same kind of table.
int LeastBends(int dir, int64_t dx, int64_t dy, int arrive) {
  static const std::array<int8_t, 180> table = [] {
    std::array<int8_t, 180> t{};
    for (int a = 0; a <= kNoDir; ++a)
      for (int d = 0; d < 4; ++d)
        for (int sx = -1; sx <= 1; ++sx)
          for (int sy = -1; sy <= 1; ++sy)
            t[static_cast<size_t>(((a * 4 + d) * 3 + sx + 1) * 3 + sy + 1)] =
                static_cast<int8_t>(MinBends(d, sx, sy, a));
    return t;
  }();
  const int sx = dx > 0 ? 2 : dx < 0 ? 0 : 1;
  const int sy = dy > 0 ? 2 : dy < 0 ? 0 : 1;
  return table[static_cast<size_t>(((arrive * 4 + dir) * 3 + sx) * 3 + sy)];
}

bool HeapLess(int64_t fa, int64_t ga, int ia, int64_t fb, int64_t gb, int ib) {
  if (fa != fb) return fa < fb;
  if (ga != gb) return ga > gb;  // deeper first: heads straight for the goal on ties
  return ia < ib;
}

// A four-way heap on HeapLess: half the depth of a binary heap, and the four children of a node
// share a cache line or two. The order is total (no two items have the same g and node), so
// the items leave in the same order from any heap.
template <typename T>
bool Before(const T& a, const T& b) {
  return HeapLess(a.f, a.g, a.idx, b.f, b.g, b.idx);
}

template <typename T>
void SiftDown(std::vector<T>& h, size_t i) {
  const size_t n = h.size();
  const T item = h[i];
  for (;;) {
    const size_t first = 4 * i + 1;
    if (first >= n) break;
    size_t best = first;
    for (size_t c = first + 1; c < std::min(first + 4, n); ++c)
      if (Before(h[c], h[best])) best = c;
    if (!Before(h[best], item)) break;
    h[i] = h[best];
    i = best;
  }
  h[i] = item;
}

template <typename T>
void HeapPush(std::vector<T>& h, const T& item) {
  size_t i = h.size();
  h.push_back(item);
  while (i > 0) {
    const size_t parent = (i - 1) / 4;
    if (!Before(item, h[parent])) break;
    h[i] = h[parent];
    i = parent;
  }
  h[i] = item;
}

template <typename T>
T HeapPop(std::vector<T>& h) {
  const T top = h.front();
  h.front() = h.back();
  h.pop_back();
  if (!h.empty()) SiftDown(h, 0);
  return top;
}

template <typename T>
void HeapMake(std::vector<T>& h) {
  for (size_t i = h.size() / 4 + 1; i-- > 0;)
    if (i < h.size()) SiftDown(h, i);
}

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
  // The first stretch that ends at or after a.
  auto it = std::lower_bound(line.occ.begin(), line.occ.end(), a,
                             [](const Interval& x, int v) { return x.e < v; });
  return it != line.occ.end() && it->s <= b;
}

// Length of the open overlap of (a, b) with a line's occupied stretches.
int64_t OccOverlap(const Line& line, int a, int b) {
  auto it = std::upper_bound(line.occ.begin(), line.occ.end(), a,
                             [](int v, const Interval& x) { return v < x.e; });
  int64_t total = 0;
  for (; it != line.occ.end() && it->s < b; ++it) total += std::min(b, it->e) - std::max(a, it->s);
  return total;
}

// Adds [a, b] to the union of occupied stretches (kept sorted, disjoint and merged where they
// meet, so that every query is a binary search).
void OccInsert(Line& line, int a, int b) {
  auto first = std::lower_bound(line.occ.begin(), line.occ.end(), a,
                                [](const Interval& x, int v) { return x.e < v; });
  auto last = first;
  while (last != line.occ.end() && last->s <= b) {
    a = std::min(a, last->s);
    b = std::max(b, last->e);
    ++last;
  }
  if (first == last) {
    line.occ.insert(first, Interval{a, b});
    return;
  }
  *first = Interval{a, b};
  line.occ.erase(first + 1, last);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
void Axis::Reset(int lo, int hi) {
  lo_ = lo;
  hi_ = hi;
  const size_t n = static_cast<size_t>(hi - lo + 1);
  bits_.assign((n + 63) / 64, 0);
  words_.assign((bits_.size() + 63) / 64, 0);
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
  words_[i >> 12] |= uint64_t{1} << ((i >> 6) & 63);
  return true;
}

void Axis::Remove(int v) {
  if (!InRange(v)) return;
  const unsigned i = static_cast<unsigned>(v - lo_);
  bits_[i >> 6] &= ~(uint64_t{1} << (i & 63));
  if (bits_[i >> 6] == 0) words_[i >> 12] &= ~(uint64_t{1} << ((i >> 6) & 63));
}

int Axis::NextUp(int v) const {
  if (v >= hi_) return kNone;
  const int64_t start = std::max<int64_t>(int64_t{v} - lo_ + 1, 0);
  size_t w = static_cast<size_t>(start >> 6);
  uint64_t word = bits_[w] & (~uint64_t{0} << (start & 63));
  if (!word) {
    // The next word that holds a line, found through the word bits.
    const size_t from = w + 1;
    size_t sw = from >> 6;
    if (sw >= words_.size()) return kNone;
    uint64_t sword = words_[sw] & (~uint64_t{0} << (from & 63));
    while (!sword) {
      if (++sw >= words_.size()) return kNone;
      sword = words_[sw];
    }
    w = sw * 64 + static_cast<size_t>(__builtin_ctzll(sword));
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
  if (!word) {
    // The previous word that holds a line, found through the word bits.
    if (w == 0) return kNone;
    const size_t from = w - 1;
    size_t sw = from >> 6;
    const int sbit = static_cast<int>(from & 63);
    uint64_t sword = words_[sw] & (sbit == 63 ? ~uint64_t{0} : ((uint64_t{1} << (sbit + 1)) - 1));
    while (!sword) {
      if (sw == 0) return kNone;
      sword = words_[--sw];
    }
    w = sw * 64 + 63 - static_cast<size_t>(__builtin_clzll(sword));
    word = bits_[w];
  }
  return static_cast<int>(lo_ + static_cast<int64_t>(w) * 64 + 63 - __builtin_clzll(word));
}

// ---------------------------------------------------------------------------------------------
void LocalLines::Reset(int atLo, int atHi, int cLo, int cHi) {
  atLo_ = atLo;
  cLo_ = cLo;
  cell_ = kCell;
  block_ = kBlock;
  const int64_t spanAt = int64_t{atHi} - atLo, spanC = int64_t{cHi} - cLo;
  while ((spanAt / cell_ + 1) * (spanC / block_ + 1) > kMaxBuckets) {
    cell_ *= 2;
    block_ *= 2;
  }
  cellCount_ = static_cast<int>(spanAt / cell_ + 1);
  blockCount_ = static_cast<int>(spanC / block_ + 1);
  buckets_.assign(static_cast<size_t>(cellCount_) * static_cast<size_t>(blockCount_), {});
  collecting_ = true;
}

void LocalLines::Finish() {
  collecting_ = false;
  for (std::vector<Entry>& bucket : buckets_) {
    if (bucket.size() < 2) continue;
    std::sort(bucket.begin(), bucket.end(), [](const Entry& x, const Entry& y) {
      return x.c < y.c || (x.c == y.c && x.a < y.a);
    });
    // The same union as Add keeps: lines of one coordinate that overlap or meet become one.
    size_t out = 0;
    for (size_t k = 1; k < bucket.size(); ++k) {
      Entry& last = bucket[out];
      if (bucket[k].c == last.c && bucket[k].a <= last.b) {
        last.b = std::max(last.b, bucket[k].b);
      } else {
        bucket[++out] = bucket[k];
      }
    }
    bucket.resize(out + 1);
    bucket.shrink_to_fit();
  }
}

void LocalLines::Add(int c, int a, int b) {
  const size_t block = static_cast<size_t>(BlockOf(c));
  for (int i = CellOf(a), last = CellOf(b); i <= last; ++i) {
    std::vector<Entry>& bucket =
        buckets_[static_cast<size_t>(i) * static_cast<size_t>(blockCount_) + block];
    if (collecting_) {
      bucket.push_back(Entry{c, a, b});
      continue;
    }
    // The entries of coordinate c that overlap or meet a..b become one.
    auto first = std::lower_bound(bucket.begin(), bucket.end(), c,
                                  [](const Entry& e, int v) { return e.c < v; });
    while (first != bucket.end() && first->c == c && first->b < a) ++first;
    auto last2 = first;
    int lo = a, hi = b;
    while (last2 != bucket.end() && last2->c == c && last2->a <= b) {
      lo = std::min(lo, last2->a);
      hi = std::max(hi, last2->b);
      ++last2;
    }
    if (first == last2) {
      bucket.insert(first, Entry{c, a, b});
    } else {
      *first = Entry{c, lo, hi};
      bucket.erase(first + 1, last2);
    }
  }
}

int LocalLines::NextUp(int v, int at, int limit) const {
  const int cell = CellOf(at);
  const int lastBlock = BlockOf(limit);
  for (int blk = BlockOf(v); blk <= lastBlock; ++blk) {
    const std::vector<Entry>& bucket = Bucket(cell, blk);
    auto it = std::upper_bound(bucket.begin(), bucket.end(), v,
                               [](int x, const Entry& e) { return x < e.c; });
    for (; it != bucket.end(); ++it) {
      if (it->c >= limit) return limit;
      if (it->a <= at && at <= it->b) return it->c;
    }
  }
  return limit;
}

int LocalLines::NextDown(int v, int at, int limit) const {
  const int cell = CellOf(at);
  const int lastBlock = BlockOf(limit);
  for (int blk = BlockOf(v); blk >= lastBlock; --blk) {
    const std::vector<Entry>& bucket = Bucket(cell, blk);
    auto it = std::lower_bound(bucket.begin(), bucket.end(), v,
                               [](const Entry& e, int x) { return e.c < x; });
    while (it != bucket.begin()) {
      --it;
      if (it->c <= limit) return limit;
      if (it->a <= at && at <= it->b) return it->c;
    }
  }
  return limit;
}

// ---------------------------------------------------------------------------------------------
void BucketGrid::Reset(int x0, int y0, int x1, int y1, int cell) {
  x0_ = x0;
  y0_ = y0;
  const int64_t spanX = std::max<int64_t>(0, int64_t{x1} - x0);
  const int64_t spanY = std::max<int64_t>(0, int64_t{y1} - y0);
  while ((spanX / cell + 1) * (spanY / cell + 1) > kMaxCells) cell *= 2;
  cell_ = cell;
  nx_ = static_cast<int>(spanX / cell + 1);
  ny_ = static_cast<int>(spanY / cell + 1);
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
  // The first rectangle, in the order added, whose outline holds p; the grid holds every
  // rectangle grown by the clearance, so the cell of p lists every candidate.
  int first = -1, face = kNoDir;
  auto consider = [&](int id) {
    if (first >= 0 && id >= first) return;
    const int f = FaceOf(rects_[static_cast<size_t>(id)], p.x, p.y);
    if (f != kNoDir) first = id, face = f;
  };
  if (dirty_) {
    for (size_t i = 0; i < rects_.size() && first < 0; ++i) consider(static_cast<int>(i));
  } else {
    rectGrid_.Visit(p.x, p.y, p.x, p.y, consider);
  }
  if (first >= 0) {
    e.kind = kPortEnd;
    e.dir = face;
    e.tip = Pt{p.x + DirDx(face) * clear_, p.y + DirDy(face) * clear_};
  }
  return e;
}

bool Router::ChannelExtent(bool horizontal, int v, int a, int b, int reach, int& lo, int& hi) {
  Axis& axis = horizontal ? ys_ : xs_;
  if (!axis.InRange(v)) return false;
  const Axis& across = horizontal ? xs_ : ys_;
  const auto& blocked = Blocked(axis.Ensure(v), horizontal, v);
  lo = static_cast<int>(std::max<int64_t>(int64_t{a} - reach, across.Lo()));
  hi = static_cast<int>(std::min<int64_t>(int64_t{b} + reach, across.Hi()));
  // The nearest obstacles on either side (blocked is sorted and disjoint).
  auto it = std::lower_bound(blocked.begin(), blocked.end(), a,
                             [](const Interval& iv, int x) { return iv.e <= x; });
  if (it != blocked.begin()) lo = std::max(lo, std::prev(it)->e);
  auto jt =
      std::lower_bound(it, blocked.end(), b, [](const Interval& iv, int x) { return iv.s < x; });
  if (jt != blocked.end()) hi = std::min(hi, jt->s);
  return true;
}

void Router::AddChannelLine(bool horizontal, int v, int a, int b, int reach) {
  int lo = 0, hi = 0;
  if (ChannelExtent(horizontal, v, a, b, reach, lo, hi))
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
  // Room beyond both edges from the start, as an end on an edge would ask for it anyway.
  int xlo = std::min(-2 * m, wantXlo_), xhi = std::max(width_ - 2 + 2 * m, wantXhi_);
  int ylo = std::min(0, wantYlo_), yhi = std::max(height_ - 1, wantYhi_);
  for (const IRect& r : rects_) {
    xlo = std::min(xlo, r.xMin - m);
    xhi = std::max(xhi, r.xMax + m);
    ylo = std::min(ylo, r.yMin - m);
    yhi = std::max(yhi, r.yMax + m);
  }
  // Nothing beyond the router's limit: a rectangle cut there goes on beyond it, so a line must
  // not go round its cut end.
  auto limit = [](int v) { return std::clamp(v, -kMaxCoordinate, kMaxCoordinate); };
  xlo = limit(xlo), xhi = limit(xhi), ylo = limit(ylo), yhi = limit(yhi);
  xs_.Reset(xlo, xhi);
  ys_.Reset(ylo, yhi);
  xLocal_.Reset(ylo, yhi, xlo, xhi);
  yLocal_.Reset(xlo, xhi, ylo, yhi);
  for (int v : {xlo, xhi, 1, width_ - 2}) xs_.Add(v);
  for (int v : {ylo, yhi}) ys_.Add(v);
  // Rectangles and tags are sparse enough that a cell of kGridCell holds a few; every cell
  // costs a list head, so finer cells would mostly cost memory.
  rectGrid_.Reset(xlo, ylo, xhi, yhi, kGridCell);
  tagGrid_.Reset(xlo, ylo, xhi, yhi, kGridCell);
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
  // Rectangles in one row or column share side lines that run past all of them: each such
  // line is entered once.
  const int far = std::max(xhi - xlo, yhi - ylo);
  struct Side {
    int horizontal, v, lo, hi;
  };
  std::vector<Side> sides;
  sides.reserve(rects_.size() * 4);
  for (const IRect& r : rects_) {
    const int l = r.xMin - clear_, h = r.xMax + clear_, t = r.yMin - clear_, b = r.yMax + clear_;
    int lo = 0, hi = 0;
    if (ChannelExtent(true, t, l, h, far, lo, hi)) sides.push_back(Side{1, t, lo, hi});
    if (ChannelExtent(true, b, l, h, far, lo, hi)) sides.push_back(Side{1, b, lo, hi});
    if (ChannelExtent(false, l, t, b, far, lo, hi)) sides.push_back(Side{0, l, lo, hi});
    if (ChannelExtent(false, h, t, b, far, lo, hi)) sides.push_back(Side{0, h, lo, hi});
  }
  std::sort(sides.begin(), sides.end(), [](const Side& x, const Side& y) {
    if (x.horizontal != y.horizontal) return x.horizontal < y.horizontal;
    if (x.v != y.v) return x.v < y.v;
    return x.lo < y.lo;
  });
  for (size_t i = 0; i < sides.size();) {
    Side u = sides[i];
    size_t j = i + 1;
    for (; j < sides.size() && sides[j].horizontal == u.horizontal && sides[j].v == u.v &&
           sides[j].lo <= u.hi;
         ++j)
      u.hi = std::max(u.hi, sides[j].hi);
    (u.horizontal ? yLocal_ : xLocal_).Add(u.v, u.lo, u.hi);
    i = j;
  }
  for (const auto& path : committed_) AddPathLines(path);
  xLocal_.Finish();
  yLocal_.Finish();
  edgeField_[0].ready = edgeField_[1].ready = false;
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
  std::vector<Interval>& iv = line.blocked;
  size_t out = 0;
  for (size_t k = 1; k < iv.size(); ++k) {
    if (iv[k].s < iv[out].e) {
      iv[out].e = std::max(iv[out].e, iv[k].e);
    } else {
      iv[++out] = iv[k];
    }
  }
  if (!iv.empty()) iv.resize(out + 1);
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

int64_t Router::MoveCost(Pt p, Pt q, int rules) {
  const bool horizontal = p.y == q.y;
  const int coord = horizontal ? p.y : p.x;
  const int a = horizontal ? std::min(p.x, q.x) : std::min(p.y, q.y);
  const int b = horizontal ? std::max(p.x, q.x) : std::max(p.y, q.y);
  Axis& along = horizontal ? ys_ : xs_;
  Axis& across = horizontal ? xs_ : ys_;
  Line* line = along.Get(coord);
  int64_t cost = b - a;
  if (rules == kLinesCheap) {
    if (!line) return cost;
    if (OverlapOpen(Blocked(*line, horizontal, coord), a, b, false) > 0) return -1;
    if (along.IsOccupied(coord)) cost += kCheapSharedCost * OccOverlap(*line, a, b);
    return cost;
  }
  if (line) {
    const auto& blocked = Blocked(*line, horizontal, coord);
    if (!blocked.empty()) {
      const int64_t v = OverlapOpen(blocked, a, b, rules == kAllSoft);
      if (v > 0) {
        if (rules != kAllSoft) return -1;
        cost += kViolationCost * v;
      }
    }
    if (along.IsOccupied(coord) && OccTouches(*line, a, b)) {
      const int64_t shared = OccOverlap(*line, a, b);
      if (shared > 0 && rules == kStrict) return -1;
      cost += shared > 0 ? (rules == kAllSoft ? kSharedCost : kNudgedCost) * shared : kTouchCost;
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

bool Router::MoveAllowed(Pt p, Pt q) {
  const bool horizontal = p.y == q.y;
  const int coord = horizontal ? p.y : p.x;
  const int a = horizontal ? std::min(p.x, q.x) : std::min(p.y, q.y);
  const int b = horizontal ? std::max(p.x, q.x) : std::max(p.y, q.y);
  Axis& along = horizontal ? ys_ : xs_;
  Line* line = along.Get(coord);
  if (!line) return true;
  if (OverlapOpen(Blocked(*line, horizontal, coord), a, b, false) > 0) return false;
  return !along.IsOccupied(coord) || OccOverlap(*line, a, b) == 0;
}

int64_t Router::StubPenalty(Pt p, Pt q, int rules, bool& ok) {
  ok = true;
  const int x1 = std::min(p.x, q.x), x2 = std::max(p.x, q.x);
  const int y1 = std::min(p.y, q.y), y2 = std::max(p.y, q.y);
  int64_t pen = 0;
  bool hit = false;
  rectGrid_.Visit(x1, y1, x2, y2, [&](int id) {
    if (SegmentHitsOpenRect(x1, y1, x2, y2, rects_[static_cast<size_t>(id)], 0)) hit = true;
  });
  if (hit) {
    ok = rules == kAllSoft;
    pen += kViolationCost * (x2 - x1 + y2 - y1);
  }
  if (rules == kLinesCheap) return pen;
  const bool horizontal = p.y == q.y;
  Axis& along = horizontal ? ys_ : xs_;
  if (Line* line = along.Get(horizontal ? p.y : p.x);
      line && OccTouches(*line, horizontal ? x1 : y1, horizontal ? x2 : y2)) {
    const int64_t shared = OccOverlap(*line, horizontal ? x1 : y1, horizontal ? x2 : y2);
    if (shared > 0 && rules == kStrict) ok = false;
    pen += shared > 0 ? (rules == kAllSoft ? kSharedCost : kNudgedCost) * shared : kTouchCost;
  }
  return pen;
}

void Router::BuildEdgeField(int side) {
  EdgeField& f = edgeField_[side];
  f.ready = true;
  const int xlo = xs_.Lo(), ylo = ys_.Lo();
  // The finest raster whose field fits the budget.
  const int64_t budget = std::clamp(kFieldCellsPerRect * static_cast<int64_t>(rects_.size()),
                                    kFieldMinCells, kFieldMaxCells);
  const int64_t spanX = int64_t{xs_.Hi()} - xlo, spanY = int64_t{ys_.Hi()} - ylo;
  int r = kFieldCell;
  while ((spanX / r + 1) * (spanY / r + 1) > budget) r += kFieldCell;
  fieldCell_ = r;
  fieldNx_ = static_cast<int>(spanX / r + 1);
  fieldNy_ = static_cast<int>(spanY / r + 1);
  // Cell (i, j) sits at (i + 1) + (j + 1) * stride, inside a frame of closed cells, so that the
  // walk needs no bounds tests. A cell is closed when a grown rectangle covers the middle
  // kFieldCell of it (its centre on the finest raster), so a channel wider than kFieldCell
  // always keeps a row of open cells and the distance never exceeds the way through it.
  const size_t stride = static_cast<size_t>(fieldNx_) + 2;
  const size_t n = stride * (static_cast<size_t>(fieldNy_) + 2);
  f.d.assign(n, kFieldClosed);
  for (int j = 0; j < fieldNy_; ++j) {
    std::fill_n(
        f.d.begin() + static_cast<std::ptrdiff_t>((static_cast<size_t>(j) + 1) * stride + 1),
        fieldNx_, kFieldUnreached);
  }
  const int64_t hw = (r - kFieldCell) / 2;
  for (const IRect& rc : rects_) {
    const int64_t l = int64_t{rc.xMin} - clear_, h = int64_t{rc.xMax} + clear_;
    const int64_t t = int64_t{rc.yMin} - clear_, b = int64_t{rc.yMax} + clear_;
    const int i0 = static_cast<int>(std::max<int64_t>(0, (l - xlo - r / 2) / r));
    const int j0 = static_cast<int>(std::max<int64_t>(0, (t - ylo - r / 2) / r));
    for (int j = j0; j < fieldNy_; ++j) {
      const int64_t cy = int64_t{ylo} + int64_t{j} * r + r / 2;
      if (cy + hw >= b) break;
      if (cy - hw <= t) continue;
      uint16_t* row = f.d.data() + (static_cast<size_t>(j) + 1) * stride + 1;
      for (int i = i0; i < fieldNx_; ++i) {
        const int64_t cx = int64_t{xlo} + int64_t{i} * r + r / 2;
        if (cx + hw >= h) break;
        if (cx - hw > l) row[i] = kFieldClosed;
      }
    }
  }
  // Breadth first from the cells of the edge's column that lie inside the drawing, one
  // distance at a time, so that only the frontier is held.
  const int xe = side == 0 ? 1 : width_ - 2;
  const size_t ie = static_cast<size_t>(std::clamp((xe - xlo) / r, 0, fieldNx_ - 1)) + 1;
  std::vector<uint32_t>& cur = frontier_;
  std::vector<uint32_t>& next = nextFrontier_;
  cur.clear();
  for (int j = 0; j < fieldNy_; ++j) {
    const int64_t cy = int64_t{ylo} + int64_t{j} * r + r / 2;
    const size_t k = (static_cast<size_t>(j) + 1) * stride + ie;
    if (cy < 1 || cy > height_ - 2 || f.d[k] != kFieldUnreached) continue;
    f.d[k] = 0;
    cur.push_back(static_cast<uint32_t>(k));
  }
  uint16_t* d = f.d.data();
  const std::ptrdiff_t w = static_cast<std::ptrdiff_t>(stride);
  const std::ptrdiff_t steps[4] = {1, w, -1, -w};
  for (uint32_t level = 1; !cur.empty(); ++level) {
    // Far cells keep the largest value: the estimate stays below the real distance.
    const uint16_t value = static_cast<uint16_t>(std::min<uint32_t>(level, kFieldFar));
    next.clear();
    for (const uint32_t k : cur) {
      for (const std::ptrdiff_t st : steps) {
        const std::ptrdiff_t m = static_cast<std::ptrdiff_t>(k) + st;  // never in the frame
        if (d[m] != kFieldUnreached) continue;
        d[m] = value;
        next.push_back(static_cast<uint32_t>(m));
      }
    }
    cur.swap(next);
  }
  // The frontiers of a large field are the only buffers that grow with it.
  std::vector<uint32_t>().swap(cur);
  std::vector<uint32_t>().swap(next);
}

int64_t Router::EdgeDistance(int side, int x, int y) {
  if (!edgeField_[side].ready) BuildEdgeField(side);
  const size_t i = static_cast<size_t>(std::clamp((x - xs_.Lo()) / fieldCell_, 0, fieldNx_ - 1));
  const size_t j = static_cast<size_t>(std::clamp((y - ys_.Lo()) / fieldCell_, 0, fieldNy_ - 1));
  const uint16_t d = edgeField_[side].d[(j + 1) * (static_cast<size_t>(fieldNx_) + 2) + i + 1];
  return d >= kFieldUnreached ? -1 : int64_t{d} * fieldCell_;
}

void Router::EstimateParts(int x, int y, int dir, const End& t, int64_t& dist, int& bends) {
  const int64_t dx = int64_t{t.p.x} - x;
  bends = LeastBendsTo(x, y, dir, t);
  if (t.kind == kEdgeEnd) {
    // The way to the edge round the rectangles: longer than the straight run when a rectangle
    // stands in the way, and then the line has to step aside and turn back.
    dist = std::abs(dx);
    const int side = t.p.x * 2 <= width_ ? 0 : 1;
    const int64_t around = EdgeDistance(side, x, y);
    if (around > dist + 2 * fieldCell_) {
      dist = around - 2 * fieldCell_;
      if (bends == 0 && !softSearch_) bends = 2;
    }
    return;
  }
  dist = std::abs(dx) + std::abs(int64_t{t.p.y} - y);
}

namespace {

inline uint64_t NodeKey(int x, int y, int dir, int xlo, int ylo) {
  return (uint64_t(uint32_t(x - xlo)) << 32) | (uint64_t(uint32_t(y - ylo)) << 3) | uint64_t(dir);
}

inline size_t HashSlot(uint64_t key, size_t mask) {
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 24) & mask;
}

}  // namespace

int Router::FindNode(uint64_t key, size_t& slot) const {
  const size_t mask = hash_.size() - 1;
  size_t h = HashSlot(key, mask);
  while (hash_[h].stamp == hashCur_) {
    if (hash_[h].key == key) {
      slot = h;
      return hash_[h].val;
    }
    h = (h + 1) & mask;
  }
  slot = h;
  return -1;
}

int Router::LeastBendsTo(int x, int y, int dir, const End& t) const {
  const int64_t dx = int64_t{t.p.x} - x;
  if (t.kind == kEdgeEnd) return EdgeLeastBends(dir, dx, Opposite(t.dir));
  return LeastBends(dir, dx, int64_t{t.p.y} - y, t.kind == kPortEnd ? Opposite(t.dir) : kNoDir);
}

int Router::PushNode(int x, int y, int dir, int parent, int64_t g, const End& t, int bends,
                     const size_t* knownSlot, int knownIdx) {
  // With a bend limit the estimate is needed first: its bends decide whether to enter at all.
  int64_t dist = 0;
  int least = 0;
  bool estimated = false;
  if (bendLimit_ > 0) {
    if (dir < 4) EstimateParts(x, y, dir, t, dist, least), estimated = true;
    if (bends + least >= bendLimit_) return -1;
  }
  if (nodes_.size() * 2 >= hash_.size()) {
    knownSlot = nullptr;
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
  size_t h = 0;
  int idx = knownIdx;
  if (knownSlot) {
    h = *knownSlot;
  } else {
    idx = FindNode(key, h);
  }
  if (idx >= 0) {
    Node& nd = nodes_[static_cast<size_t>(idx)];
    if (nd.closed || nd.g <= g) return idx;
    nd.g = g;
    nd.parent = parent;
    nd.bends = bends;
  } else {
    idx = static_cast<int>(nodes_.size());
    if (!estimated && dir < 4) EstimateParts(x, y, dir, t, dist, least);
    nodes_.push_back(Node{x, y, dir, parent, g, false, static_cast<int8_t>(least), bends, dist});
    hash_[h] = HashEntry{key, idx, hashCur_};
  }
  HeapPush(heap_, HeapItem{g + Estimate(nodes_[static_cast<size_t>(idx)]), g, idx});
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

bool Router::Search(const End& s, const End& t, int rules, std::vector<Pt>& out) {
  softSearch_ = rules == kAllSoft;
  weight_ = 1;
  bendMul_ = bendBase_;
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
    targetStub = clear_ + StubPenalty(t.p, t.tip, rules, ok);
    if (!ok) return false;
  }
  if (s.kind == kPortEnd) {
    bool ok = true;
    const int64_t g = clear_ + StubPenalty(s.p, s.tip, rules, ok);
    if (!ok) return false;
    PushNode(s.tip.x, s.tip.y, s.dir, -1, g, t, 0);
  } else if (s.kind == kEdgeEnd) {
    for (Pt p = Step(Pt{s.p.x, 0}, kSouth); p.y != Axis::kNone && p.y <= height_ - 2;
         p = Step(p, kSouth)) {
      PushNode(s.p.x, p.y, s.dir, -1, 0, t, 0);
    }
  } else {
    for (int d = 0; d < 4; ++d) PushNode(s.p.x, s.p.y, d, -1, 0, t, 0);
  }

  int goal = -1;
  int expansions = 0;
  // A state that ends the line; the least costly one entered so far, and when the first was.
  auto isGoal = [&](const Node& nd) {
    if (nd.dir == kGoalDir) return true;
    if (t.kind == kEdgeEnd)
      return nd.x == t.p.x && nd.dir == Opposite(t.dir) && nd.y >= 1 && nd.y <= height_ - 2 &&
             (nd.parent >= 0 || s.kind == kPortEnd);
    return t.kind == kFreeEnd && nd.x == t.p.x && nd.y == t.p.y;
  };
  const bool graceOnly = rules == kLinesSoft || rules == kLinesCheap;
  int bestGoal = -1, goalSeen = -1;
  auto noteGoal = [&](int idx) {
    if (!graceOnly || idx < 0 || !isGoal(nodes_[static_cast<size_t>(idx)])) return;
    if (goalSeen < 0) goalSeen = expansions;
    if (bestGoal < 0 ||
        nodes_[static_cast<size_t>(idx)].g < nodes_[static_cast<size_t>(bestGoal)].g)
      bestGoal = idx;
  };
  while (!heap_.empty()) {
    if (graceOnly && bestGoal >= 0 && expansions - goalSeen >= kGoalGrace) {
      goal = bestGoal;
      break;
    }
    const HeapItem item = HeapPop(heap_);
    Node cur = nodes_[static_cast<size_t>(item.idx)];
    if (cur.closed || item.g != cur.g) continue;
    nodes_[static_cast<size_t>(item.idx)].closed = true;
    if (cur.dir == kGoalDir) {
      goal = item.idx;
      break;
    }
    // A start node has not moved yet (but for a port's stub): it cannot have arrived heading
    // into the edge, even when it lies on the edge's column.
    if (t.kind == kEdgeEnd && cur.x == t.p.x && cur.dir == Opposite(t.dir) && cur.y >= 1 &&
        cur.y <= height_ - 2 && (cur.parent >= 0 || s.kind == kPortEnd)) {
      goal = item.idx;
      break;
    }
    if (t.kind == kFreeEnd && cur.x == t.p.x && cur.y == t.p.y) {
      goal = item.idx;
      break;
    }
    if (++expansions > budget_) break;
    // Least cost first; a search that runs long turns greedier in place, keeping its work.
    const bool greedier = rules != kStrict && stage == kStages && weight_ < kMaxWeight &&
                          expansions > kStageAt[kStages - 1] &&
                          (expansions - kStageAt[kStages - 1]) % kGreedierEvery == 0;
    if ((stage < kStages && expansions == kStageAt[stage]) || greedier) {
      if (greedier) {
        weight_ *= 2;
      } else {
        weight_ = kStageWeight[stage++];
        bendMul_ = bendBase_ * (stage <= kBendStages ? weight_ : 1);
      }
      for (HeapItem& it : heap_) it.f = it.g + Estimate(nodes_[static_cast<size_t>(it.idx)]);
      HeapMake(heap_);
    }
    const Pt p{cur.x, cur.y};
    if (t.kind == kPortEnd && p == t.tip && cur.dir != t.dir) {
      const int64_t g =
          cur.g + targetStub + (cur.dir != Opposite(t.dir) ? kBendCost * bendMul_ : 0);
      noteGoal(PushNode(t.p.x, t.p.y, kGoalDir, item.idx, g, t,
                        cur.bends + (cur.dir != Opposite(t.dir) ? 1 : 0)));
    }
    // A line leaves an edge at right angles to it: no turn where it starts.
    const bool edgeStart = s.kind == kEdgeEnd && cur.parent < 0;
    for (int turn : {0, 1, 3}) {
      if (turn && edgeStart) continue;
      const int nd = (cur.dir + turn) & 3;
      const Pt q = Step(p, nd);
      if (q.x == Axis::kNone || q.y == Axis::kNone) continue;
      // A closed state is never entered again: skip the cost of the move there.
      size_t slot = 0;
      const int known = FindNode(NodeKey(q.x, q.y, nd, xs_.Lo(), ys_.Lo()), slot);
      if (known >= 0 && nodes_[static_cast<size_t>(known)].closed) continue;
      const int64_t move = MoveCost(p, q, rules);
      if (move < 0) continue;
      noteGoal(PushNode(q.x, q.y, nd, item.idx, cur.g + move + (turn ? kBendCost * bendMul_ : 0), t,
                        cur.bends + (turn ? 1 : 0), &slot, known));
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
  int64_t cost = clear_ + StubPenalty(s.p, s.tip, kStrict, ok);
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
      const int64_t move = MoveCost(p, q, kStrict);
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
  // A port on the edge's column facing up or down has to leave the column and come back to
  // it heading for the edge, which the runs below never do: left to the search.
  if (s.dir != h && s.p.x == xe) return false;
  const bool west = h == kWest;
  // With `apart` set, the plan also keeps the spacing from earlier lines: no run or jog comes
  // closer than that beside one.
  bool apart = false;
  auto stepOk = [&](Pt p, int d, Pt& q) {
    q = Step(p, d);
    if (q.x == Axis::kNone || q.y == Axis::kNone) return false;
    return MoveAllowed(p, q) && !(apart && CloseBeside(p, q));
  };
  // Where a run from x towards the edge along row y meets the first stretch of an earlier line
  // on `line` (row y itself, or a row beside it), starting from the limit r.
  auto stopAt = [&](const Line& line, int x, int r) {
    if (line.occ.empty()) return r;
    if (west) {
      const auto k = std::lower_bound(line.occ.begin(), line.occ.end(), x,
                                      [](const Interval& iv, int v) { return iv.s < v; });
      if (k != line.occ.begin()) r = std::max(r, std::min(std::prev(k)->e, x));
    } else {
      const auto j = std::upper_bound(line.occ.begin(), line.occ.end(), x,
                                      [](int v, const Interval& iv) { return v < iv.e; });
      if (j != line.occ.end()) r = std::min(r, std::max(j->s, x));
    }
    return r;
  };
  // How far a row runs clear from x towards the edge: to the first grown rectangle or the
  // first stretch of an earlier line along it (or, with `apart`, beside it).
  auto reach = [&](int y, int x) {
    int r = xe;
    Line& line = ys_.Ensure(y);
    const auto& blocked = Blocked(line, true, y);
    if (west) {
      auto it = std::upper_bound(blocked.begin(), blocked.end(), x,
                                 [](int v, const Interval& iv) { return v < iv.e; });
      if (it != blocked.begin()) r = std::max(r, std::prev(it)->e);
    } else {
      auto it = std::lower_bound(blocked.begin(), blocked.end(), x,
                                 [](const Interval& iv, int v) { return iv.s < v; });
      if (it != blocked.end()) r = std::min(r, it->s);
    }
    if (ys_.IsOccupied(y)) r = stopAt(line, x, r);
    if (apart && spacing_ > 1 && ys_.OccupiedNear(y, spacing_ - 1)) {
      for (int k = 1; k < spacing_; ++k) {
        for (int side : {y - k, y + k}) {
          if (ys_.IsOccupied(side)) r = stopAt(*ys_.Get(side), x, r);
        }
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
  constexpr int kApartTries = 2;  // runs of a plan again keeping the spacing
  constexpr size_t kApartJogPlaces = 4;
  int tries = 0;
  struct Jog {
    int64_t score;
    Pt at, to;
  };
  std::function<bool(std::vector<Pt>&, Pt, int)> plan = [&](std::vector<Pt>& path, Pt cur,
                                                            int jogsLeft) {
    if (++tries > (apart ? kApartTries : kTries)) return false;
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
    const size_t places = apart ? kApartJogPlaces : kJogPlaces;
    const size_t first = stops.size() > places ? stops.size() - places : 0;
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
  std::vector<Pt> r;
  int64_t best = -1;
  // Plans of at most maxJogs jogs and maxSize vertices.
  auto planAll = [&](int maxJogs, size_t maxSize) {
    std::vector<std::vector<Pt>> cands;
    tries = 0;
    if (s.dir == h) {
      r = {s.p};
      if (plan(r, s.tip, maxJogs)) cands.push_back(r);
    } else {
      // The port faces across the edge's heading: leave along the stub, then turn for the edge.
      Pt y1 = s.tip;
      for (int n = 0; n < 4; ++n) {
        r = {s.p, y1};
        tries = 0;
        if (plan(r, y1, maxJogs)) cands.push_back(r);
        Pt next;
        if (!stepOk(y1, s.dir, next)) break;
        y1 = next;
      }
    }
    for (std::vector<Pt>& c : cands) {
      SimplifyPath(c);
      if (c.size() > maxSize) continue;
      const int64_t cost = PathCost(s, c);
      if (cost >= 0 && (best < 0 || cost < best)) {
        best = cost;
        out = c;
      }
    }
  };
  planAll(kJogs, std::numeric_limits<size_t>::max());
  if (best < 0) return false;
  // A plan that runs closer than the spacing beside an earlier line (past its stub) has its
  // close stretches moved aside (KeepApart); one still close is planned again keeping the
  // spacing, in a short look (a few runs, jogs from the last stops of a run only). The
  // cheaper plan, as the search counts it, is taken, unless it has more bends: closeness costs
  // a unit a unit, so a long close stretch would otherwise buy two jogs, and on a crowded
  // drawing the next lines pay for those corners.
  auto runsClose = [&] {
    for (size_t i = 0; i + 1 < out.size(); ++i) {
      const Pt a = i == 0 ? s.tip : out[i];
      if (a != out[i + 1] && CloseBeside(a, out[i + 1])) return true;
    }
    return false;
  };
  if (!runsClose()) return true;
  KeepApart(s, t, out);
  if (!runsClose()) return true;
  const size_t bound = out.size();
  apart = true;
  // Every jog adds two bends (but for one that goes on along a stub that faces across).
  planAll(static_cast<int>(bound - 1) / 2, bound);
  return true;
}

bool Router::SegmentShared(Pt p, Pt q) {
  const bool horizontal = p.y == q.y;
  Axis& along = horizontal ? ys_ : xs_;
  const int coord = horizontal ? p.y : p.x;
  if (!along.IsOccupied(coord)) return false;
  const Line* line = along.Get(coord);
  return line && OccOverlap(*line, horizontal ? std::min(p.x, q.x) : std::min(p.y, q.y),
                            horizontal ? std::max(p.x, q.x) : std::max(p.y, q.y)) > 0;
}

bool Router::SegmentNearRect(Pt p, Pt q, int grow) const {
  const int x1 = std::min(p.x, q.x), x2 = std::max(p.x, q.x);
  const int y1 = std::min(p.y, q.y), y2 = std::max(p.y, q.y);
  bool hit = false;
  rectGrid_.Visit(x1 - grow, y1 - grow, x2 + grow, y2 + grow, [&](int id) {
    if (!hit && SegmentHitsOpenRect(x1, y1, x2, y2, rects_[static_cast<size_t>(id)], grow))
      hit = true;
  });
  return hit;
}

bool Router::PathClear(const End& s, const End& t, const std::vector<Pt>& path) {
  const size_t n = path.size();
  if (n < 2 || (path.front() != s.p && s.kind != kEdgeEnd)) return false;
  if (path.back() != t.p && t.kind != kEdgeEnd) return false;
  for (const End* e : {&s, &t}) {
    if (e->kind != kEdgeEnd) continue;
    const Pt& v = e == &s ? path.front() : path.back();
    if (v.x != e->p.x || v.y < 1 || v.y > height_ - 2) return false;
  }
  for (size_t k = 0; k + 1 < n; ++k) {
    Pt p = path[k], q = path[k + 1];
    const int d = SegmentDir(p, q);
    if (d == kNoDir || !xs_.InRange(q.x) || !ys_.InRange(q.y)) return false;
    if (k == 0 && s.kind != kFreeEnd && d != s.dir) return false;
    if (k + 2 == n && t.kind != kFreeEnd && d != Opposite(t.dir)) return false;
    if (SegmentShared(p, q)) return false;
    // A stub may pass inside its own rectangle's clearance, never inside a rectangle.
    const int64_t len = Len(p, q);
    if (k == 0 && s.kind == kPortEnd) {
      if (len < clear_ || SegmentNearRect(p, s.tip, 0)) return false;
      p = s.tip;
    }
    if (k + 2 == n && t.kind == kPortEnd) {
      if (len < clear_ || SegmentNearRect(t.tip, q, 0)) return false;
      q = t.tip;
    }
    if (p != q && SegmentDir(p, q) == d && SegmentNearRect(p, q, clear_)) return false;
  }
  return true;
}

void Router::Nudge(const End& s, const End& t, std::vector<Pt>& path) {
  // Offsets to try, nearest first: whole tracks at the spacing, then anything closer.
  std::vector<int> offsets;
  for (int m = 1; m <= kNudgeTracks; ++m)
    offsets.insert(offsets.end(), {m * spacing_, -m * spacing_});
  for (int d = 1; d < kNudgeTracks * spacing_; ++d) {
    if (d % spacing_ != 0) offsets.insert(offsets.end(), {d, -d});
  }
  auto edgeEndsInside = [&](const std::vector<Pt>& cand) {
    for (const End* e : {&s, &t}) {
      if (e->kind != kEdgeEnd) continue;
      const Pt& v = e == &s ? cand.front() : cand.back();
      if (v.y < 1 || v.y > height_ - 2) return false;
    }
    return true;
  };
  // Moves segment k of `path` (neither end's if that end is a port or a free point) to the
  // first offset where it and its neighbours are clear.
  auto move = [&](std::vector<Pt>& p, size_t k) {
    if (k == 0 && s.kind != kEdgeEnd) return false;
    if (k + 2 == p.size() && t.kind != kEdgeEnd) return false;
    const bool horizontal = p[k].y == p[k + 1].y;
    const int before = k > 0 ? SegmentDir(p[k - 1], p[k]) : kNoDir;
    const int after = k + 2 < p.size() ? SegmentDir(p[k + 1], p[k + 2]) : kNoDir;
    for (int off : offsets) {
      std::vector<Pt> cand = p;
      for (size_t i : {k, k + 1}) (horizontal ? cand[i].y : cand[i].x) += off;
      // Only within the grid, where the line's stretches can be recorded.
      if (!xs_.InRange(cand[k].x) || !ys_.InRange(cand[k].y) || !xs_.InRange(cand[k + 1].x) ||
          !ys_.InRange(cand[k + 1].y))
        continue;
      // The neighbouring segments may shrink to nothing but may not turn round.
      if (k > 0 && before != kNoDir && cand[k - 1] != cand[k] &&
          SegmentDir(cand[k - 1], cand[k]) != before)
        continue;
      if (k + 2 < cand.size() && after != kNoDir && cand[k + 1] != cand[k + 2] &&
          SegmentDir(cand[k + 1], cand[k + 2]) != after)
        continue;
      if (!edgeEndsInside(cand)) continue;
      bool fine = true;
      // Only the moved segment and its two neighbours changed.
      const size_t lo = k > 0 ? k - 1 : 0, hi = std::min(cand.size() - 1, k + 2);
      for (size_t i = lo; i < hi && fine; ++i) {
        if (cand[i] == cand[i + 1]) continue;
        if (SegmentShared(cand[i], cand[i + 1])) fine = false;
        const bool stubFirst = i == 0 && s.kind == kPortEnd;
        const bool stubLast = i + 2 == cand.size() && t.kind == kPortEnd;
        Pt a = cand[i], b = cand[i + 1];
        if (stubFirst) a = s.tip;
        if (stubLast) b = t.tip;
        if ((stubFirst || stubLast) && Len(cand[i], cand[i + 1]) < clear_) fine = false;
        if (fine && a != b && SegmentNearRect(a, b, clear_)) fine = false;
      }
      if (!fine) continue;
      p.swap(cand);
      return true;
    }
    return false;
  };
  // A shared stretch in an end segment beyond a port's stub: turn a little past the stub tip
  // (two vertices at one point, apart once the rest of the segment moves aside).
  auto splitEnd = [&](bool first) {
    const End& e = first ? s : t;
    const size_t n = path.size();
    if (n < 2 || e.kind != kPortEnd) return;
    const Pt far = first ? path[1] : path[n - 2];
    if (!SegmentShared(e.p, far) || SegmentShared(e.p, e.tip)) return;
    const int64_t len = Len(e.p, far);
    for (int64_t j = clear_; j < len && j <= clear_ + kNudgeTracks * spacing_; ++j) {
      const Pt m{e.p.x + DirDx(e.dir) * static_cast<int>(j),
                 e.p.y + DirDy(e.dir) * static_cast<int>(j)};
      if (SegmentShared(e.p, m)) return;
      std::vector<Pt> cand = path;
      cand.insert(first ? cand.begin() + 1 : cand.end() - 1, {m, m});
      if (move(cand, first ? 2 : cand.size() - 4)) {
        path.swap(cand);
        return;
      }
    }
  };
  splitEnd(true);
  splitEnd(false);
  for (int round = 0; round < 2; ++round) {
    bool moved = false;
    for (size_t k = 0; k + 1 < path.size(); ++k) {
      if (path[k] != path[k + 1] && SegmentShared(path[k], path[k + 1]) && move(path, k))
        moved = true;
    }
    if (!moved) break;
  }
  // A segment that cannot move as a whole (a neighbour held by an earlier line, as a stub
  // between two blocks whose facing ports leave a narrow gap) but is shared over part of its
  // length only: it jogs aside in its free part and the shared part moves.
  auto splitInside = [&](size_t k) {
    const Pt p = path[k], q = path[k + 1];
    const int d = SegmentDir(p, q);
    const int64_t len = Len(p, q);
    auto at = [&](Pt from, int dir, int64_t j) {
      return Pt{from.x + DirDx(dir) * static_cast<int>(j),
                from.y + DirDy(dir) * static_cast<int>(j)};
    };
    for (bool head : {true, false}) {
      // Free length from this end: the longest stretch from it that shares nothing.
      const Pt from = head ? p : q;
      const int dir = head ? d : Opposite(d);
      int64_t lo = 0, hi = len;
      while (lo < hi) {
        const int64_t mid = (lo + hi + 1) / 2;
        if (SegmentShared(from, at(from, dir, mid))) {
          hi = mid - 1;
        } else {
          lo = mid;
        }
      }
      const int64_t freeLen = lo;
      if (freeLen < 2 || freeLen >= len) continue;
      // The jog a spacing short of the shared stretch, else half way, else as near the end.
      for (int64_t j : {freeLen - spacing_, freeLen / 2, int64_t{1}, freeLen - 1}) {
        if (j < 1 || j >= freeLen) continue;
        const Pt m = at(from, dir, j);
        std::vector<Pt> cand = path;
        cand.insert(cand.begin() + static_cast<std::ptrdiff_t>(k) + 1, {m, m});
        if (move(cand, head ? k + 2 : k)) {
          path.swap(cand);
          return true;
        }
      }
    }
    return false;
  };
  for (size_t k = 0; k + 1 < path.size(); ++k) {
    if (k == 0 && s.kind != kEdgeEnd) continue;
    if (k + 2 == path.size() && t.kind != kEdgeEnd) continue;
    if (path[k] != path[k + 1] && SegmentShared(path[k], path[k + 1]) && splitInside(k)) k += 2;
  }
  SimplifyPath(path);
}

bool Router::CloseBeside(Pt p, Pt q) { return CloseLength(p, q, true) > 0; }

int64_t Router::CloseLength(Pt p, Pt q, bool any) {
  const bool horizontal = p.y == q.y;
  Axis& along = horizontal ? ys_ : xs_;
  const int coord = horizontal ? p.y : p.x;
  if (p == q || spacing_ <= 1 || !along.OccupiedNear(coord, spacing_ - 1)) return 0;
  const int a = horizontal ? std::min(p.x, q.x) : std::min(p.y, q.y);
  const int b = horizontal ? std::max(p.x, q.x) : std::max(p.y, q.y);
  int64_t total = 0;
  for (int k = 1; k < spacing_; ++k) {
    for (int side : {coord - k, coord + k}) {
      const Line* near = along.IsOccupied(side) ? along.Get(side) : nullptr;
      if (near) total += OccOverlap(*near, a, b);
      if (any && total > 0) return total;
    }
  }
  return total;
}

void Router::KeepApart(const End& s, const End& t, std::vector<Pt>& path) {
  const std::vector<Pt> before = path;
  bool moved = false;
  // Segments between the first and the last vertex: not a port's or a free end's own segment.
  for (size_t k = 1; k + 1 < path.size(); ++k) {
    if (k + 2 == path.size() && t.kind != kEdgeEnd) break;
    const Pt p0 = path[k], p1 = path[k + 1];
    if (p0 == p1 || CloseLength(p0, p1) == 0) continue;
    const bool horizontal = p0.y == p1.y;
    const bool last = k + 2 == path.size();
    if (last && !horizontal) break;  // an edge end keeps its x
    const int dPrev = SegmentDir(path[k - 1], p0);
    const int dNext = last ? kNoDir : SegmentDir(p1, path[k + 2]);
    // The neighbours of the segment change length; their closeness before, to compare.
    const int64_t was = CloseLength(k == 1 && s.kind == kPortEnd ? s.tip : path[k - 1], p0) +
                        (last ? 0 : CloseLength(p1, path[k + 2]));
    for (int m = 1; m <= kNudgeTracks * spacing_; ++m) {
      bool done = false;
      for (int off : {m, -m}) {
        Pt a = p0, b = p1;
        (horizontal ? a.y : a.x) += off;
        (horizontal ? b.y : b.x) += off;
        if (!xs_.InRange(a.x) || !ys_.InRange(a.y) || !xs_.InRange(b.x) || !ys_.InRange(b.y))
          continue;
        if (last && (b.y < 1 || b.y > height_ - 2)) continue;
        // The neighbours may shrink to nothing but may not turn round; a port's segment keeps
        // its stub.
        const Pt prev = path[k - 1];
        if (a != prev && SegmentDir(prev, a) != dPrev) continue;
        if (k == 1 && s.kind == kPortEnd && Len(prev, a) < clear_) continue;
        if (!last && b != path[k + 2] && SegmentDir(b, path[k + 2]) != dNext) continue;
        if (!last && k + 3 == path.size() && t.kind == kPortEnd && Len(b, path[k + 2]) < clear_)
          continue;
        if (CloseLength(a, b) != 0 || !SegmentFree(a, b)) continue;
        const Pt from = k == 1 && s.kind == kPortEnd ? s.tip : prev;
        if (from != a && (SegmentShared(prev, a) || SegmentNearRect(from, a, clear_))) continue;
        if (!last && b != path[k + 2]) {
          const Pt to = k + 3 == path.size() && t.kind == kPortEnd ? t.tip : path[k + 2];
          if (SegmentShared(b, path[k + 2]) || (b != to && SegmentNearRect(b, to, clear_)))
            continue;
        }
        if (CloseLength(from, a) + (last ? 0 : CloseLength(b, path[k + 2])) > was) continue;
        path[k] = a;
        path[k + 1] = b;
        moved = done = true;
        break;
      }
      if (done) break;
    }
  }
  if (!moved) return;
  SimplifyPath(path);
  if (!PathClear(s, t, path)) path = before;
}

bool Router::SegmentFree(Pt p, Pt q) {
  if (p == q) return true;
  if (!xs_.InRange(p.x) || !ys_.InRange(p.y) || !xs_.InRange(q.x) || !ys_.InRange(q.y))
    return false;
  if (SegmentShared(p, q) || SegmentNearRect(p, q, clear_)) return false;
  return !CloseBeside(p, q);
}

void Router::Straighten(const End& s, const End& t, std::vector<Pt>& path) {
  auto turnsBack = [](Pt a, Pt b, Pt c) {
    const int d1 = SegmentDir(a, b), d2 = SegmentDir(b, c);
    return d1 != kNoDir && d2 != kNoDir && d2 == Opposite(d1);
  };
  bool changed = true;
  while (changed && path.size() >= 4) {
    changed = false;
    const size_t n = path.size();
    // An edge end may move along its edge: a straight run from a later vertex to the edge.
    for (int side = 0; side < 2 && !changed; ++side) {
      const End& e = side == 0 ? s : t;
      if (e.kind != kEdgeEnd) continue;
      for (size_t m = 1; m + 1 < n && !changed; ++m) {
        const size_t j = side == 0 ? n - 1 - m : m;  // the vertex that keeps its place
        const Pt v = path[j];
        const Pt edge{e.p.x, v.y};
        if (v.y < 1 || v.y > height_ - 2) continue;
        if (SegmentDir(side == 0 ? edge : v, side == 0 ? v : edge) !=
            (side == 0 ? e.dir : Opposite(e.dir)))
          continue;
        const Pt next = side == 0 ? path[j + 1] : path[j - 1];
        if (side == 0 ? turnsBack(edge, v, next) : turnsBack(next, v, edge)) continue;
        if (!SegmentFree(edge, v)) continue;
        std::vector<Pt> cand;
        if (side == 0) {
          cand.push_back(edge);
          cand.insert(cand.end(), path.begin() + static_cast<std::ptrdiff_t>(j), path.end());
        } else {
          cand.assign(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(j) + 1);
          cand.push_back(edge);
        }
        SimplifyPath(cand);
        if (cand.size() < n && PathClear(s, t, cand)) {
          path.swap(cand);
          changed = true;
        }
      }
    }
    // Between two vertices clear of the end segments: one corner, or none, where clear.
    for (size_t i = 1; i + 2 < n && !changed; ++i) {
      for (size_t j = n - 2; j >= i + 2 && !changed; --j) {
        const Pt a = path[i], b = path[j];
        for (const Pt c : {Pt{b.x, a.y}, Pt{a.x, b.y}}) {
          if (turnsBack(path[i - 1], a, c == a ? b : c) ||
              turnsBack(c == b ? a : c, b, path[j + 1]))
            continue;
          if (!SegmentFree(a, c) || !SegmentFree(c, b)) continue;
          std::vector<Pt> cand(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(i) + 1);
          cand.push_back(c);
          cand.insert(cand.end(), path.begin() + static_cast<std::ptrdiff_t>(j), path.end());
          SimplifyPath(cand);
          if (cand.size() < n && PathClear(s, t, cand)) {
            path.swap(cand);
            changed = true;
            break;
          }
        }
      }
    }
  }
}

void Router::RerouteForFewerBends(const End& s, const End& t, std::vector<Pt>& path) {
  const int bends = static_cast<int>(path.size()) - 2;
  if (bends < LeastBendsTo(s.p.x, s.p.y, s.dir, t) + kRerouteExcess) return;
  // Every state that cannot end with fewer bends than the line has is dropped, so a search
  // that finds a line has found a better one.
  std::vector<Pt> alt;
  bendBase_ = kRerouteBendMul;
  bendLimit_ = bends;
  budget_ = kRerouteBudget;
  const bool found = Search(s, t, kStrict, alt);
  bendBase_ = 1;
  bendLimit_ = 0;
  budget_ = kMaxExpansions;
  if (!found) return;
  Straighten(s, t, alt);
  if (alt.size() < path.size()) path.swap(alt);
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
  // Between two edge ends, or from a point on an edge's own column, the line may have no row
  // of its own to reach the edge on: the middle row of the drawing is one.
  if (height_ >= 3 && (s.kind == kEdgeEnd || t.kind == kEdgeEnd) &&
      (s.kind == t.kind || s.p.x == t.p.x))
    addLine(ys_, height_ / 2);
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
    // it floods every row. A planned line of few jogs is taken instead (one with more bends
    // than its ends need is searched again for fewer below); with no plan the search runs in
    // full.
    std::vector<Pt> planned;
    if (EdgeShortcut(from, to, planned)) {
      result.path = std::move(planned);
      found = true;
    }
  }
  if (!found && !crowded) found = Search(from, to, kStrict, result.path);
  if (!found && !crowded) {
    // No clear line (or none found in time): keep clear of the rectangles and run along
    // earlier lines where there is no other way, then move each such stretch to the nearest
    // free track beside it.
    budget_ = kFallbackBudget;
    found = Search(from, to, kLinesSoft, result.path);
    // Failing that, nearly the way round the rectangles alone.
    if (!found) found = Search(from, to, kLinesCheap, result.path);
    budget_ = kMaxExpansions;
    if (found) {
      Nudge(from, to, result.path);
      result.fallback = !PathClear(from, to, result.path);
    }
  }
  if (!found) {
    result.fallback = true;
    budget_ = kFallbackBudget;
    found = Search(from, to, kAllSoft, result.path);
    budget_ = kMaxExpansions;
    if (found) Nudge(from, to, result.path);
  }
  if (found && !result.fallback) {
    Straighten(from, to, result.path);
    if (from.kind == kPortEnd && to.kind == kEdgeEnd) RerouteForFewerBends(from, to, result.path);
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
