#pragma once
// An orthogonal connector router over a drawing area in integer units (x right, y down).
//
// Use: construct the area, add every solid rectangle, then per line InstallEndPoints,
// GetSolutionPath and PlaceTag. Every path returned is orthogonal, starts and ends exactly at
// the installed ends, leaves and enters a rectangle's face at right angles with a stub of
// `Clearance()` units, keeps `Clearance()` away from every rectangle, shares no collinear
// stretch with an earlier path and keeps `Spacing()` from parallel earlier paths where there is
// room. An end given with y = EDGE_Y lies on the left (small x) or right edge at the installed
// x; the router chooses its y. When no such path exists the router returns its fallback (the
// path of least violation, still orthogonal and joined to both ends) and LastRouteStatus()
// says so. docs/routing.md describes the costs, the fallback and capacity truncation.
#include <memory>

#include "hostapi/HostExport.h"

class BF_HOST_API RoutingArea {
 public:
  // y of an end that lies on the left or right edge of the drawing.
  static constexpr int EDGE_Y = -61;

  // Bits of LastRouteStatus().
  static constexpr int ROUTE_CLEAR = 0;
  static constexpr int ROUTE_FALLBACK = 1;   // no clear path exists; the fallback was returned
  static constexpr int ROUTE_TRUNCATED = 2;  // the path had more vertices than the capacity
  static constexpr int ROUTE_NO_ENDS = 4;    // no end points installed, or capacity too small

  RoutingArea(int width, int height);
  RoutingArea(const RoutingArea&) = delete;
  RoutingArea& operator=(const RoutingArea&) = delete;
  ~RoutingArea();

  // A rectangle that lines keep out of: left x, right x, larger (bottom) y, smaller (top) y.
  // The edges may come in either order.
  void AddSolidRect(int xLeft, int xRight, int yBottom, int yTop);

  // Ends of the next path.
  void InstallEndPoints(int x1, int y1, int x2, int y2);

  // Routes the installed ends (once; later calls return the same path) and writes at most
  // `capacity` vertices into x, y and third (third may be null; its values are 0). Returns 1
  // for a complete clear path, 0 for a fallback, a truncated path or no path (count 0).
  int GetSolutionPath(int capacity, int& count, int* x, int* y, int* third);

  // Label position beside the longest horizontal segment of the given line, outside every
  // rectangle and clear of the tags placed before.
  void PlaceTag(int count, const int* x, const int* y, int& tagX, int& tagY);

  // Distance kept from every rectangle and length of the port stubs (default 4, at least 1).
  void SetClearance(int units);
  int Clearance() const;
  // Wanted distance between parallel segments of different paths (default 4, at least 1).
  void SetSpacing(int units);
  int Spacing() const;

  // ROUTE_* bits of the latest GetSolutionPath.
  int LastRouteStatus() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
