#pragma once
// Constants of the layout engine: node states, the right-edge marker of the link arrays, the
// grid limits and the weights of the arrangement score.
#include "model/Codes.h"

// Node states during one pass over the layout graph.
constexpr int NODE_ACTIVE = -60;    // not yet placed or visited
constexpr int NODE_INACTIVE = -61;  // placed or visited

// An outlet link that ends at the right edge of the drawing (the identifier of "**RIGHT**").
constexpr int LINK_RIGHT_EDGE = -4;

// Grid available to the drawing; columns and rows beyond it count as overflow.
constexpr int COLUMN_LIMIT = 37;
constexpr int ROW_LIMIT = 40;

// Weights of the evaluation parameters in the arrangement score.
constexpr int WEIGHT_COLUMN_SHIFT = 1;  // forwardShift + backwardShift
constexpr int WEIGHT_ROW_SHIFT = 500;   // downShift + upShift, and overlaps
constexpr int WEIGHT_SLACK = 10;        // columnSlack
constexpr int WEIGHT_OVERFLOW = 100;    // columnOverflow + rowOverflow + crowding

// Distances below which a node pair beside a Tower1 counts as crowded.
constexpr int PROXIMITY_COLUMNS = 3;
constexpr int PROXIMITY_ROWS = 2;

// Block types that change the placement.
constexpr int LAYOUT_TOWER1 = BLOCK_COLUMN;
constexpr int LAYOUT_TOWER2 = BLOCK_SIDESTRIPPER;
constexpr int LAYOUT_PUMPAROUND = BLOCK_PUMPAROUND;
