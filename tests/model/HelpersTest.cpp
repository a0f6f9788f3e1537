/*
 * Pins the exact results of small arithmetic, range and string helpers through tables of inputs
 * and expected values. Each table test runs its rows through one helper and prints the inputs of a
 * row that differs; EXPECT lets the loop go on to the remaining rows. The tests share no state.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "model/Helpers.h"

namespace {

// In the range tests a is the value, b the lower bound and c the upper.
struct ThreeInts {
  int a, b, c, expected;
};

TEST(PushPull, SinglePrecisionTable) {
  // Each expected value is a / (a + b) * c cut toward zero, less one: 3, 1, 4 gives 0.75 * 4 = 3,
  // hence 2.
  const ThreeInts cases[] = {
      {1, 1, 10, 4},  {0, 5, 10, -1},  {3, 1, 4, 2},
      {1, 2, 3, 0},   {1, 40, 41, -1},  // single precision: 1/41 * 41 falls just below 1
      {1, 48, 49, 0},                   // single precision: 1/49 * 49 reaches 1
      {5, 5, 1, -1},  {10, 0, 7, 6},   {-1, 3, 8, -5},
  };
  for (const ThreeInts& t : cases) {
    EXPECT_EQ(PushPull(t.a, t.b, t.c), t.expected) << t.a << "," << t.b << "," << t.c;
  }
}

TEST(PushPull, DiffersFromDoublePrecisionWhereStated) {
  const auto inDouble = [](int a, int b, int c) {
    return static_cast<int>(static_cast<double>(a) / (a + b) * c) - 1;
  };
  EXPECT_NE(PushPull(1, 40, 41), inDouble(1, 40, 41));
  EXPECT_NE(PushPull(1, 48, 49), inDouble(1, 48, 49));
}

TEST(PushPull, ZeroTotalAndExtremesStayDefined) {
  EXPECT_EQ(PushPull(0, 0, 10), -1);
  EXPECT_EQ(PushPull(3, -3, 10), -1);
  // The sum wraps in 32 bits: INT_MAX + 1 is INT_MIN, so the share is negative.
  EXPECT_EQ(PushPull(INT_MAX, 1, 2), -3);
  // The sum is 1, so the product is about 2^62, far beyond int.
  EXPECT_EQ(PushPull(INT_MAX, -(INT_MAX - 1), INT_MAX), INT_MAX);
}

TEST(IsInRange, InclusiveBoundsTable) {
  const ThreeInts cases[] = {{3, 3, 7, 1}, {7, 3, 7, 1}, {5, 3, 7, 1}, {8, 3, 7, 0},
                             {2, 3, 7, 0}, {4, 5, 3, 0}, {5, 5, 3, 0}, {3, 5, 3, 0}};
  for (const ThreeInts& t : cases) {
    EXPECT_EQ(IsInRange(t.a, t.b, t.c), t.expected) << t.a << " in " << t.b << ".." << t.c;
  }
}

TEST(PutInRange, LowerBoundTestedFirstTable) {
  // With crossed bounds 5 and 3, the value 4 is below 5 and gives 5, while 9 passes the lower test
  // and is cut to 3.
  const ThreeInts cases[] = {{1, 5, 3, 5}, {9, 5, 3, 3},  {4, 1, 9, 4},
                             {0, 1, 9, 1}, {10, 1, 9, 9}, {4, 5, 3, 5}};
  for (const ThreeInts& t : cases) {
    EXPECT_EQ(PutInRange(t.a, t.b, t.c), t.expected) << t.a << " into " << t.b << ".." << t.c;
  }
}

TEST(Swap, ExchangesTwoIntegers) {
  int a = 3, b = -8;
  Swap(&a, &b);
  EXPECT_EQ(a, -8);
  EXPECT_EQ(b, 3);
}

TEST(StripPostfix, CutsAtFirstPeriodIntoAFreshCopy) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"A.B.C", "A"}, {"ABC", "ABC"}, {".ABC", ""}, {"", ""}, {"AB.", "AB"}};
  for (const auto& t : cases) {
    char* result = StripPostfix(t.in);
    ASSERT_NE(result, nullptr);
    EXPECT_NE(result, t.in);
    EXPECT_EQ(std::string(result), t.out) << t.in;
    // The caller owns the copy, even where nothing was cut.
    std::free(result);
  }
}

}  // namespace
