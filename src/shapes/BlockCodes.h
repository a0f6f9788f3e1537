#pragma once
// Codes and geometry shared by the block shapes: the edge blocks' identifiers and type, the
// markers of unset rectangle edges and sequence values, and the layout grid.

// Type of the four edge blocks.
constexpr int BLOCK_BOUNDARY = -7;

// Fixed identifiers of the edge blocks; equipment identifiers run 1, 2, 3, ...
constexpr int LEFT_SIDE_ID = -1;
constexpr int HIGH_SIDE_ID = -2;
constexpr int LOW_SIDE_ID = -3;
constexpr int RIGHT_SIDE_ID = -4;

// A bounding-rectangle edge that is not set.
constexpr int RANGE_UNSET = -18;

// Initial value of both sequence fields (only the left edge's rightSeq and the right edge's
// leftSeq are 0).
constexpr int SEQ_UNSET = 0x1000000;

// Layout grid: column c, row r is centred at (GRID_COLUMN_SPACING * (c + 1),
// GRID_ROW_SPACING * (r + 1)).
constexpr int GRID_COLUMN_SPACING = 80;
constexpr int GRID_ROW_SPACING = 50;

// The edges of the drawing: x = 0 (left), x = DRAWING_RIGHT_X, y = 0 and y = DRAWING_BOTTOM_Y.
constexpr int DRAWING_RIGHT_X = 3000;
constexpr int DRAWING_BOTTOM_Y = 2000;
