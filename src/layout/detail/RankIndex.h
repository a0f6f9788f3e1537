#pragma once
// Indexes over the placement order of a pass (position 0 is the first node placed): running
// sums with point updates, and range maxima with point updates. Both answer in O(log n).
#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace layout::detail {

// Sums of integers by position.
class RankSums {
 public:
  void Reset(int size) { tree_.assign(static_cast<size_t>(size) + 1, 0); }
  void Add(int at, int64_t amount) {
    for (size_t i = static_cast<size_t>(at) + 1; i < tree_.size(); i += i & (~i + 1)) {
      tree_[i] += amount;
    }
  }
  // Moves `amount` from position `from` to position `to`: Add(from, -amount) and
  // Add(to, amount) in one walk, which stops where the two update paths meet.
  void Move(int from, int to, int64_t amount) {
    size_t i = static_cast<size_t>(from) + 1;
    size_t k = static_cast<size_t>(to) + 1;
    const size_t n = tree_.size();
    while (i != k) {
      if (i < k) {
        if (i >= n) break;
        tree_[i] -= amount;
        i += i & (~i + 1);
      } else {
        if (k >= n) break;
        tree_[k] += amount;
        k += k & (~k + 1);
      }
    }
  }
  // Sum over positions [0, end).
  int64_t Prefix(int end) const {
    int64_t sum = 0;
    size_t i = std::min(static_cast<size_t>(std::max(end, 0)), tree_.size() - 1);
    for (; i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return sum;
  }
  int64_t Total() const { return Prefix(static_cast<int>(tree_.size()) - 1); }

 private:
  std::vector<int64_t> tree_;
};

// Maxima of integers by position.
class RankMax {
 public:
  void Reset(int size) {
    size_ = 1;
    while (size_ < static_cast<size_t>(size)) size_ *= 2;
    tree_.assign(2 * static_cast<size_t>(size_), INT_MIN);
    prefix_.assign(size_ + 1, INT_MIN);
    prefixEnd_ = 0;
  }
  void Set(int at, int value) {
    prefixEnd_ = std::min(prefixEnd_, static_cast<size_t>(at));
    size_t i = static_cast<size_t>(at) + size_;
    tree_[i] = value;
    for (i /= 2; i > 0; i /= 2) tree_[i] = std::max(tree_[2 * i], tree_[2 * i + 1]);
  }
  // Sets positions [lo, hi) to value(position), updating each maximum above them once.
  template <typename Value>
  void SetRange(int lo, int hi, Value value) {
    if (lo >= hi) return;
    size_t l = static_cast<size_t>(lo) + size_;
    size_t r = static_cast<size_t>(hi - 1) + size_;
    for (size_t i = l; i <= r; ++i) tree_[i] = value(static_cast<int>(i - size_));
    const size_t end = static_cast<size_t>(hi);
    if (prefixEnd_ >= end) {
      // The running maxima from hi on stay as they are when the one at hi does.
      const int before = prefix_[end];
      for (size_t i = static_cast<size_t>(lo); i < end; ++i) {
        prefix_[i + 1] = std::max(prefix_[i], tree_[size_ + i]);
      }
      if (prefix_[end] != before) prefixEnd_ = end;
    } else {
      prefixEnd_ = std::min(prefixEnd_, static_cast<size_t>(lo));
    }
    // Once a level keeps its maxima, the levels above keep theirs.
    for (l /= 2, r /= 2; l > 0; l /= 2, r /= 2) {
      bool changed = false;
      for (size_t i = l; i <= r; ++i) {
        const int m = std::max(tree_[2 * i], tree_[2 * i + 1]);
        changed = changed || m != tree_[i];
        tree_[i] = m;
      }
      if (!changed) break;
    }
  }

  // Appends to `out` the positions in [lo, hi) whose value exceeds `bound`, in order; returns
  // false, with `out` incomplete, as soon as more than `limit` are found.
  bool Above(int lo, int hi, int64_t bound, size_t limit, std::vector<int>& out) const {
    // The nodes that exactly cover [lo, hi), left to right, then down into each that holds
    // a value above the bound.
    size_t left[64];
    size_t right[64];
    int nl = 0;
    int nr = 0;
    for (size_t l = static_cast<size_t>(lo) + size_, r = static_cast<size_t>(hi) + size_; l < r;
         l /= 2, r /= 2) {
      if (l & 1) left[nl++] = l++;
      if (r & 1) right[nr++] = --r;
    }
    while (nr > 0) left[nl++] = right[--nr];
    for (int i = 0; i < nl; ++i) {
      if (!Collect(left[i], bound, limit, out)) return false;
    }
    return true;
  }

  // Maximum over positions [0, end); INT_MIN when the range is empty. The running maxima are
  // kept from position 0 up to the furthest end asked for since the first change below it.
  int PrefixMax(int end) {
    if (end <= 0) return INT_MIN;
    const size_t stop = static_cast<size_t>(end);
    for (; prefixEnd_ < stop; ++prefixEnd_) {
      prefix_[prefixEnd_ + 1] = std::max(prefix_[prefixEnd_], tree_[size_ + prefixEnd_]);
    }
    return prefix_[stop];
  }

  // Above(0, end, ...), starting at the first position above the bound, which the running
  // maxima give.
  bool AboveBefore(int end, int64_t bound, size_t limit, std::vector<int>& out) {
    if (PrefixMax(end) <= bound) return true;
    const size_t stop = static_cast<size_t>(end);
    const auto firstAbove = std::partition_point(prefix_.begin() + 1, prefix_.begin() + stop + 1,
                                                 [bound](int v) { return v <= bound; });
    const size_t first = static_cast<size_t>(firstAbove - prefix_.begin()) - 1;
    if (stop - first > static_cast<size_t>(SHORT_RANGE) * 2) {
      return Above(static_cast<int>(first), end, bound, limit, out);
    }
    for (size_t i = first; i < stop; ++i) {
      if (tree_[size_ + i] <= bound) continue;
      out.push_back(static_cast<int>(i));
      if (out.size() > limit) return false;
    }
    return true;
  }

  // Maximum over positions [lo, hi); INT_MIN when the range is empty.
  int Max(int lo, int hi) const {
    int best = INT_MIN;
    size_t l = static_cast<size_t>(lo) + size_;
    size_t r = static_cast<size_t>(hi) + size_;
    // A short range costs fewer steps read value by value than climbing the tree.
    if (hi - lo <= SHORT_RANGE) {
      for (; l < r; ++l) best = std::max(best, tree_[l]);
      return best;
    }
    while (l < r) {
      if (l & 1) best = std::max(best, tree_[l++]);
      if (r & 1) best = std::max(best, tree_[--r]);
      l /= 2;
      r /= 2;
    }
    return best;
  }

 private:
  // The positions under `node` whose value exceeds `bound`, in order.
  bool Collect(size_t node, int64_t bound, size_t limit, std::vector<int>& out) const {
    if (tree_[node] <= bound) return true;
    if (node >= size_) {
      out.push_back(static_cast<int>(node - size_));
      return out.size() <= limit;
    }
    return Collect(2 * node, bound, limit, out) && Collect(2 * node + 1, bound, limit, out);
  }

  static constexpr int SHORT_RANGE = 8;
  size_t size_ = 1;
  std::vector<int> tree_;
  std::vector<int> prefix_{INT_MIN, INT_MIN};  // prefix_[e]: maximum over [0, e), e <= prefixEnd_
  size_t prefixEnd_ = 0;
};

}  // namespace layout::detail
