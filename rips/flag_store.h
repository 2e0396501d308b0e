#pragma once
// The explicit store of a flag complex, for the engine letters that run on
// one: every simplex of the clique complex as a Cell.
//
// Memory: one Cell per simplex (morse/store_budget.h) and a hash entry per
// simplex while building.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/flag_input.h"
#include "morse/morse_complex.h"
#include "morse/store_budget.h"
#include "persistence/store_cell_names.h"

namespace morsehom {

namespace flagdetail {

struct VertexListHash {
  std::size_t operator()(const std::vector<std::uint32_t>& v) const {
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint32_t x : v) h = (h ^ x) * 1099511628211ull;
    return static_cast<std::size_t>(h);
  }
};

}  // namespace flagdetail

// Every clique of the edges up to f.maxDim, born with its latest edge (or
// vertex); signs (-1)^i for the face without the i-th vertex. `names`: each
// simplex's vertices too, ascending.
template <class BT>
void buildFlagStore(const FlagInput<BT>& f, MComplex<int, BT>& mc, StoreCellNames<Cell<int, BT>>* names = nullptr) {
  using CellT = Cell<int, BT>;
  using Key = std::vector<std::uint32_t>;
  const std::uint32_t n = static_cast<std::uint32_t>(f.vertexBirth.size());
  checkStoreCells(n + f.edges.size());
  // Neighbours of higher index, sorted, with the edge births.
  std::vector<std::vector<std::pair<std::uint32_t, BT>>> up(n);
  for (const auto& e : f.edges) {
    const std::uint32_t a = std::min(e.u, e.v), b = std::max(e.u, e.v);
    if (b >= n || a == b) continue;
    up[a].push_back({b, std::max({e.birth, f.vertexBirth[a], f.vertexBirth[b]})});
  }
  for (auto& u : up) {
    std::sort(u.begin(), u.end());
    u.erase(std::unique(u.begin(), u.end(), [](const auto& x, const auto& y) { return x.first == y.first; }),
            u.end());
  }
  std::unordered_map<Key, CellT*, flagdetail::VertexListHash> cells;
  std::vector<std::unique_ptr<CellT>> owned;
  auto make = [&](const Key& k, BT birth) {
    auto c = std::make_unique<CellT>(static_cast<long>(k.size()) - 1, 0);
    c->setBirth(birth);
    CellT* raw = c.get();
    if (k.size() > 1)
      for (std::size_t i = 0; i < k.size(); ++i) {
        Key face = k;
        face.erase(face.begin() + static_cast<long>(i));
        raw->addBDLink(cells.at(face), i % 2 == 0 ? 1 : -1, true, false);
      }
    cells.emplace(k, raw);
    if (names != nullptr) names->add(raw, k.begin(), k.end());
    owned.push_back(std::move(c));
    if ((owned.size() & 0xffff) == 0) checkStoreCells(owned.size());
    return raw;
  };
  for (std::uint32_t v = 0; v < n; ++v) make(Key{v}, f.vertexBirth[v]);
  // Cliques grown from each edge by common higher neighbours, lowest
  // dimension first so that every face exists before its cofaces.
  std::vector<std::pair<Key, BT>> level;
  for (std::uint32_t a = 0; a < n; ++a)
    for (const auto& nb : up[a])
      if (f.maxDim >= 1) level.push_back({Key{a, nb.first}, nb.second});
  std::vector<std::pair<Key, BT>> next;
  auto edgeBirth = [&](std::uint32_t a, std::uint32_t b, BT& out) {
    const auto& row = up[a];
    auto it = std::lower_bound(row.begin(), row.end(), std::make_pair(b, BT()),
                               [](const auto& x, const auto& y) { return x.first < y.first; });
    if (it == row.end() || it->first != b) return false;
    out = it->second;
    return true;
  };
  for (long dim = 1; dim <= f.maxDim && !level.empty(); ++dim) {
    next.clear();
    for (const auto& s : level) {
      make(s.first, s.second);
      if (dim == f.maxDim) continue;
      // extend by every vertex above the last one joined to all
      const std::uint32_t last = s.first.back();
      for (const auto& nb : up[last]) {
        BT birth = std::max(s.second, nb.second);
        bool all = true;
        for (std::size_t i = 0; i + 1 < s.first.size(); ++i) {
          BT e;
          all = edgeBirth(s.first[i], nb.first, e);
          if (!all) break;  // e unset: no such edge
          birth = std::max(birth, e);
        }
        if (!all) continue;
        Key k = s.first;
        k.push_back(nb.first);
        next.push_back({std::move(k), birth});
        if ((next.size() & 0xffff) == 0) checkStoreCells(owned.size() + next.size());
      }
    }
    level.swap(next);
  }
  for (auto& c : owned) mc.insertCell(c.release());
}

}  // namespace morsehom
