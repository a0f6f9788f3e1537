#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "layout/detail/RankIndex.h"

namespace {

using layout::detail::RankMax;
using layout::detail::RankSums;

// Sizes around the powers of two the trees are built on, and one larger than a short range.
const int kSizes[] = {1, 2, 3, 7, 8, 9, 16, 17, 100};

class RankSumsTest : public ::testing::TestWithParam<int> {};

TEST_P(RankSumsTest, AddsAndMovesKeepEveryPrefixSum) {
  const int n = GetParam();
  std::mt19937 rng(1000u + static_cast<unsigned>(n));
  std::uniform_int_distribution<int> at(0, n - 1);
  std::uniform_int_distribution<int> amount(-50, 50);
  RankSums sums;
  sums.Reset(n);
  std::vector<int64_t> plain(n, 0);
  for (int step = 0; step < 400; ++step) {
    const int from = at(rng);
    const int to = step % 5 == 0 ? from : at(rng);  // a move to the same place changes nothing
    const int64_t a = amount(rng);
    if (step % 2 == 0) {
      sums.Add(from, a);
      plain[from] += a;
    } else {
      sums.Move(from, to, a);
      plain[from] -= a;
      plain[to] += a;
    }
    int64_t running = 0;
    for (int end = 0; end <= n; ++end) {
      ASSERT_EQ(sums.Prefix(end), running) << "size " << n << " step " << step << " end " << end;
      if (end < n) running += plain[end];
    }
    ASSERT_EQ(sums.Total(), running);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RankSumsTest, ::testing::ValuesIn(kSizes));

// The positions in [0, end) holding more than bound, as RankMax reports them.
std::vector<int> PlainAbove(const std::vector<int>& values, int end, int64_t bound) {
  std::vector<int> out;
  for (int i = 0; i < end; ++i) {
    if (values[i] > bound) out.push_back(i);
  }
  return out;
}

class RankMaxTest : public ::testing::TestWithParam<int> {};

TEST_P(RankMaxTest, RangeAndPrefixQueriesFollowEveryUpdate) {
  const int n = GetParam();
  std::mt19937 rng(2000u + static_cast<unsigned>(n));
  std::uniform_int_distribution<int> at(0, n - 1);
  // Few distinct values, so that updates often leave the maxima above them as they are.
  std::uniform_int_distribution<int> value(-3, 6);
  RankMax maxima;
  maxima.Reset(n);
  std::vector<int> plain(n, INT_MIN);
  auto check = [&](int step) {
    for (int lo = 0; lo <= n; ++lo) {
      int best = INT_MIN;
      for (int hi = lo; hi <= n; ++hi) {
        ASSERT_EQ(maxima.Max(lo, hi), best)
            << "size " << n << " step " << step << " [" << lo << ", " << hi << ")";
        if (hi < n) best = std::max(best, plain[hi]);
      }
    }
    // Prefix maxima from a random end first, so that later ends extend the kept ones. Every
    // fourth step asks for that end only, so the next update finds the running maxima kept
    // only part of the way.
    const int first = at(rng) + 1;
    ASSERT_EQ(maxima.PrefixMax(first), maxima.Max(0, first));
    if (step % 4 == 3) return;
    for (int end = 0; end <= n; ++end) {
      ASSERT_EQ(maxima.PrefixMax(end), maxima.Max(0, end)) << "step " << step << " end " << end;
      for (int64_t bound : {-4, 0, 2, 5, 6}) {
        for (size_t limit : {size_t{0}, size_t{2}, size_t{1000}}) {
          const std::vector<int> expected = PlainAbove(plain, end, bound);
          std::vector<int> got;
          std::vector<int> tree;
          const bool ok = maxima.AboveBefore(end, bound, limit, got);
          ASSERT_EQ(maxima.Above(0, end, bound, limit, tree), ok);
          ASSERT_EQ(ok, expected.size() <= limit)
              << "step " << step << " end " << end << " bound " << bound;
          if (ok) {
            ASSERT_EQ(got, expected);
            ASSERT_EQ(tree, expected);
          }
        }
      }
    }
  };
  for (int step = 0; step < 60; ++step) {
    if (step % 3 == 0) {
      const int i = at(rng);
      plain[i] = value(rng);
      maxima.Set(i, plain[i]);
    } else {
      int lo = at(rng);
      int hi = at(rng) + 1;
      if (lo > hi) std::swap(lo, hi);
      for (int i = lo; i < hi; ++i) plain[i] = value(rng);
      maxima.SetRange(lo, hi, [&](int i) { return plain[i]; });
    }
    check(step);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RankMaxTest, ::testing::ValuesIn(kSizes));

}  // namespace
