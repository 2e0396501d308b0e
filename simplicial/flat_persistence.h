#pragma once
// Persistence of the flat store through its owned gradient: the critical
// cells in (birth, dimension, index) order, their Morse boundaries by
// gradient paths, union-find for dimension 0 and a column reduction with
// clearing above it, over Z/2 or the run's Z/p. The Diagram's Betti rows
// and interval files follow the complex as built.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <numeric>
#include <utility>
#include <vector>

#include "base/modulus.h"
#include "base/parallel.h"
#include "persistence/clearing_reduction.h"
#include "persistence/cycle_sources.h"
#include "persistence/diagram.h"
#include "persistence/gradient_flow.h"
#include "persistence/union_find.h"
#include "persistence/z2_parity.h"
#include "persistence/zp_clearing.h"
#include "simplicial/distinct_keys.h"
#include "simplicial/flat_simplices.h"
#include "simplicial/owned_gradient.h"
#include "simplicial/signed_flow.h"

namespace morsehom {

// The Morse boundary of a critical cell of dimension k >= 2, as positions of
// critical cells: the gradient paths from its facets, followed from the
// latest owner down (a lower cell's paths are all known before it is
// expanded, so parities cancel in the heap), the critical ends summed mod 2.
template <class BT>
class MorseBoundary {
 public:
  using Column = std::vector<std::uint32_t>;
  MorseBoundary(const FlatSimplices<BT>& s, const OwnedGradient& g) : s(s), g(g) {}

  void of(std::size_t k, std::uint32_t j, std::vector<std::uint32_t>& out) {
    out.clear();
    const std::size_t m = k + 1;
    for (std::size_t i = 0; i < m; ++i) reach(k - 1, s.levels[k].bd[j * m + i], out);
    heap.run(
        s.count(k - 1), [](std::uint64_t a, std::uint64_t b) { return a == b; },
        [&](std::uint64_t top) {
          const std::uint32_t f = static_cast<std::uint32_t>(top);
          const std::uint32_t up = g.partner[k - 1][f];
          for (std::size_t i = 0; i < m; ++i) {
            const std::uint32_t h = s.levels[k].bd[up * m + i];
            if (h != f) reach(k - 1, h, out);
          }
        });
    keepOddOnce(out);
  }

 private:
  const FlatSimplices<BT>& s;
  const OwnedGradient& g;
  GradientFlow<std::uint64_t> heap;  // (owner rank, cell) of lower cells

  void reach(std::size_t k, std::uint32_t f, std::vector<std::uint32_t>& out) {
    switch (g.kind[k][f]) {
      case GradientKind::Critical:
        out.push_back(g.partner[k][f]);
        break;
      case GradientKind::Lower:
        heap.push((std::uint64_t(g.owner[k][f]) << 32) | f);
        break;
      case GradientKind::Upper:
        break;
    }
  }
};

// The Morse boundary over Z/p: the facet without vertex i has incidence
// (-1)^i, and a facet f met with coefficient l that is paired with the cell
// u one up (f is u's facet i_f) passes -l (-1)^(i_f) (-1)^i to each other
// facet i of u: l f - (l / <du, f>) du. Taken in the same order as the Z/2
// flow, each cell's coefficient complete before it moves on; the critical
// ends with their residues, none zero, ordered by position.
template <class BT>
class SignedMorseBoundary {
 public:
  using Column = std::vector<ZpTerm<std::uint32_t>>;
  SignedMorseBoundary(const FlatSimplices<BT>& s, const OwnedGradient& g, PrimeField f) : s(s), g(g), heap(f) {}

  void of(std::size_t k, std::uint32_t j, Column& out) {
    out.clear();
    const PrimeField& f = heap.prime();
    const std::size_t m = k + 1;
    for (std::size_t i = 0; i < m; ++i) reach(k - 1, s.levels[k].bd[j * m + i], i % 2 == 0 ? 1 : f.p - 1, out);
    heap.run(
        s.count(k - 1), [](std::uint64_t a, std::uint64_t b) { return a == b; },
        [&](std::uint64_t top, std::uint32_t l) {
          const SignedFlowStep step = signedFlowStep(s, g, k, static_cast<std::uint32_t>(top), l, f);
          for (std::size_t i = 0; i < m; ++i)
            if (i != step.at) reach(k - 1, step.row[i], i % 2 == 0 ? step.even : step.odd, out);
        });
    combineTerms(out, f);
  }

 private:
  const FlatSimplices<BT>& s;
  const OwnedGradient& g;
  CoefficientFlow<std::uint64_t> heap;

