#pragma once
// Arithmetic of the evaluation parameters: sums are formed in 64 bits so that large graphs
// neither overflow a parameter nor wrap the score.
#include <climits>
#include <cstdint>

#include "layout/BlockGList.h"
#include "layout/LayoutConstants.h"

namespace layout::detail {

inline int ClampToInt(int64_t value) {
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// Adds to a 32-bit parameter, saturating at the ends of its range.
inline void AddSaturated(int& field, int64_t amount) {
  field = ClampToInt(static_cast<int64_t>(field) + amount);
}

inline int64_t WeightedScore(int64_t forward, int64_t backward, int64_t down, int64_t up,
                             int64_t slack, int64_t columnOverflow, int64_t rowOverflow,
                             int64_t crowding, int64_t overlaps) {
  return WEIGHT_COLUMN_SHIFT * (forward + backward) + WEIGHT_ROW_SHIFT * (down + up) +
         WEIGHT_SLACK * slack + WEIGHT_OVERFLOW * (columnOverflow + rowOverflow + crowding) +
         WEIGHT_ROW_SHIFT * overlaps;
}

// The score of the list's current parameters, exact in 64 bits.
inline int64_t Score64(const BlockGList& list) {
  return WeightedScore(list.forwardShift, list.backwardShift, list.downShift, list.upShift,
                       list.columnSlack, list.columnOverflow, list.rowOverflow, list.crowding,
                       list.overlaps);
}

}  // namespace layout::detail
