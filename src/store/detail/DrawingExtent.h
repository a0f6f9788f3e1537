#pragma once
// The extent of the stored drawing, shared by the store driver and the unconnected band.

namespace blockflow::detail {

// Name of the drawing-bounds record.
inline constexpr char kBoundsObject[] = "**MAXIMUMS**";

// Neither range nor the drawing is ever smaller than this.
inline constexpr int kMinimumExtent = 1000;

// Width and height of the drawing (and of its routing area) from the x and y ranges.
inline int DrawingWidth(int xRange) {
  return xRange > kMinimumExtent ? xRange : kMinimumExtent;
}
inline int DrawingHeight(int yRange) {
  return yRange + 80 > kMinimumExtent ? yRange + 80 : kMinimumExtent;
}

}  // namespace blockflow::detail