  void reach(std::size_t k, std::uint32_t h, std::uint32_t l, Column& out) {
    switch (g.kind[k][h]) {
      case GradientKind::Critical:
        out.push_back({g.partner[k][h], l});
        break;
      case GradientKind::Lower:
        heap.push((std::uint64_t(g.owner[k][h]) << 32) | h, l);
        break;
      case GradientKind::Upper:
        break;
    }
  }
};

// The Morse boundaries of the columns in the order the reduction asks for
// them (by dimension downwards, then by position): made ahead a batch at a
// time on all threads, each task with a MorseBoundary of its own. Clearing
// skips some columns below the top dimension; theirs are made and dropped,
// work that many threads can spare.
template <class MB>
class TopBoundaries {
 public:
  using Column = typename MB::Column;
  TopBoundaries(const MB& walker, std::vector<std::uint32_t> columns,
                std::vector<std::pair<std::uint32_t, std::uint32_t>> cells)
      : walker_(walker), columns_(std::move(columns)), cells_(std::move(cells)) {}

  // Column q's boundary, or false when q is not among the columns ahead.
  bool take(std::uint32_t q, std::uint32_t dim, Column& out) {
    if (threadCount() <= 1) return false;
    // the columns before q in the asking order were cleared
    while (next_ < columns_.size() && columns_[next_] != q &&
           (cells_[next_].first > dim || (cells_[next_].first == dim && columns_[next_] < q)))
      ++next_;
    if (next_ >= columns_.size() || columns_[next_] != q) return false;
    if (next_ >= batchEnd_) makeBatch();
    out.swap(batch_[next_ - batchStart_]);
    Column().swap(batch_[next_ - batchStart_]);
    ++next_;
    return true;
  }

 private:
  const MB walker_;                                                 // copied for each task
  std::vector<std::uint32_t> columns_;                              // in the order they are asked for
  std::vector<std::pair<std::uint32_t, std::uint32_t>> cells_;      // (dimension, cell) of each
  std::vector<Column> batch_;
  std::size_t next_ = 0, batchStart_ = 0, batchEnd_ = 0;

