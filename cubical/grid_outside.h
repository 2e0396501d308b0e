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

// Classes over the slots 0 .. cubeCount-1 and the beyond (id cubeCount);
// absent(c) says whether lattice cell c (a top cube or a facet) is not in
// the complex. Each class is rooted at its least id.
template <class Absent>
UnionFind outsideUnion(const GridLattice& g, Absent&& absent, OpenPlanes open = {}) {
  const std::uint32_t beyond = static_cast<std::uint32_t>(g.cubeCount);
  UnionFind uf(g.cubeCount + 1);
  for (std::uint64_t t = 0; t < g.cubeCount; ++t) {
    const std::uint64_t c = g.cubeCell(t);
    if (!absent(c)) continue;
    const std::uint32_t slot = static_cast<std::uint32_t>(t);
    for (int a = 0; a < g.axes; ++a) {
      const std::uint64_t ta = (t / g.cubeStride[a]) % static_cast<std::uint64_t>(g.cubes[a]);
      const bool slabAxis = a == g.axes - 1;
      if (absent(c - g.stride[a])) {
        if (ta != 0) {
          if (absent(c - 2 * g.stride[a])) uf.joinKeepingLeast(slot, static_cast<std::uint32_t>(t - g.cubeStride[a]));
        } else if (!(slabAxis && open.first)) {
          uf.joinKeepingLeast(slot, beyond);
        }
      }
      if (ta + 1 == static_cast<std::uint64_t>(g.cubes[a]) && !(slabAxis && open.last) && absent(c + g.stride[a]))
        uf.joinKeepingLeast(slot, beyond);
    }
  }
  return uf;
}

}  // namespace morsehom
