#include "hostapi/RoutingArea.h"

#include <vector>

#include "platform/routing/detail/Router.h"

using routing::detail::Pt;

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
  impl_->router.AddRect(xLeft, xRight, yTop, yBottom);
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
    routing::detail::RouteResult r = m.router.Route(m.from, m.to);
    m.full = std::move(r.path);
    m.fallback = r.fallback;
    m.given = routing::detail::TruncatePath(m.full, capacity);
    m.router.Commit(m.given);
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
