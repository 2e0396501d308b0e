#pragma once
// What made each finite interval of a run, kept while the persistence is
// found so that the representative cycles of the chosen few can be found
// after, once the intervals are in their file order. Filled only when
// cycles are asked for.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

namespace morsehom {

struct CycleSources {
  static constexpr std::uint64_t kNoSlot = UINT64_MAX;
  struct Source {
    std::uint32_t dim;
    std::uint32_t birthRank, deathRank;
    std::uint64_t bornAt, diesAt;  // the locations the interval was given (kNoSlot: none)
    // H0: the critical vertices born with the class and with the elder one.
    // H(d-1): the critical top cube that ends the class and the critical
    // facet that starts it. Between: the pair's place among `reduced`.
    std::uint32_t a, b;
  };
  std::vector<Source> found;  // in the order the intervals were found
  // The reduced columns of the reduction's pairs: pair p's Morse cycle is
  // the critical cells reduced.second[reduced.first[p] .. reduced.first[p + 1]),
  // by their place among the critical cells of its dimension.
  std::pair<std::vector<std::size_t>, std::vector<std::uint32_t>> reduced;
  // Over Z/p, the residue of each entry of reduced.second (empty over Z/2).
  std::vector<std::uint16_t> reducedCoefs;
  // Where H1 is found by the reduction: the two critical vertices of each
  // critical edge, and whether it closes a cycle (the others, which join two
  // components, are left out of the reduction and so of its columns).
  std::vector<std::uint32_t> edgeEnds;
  std::vector<char> edgeCreates;

  void add(const Source& s) {
    if (s.birthRank < s.deathRank) found.push_back(s);  // as the diagram, no interval of length zero
  }

  // The sources of dimension k in the order of the diagram's finite
  // intervals once finished (by death, then birth, then locations; ties
  // alike in all three are the same line).
  std::vector<Source> inFileOrder(std::uint32_t k) const {
    std::vector<Source> v;
    for (const Source& s : found)
      if (s.dim == k) v.push_back(s);
    std::stable_sort(v.begin(), v.end(), [](const Source& x, const Source& y) {
      return std::tie(x.deathRank, x.birthRank, x.bornAt, x.diesAt) <
             std::tie(y.deathRank, y.birthRank, y.bornAt, y.diesAt);
    });
    return v;
  }
};

// The finite intervals of a dimension to write cycles for: the `most` with
// the largest death - birth, ties by their order in the file; as places in
// the list, increasing.
template <class Interval>
std::vector<std::size_t> mostPersistent(const std::vector<Interval>& v, std::size_t most) {
  std::vector<std::size_t> pick;
  for (std::size_t i = 0; i < v.size() && v[i].finite; ++i) pick.push_back(i);
  if (pick.size() > most) {
    const auto length = [&](std::size_t i) {
      return static_cast<long double>(v[i].death) - static_cast<long double>(v[i].birth);
    };
    std::stable_sort(pick.begin(), pick.end(), [&](std::size_t a, std::size_t b) { return length(b) < length(a); });
    pick.resize(most);
    std::sort(pick.begin(), pick.end());
  }
  return pick;
}

}  // namespace morsehom
