#pragma once
// Dimension 0 of a flag complex: components by union-find over the edges in
// filtration order. When an edge joins two components the younger dies (the
// later root in (birth, vertex) order: vertex v's name is v). 4 bytes a
// vertex.
#include <cstdint>
#include <vector>

#include "persistence/diagram.h"
#include "persistence/union_find.h"
#include "rips/flag_cofacets.h"

namespace morsehom {

template <class BT>
class FlagUnionFind {
 public:
  explicit FlagUnionFind(const std::vector<BT>& vertexBirth) : birth_(vertexBirth), uf_(vertexBirth.size()) {}

  // Edges in filtration order; the edges that join two components (the
  // pivots of dimension 0) are appended to `joining`. `elders`, when given
  // (a slot per vertex), gets at each dying root the elder root it joins.
  void run(const std::vector<FlagSimplex<BT>>& edges, const BinomialTable& names, Diagram<BT>& out,
           std::vector<SimplexName>& joining, std::vector<std::uint32_t>* elders = nullptr) {
    std::uint32_t ends[2];
    for (const FlagSimplex<BT>& e : edges) {
      names.verticesOf(e.name, 2, ends);
      std::uint32_t a = uf_.find(ends[0]), b = uf_.find(ends[1]);
      if (a == b) continue;
      if (elder(b, a)) std::swap(a, b);
      out.addFinite(0, birth_[b], e.birth, b, e.name);
      if (elders != nullptr) (*elders)[b] = a;
      uf_.link(b, a);
      joining.push_back(e.name);
    }
  }

  // fn(birth, vertex) of the components that never die: the eldest vertex of each.
  template <class Fn>
  void forEachRoot(Fn&& fn) {
    for (std::uint32_t v = 0; v < uf_.size(); ++v)
      if (uf_.isRoot(v)) fn(birth_[v], v);
  }

 private:
  const std::vector<BT>& birth_;
  UnionFind uf_;

  bool elder(std::uint32_t a, std::uint32_t b) const {
    if (birth_[a] < birth_[b]) return true;
    if (birth_[b] < birth_[a]) return false;
    return a < b;
  }
};

}  // namespace morsehom
