/*
 * Streams are routed in the order given, and since they share one area, earlier lines can
 * influence later ones. Entry i of the scene's paths and of the status list both belong to stream
 * i.
 */
#pragma once
// Routes a list of streams through one RoutingArea, the way the store does, and collects the
// results as a checker scene.
#include <vector>

#include "hostapi/RoutingArea.h"
#include "platform/routing/GeomCheck.h"

namespace routing_test {

struct StreamEnds {
  int x1, y1, x2, y2;
};

struct Routed {
  geomcheck::Scene scene;
  std::vector<int> status;
};

inline Routed RouteAll(int width, int height, const std::vector<geomcheck::Rect>& rects,
                       const std::vector<StreamEnds>& streams, int capacity = 256) {
  RoutingArea area(width, height);
  for (const geomcheck::Rect& r : rects) area.AddSolidRect(r.xMin, r.xMax, r.yMax, r.yMin);
  Routed out;
  out.scene.width = width;
  out.scene.height = height;
  out.scene.clearance = area.Clearance();
  out.scene.spacing = area.Spacing();
  out.scene.rects = rects;
  // Keeps the buffers non-empty for a zero or negative capacity, while the router still receives
  // the capacity as given.
  const size_t cap = static_cast<size_t>(capacity > 0 ? capacity : 1);
  std::vector<int> x(cap), y(cap), third(cap, -1);
  for (const StreamEnds& s : streams) {
    area.InstallEndPoints(s.x1, s.y1, s.x2, s.y2);
    int n = -1;
    area.GetSolutionPath(capacity, n, x.data(), y.data(), third.data());
    int tx = 0, ty = 0;
    area.PlaceTag(n, x.data(), y.data(), tx, ty);
    geomcheck::PathInput p;
    for (int i = 0; i < n; ++i)
      p.vertices.push_back({x[static_cast<size_t>(i)], y[static_cast<size_t>(i)]});
    // The requested ends are stored, not the path's own, so the checker can compare the two.
    p.hasEnds = true;
    p.start = {s.x1, s.y1};
    p.end = {s.x2, s.y2};
    p.hasTag = n > 0;
    p.tag = {tx, ty};
    out.scene.paths.push_back(p);
    // Read before the next stream is routed, because the area reports only its latest status.
    out.status.push_back(area.LastRouteStatus());
  }
  return out;
}

}  // namespace routing_test