  void makeBatch() {
    const std::size_t n = std::min<std::size_t>(columns_.size() - next_, std::size_t(1) << 16);
    batchStart_ = next_;
    batchEnd_ = next_ + n;
    batch_.assign(n, {});
    parallelRanges(n, std::max<std::size_t>(1024, n / (8 * threadCount())), [&](std::size_t from, std::size_t to) {
      MB mb = walker_;
      for (std::size_t i = from; i < to; ++i) {
        const auto& c = cells_[batchStart_ + i];
        mb.of(c.first, c.second, batch_[i]);
      }
    });
  }
};

namespace flat_detail {

// A Morse boundary by positions in the order, as the reduction names them.
inline void shiftInto(const std::vector<std::uint32_t>& c, const std::vector<std::uint32_t>& shifted,
                      std::vector<std::uint32_t>& out) {
  for (std::uint32_t p : c) out.push_back(shifted[p]);
}
inline void shiftInto(const std::vector<ZpTerm<std::uint32_t>>& c, const std::vector<std::uint32_t>& shifted,
                      std::vector<ZpTerm<std::uint32_t>>& out) {
  for (const ZpTerm<std::uint32_t>& t : c) out.push_back({shifted[t.face], t.coef});
}

}  // namespace flat_detail

// The persistence diagram of the flat store. The gradient's partner entries
// of critical cells become their positions in the linear order. `located`:
// the vertex ids of each interval's birth and death simplices too (the
// critical cells the reduction paired). With `cycles`, what made each
// finite interval (see simplicial/flat_cycles.h): H0 by its two vertices,
// above by its reduced column as cells of a level.
template <class BT>
Diagram<BT> flatDiagram(const FlatSimplices<BT>& s, OwnedGradient& g, bool located = false,
                        CycleSources* cycles = nullptr) {
  Diagram<BT> d;
  d.located = located;
  d.setTopDim(s.topDim() < 0 ? 0 : s.topDim());
  for (const auto& l : s.levels) {  // distinct per level first
    const std::vector<BT> b = distinctSorted(l.birth);
    d.births.insert(d.births.end(), b.begin(), b.end());
  }
  if (s.levels.empty()) {
    d.locateSimplices([](long, std::uint64_t, std::uint64_t*) {});
    d.finish();
    return d;
  }

  struct Crit {
    std::uint32_t dim, cell;
  };
  std::vector<Crit> order(g.critical);
  {
    struct Keyed {  // sorted with its birth beside it rather than looked up
      BT birth;
      Crit c;
    };
    std::vector<Keyed> keyed(order.size());
    // by stretches of each level on the threads: a stretch's critical cells
    // go after those of the stretches before it
    constexpr std::size_t kStretch = std::size_t(1) << 16;
    const std::size_t stretch = cappedGrain(kStretch);
    std::size_t placed = 0;
    for (std::size_t k = 0; k < s.levels.size(); ++k) {
      const std::vector<GradientKind>& kind = g.kind[k];
      const std::size_t stretches = (kind.size() + stretch - 1) / stretch;
      std::vector<std::size_t> at(stretches + 1, 0);
      parallelFor(stretches, [&](std::size_t t) {
        const std::size_t e = std::min(kind.size(), (t + 1) * stretch);
        for (std::size_t j = t * stretch; j < e; ++j) at[t + 1] += kind[j] == GradientKind::Critical;
      });
      at[0] = placed;
      for (std::size_t t = 0; t < stretches; ++t) at[t + 1] += at[t];
      parallelFor(stretches, [&](std::size_t t) {
        const std::size_t e = std::min(kind.size(), (t + 1) * stretch);
        std::size_t to = at[t];
        for (std::size_t j = t * stretch; j < e; ++j)
          if (kind[j] == GradientKind::Critical)
            keyed[to++] = {s.levels[k].birth[j], {static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(j)}};
      });
      placed = at[stretches];
    }
    parallelStableSort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
      if (a.birth < b.birth || b.birth < a.birth) return a.birth < b.birth;
      return a.c.dim < b.c.dim;
    });
    parallelRanges(order.size(), stretch, [&](std::size_t b, std::size_t e) {
      for (std::size_t p = b; p < e; ++p) order[p] = keyed[p].c;
    });
  }
  auto birthOf = [&s](const Crit& c) -> const BT& { return s.levels[c.dim].birth[c.cell]; };
  const std::size_t C = order.size();
  for (std::size_t p = 0; p < C; ++p) g.partner[order[p].dim][order[p].cell] = static_cast<std::uint32_t>(p);
  std::vector<std::uint32_t> valueRank;  // of each position's birth among the distinct births, for cycles
  if (cycles != nullptr) {
    valueRank.assign(C, 0);
    for (std::size_t p = 1; p < C; ++p)
      valueRank[p] = valueRank[p - 1] + (birthOf(order[p - 1]) < birthOf(order[p]) ? 1 : 0);
  }

  // Dimension 0: every vertex flows to one critical vertex.
  const std::size_t V = s.count(0);
  std::vector<std::uint32_t> root(V, OwnedGradient::none);
  {
    std::vector<std::uint32_t> path;
    for (std::uint32_t v = 0; v < V; ++v) {
      std::uint32_t x = v;
      while (root[x] == OwnedGradient::none && g.kind[0][x] == GradientKind::Lower) {
        path.push_back(x);
        const std::uint32_t* e = s.vertsOf(1, g.partner[0][x]);
        x = e[0] == x ? e[1] : e[0];
      }
      const std::uint32_t r = root[x] != OwnedGradient::none ? root[x] : g.partner[0][x];
      root[x] = r;
      for (std::uint32_t y : path) root[y] = r;
      path.clear();
    }
  }
  UnionFind components(C);
  std::vector<std::uint8_t> positiveEdge(C, 0);
  std::vector<std::uint8_t> dead(C, 0);  // vertices whose class died
  for (std::size_t p = 0; p < C; ++p) {
    if (order[p].dim != 1) continue;
    const std::uint32_t* e = s.vertsOf(1, order[p].cell);
    std::uint32_t a = components.find(root[e[0]]), b = components.find(root[e[1]]);
    if (a == b) {
      positiveEdge[p] = 1;
      continue;
    }
    if (a < b) std::swap(a, b);  // a: the younger class, which dies
    components.link(a, b);
    dead[a] = 1;
    d.addFinite(0, birthOf(order[a]), birthOf(order[p]), order[a].cell, order[p].cell);
    if (cycles != nullptr)  // the cells as the locations give them: ties broken alike
      cycles->add({0, valueRank[a], valueRank[p], order[a].cell, order[p].cell, order[a].cell, order[b].cell});
  }
  for (std::size_t p = 0; p < C; ++p)
    if (order[p].dim == 0 && !dead[p]) d.addEssential(0, birthOf(order[p]), order[p].cell);
  components = UnionFind(0);
  std::vector<std::uint32_t>().swap(root);

  // Dimensions 1 and up: the critical cells of dimension >= 1, one lower.
  std::vector<std::uint32_t> shifted(C, OwnedGradient::none);
  std::vector<std::uint32_t> back;
  std::vector<std::uint8_t> dims;
  for (std::size_t p = 0; p < C; ++p)
    if (order[p].dim >= 1) {
      shifted[p] = static_cast<std::uint32_t>(back.size());
      back.push_back(static_cast<std::uint32_t>(p));
      dims.push_back(static_cast<std::uint8_t>(order[p].dim - 1));
    }
  const long modulus = coefficientModulus();
  // Over Z/2 the reduction makes each batch's Morse boundaries on the
  // threads, a walker per task, skipping the cleared columns.
  const auto z2 = [&] {
    const auto perTask = [&] {
      return [mb = MorseBoundary<BT>(s, g), tmp = std::vector<std::uint32_t>(), &order, &back, &shifted](
                 std::uint32_t q, std::vector<std::uint32_t>& out) mutable {
        const Crit& c = order[back[q]];
        mb.of(c.dim, c.cell, tmp);
        flat_detail::shiftInto(tmp, shifted, out);
      };
    };
    return pairsWithClearing<std::uint32_t>(dims, BoundaryPerTask<decltype(perTask)>(perTask), Z2Field(),
                                            cycles != nullptr ? &cycles->reduced : nullptr);
  };
  // Over Z/p the columns go one by one; the top dimension's (and, where the
  // threads outnumber the cleared columns below, every dimension's) Morse
  // boundaries are made ahead.
  const auto zp = [&](const PrimeField& prime) {
    using MB = SignedMorseBoundary<BT>;
    std::vector<std::uint32_t> topColumns;  // every column the reduction may ask for, in its order
    std::vector<std::pair<std::uint32_t, std::uint32_t>> topCells;
    const std::uint8_t topShifted = dims.empty() ? 0 : *std::max_element(dims.begin(), dims.end());
    const std::uint8_t lowest = threadCount() >= 4 ? 1 : topShifted;
    if (threadCount() > 1)
      for (std::uint8_t k = topShifted; k >= lowest && k >= 1; --k)
        for (std::uint32_t q = 0; q < dims.size(); ++q)
          if (dims[q] == k) {
            topColumns.push_back(q);
            topCells.emplace_back(order[back[q]].dim, order[back[q]].cell);
          }
    MB mb(s, g, prime);
    TopBoundaries<MB> ahead(mb, std::move(topColumns), std::move(topCells));
    typename MB::Column tmp;
    return pairsWithClearing<std::uint32_t>(
        dims,
        [&](std::uint32_t q, auto& out) {
          const Crit& c = order[back[q]];
          if (!ahead.take(q, c.dim, tmp)) mb.of(c.dim, c.cell, tmp);
          flat_detail::shiftInto(tmp, shifted, out);
        },
        prime, cycles != nullptr ? &cycles->reduced : nullptr, cycles != nullptr ? &cycles->reducedCoefs : nullptr);
  };
  const PersistencePairs<std::uint32_t> pp =
      modulus == 2 ? z2() : zp(PrimeField{static_cast<std::uint32_t>(modulus)});
  for (std::size_t i = 0; i < pp.pairs.size(); ++i) {
    const auto& pr = pp.pairs[i];
    const Crit& a = order[back[pr.first]];
    const Crit& b = order[back[pr.second]];
    d.addFinite(static_cast<long>(a.dim), birthOf(a), birthOf(b), a.cell, b.cell);
    if (cycles != nullptr)
      cycles->add({a.dim, valueRank[back[pr.first]], valueRank[back[pr.second]], a.cell, b.cell,
                   static_cast<std::uint32_t>(i), 0});
  }
  if (cycles != nullptr)
    for (std::uint32_t& q : cycles->reduced.second) q = order[back[q]].cell;
  for (std::uint32_t q : pp.essential) {
    const std::uint32_t p = back[q];
    if (order[p].dim == 1 && !positiveEdge[p]) continue;  // it merged two components
    d.addEssential(static_cast<long>(order[p].dim), birthOf(order[p]), order[p].cell);
  }
  d.locateSimplices([&](long k, std::uint64_t cell, std::uint64_t* out) {
    const std::uint32_t* v = s.vertsOf(static_cast<std::size_t>(k), static_cast<std::size_t>(cell));
    std::copy(v, v + k + 1, out);
  });
  d.finish();
  return d;
}

// The birth types the readers give, compiled once (flat_persistence_*.cpp).
extern template Diagram<int> flatDiagram<int>(const FlatSimplices<int>&, OwnedGradient&, bool, CycleSources*);
extern template Diagram<double> flatDiagram<double>(const FlatSimplices<double>&, OwnedGradient&, bool, CycleSources*);

}  // namespace morsehom
