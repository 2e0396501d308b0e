#pragma once
// Persistence of a dense grid without building its complex: implicit cells,
// a one-pass discrete gradient, the Morse complex of the critical cells, and
// the persistence of that complex: union-find for H0, union-find on the dual
// graph (critical top cubes and one node per component of what lies outside
// the complex) for H(d-1), and a reduction with clearing of the Morse
// boundaries for the dimensions between. Same intervals and result files as
// the explicit store.
//
// Memory: 2 bytes per lattice cell (about 2^d per top cube), 4 bytes per
// value (birth ranks), 4 bytes per vertex and per top cube (memoised
// gradient paths), 8 more per top cube for a moment where cubes are absent
// (the outside components), and the critical cells (about 30 bytes each).
// With four axes, where gradient paths are long, the flows of the cells the
// boundaries pass are remembered too, in up to a quarter of the budget.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/interrupt.h"
#include "base/memory_budget.h"
#include "base/memory_error.h"
#include "cubical/grid_gradient.h"
#include "cubical/grid_lattice.h"
#include "cubical/grid_morse_complex.h"
#include "cubical/grid_values.h"
#include "persistence/clearing_reduction.h"
#include "persistence/component_pairs.h"
#include "persistence/diagram.h"
#include "persistence/union_find.h"

