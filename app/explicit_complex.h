#pragma once
// The explicit store of what a file-format reader filled, for the engine
// letters that run on it (and, until the fast paths take over, for the
// default): every simplex of a flag complex, every cube of a grid.
//
// Memory: one Cell per simplex or cube (about 150 bytes with its chains), a
// hash entry per simplex while building, 8 bytes per grid cell position.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/memory_budget.h"
#include "base/memory_error.h"
#include "cubical/grid_values.h"
#include "formats/grid_options.h"
#include "morse/morse_complex.h"
#include "rips/flag_input.h"

namespace morsehom {

namespace explicitdetail {

constexpr std::uint64_t kCellBytes = 200;

inline void checkCells(std::uint64_t cells) {
  std::uint64_t bytes;
  if (!mulFits(cells, kCellBytes, bytes) || bytes > memoryBudgetBytes()) throw MemoryBudgetExceeded(cells);
}

struct VertexListHash {
  std::size_t operator()(const std::vector<std::uint32_t>& v) const {
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint32_t x : v) h = (h ^ x) * 1099511628211ull;
    return static_cast<std::size_t>(h);
  }
};

}  // namespace explicitdetail

// Every clique of the edges up to f.maxDim, born with its latest edge (or
// vertex); signs (-1)^i for the face without the i-th vertex.
template <class BT>
void buildFlagStore(const FlagInput<BT>& f, MComplex<int, BT>& mc) {
  using CellT = Cell<int, BT>;
  using Key = std::vector<std::uint32_t>;
  const std::uint32_t n = static_cast<std::uint32_t>(f.vertexBirth.size());
  explicitdetail::checkCells(n + f.edges.size());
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
  std::unordered_map<Key, CellT*, explicitdetail::VertexListHash> cells;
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
    owned.push_back(std::move(c));
    if ((owned.size() & 0xffff) == 0) explicitdetail::checkCells(owned.size());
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
        for (std::size_t i = 0; i + 1 < s.first.size() && all; ++i) {
          BT e;
          all = edgeBirth(s.first[i], nb.first, e);
          birth = std::max(birth, e);
        }
        if (!all) continue;
        Key k = s.first;
        k.push_back(nb.first);
        next.push_back({std::move(k), birth});
        if ((next.size() & 0xffff) == 0) explicitdetail::checkCells(owned.size() + next.size());
      }
    }
    level.swap(next);
  }
  for (auto& c : owned) mc.insertCell(c.release());
}

// Every cube of the grid with a present top cube (values on top cubes: born
// with the earliest of them) or with all its vertices present (values on
// vertices: born with the latest of them).
template <class BT>
void buildGridStore(const GridValues<BT>& g, MComplex<int, BT>& mc) {
  using CellT = Cell<int, BT>;
  const std::size_t axes = g.extents.size();
  std::uint64_t cells = 0;
  if (!formats::gridCells(g.extents, g.onVertices, cells)) throw MemoryBudgetExceeded(UINT64_MAX);
  explicitdetail::checkCells(cells);
  // Positions along axis i: 0 .. span[i]-1; even ones are vertex positions.
  std::vector<long> span(axes), place(axes), valuePlace(axes);
  long total = 1, values = 1;
  for (std::size_t i = 0; i < axes; ++i) {
    span[i] = g.onVertices ? 2 * g.extents[i] - 1 : 2 * g.extents[i] + 1;
    place[i] = total;
    total *= span[i];
    valuePlace[i] = values;
    values *= g.extents[i];
  }
  auto present = [&](long v) { return g.present.empty() || g.present[static_cast<std::size_t>(v)] != 0; };
  std::vector<CellT*> at(static_cast<std::size_t>(total), nullptr);
  struct Owner {  // the cells until the store has them
    std::vector<CellT*>& cells;
    ~Owner() {
      for (CellT* c : cells) delete c;
    }
  } owner{at};
  std::vector<long> x(axes);
  std::vector<std::size_t> free;  // axes along which the cell touches several values
  for (long p = 0; p < total; ++p) {
    long r = p;
    free.clear();
    long base = 0, dim = 0;
    for (std::size_t i = 0; i < axes; ++i) {
      x[i] = r % span[i];
      r /= span[i];
      const bool odd = x[i] % 2 == 1;
      dim += odd ? 1 : 0;
      if (g.onVertices) {
        base += (x[i] / 2) * valuePlace[i];
        if (odd) free.push_back(i);
      } else {
        // top cube t spans positions 2t .. 2t+2
        if (odd) {
          base += (x[i] / 2) * valuePlace[i];
        } else {
          free.push_back(i);
        }
      }
    }
    bool any = false, all = true;
    BT birth = BT();
    for (long m = 0; m < (1L << free.size()); ++m) {
      long v = base;
      bool inside = true;
      for (std::size_t k = 0; k < free.size(); ++k) {
        const std::size_t i = free[k];
        const bool second = (m >> k) & 1;
        if (g.onVertices) {
          if (second) v += valuePlace[i];
        } else {
          const long t = x[i] / 2 - (second ? 0 : 1);  // the cube below or above
          if (t < 0 || t >= g.extents[i]) {
            inside = false;
            break;
          }
          v += t * valuePlace[i];
        }
      }
      if (!inside) continue;
      if (!present(v)) {
        all = false;
        continue;
      }
      const BT b = g.values[static_cast<std::size_t>(v)];
      if (!any)
        birth = b;
      else
        birth = g.onVertices ? std::max(birth, b) : std::min(birth, b);
      any = true;
    }
    if (!any || (g.onVertices && !all)) continue;
    auto* c = new CellT(dim, 0);
    c->setBirth(birth);
    at[static_cast<std::size_t>(p)] = c;
  }
  // Faces come before their cofaces in position order along every axis,
  // but not overall: link once every cell exists.
  for (long p = 0; p < total; ++p) {
    CellT* c = at[static_cast<std::size_t>(p)];
    if (c == nullptr) continue;
    long r = p, seen = 0;
    for (std::size_t i = 0; i < axes; ++i) {
      x[i] = r % span[i];
      r /= span[i];
    }
    for (std::size_t i = 0; i < axes; ++i) {
      if (x[i] % 2 == 0) continue;
      const int sigma = seen % 2 == 0 ? 1 : -1;
      ++seen;
      c->addBDLink(at[static_cast<std::size_t>(p - place[i])], -sigma, true, false);
      c->addBDLink(at[static_cast<std::size_t>(p + place[i])], sigma, true, false);
    }
  }
  for (CellT*& c : at)
    if (c != nullptr) {
      mc.insertCell(c);
      c = nullptr;
    }
}

}  // namespace morsehom
