#pragma once
// Chains over Z/2 as lists of cells: a cell reached an even number of times
// is not in the sum.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace morsehom {

// Sorts v from `start` on and keeps each element found an odd number of
// times, once.
template <class T>
void keepOddOnce(std::vector<T>& v, std::size_t start = 0) {
  std::sort(v.begin() + static_cast<std::ptrdiff_t>(start), v.end());
  std::size_t w = start;
  for (std::size_t i = start; i < v.size();) {
    std::size_t j = i;
    while (j < v.size() && v[j] == v[i]) ++j;
    if ((j - i) & 1) v[w++] = v[i];
    i = j;
  }
  v.resize(w);
}

}  // namespace morsehom
