#include "hostapi/RoutingArea.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/routing/detail/Router.h"

using routing::detail::Pt;

namespace {

constexpr int kLimit = routing::detail::Router::kMaxCoordinate;

bool InRange(int64_t v) {
  return v >= -kLimit && v <= kLimit;
}

bool InRange(const Pt& p) {
  return InRange(p.x) && InRange(p.y);
}

// Between two ends of which one lies beyond the coordinates the router works in: one corner,
// still orthogonal and joined to both ends, found without the router.
std::vector<Pt> FarFallback(Pt a, Pt b) {
  std::vector<Pt> path{a};
  if (a.x != b.x && a.y != b.y) path.push_back(Pt{b.x, a.y});
  if (!(b == a)) path.push_back(b);
  return path;
}

}  // namespace

struct RoutingArea::Impl {
  Impl(int width, int height) : router(width, height) {}

  routing::detail::Router router;
  bool haveEnds = false;
  bool routed = false;
  Pt from;
  Pt to;
  std::vector<Pt> full;   // the route found for the installed ends
  std::vector<Pt> given;  // what the first GetSolutionPath handed out (and committed)
  bool fallback = false;
  int status = ROUTE_NO_ENDS;
};

RoutingArea::RoutingArea(int width, int height) : impl_(std::make_unique<Impl>(width, height)) {}

RoutingArea::~RoutingArea() = default;

void RoutingArea::AddSolidRect(int xLeft, int xRight, int yBottom, int yTop) {
  // The router works within +-kLimit: a rectangle beyond it cannot meet a path it finds, and
  // one reaching past it is cut there, so that no sum of coordinates overflows.
  const int64_t x0 = std::min(xLeft, xRight), x1 = std::max(xLeft, xRight);
  const int64_t y0 = std::min(yBottom, yTop), y1 = std::max(yBottom, yTop);
  if (x1 < -kLimit || x0 > kLimit || y1 < -kLimit || y0 > kLimit) return;
  auto cut = [](int v) { return std::clamp(v, -kLimit, kLimit); };
  impl_->router.AddRect(cut(xLeft), cut(xRight), cut(yTop), cut(yBottom));
}

void RoutingArea::InstallEndPoints(int x1, int y1, int x2, int y2) {
  impl_->haveEnds = true;
  impl_->routed = false;
  impl_->from = Pt{x1, y1};
  impl_->to = Pt{x2, y2};
}

int RoutingArea::GetSolutionPath(int capacity, int& count, int* x, int* y, int* third) {
  Impl& m = *impl_;
  count = 0;
  if (!m.haveEnds || !x || !y) {
    m.status = ROUTE_NO_ENDS;
    return 0;
  }
  if (!m.routed) {
    if (InRange(m.from) && InRange(m.to)) {
      routing::detail::RouteResult r = m.router.Route(m.from, m.to);
      m.full = std::move(r.path);
      m.fallback = r.fallback;
      m.given = routing::detail::TruncatePath(m.full, capacity);
      m.router.Commit(m.given);
    } else {
      // Not committed: later paths are not pushed aside by a line they cannot meet.
      m.full = FarFallback(m.from, m.to);
      m.fallback = true;
      m.given = routing::detail::TruncatePath(m.full, capacity);
    }
    m.routed = true;
  }
  const std::vector<Pt> out = routing::detail::TruncatePath(m.full, capacity);
  m.status = ROUTE_CLEAR;
  if (m.fallback) m.status |= ROUTE_FALLBACK;
  if (out.size() < m.full.size()) m.status |= ROUTE_TRUNCATED;
  if (out.empty()) m.status |= ROUTE_NO_ENDS;
  for (const Pt& p : out) {
    x[count] = p.x;
    y[count] = p.y;
    if (third) third[count] = 0;
    ++count;
  }
  return m.status == ROUTE_CLEAR ? 1 : 0;
}

void RoutingArea::PlaceTag(int count, const int* x, const int* y, int& tagX, int& tagY) {
  for (int i = 0; x && y && i < count; ++i) {
    if (InRange(x[i]) && InRange(y[i])) continue;
    // A path reaching beyond the router's coordinates: the tag sits on its first vertex.
    tagX = x[0];
    tagY = y[0];
    return;
  }
  const Pt p = impl_->router.PlaceTag(x, y, count);
  tagX = p.x;
  tagY = p.y;
}

void RoutingArea::SetClearance(int units) {
  impl_->router.SetClearance(units);
}
int RoutingArea::Clearance() const {
  return impl_->router.Clearance();
}
void RoutingArea::SetSpacing(int units) {
  impl_->router.SetSpacing(units);
}
int RoutingArea::Spacing() const {
  return impl_->router.Spacing();
}
int RoutingArea::LastRouteStatus() const {
  return impl_->status;
}
