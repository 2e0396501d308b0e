#pragma once
// The two ends of a Morse complex settled by union-find alone: components
// (H0) as edges join them, and the top dimension through components of the
// complement (the dual graph), visited in reverse. Shared by the grid paths,
// which know their edges' ends and their facets' sides without boundaries.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "persistence/diagram.h"
#include "persistence/union_find.h"

namespace morsehom {

// Vertices 0..vertices-1 and edges each in a filtration order; ends(i) gives
// edge i's two vertices. creates[i] is set for an edge that closes a cycle
// (it is left to the next dimension).
template <class BT, class VertexBirth, class EdgeBirth, class Ends>
void componentPairs(std::size_t vertices, std::size_t edges, VertexBirth&& vertexBirth, EdgeBirth&& edgeBirth,
                    Ends&& ends, Diagram<BT>& out, std::vector<char>& creates) {
  creates.assign(edges, 0);
  UnionFind uf(vertices);
  for (std::size_t i = 0; i < edges; ++i) {
    const std::pair<std::uint32_t, std::uint32_t> e = ends(i);
    std::uint32_t r0 = uf.find(e.first), r1 = uf.find(e.second);
    if (r0 == r1) {
      creates[i] = 1;
      continue;
    }
    if (r1 < r0) std::swap(r0, r1);  // r1 the younger
    out.addFinite(0, vertexBirth(r1), edgeBirth(i));
    uf.link(r1, r0);
  }
  for (std::uint32_t v = 0; v < vertices; ++v)
    if (uf.isRoot(v)) out.addEssential(0, vertexBirth(v));
}

// Dimension dim = d-1 of a d-dimensional complex: nodes 0..tops-1 are its
// top cells in a filtration order, nodes tops.. the components of what lies
// outside it; sides(i) gives the two nodes facet i separates. kills[i] is set
// for a facet that kills a class one dimension down (left to the reduction).
template <class BT, class FacetBirth, class TopBirth, class Sides>
void complementPairs(long dim, std::size_t tops, std::size_t outside, std::size_t facets, FacetBirth&& facetBirth,
                     TopBirth&& topBirth, Sides&& sides, Diagram<BT>& out, std::vector<char>& kills) {
  kills.assign(facets, 0);
  const std::uint32_t nT = static_cast<std::uint32_t>(tops);
  UnionFind uf(tops + outside);
  for (std::size_t i = facets; i-- > 0;) {
    const std::pair<std::uint32_t, std::uint32_t> s = sides(i);
    std::uint32_t r0 = uf.find(s.first), r1 = uf.find(s.second);
    if (r0 == r1) {
      kills[i] = 1;
      continue;
    }
    const bool out0 = r0 >= nT, out1 = r1 >= nT;
    if (out0 && out1) {  // a cycle that nothing fills: it encloses a hole
      out.addEssential(dim, facetBirth(i));
      uf.link(r0, r1);
      continue;
    }
    // the younger of the two is the one born earlier: killed by its top cell
    if (out0 || (!out1 && r1 < r0)) std::swap(r0, r1);  // r0 the younger
    out.addFinite(dim, facetBirth(i), topBirth(r0));
    uf.link(r0, r1);
  }
}

}  // namespace morsehom
