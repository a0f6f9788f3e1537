#pragma once
// Items with an axis-aligned extent, kept in the squares of a grid, so that asking what might
// meet a box looks at the items near it rather than at every item.
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace bfrender::detail {

class BoxGrid {
 public:
  explicit BoxGrid(double cell = 64) : cell_(cell) {}

  // Files item `id` under every square its extent [l, r] x [t, b] touches; an item that would
  // fill very many squares is kept aside and offered to every question.
  void Insert(int id, double l, double t, double r, double b) {
    all_.push_back(id);
    const Span s = SpanOf(l, t, r, b);
    if (s.Squares() > kWideSquares) {
      wide_.push_back(id);
      return;
    }
    for (std::int64_t x = s.x0; x <= s.x1; ++x)
      for (std::int64_t y = s.y0; y <= s.y1; ++y) squares_[Key(x, y)].push_back(id);
  }

  // Offers `visit` every item whose squares touch [l, r] x [t, b] (an item may be offered more
  // than once, and items that do not meet the box may be among them), until it returns true.
  // Returns whether it did.
  template <class Visit>
  bool Any(double l, double t, double r, double b, Visit&& visit) const {
    const Span s = SpanOf(l, t, r, b);
    if (s.Squares() > static_cast<std::int64_t>(all_.size())) {
      for (int id : all_)
        if (visit(id)) return true;
      return false;
    }
    for (int id : wide_)
      if (visit(id)) return true;
    for (std::int64_t x = s.x0; x <= s.x1; ++x) {
      for (std::int64_t y = s.y0; y <= s.y1; ++y) {
        const auto found = squares_.find(Key(x, y));
        if (found == squares_.end()) continue;
        for (int id : found->second)
          if (visit(id)) return true;
      }
    }
    return false;
  }

 private:
  static constexpr std::int64_t kWideSquares = 4096;
  static constexpr double kLimit = 1e9;

  struct Span {
    std::int64_t x0, y0, x1, y1;
    std::int64_t Squares() const { return (x1 - x0 + 1) * (y1 - y0 + 1); }
  };

  std::int64_t Square(double v) const {
    const double q = std::floor(v / cell_);
    if (!(q > -kLimit)) return static_cast<std::int64_t>(-kLimit);
    if (!(q < kLimit)) return static_cast<std::int64_t>(kLimit);
    return static_cast<std::int64_t>(q);
  }
  Span SpanOf(double l, double t, double r, double b) const {
    Span s{Square(l), Square(t), Square(r), Square(b)};
    if (s.x1 < s.x0) s.x1 = s.x0;
    if (s.y1 < s.y0) s.y1 = s.y0;
    return s;
  }
  static std::uint64_t Key(std::int64_t x, std::int64_t y) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) |
           static_cast<std::uint32_t>(y);
  }

  double cell_;
  std::unordered_map<std::uint64_t, std::vector<int>> squares_;
  std::vector<int> wide_;
  std::vector<int> all_;
};

}  // namespace bfrender::detail
