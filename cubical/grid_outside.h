#pragma once
// Components of what lies outside a grid complex: the top-cube slots not in
// it and the space beyond the box, joined across the facets that are not in
// it either. They are the extra nodes of the dual graph on which H(d-1) is
// found. 4 bytes per top-cube slot.
#include <cstdint>

#include "cubical/grid_lattice.h"
#include "persistence/union_find.h"

namespace morsehom {

// Along the last axis: the planes through which a window of slabs meets the
// rest of the grid. Nothing is joined to the beyond through an open plane.
struct OpenPlanes {
  bool first = false;
  bool last = false;
};

// Classes over the slots 0 .. cubeCount-1 and the beyond (id cubeCount).
// cubeAbsent(slot, cell): the top cube is not in the complex; facetAbsent(cell):
// nor is that facet of an absent cube, asked only where it could be present
// (with values on vertices; with values on cubes a facet is absent when all
// its cubes are, and this may just say true). Each class is rooted at its
// least id.
template <class CubeAbsent, class FacetAbsent>
UnionFind outsideUnion(const GridLattice& g, CubeAbsent&& cubeAbsent, FacetAbsent&& facetAbsent,
                       OpenPlanes open = {}) {
  const std::uint32_t beyond = static_cast<std::uint32_t>(g.cubeCount);
  UnionFind uf(g.cubeCount + 1);
  // the cube's coordinates and lattice cell, counted along: no division per cube
  std::uint64_t x[kGridMaxAxes] = {0, 0, 0, 0};
  std::uint64_t c = g.cubeCount == 0 ? 0 : g.cubeCell(0);
  for (std::uint64_t t = 0; t < g.cubeCount; ++t) {
    if (t != 0)
      for (int a = 0;; ++a) {
        c += 2 * g.stride[a];
        if (++x[a] < static_cast<std::uint64_t>(g.cubes[a])) break;
        c -= 2 * g.stride[a] * x[a];
        x[a] = 0;
      }
    if (!cubeAbsent(t, c)) continue;
    const std::uint32_t slot = static_cast<std::uint32_t>(t);
    for (int a = 0; a < g.axes; ++a) {
      const bool slabAxis = a == g.axes - 1;
      if (x[a] != 0) {
        if (cubeAbsent(t - g.cubeStride[a], c - 2 * g.stride[a]) && facetAbsent(c - g.stride[a]))
          uf.joinKeepingLeast(slot, static_cast<std::uint32_t>(t - g.cubeStride[a]));
      } else if (!(slabAxis && open.first) && facetAbsent(c - g.stride[a])) {
        uf.joinKeepingLeast(slot, beyond);
      }
      if (x[a] + 1 == static_cast<std::uint64_t>(g.cubes[a]) && !(slabAxis && open.last) && facetAbsent(c + g.stride[a]))
        uf.joinKeepingLeast(slot, beyond);
    }
  }
  return uf;
}

}  // namespace morsehom
