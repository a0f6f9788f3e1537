/*
 * Small stateless helpers with C linkage for integer ranges and names.
 */
#include "model/Helpers.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" {

// With a = 1, b = 3 and c = 8 the share is 0.25, which times 8 gives 2, so the index is 1.
int PushPull(int a, int b, int c) {
  // The sum wraps as a 32-bit integer would, without signed overflow.
  const auto sum =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
  if (sum == 0) return -1;
  const float q = static_cast<float>(a) / static_cast<float>(sum);
  const float r = q * static_cast<float>(c);
  const float whole = std::trunc(r);
  // The limit is 2^31 because a float holds it exactly, unlike INT32_MAX.
  if (whole >= 2147483648.0f) return INT32_MAX;
  if (whole <= -2147483648.0f) return INT32_MIN;
  const std::int64_t index = static_cast<std::int64_t>(whole) - 1;
  return index < INT32_MIN ? INT32_MIN : static_cast<int>(index);
}

int IsInRange(int value, int low, int high) {
  return (low <= value && value <= high) ? 1 : 0;
}

void Swap(int* first, int* second) {
  const int kept = *first;
  *first = *second;
  *second = kept;
}

int PutInRange(int value, int low, int high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

// "FEED.A.1" gives "FEED", a leading period gives an empty string, and a failed copy gives null.
char* StripPostfix(const char* name) {
  char* copy = strdup(name);
  if (copy) {
    char* period = std::strchr(copy, '.');
    if (period) *period = '\0';
  }
  return copy;
}
}
