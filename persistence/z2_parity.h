#pragma once
// Chains over Z/2 as lists of cells: a cell reached an even number of times
// is not in the sum.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

namespace morsehom {

// Sorts v from `start` on and keeps each element found an odd number of
// times, once; elements neither of which is less are one.
template <class T, class Less = std::less<T>>
void keepOddOnce(std::vector<T>& v, std::size_t start = 0, Less less = Less()) {
  std::sort(v.begin() + static_cast<std::ptrdiff_t>(start), v.end(), less);
  std::size_t w = start;
  for (std::size_t i = start; i < v.size();) {
    std::size_t j = i;
    while (j < v.size() && !less(v[i], v[j])) ++j;
    if ((j - i) & 1) v[w++] = v[i];
    i = j;
  }
  v.resize(w);
}

}  // namespace morsehom