namespace morsehom {

namespace grid_detail {

template <class BT, class V>
bool valueAbsent(const GridValues<BT, V>& g, std::size_t i) {
  if (!g.present.empty() && g.present[i] == 0) return true;
  if (std::is_floating_point<BT>::value) return std::isnan(static_cast<double>(g.values[i]));
  return false;
}

// The distinct births in order, and per value its rank (kNoRank: absent).
template <class BT, class V>
void rankBirths(const GridValues<BT, V>& g, std::vector<BT>& births, std::vector<std::uint32_t>& rank) {
  const std::size_t n = g.values.size();
  rank.assign(n, kNoRank);
  births.clear();
  bool any = false;
  BT lo{}, hi{};
  for (std::size_t i = 0; i < n; ++i) {
    if (valueAbsent(g, i)) continue;
    const BT v = g.values[i];
    if (!any || v < lo) lo = v;
    if (!any || hi < v) hi = v;
    any = true;
  }
  if (!any) return;
  if (std::is_integral<BT>::value) {
    const long double span = static_cast<long double>(hi) - static_cast<long double>(lo);
    if (span < 4.0L * static_cast<long double>(n) + 65536.0L) {
      // a table over the range: linear, no sort
      const std::size_t width = static_cast<std::size_t>(span) + 1;
      std::vector<std::uint32_t> at(width, 0);
      for (std::size_t i = 0; i < n; ++i)
        if (!valueAbsent(g, i)) at[static_cast<std::size_t>(g.values[i] - lo)] = 1;
      std::uint32_t next = 0;
      for (std::size_t k = 0; k < width; ++k)
        if (at[k]) {
          births.push_back(static_cast<BT>(lo + static_cast<BT>(k)));
          at[k] = next++;
        }
      for (std::size_t i = 0; i < n; ++i)
        if (!valueAbsent(g, i)) rank[i] = at[static_cast<std::size_t>(g.values[i] - lo)];
      return;
    }
  }
  for (std::size_t i = 0; i < n; ++i)
    if (!valueAbsent(g, i)) births.push_back(g.values[i]);
  std::sort(births.begin(), births.end());
  births.erase(std::unique(births.begin(), births.end()), births.end());
  for (std::size_t i = 0; i < n; ++i) {
    interruptPoint();
    if (!valueAbsent(g, i))
      rank[i] = static_cast<std::uint32_t>(std::lower_bound(births.begin(), births.end(), g.values[i]) - births.begin());
  }
}

inline void addBytes(std::uint64_t& total, std::uint64_t count, std::uint64_t each, std::uint64_t cells) {
  std::uint64_t b;
  if (!mulFits(count, each, b) || total + b < total) throw MemoryBudgetExceeded(cells);
  total += b;
}

// Components of what is outside the complex: slots of absent top cubes and
// the space beyond the grid, joined across the facets that are absent too.
// Returns the label per slot (meaningful for absent ones) and sets the
// count and the exterior's label; empty when no cube is absent.
inline std::vector<std::uint32_t> outsideComponents(const GridLattice& g, const GridGradient& grad,
                                                    std::uint32_t& count, std::uint32_t& exterior) {
  count = 1;
  exterior = 0;
  bool anyAbsent = false;
  for (std::uint64_t t = 0; t < g.cubeCount && !anyAbsent; ++t) anyAbsent = grad.state[g.cubeCell(t)] == kAbsent;
  if (!anyAbsent) return {};
  const std::uint32_t ext = static_cast<std::uint32_t>(g.cubeCount);
  UnionFind uf(g.cubeCount + 1);
  auto join = [&](std::uint32_t a, std::uint32_t b) {
    a = uf.find(a);
    b = uf.find(b);
    if (a != b) uf.link(std::max(a, b), std::min(a, b));
  };
  for (std::uint64_t t = 0; t < g.cubeCount; ++t) {
    const std::uint64_t c = g.cubeCell(t);
    if (grad.state[c] != kAbsent) continue;
    for (int a = 0; a < g.axes; ++a) {
      const std::uint64_t ta = (t / g.cubeStride[a]) % static_cast<std::uint64_t>(g.cubes[a]);
      if (grad.state[c - g.stride[a]] == kAbsent) {
        if (ta == 0)
          join(static_cast<std::uint32_t>(t), ext);
        else if (grad.state[c - 2 * g.stride[a]] == kAbsent)
          join(static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(t - g.cubeStride[a]));
      }
      if (ta + 1 == static_cast<std::uint64_t>(g.cubes[a]) && grad.state[c + g.stride[a]] == kAbsent)
        join(static_cast<std::uint32_t>(t), ext);
    }
  }
  // A root is the least slot of its component (the exterior, last, only
  // when alone), so slots in order meet each root before its members.
  std::vector<std::uint32_t> out(g.cubeCount, 0);
  std::uint32_t next = 0;
  for (std::uint64_t t = 0; t < g.cubeCount; ++t) {
    if (grad.state[g.cubeCell(t)] != kAbsent) continue;
    const std::uint32_t r = uf.find(static_cast<std::uint32_t>(t));
    out[t] = r == t ? next++ : out[r];
  }
  const std::uint32_t r = uf.find(ext);
  exterior = r == ext ? next++ : out[r];
  count = next;
  return out;
}

}  // namespace grid_detail

// Values on top cubes: a face is born with the least value of its top
// cofaces. Values on vertices: a cell is born with the largest value of its
// vertices. Up to 4 axes; absent cubes or vertices are not in the complex.
template <class BT, class V>
Diagram<BT> gridPersistence(const GridValues<BT, V>& gv, std::ostream& progress) {
  using grid_detail::addBytes;
  Diagram<BT> out;
  out.setTopDim(0);  // an empty complex still gets its file of dimension 0
  std::uint64_t slots = 1;
  for (long e : gv.extents) {
    if (e <= 0) {
      slots = 0;
      break;
    }
    if (!mulFits(slots, static_cast<std::uint64_t>(e), slots)) throw MemoryBudgetExceeded(0);
  }
  if (gv.extents.empty()) slots = 0;
  if (slots != 0 && gv.values.size() != slots) throw std::invalid_argument("grid values do not match the extents");
  if (!gv.present.empty() && gv.present.size() != gv.values.size())
    throw std::invalid_argument("grid presence does not match the values");
  if (slots == 0) {
    out.finish();
    return out;
  }

  // Cubes per axis; with values on vertices an axis of one vertex adds nothing.
  std::vector<long> cubes;
  for (long e : gv.extents)
    if (!gv.onVertices)
      cubes.push_back(e);
    else if (e > 1)
      cubes.push_back(e - 1);
  if (cubes.size() > static_cast<std::size_t>(kGridMaxAxes))
    throw std::invalid_argument("the grid fast path takes at most 4 axes");
  GridLattice g;
  if (!g.init(cubes)) throw MemoryBudgetExceeded(0);

  // Plan before allocating.
  std::uint64_t bytes = 0;
  addBytes(bytes, slots, 4 + sizeof(BT), g.cells);  // ranks, and their sort
  addBytes(bytes, g.cells, 2, g.cells);
  addBytes(bytes, g.vertexCount, 4, g.cells);
  addBytes(bytes, g.cubeCount, 12, g.cells);
  if (bytes > memoryBudgetBytes() || slots >= kNoRank) throw MemoryBudgetExceeded(g.cells);

  std::vector<std::uint32_t> rank;
  grid_detail::rankBirths(gv, out.births, rank);
  if (out.births.empty()) {
    out.finish();
    return out;
  }
  if (g.axes == 0) {  // one vertex
    out.addEssential(0, out.births[0]);
    out.finish();
    return out;
  }
  const auto birth = [&](std::uint32_t r) { return out.births[r]; };
  progress << "\nGrid of " << g.cells << " cells, " << out.births.size() << " distinct births";

  const GridGradient grad = buildGridGradient(g, rank, gv.onVertices);
  if (grad.unsettled != 0) throw std::logic_error("grid gradient left owned cells unsettled");
  const int d = g.axes;
  out.setTopDim(grad.topDim < 0 ? 0 : grad.topDim);
  progress << "\nGradient: " << grad.critical << " critical cells";

  GridMorseComplex mc(g, grad, rank, gv.onVertices);
  const std::vector<GridMorseComplex::Critical> crit = mc.criticalCells(out.births.size());

  // H0: components, merged along critical edges in filtration order.
  std::vector<char> edgeCreates;
  {
    const std::vector<std::uint32_t> root = mc.vertexRoots(crit[0].cells);
    componentPairs(
        crit[0].cells.size(), crit[1].cells.size(), [&](std::uint32_t v) { return birth(crit[0].ranks[v]); },
        [&](std::size_t i) { return birth(crit[1].ranks[i]); },
        [&](std::size_t i) {
          const std::uint64_t e = crit[1].cells[i];
          std::uint64_t x[kGridMaxAxes] = {0, 0, 0, 0};
          g.coords(e, x);
          int a = 0;
          while (!(x[a] & 1)) ++a;
          return std::make_pair(root[g.vertexOf(e - g.stride[a])], root[g.vertexOf(e + g.stride[a])]);
        },
        out, edgeCreates);
  }
  progress << "\nH0 by union-find: " << crit[0].cells.size() << " critical vertices, " << crit[1].cells.size()
           << " critical edges";
  if (d == 1) {
    for (std::size_t i = 0; i < edgeCreates.size(); ++i)
      if (edgeCreates[i]) out.addEssential(1, birth(crit[1].ranks[i]));
    out.finish();
    return out;
  }

  // H(d-1): components of the complement, in reverse filtration order.
  using Critical = GridMorseComplex::Critical;
  const Critical& facets = crit[static_cast<std::size_t>(d - 1)];
  const Critical& tops = crit[static_cast<std::size_t>(d)];
  std::vector<char> facetKills;
  {
    std::uint32_t outsideCount = 1, exterior = 0;
    std::vector<std::uint32_t> target;
    {
      const std::vector<std::uint32_t> outside = grid_detail::outsideComponents(g, grad, outsideCount, exterior);
      target = mc.cubeTargets(tops.cells, outside, exterior);
    }
    const std::uint32_t nT = static_cast<std::uint32_t>(tops.cells.size());
    complementPairs(
        d - 1, tops.cells.size(), outsideCount, facets.cells.size(),
        [&](std::size_t i) { return birth(facets.ranks[i]); }, [&](std::uint32_t t) { return birth(tops.ranks[t]); },
        [&](std::size_t i) {
          const std::uint64_t f = facets.cells[i];
          std::uint64_t x[kGridMaxAxes] = {0, 0, 0, 0};
          g.coords(f, x);
          int a = 0;
          while (x[a] & 1) ++a;
          const std::uint32_t s0 = x[a] == 0 ? nT + exterior : target[g.cubeOf(f - g.stride[a])];
          const std::uint32_t s1 = x[a] + 1 == g.size[a] ? nT + exterior : target[g.cubeOf(f + g.stride[a])];
          return std::make_pair(s0, s1);
        },
        out, facetKills);
  }
  progress << "\nH" << d - 1 << " by union-find on the dual graph: " << tops.cells.size() << " critical top cubes, "
           << facets.cells.size() << " critical " << d - 1 << "-cells";

  if (d >= 3) {
    // The dimensions between: creating edges and killing (d-1)-cells only.
    struct Item {
      std::uint32_t rank;
      std::uint8_t dim;
      std::uint64_t cell;
      bool operator<(const Item& o) const {
        if (rank != o.rank) return rank < o.rank;
        if (dim != o.dim) return dim < o.dim;
        return cell < o.cell;
      }
    };
    std::vector<Item> items;
    for (int k = 1; k <= d - 1; ++k) {
      const Critical& ck = crit[static_cast<std::size_t>(k)];
      for (std::size_t i = 0; i < ck.cells.size(); ++i) {
        if (k == 1 && !edgeCreates[i]) continue;
        if (k == d - 1 && !facetKills[i]) continue;
        items.push_back(Item{ck.ranks[i], static_cast<std::uint8_t>(k), ck.cells[i]});
      }
    }
    std::sort(items.begin(), items.end());
    std::vector<std::uint8_t> dims(items.size());
    std::vector<std::vector<std::pair<std::uint64_t, std::uint32_t>>> where(static_cast<std::size_t>(d));
    for (std::size_t j = 0; j < items.size(); ++j) {
      dims[j] = items[j].dim;
      where[items[j].dim].emplace_back(items[j].cell, static_cast<std::uint32_t>(j));
    }
    for (auto& w : where) std::sort(w.begin(), w.end());
    std::vector<std::uint64_t> faces;
    const auto boundaryOf = [&](std::uint32_t j, std::vector<std::uint32_t>& col) {
      const int k = items[j].dim;
      if (k <= 1) return;  // vertices are not in this reduction
      faces.clear();
      if (d >= 4)
        mc.rememberedBoundary(items[j].cell, faces);
      else
        mc.morseBoundary(items[j].cell, faces);
      const auto& w = where[static_cast<std::size_t>(k - 1)];
      for (std::uint64_t f : faces) {
        auto it = std::lower_bound(w.begin(), w.end(), std::make_pair(f, std::uint32_t(0)));
        if (it != w.end() && it->first == f) col.push_back(it->second);  // edges that kill H0 drop out
      }
    };
    const PersistencePairs<std::uint32_t> pp = reduceWithClearing<std::uint32_t>(dims, boundaryOf);
    for (const auto& p : pp.pairs) out.addFinite(dims[p.first], birth(items[p.first].rank), birth(items[p.second].rank));
    for (std::uint32_t e : pp.essential)
      if (dims[e] <= d - 2) out.addEssential(dims[e], birth(items[e].rank));
    progress << "\nH1" << (d > 3 ? ".." + std::to_string(d - 2) : std::string()) << " by reduction with clearing: "
             << items.size() << " critical cells";
  }
  out.finish();
  return out;
}

// The persistence of grids no cell of which lies in two (the clusters of a
// scattered file): the union of theirs. Each grid is released once done;
// with many, their own progress lines give way to one.
template <class BT>
Diagram<BT> gridsPersistence(std::vector<GridValues<BT>>& grids, std::ostream& progress) {
  if (grids.size() == 1) {
    Diagram<BT> d = gridPersistence(grids[0], progress);
    grids.clear();
    return d;
  }
  progress << "\nGrid fast path on " << grids.size() << " clusters of cubes sharing no vertex";
  std::ostream quiet(nullptr);
  Diagram<BT> d;
  d.setTopDim(0);
  for (GridValues<BT>& g : grids) {
    d.absorb(gridPersistence(g, quiet));
    g = GridValues<BT>();
  }
  grids.clear();
  d.finish();
  return d;
}

}  // namespace morsehom
