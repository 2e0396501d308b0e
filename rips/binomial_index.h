#pragma once
// Names of implicit simplices: a simplex on the vertices v0 < v1 < ... < vk
// of a vertex set {0 .. n-1} is the number C(v0,1) + C(v1,2) + ... +
// C(vk,k+1), which runs over 0 .. C(n,k+1)-1 in colexicographic order of the
// vertex sets. Adding a vertex w to a simplex gives names that grow with w.
//
// The table holds C(m, j) for m = 0 .. n and j = 0 .. maxJ, 8 bytes each;
// values past 64 bits saturate, and a simplex size whose names would not
// fit is refused before any name is made.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/memory_budget.h"
#include "base/memory_error.h"

namespace morsehom {

using SimplexName = std::uint64_t;

class BinomialTable {
 public:
  static constexpr std::uint64_t kSaturated = UINT64_MAX;

  BinomialTable(std::uint32_t n, long maxJ) : n_(n), maxJ_(std::max(0L, maxJ)) {
    // Sizes past the first whose names leave 64 bits are never named.
    unsigned __int128 c = 1;
    for (long j = 1; j <= maxJ_; ++j) {
      c = c * (n_ - static_cast<std::uint64_t>(j) + 1) / static_cast<std::uint64_t>(j);
      if (j > static_cast<long>(n_) || c >= kSaturated) {
        maxJ_ = j;
        break;
      }
    }
    std::uint64_t cells = 0, bytes = 0;
    if (!mulFits(static_cast<std::uint64_t>(n_) + 1, static_cast<std::uint64_t>(maxJ_) + 1, cells) ||
        !mulFits(cells, sizeof(std::uint64_t), bytes) || bytes > memoryBudgetBytes())
      throw MemoryBudgetExceeded(0);
    table_.assign(static_cast<std::size_t>(cells), 0);
    for (long j = 0; j <= maxJ_; ++j)
      for (std::uint32_t m = 0; m <= n_; ++m) {
        std::uint64_t v;
        if (j == 0)
          v = 1;
        else if (m == 0)
          v = 0;
        else {
          const std::uint64_t a = at(m - 1, j - 1), b = at(m - 1, j);
          v = (a == kSaturated || b == kSaturated || a > kSaturated - 1 - b) ? kSaturated : a + b;
        }
        table_[slot(m, j)] = v;
      }
  }

  std::uint64_t operator()(std::uint32_t m, long j) const { return at(m, j); }

  // Whether every simplex of `vertices` vertices has a name (C(n, vertices)
  // below the saturation mark).
  bool names(long vertices) const { return vertices <= maxJ_ && at(n_, vertices) != kSaturated; }

  long maxVertices() const { return maxJ_; }

  template <class It>
  SimplexName nameOf(It first, It last) const {
    SimplexName s = 0;
    long j = 1;
    for (; first != last; ++first, ++j) s += at(*first, j);
    return s;
  }

  // The vertices of the named simplex with `count` vertices, ascending.
  void verticesOf(SimplexName name, long count, std::uint32_t* out) const {
    std::uint32_t hi = n_;  // vertices below hi
    for (long j = count; j >= 1; --j) {
      if (j <= 2) {
        // C(v, 1) = v and C(v, 2) = v(v-1)/2 invert in closed form.
        if (j == 2) {
          std::uint32_t v = static_cast<std::uint32_t>((1 + std::sqrt(1 + 8.0 * static_cast<double>(name))) / 2);
          v = std::min(std::max(v, 1u), hi - 1);
          while (v > 1 && at(v, 2) > name) --v;
          while (v + 1 < hi && at(v + 1, 2) <= name) ++v;
          out[1] = v;
          name -= at(v, 2);
        }
        out[0] = static_cast<std::uint32_t>(name);
        return;
      }
      // the largest v < hi with C(v, j) <= name
      std::uint32_t lo = static_cast<std::uint32_t>(j - 1), top = hi;
      while (top - lo > 1) {
        const std::uint32_t mid = lo + (top - lo) / 2;
        if (at(mid, j) <= name)
          lo = mid;
        else
          top = mid;
      }
      out[j - 1] = lo;
      name -= at(lo, j);
      hi = lo;
    }
  }

 private:
  std::uint32_t n_;
  long maxJ_;
  std::vector<std::uint64_t> table_;

  std::size_t slot(std::uint32_t m, long j) const {
    return static_cast<std::size_t>(j) * (static_cast<std::size_t>(n_) + 1) + m;
  }
  std::uint64_t at(std::uint32_t m, long j) const {
    if (j < 0 || j > maxJ_ || m > n_) return 0;
    return table_[slot(m, j)];
  }
};

}  // namespace morsehom
