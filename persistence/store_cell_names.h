#pragma once
// What each cell of an explicit store is in its input, for the cycles
// written from it: a grid cell by its doubled-lattice coordinates (2i for a
// vertex coordinate, 2i + 1 along an axis the cell extends on, first axis
// first), a simplex of dimension k by its k + 1 vertices in the order its
// boundary's signs follow. Filled by a builder only when cycles are asked.
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace morsehom {

template <class CellT>
struct StoreCellNames {
  int axes = 0;  // as Diagram::cycleAxes: words per cell, 0 for simplices (dimension + 1)
  std::unordered_map<const CellT*, std::uint64_t> first;  // where a cell's words start
  std::vector<std::uint64_t> words;

  template <class It>
  void add(const CellT* c, It from, It to) {
    first.emplace(c, words.size());
    words.insert(words.end(), from, to);
  }
};

}  // namespace morsehom
