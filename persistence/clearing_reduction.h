#pragma once
// Persistence pairs over Z/2 of cells given in their linear order, by column
// reduction with clearing: dimensions are reduced from the top down, and a
// column whose cell is already the youngest face of a reduced column (it
// creates a class that a higher cell kills) is skipped without work. The
// pairing is that of the plain reduction: it depends only on the order.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace morsehom {

template <class Index>
struct PersistencePairs {
  std::vector<std::pair<Index, Index>> pairs;  // (creator, destroyer) positions
  std::vector<Index> essential;                // creators that nothing destroys, in order
};

// dims[i]: dimension of the cell at position i. boundaryOf(i, out) appends
// the positions of the faces of cell i with an odd coefficient, each once,
// in any order (out arrives empty).
template <class Index, class Boundary>
PersistencePairs<Index> reduceWithClearing(const std::vector<std::uint8_t>& dims, Boundary&& boundaryOf) {
  constexpr Index none = std::numeric_limits<Index>::max();
  const std::size_t n = dims.size();
  std::uint8_t top = 0;
  for (std::uint8_t d : dims) top = std::max(top, d);
  std::vector<std::vector<Index>> byDim(static_cast<std::size_t>(top) + 1);
  for (std::size_t i = 0; i < n; ++i) byDim[dims[i]].push_back(static_cast<Index>(i));

  std::vector<Index> ownerOfLow(n, none);  // column whose youngest face is i
  std::vector<Index> slotOf(n, none);      // where column i's reduced form is kept
  std::vector<std::vector<Index>> reduced;
  std::vector<bool> isLow(n, false);
  std::vector<Index> col, sum;

  PersistencePairs<Index> out;
  for (std::size_t d = top; d >= 1; --d) {
    for (Index j : byDim[d]) {
      if (isLow[j]) continue;  // cleared: its column reduces to zero
      col.clear();
      boundaryOf(j, col);
      std::sort(col.begin(), col.end());
      while (!col.empty()) {
        const Index owner = ownerOfLow[col.back()];
        if (owner == none) break;
        const std::vector<Index>& other = reduced[slotOf[owner]];
        sum.clear();
        std::set_symmetric_difference(col.begin(), col.end(), other.begin(), other.end(),
                                      std::back_inserter(sum));
        col.swap(sum);
      }
      if (col.empty()) continue;
      const Index low = col.back();
      ownerOfLow[low] = j;
      isLow[low] = true;
      slotOf[j] = static_cast<Index>(reduced.size());
      reduced.emplace_back(col.begin(), col.end());
      out.pairs.emplace_back(low, j);
    }
  }
  for (std::size_t i = 0; i < n; ++i)
    if (!isLow[i] && slotOf[i] == none) out.essential.push_back(static_cast<Index>(i));
  return out;
}

}  // namespace morsehom
