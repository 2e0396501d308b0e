#pragma once
// A flag (clique) complex as a reader hands it to the flag fast path: the
// vertices and edges with the births persistence sees, and the largest
// simplex dimension the complex is built to.
#include <cstdint>
#include <vector>

namespace morsehom {

// A construction cut off at maxDim: a class of that dimension that never
// dies would have died one dimension up, so when the complex as built
// reaches maxDim, that dimension's never-dying classes are left out (the
// dimension returned; -1: none).
inline long cutOffDimension(long builtTopDim, long maxDim) {
  if (maxDim < 1) return -1;
  return builtTopDim >= maxDim ? maxDim : -1;
}

template <class BT>
struct FlagInput {
  struct Edge {
    std::uint32_t u, v;  // u != v; each pair at most once
    BT birth;            // not before either vertex
  };
  std::vector<BT> vertexBirth;  // one per vertex
  std::vector<Edge> edges;      // an edge not listed is not in the complex
  long maxDim = 1;              // simplices of dimension 0 .. maxDim
  // A class of dimension maxDim that never dies would have died one
  // dimension up: when the complex reaches maxDim, such classes are left out.
  bool dropTopEssential = true;
  // Whether the persistence gathers the distinct births of the complex (the
  // rows of the Betti table); without them the edges past the enclosing
  // radius are not kept aside.
  bool everyBirth = true;

  // The dimension whose never-dying classes are left out of a complex built
  // to builtTopDim (-1: none).
  long droppedDimension(long builtTopDim) const { return dropTopEssential ? cutOffDimension(builtTopDim, maxDim) : -1; }
};

}  // namespace morsehom
