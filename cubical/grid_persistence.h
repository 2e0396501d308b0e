#pragma once
// Persistence of a dense grid without building its complex: implicit cells,
// a one-pass discrete gradient (the lower-star pairing of Robins, Wood and
// Sheppard, 2011, on each owner's block), the Morse complex of the critical
// cells, and the persistence of that complex (critical_persistence.h). Same
// intervals and result files as the explicit store, over Z/2 or the run's
// Z/p (signed lattice incidences: Morse boundaries with coefficients).
//
// Memory: 2 bytes per lattice cell (about 2^d per top cube), 4 bytes per
// value (birth ranks), 4 bytes per vertex and per top cube (memoised
// gradient paths), 8 more per top cube for a moment where cubes are absent
// (the outside components), and the critical cells (about 30 bytes each).
// With four axes, where gradient paths are long, the flows of the cells the
// boundaries pass are remembered too, in up to a quarter of the budget.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <exception>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/interrupt.h"
#include "base/memory_budget.h"
#include "base/memory_error.h"
#include "base/modulus.h"
#include "base/parallel.h"
#include "base/prefault.h"
#include "base/work_meter.h"
#include "cubical/grid_cycles.h"
#include "cubical/grid_gradient.h"
#include "cubical/grid_lattice.h"
#include "cubical/grid_morse_complex.h"
#include "cubical/grid_outside.h"
#include "cubical/grid_ranks.h"
#include "cubical/grid_values.h"
#include "cubical/critical_persistence.h"
#include "persistence/diagram.h"
#include "persistence/disjoint_cycles.h"
#include "persistence/union_find.h"

namespace morsehom {

namespace grid_detail {

template <class BT, class V>
bool valueAbsent(const GridValues<BT, V>& g, std::size_t i) {
  if (!g.present.empty() && g.present[i] == 0) return true;
  if (std::is_floating_point<BT>::value) return std::isnan(static_cast<double>(g.values[i]));
  return false;
}

// The distinct births in order, and per value its rank (kNoRank: absent):
// the serial ranking, which the tests hold the threaded one (grid_ranks.h)
// against.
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

// The lattice of the grid's cubes; false for a grid with no value slot.
// With values on vertices an axis of one vertex adds nothing.
template <class BT, class V>
bool gridLattice(const GridValues<BT, V>& gv, GridLattice& g, std::uint64_t& slots) {
  slots = gv.extents.empty() ? 0 : 1;
  for (long e : gv.extents) {
    if (e <= 0) {
      slots = 0;
      break;
    }
    if (!mulFits(slots, static_cast<std::uint64_t>(e), slots)) throw MemoryBudgetExceeded(0);
  }
  if (slots != 0 && gv.values.size() != slots) throw std::invalid_argument("grid values do not match the extents");
  if (!gv.present.empty() && gv.present.size() != gv.values.size())
    throw std::invalid_argument("grid presence does not match the values");
  if (slots == 0) return false;
  std::vector<long> cubes;
  for (long e : gv.extents)
    if (!gv.onVertices)
      cubes.push_back(e);
    else if (e > 1)
      cubes.push_back(e - 1);
  if (cubes.size() > static_cast<std::size_t>(kGridMaxAxes))
    throw std::invalid_argument("the grid fast path takes at most 4 axes");
  if (!g.init(cubes)) throw MemoryBudgetExceeded(0);
  return true;
}

// What the run holds at its peak, checked before anything is allocated.
template <class BT>
void planGrid(const GridLattice& g, std::uint64_t slots) {
  std::uint64_t bytes = 0;
  addBytes(bytes, slots, 4 + sizeof(BT), g.cells);  // ranks, and their sort
  addBytes(bytes, g.cells, 2, g.cells);             // gradient
  addBytes(bytes, g.vertexCount, 4, g.cells);       // vertex roots
  addBytes(bytes, g.cubeCount, 12, g.cells);        // outside components, then cube targets
  if (bytes > memoryBudgetBytes() || slots >= kNoRank) throw MemoryBudgetExceeded(g.cells);
}

// Components of what is outside the complex, labelled in slot order (the
// beyond last, when it is alone): per absent slot its label, and the
// count and the beyond's label. Empty when no cube is absent.
inline std::vector<std::uint32_t> outsideComponents(const GridLattice& g, const GridGradient& grad,
                                                    std::uint32_t& count, std::uint32_t& beyond) {
  count = 1;
  beyond = 0;
  const auto absent = [&](std::uint64_t c) { return grad.state[c] == kAbsent; };
  std::atomic<bool> anyAbsent{false};
  parallelRanges(g.cubeCount, std::size_t(1) << 18, [&](std::size_t from, std::size_t to) {
    for (std::uint64_t t = from; t < to && !anyAbsent.load(std::memory_order_relaxed); ++t)
      if (absent(g.cubeCell(t))) anyAbsent = true;
  });
  if (!anyAbsent) return {};
  UnionFind uf = outsideUnion(
      g, [&](std::uint64_t, std::uint64_t c) { return absent(c); }, absent);
  // a root is the least slot of its class, so slots in order meet each
  // root before its members
  std::vector<std::uint32_t> label;
  assignPrefaulted(label, g.cubeCount, 0u);
  std::uint32_t next = 0;
  for (std::uint64_t t = 0; t < g.cubeCount; ++t) {
    if (!absent(g.cubeCell(t))) continue;
    const std::uint32_t r = uf.find(static_cast<std::uint32_t>(t));
    label[t] = r == t ? next++ : label[r];
  }
  const std::uint32_t ext = static_cast<std::uint32_t>(g.cubeCount);
  const std::uint32_t r = uf.find(ext);
  beyond = r == ext ? next++ : label[r];
  count = next;
  return label;
}

using Critical = GridMorseComplex::Critical;

// Each critical edge's two critical vertices.
inline void fillEdgeEnds(const GridLattice& g, const GridMorseComplex& mc, const std::vector<Critical>& crit,
                         CriticalCells& cc) {
  const std::vector<std::uint32_t> root = mc.vertexRoots(crit[0].cells);
  const std::vector<std::uint64_t>& edges = crit[1].cells;
  cc.edgeEnds.resize(2 * edges.size());
  parallelRanges(edges.size(), std::size_t(1) << 16, [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const std::uint64_t e = edges[i];
      const int a = mc.edgeAxis(e);
      cc.edgeEnds[2 * i] = root[g.vertexOf(e - g.stride[a])];
      cc.edgeEnds[2 * i + 1] = root[g.vertexOf(e + g.stride[a])];
    }
    countWork(to - from);
  });
}

// Each critical facet's two nodes of the dual graph: where the upward paths
// of the cubes on its two sides end.
inline void fillFacetSides(const GridLattice& g, const GridGradient& grad, const GridMorseComplex& mc,
                           const std::vector<Critical>& crit, CriticalCells& cc) {
  const int d = g.axes;
  const std::vector<std::uint64_t>& tops = crit[static_cast<std::size_t>(d)].cells;
  const std::uint32_t nT = static_cast<std::uint32_t>(tops.size());
  std::uint32_t beyond = 0;
  std::vector<std::uint32_t> target;
  assignPrefaulted(target, g.cubeCount, GridMorseComplex::kNone);
  {
    const std::vector<std::uint32_t> outside = outsideComponents(g, grad, cc.outsideCount, beyond);
    parallelRanges(g.cubeCount, std::size_t(1) << 18, [&](std::size_t from, std::size_t to) {
      for (std::uint64_t t = from; t < to; ++t)
        if (grad.state[g.cubeCell(t)] == kAbsent) target[t] = nT + (outside.empty() ? beyond : outside[t]);
    });
  }
  for (std::uint32_t i = 0; i < nT; ++i) target[g.cubeOf(tops[i])] = i;
  mc.settleCubePathsInParallel(target, GridMorseComplex::kNone, [&](std::uint64_t, int, bool) { return nT + beyond; });
  const std::vector<std::uint64_t>& facets = crit[static_cast<std::size_t>(d - 1)].cells;
  cc.facetSides.resize(2 * facets.size());
  parallelRanges(facets.size(), std::size_t(1) << 16, [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const std::uint64_t f = facets[i];
      const int a = mc.facetAxis(f);
      const std::uint64_t xa = (f / g.stride[a]) % g.size[a];
      cc.facetSides[2 * i] = xa == 0 ? nT + beyond : target[g.cubeOf(f - g.stride[a])];
      cc.facetSides[2 * i + 1] = xa + 1 == g.size[a] ? nT + beyond : target[g.cubeOf(f + g.stride[a])];
    }
    countWork(to - from);
  });
}

// The Morse chains of the critical cells, found by gradient paths as the
// reduction asks for them (with four axes, where paths are long, the flows
// passed on the way are remembered). With three axes every chain asked for
// is of the top of the reduction, none cleared: they are found ahead, a
// batch of the next ones at a time, on the run's threads, each walk on
// scratch of its own, the next batch while the reduction takes the last;
// the reduction stays serial, so the pairs are the same at every thread
// count.
class GridChains {
 public:
  GridChains(GridMorseComplex& complex, const std::vector<Critical>& critical, const CriticalCells& record, int axes,
             PrimeField prime = PrimeField{3})
      : mc(complex), crit(critical), cc(record), d(axes), named(static_cast<std::size_t>(axes)),
        isNamed(named.size(), 0), field(prime) {}

  void operator()(int k, std::uint32_t i, const std::vector<std::uint32_t>& where, std::vector<std::uint32_t>& col) {
    const std::size_t below = static_cast<std::size_t>(k - 1);
    if (!isNamed[below]) {  // on the first boundary of dimension k: the reduction's order is known by then
      named[below] = byPosition(crit[below].cells, where);
      isNamed[below] = 1;
    }
    if (d == 3 && cc.taken != nullptr && threadCount() > 1) {
      ahead(k, i, col, batches);
      return;
    }
    faces.clear();
    const std::uint64_t c = crit[static_cast<std::size_t>(k)].cells[i];
    if (d >= 4)
      mc.rememberedBoundary(c, faces);
    else
      mc.morseBoundary(c, faces);
    nameFaces(named[below], faces, col);
  }

  // The chain over Z/p (the field given at construction), with the signs
  // and multiplicities of its gradient paths.
  void operator()(int k, std::uint32_t i, const std::vector<std::uint32_t>& where,
                  std::vector<ZpTerm<std::uint32_t>>& col) {
    const std::size_t below = static_cast<std::size_t>(k - 1);
    if (!isNamed[below]) {
      named[below] = byPosition(crit[below].cells, where);
      isNamed[below] = 1;
    }
    if (d == 3 && cc.taken != nullptr && threadCount() > 1) {
      ahead(k, i, col, signedBatches);
      return;
    }
    terms.clear();
    const std::uint64_t c = crit[static_cast<std::size_t>(k)].cells[i];
    if (d >= 4)
      mc.signedRememberedBoundary(c, field, terms);
    else
      mc.signedMorseBoundary(c, field, terms);
    nameTerms(named[below], terms, col);
  }

 private:
  static void nameTerms(const std::vector<std::pair<std::uint64_t, std::uint32_t>>& w,
                        const std::vector<ZpTerm<std::uint64_t>>& found, std::vector<ZpTerm<std::uint32_t>>& col) {
    for (const ZpTerm<std::uint64_t>& t : found) {
      const auto it = std::lower_bound(w.begin(), w.end(), std::make_pair(t.face, std::uint32_t(0)));
      if (it != w.end() && it->first == t.face) col.push_back({it->second, t.coef});
    }
  }

  // The chains of a batch of cells the reduction takes, found on the
  // threads: while the reduction works through one batch, the next is found
  // by the run's threads (a thread of its own leads them), so the walks and
  // the serial reduction overlap. What is found does not depend on when.
  template <class Term>
  struct Batches {
    int dim = -1, nextDim = -1;
    std::vector<std::uint32_t> cells, nextCells;  // increasing
    std::vector<std::vector<Term>> chains, nextChains;
    std::thread finder;  // finding the next batch, while joinable
    std::exception_ptr fault;

    std::size_t find(const std::vector<std::uint32_t>& in, std::uint32_t i) const {
      const std::size_t s = static_cast<std::size_t>(std::lower_bound(in.begin(), in.end(), i) - in.begin());
      return s < in.size() && in[s] == i ? s : SIZE_MAX;
    }
    void join() {
      if (finder.joinable()) finder.join();
      if (fault) std::rethrow_exception(std::exchange(fault, nullptr));
    }
    ~Batches() {
      if (finder.joinable()) finder.join();
    }
  };

  // Cells of a batch per task: a few batches of a thousand at most, and
  // enough tasks for every thread where the batch is short (a smooth field
  // has a few hundred cells, each with long paths).
  static std::size_t batchGrain(std::size_t cells) {
    return std::max<std::size_t>(1, std::min<std::size_t>(1024, cells / (8 * std::size_t(threadCount()))));
  }

  // The next cells the reduction takes from i on (i first, when `first`).
  std::vector<std::uint32_t> batchFrom(int k, std::uint32_t i, bool first) const {
    const std::vector<std::uint32_t>& taken = (*cc.taken)[static_cast<std::size_t>(k)];
    const std::size_t most = cappedGrain(std::size_t(1) << 16);
    std::vector<std::uint32_t> out;
    for (std::uint32_t j = i; j < taken.size() && out.size() < most; ++j)
      if (taken[j] != CriticalCells::kNone || (first && j == i)) out.push_back(j);
    return out;
  }

  static void nameFaces(const std::vector<std::pair<std::uint64_t, std::uint32_t>>& w,
                        const std::vector<std::uint64_t>& faces, std::vector<std::uint32_t>& col) {
    for (std::uint64_t f : faces) {
      const auto it = std::lower_bound(w.begin(), w.end(), std::make_pair(f, std::uint32_t(0)));
      if (it != w.end() && it->first == f) col.push_back(it->second);  // edges that kill H0 are not in it
    }
  }

  // The chains of critical k-cells `cells`, each walk on scratch of its own.
  void findChains(int k, const std::vector<std::uint32_t>& cells, std::vector<std::vector<std::uint32_t>>& out) {
    const std::vector<std::uint64_t>& at = crit[static_cast<std::size_t>(k)].cells;
    const auto& w = named[static_cast<std::size_t>(k - 1)];
    out.assign(cells.size(), {});
    parallelRanges(cells.size(), batchGrain(cells.size()), [&](std::size_t b, std::size_t e) {
      GridMorseComplex walker = mc.worker();
      std::vector<std::uint64_t> found;
      for (std::size_t s = b; s < e; ++s) {
        found.clear();
        walker.morseBoundary(at[cells[s]], found);
        nameFaces(w, found, out[s]);
      }
    });
  }
  void findChains(int k, const std::vector<std::uint32_t>& cells,
                  std::vector<std::vector<ZpTerm<std::uint32_t>>>& out) {
    const std::vector<std::uint64_t>& at = crit[static_cast<std::size_t>(k)].cells;
    const auto& w = named[static_cast<std::size_t>(k - 1)];
    out.assign(cells.size(), {});
    parallelRanges(cells.size(), batchGrain(cells.size()), [&](std::size_t b, std::size_t e) {
      GridMorseComplex walker = mc.worker();
      std::vector<ZpTerm<std::uint64_t>> found;
      for (std::size_t s = b; s < e; ++s) {
        found.clear();
        walker.signedMorseBoundary(at[cells[s]], field, found);
        nameTerms(w, found, out[s]);
      }
    });
  }

  // Cell i's chain from the batch, taking the batch found ahead, or finding
  // the one from i on, when i is not in it; then the next batch is begun.
  template <class Term>
  void ahead(int k, std::uint32_t i, std::vector<Term>& col, Batches<Term>& b) {
    std::size_t s = b.dim == k ? b.find(b.cells, i) : SIZE_MAX;
    if (s == SIZE_MAX) {
      b.join();
      if (b.nextDim == k && (s = b.find(b.nextCells, i)) != SIZE_MAX) {
        b.cells.swap(b.nextCells);
        b.chains.swap(b.nextChains);
      } else {
        b.cells = batchFrom(k, i, true);
        findChains(k, b.cells, b.chains);
        s = 0;
      }
      b.dim = k;
      b.nextDim = -1;
      b.nextCells = batchFrom(k, b.cells.back() + 1, false);
      if (!b.nextCells.empty()) {
        b.nextDim = k;
        // as many as the run has: this thread, reducing, waits for them
        // whenever the walks take longer than the reduction
        const unsigned helpers = threadCount();
        b.finder = std::thread([this, k, &b, helpers] {
          const ThreadCountForThisThread count(helpers);
          try {
            findChains(k, b.nextCells, b.nextChains);
          } catch (...) {
            b.fault = std::current_exception();
          }
        });
      }
    }
    if (col.empty())
      col.swap(b.chains[s]);
    else
      col.insert(col.end(), b.chains[s].begin(), b.chains[s].end());
    std::vector<Term>().swap(b.chains[s]);  // served once
  }

  // The critical cells that the reduction takes (where[i] != kNone) by
  // lattice position, with their place in it.
  static std::vector<std::pair<std::uint64_t, std::uint32_t>> byPosition(const std::vector<std::uint64_t>& cells,
                                                                         const std::vector<std::uint32_t>& where) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> v;
    for (std::size_t i = 0; i < cells.size(); ++i)
      if (where[i] != CriticalCells::kNone) v.emplace_back(cells[i], where[i]);
    // cells are distinct: any sort gives one order
    parallelStableSort(v.begin(), v.end(), [](const std::pair<std::uint64_t, std::uint32_t>& a,
                                               const std::pair<std::uint64_t, std::uint32_t>& b) {
      return a.first < b.first;
    });
    return v;
  }

  GridMorseComplex& mc;
  const std::vector<Critical>& crit;
  const CriticalCells& cc;
  int d;
  std::vector<std::vector<std::pair<std::uint64_t, std::uint32_t>>> named;  // per dimension, once asked
  std::vector<char> isNamed;
  std::vector<std::uint64_t> faces;
  PrimeField field;
  std::vector<ZpTerm<std::uint64_t>> terms;
  // the last members: their finder, while it runs, reads the ones above
  Batches<std::uint32_t> batches;
  Batches<ZpTerm<std::uint32_t>> signedBatches;
};

}  // namespace grid_detail

namespace grid_detail {

// An empty result still has its files of cycles when they are asked for.
template <class BT>
void noGridCycles(Diagram<BT>& out, std::size_t cycles, std::size_t axes) {
  out.withCycles = cycles > 0;
  out.cycleAxes = static_cast<int>(axes);
  if (cycles > 0) out.cycles.assign(out.intervals.size(), {});
}

// All of gridPersistence after the ranking (out.births and rank), which no
// longer sees how the values are held: compiled once per birth type
// (grid_persistence_*.cpp) for every value view.
template <class BT>
void persistenceOfRanks(Diagram<BT>& out, const GridLattice& g, const std::vector<std::uint32_t>& rank,
                        const std::vector<long>& extents, bool onVertices, std::ostream& progress, long maxDim,
                        bool located, std::size_t cycles) {
  if (out.births.empty() || g.axes == 0) {  // nothing, or one vertex
    if (!out.births.empty())
      out.addEssential(0, out.births[0],
                       static_cast<std::uint64_t>(std::find(rank.begin(), rank.end(), 0u) - rank.begin()));
    out.finish();
    noGridCycles(out, cycles, extents.size());
    return;
  }
  progress << "\nGrid of " << g.cells << " cells, " << out.births.size() << " distinct births";

  const GridGradient grad = buildGridGradient(g, rank, onVertices);
  if (grad.unsettled != 0) throw std::logic_error("grid gradient left owned cells unsettled");
  const int d = g.axes;
  out.setTopDim(grad.topDim < 0 ? 0 : grad.topDim);
  progress << "\nGradient: " << grad.critical << " critical cells";

  GridMorseComplex mc(g, grad, rank, onVertices);
  std::vector<Critical> crit = mc.criticalCells();
  CriticalCells cc(d);
  if (maxDim >= 0 && maxDim < d) cc.upTo = static_cast<int>(maxDim);
  const bool sides = d >= 2 && cc.upTo >= d - 2 && cc.upTo > 0;
  {
    const WorkStage stage("Morse boundaries", crit[1].cells.size() + (sides ? crit[d - 1].cells.size() : 0));
    fillEdgeEnds(g, mc, crit, cc);
    if (sides) fillFacetSides(g, grad, mc, crit, cc);
  }
  for (int k = 0; k <= d; ++k) cc.rank[static_cast<std::size_t>(k)].swap(crit[static_cast<std::size_t>(k)].ranks);
  if (!located && cycles == 0) {  // Morse boundaries start at edges and end below the top
    std::vector<std::uint64_t>().swap(crit[0].cells);
    std::vector<std::uint64_t>().swap(crit[static_cast<std::size_t>(d)].cells);
  }

  const long p = coefficientModulus();
  GridChains chains(mc, crit, cc, d, PrimeField{static_cast<std::uint32_t>(p == 2 ? 3 : p)});
  // Each critical cell's value slot, found on the threads up front: the
  // persistence below asks for them one at a time, on one thread.
  std::vector<std::vector<std::uint32_t>> cellSlot(located ? crit.size() : 0);
  for (std::size_t k = 0; k < cellSlot.size(); ++k) {
    const std::vector<std::uint64_t>& cells = crit[k].cells;
    std::vector<std::uint32_t>& slot = cellSlot[k];
    slot.resize(cells.size());
    parallelRanges(cells.size(), std::size_t(1) << 14, [&](std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i) slot[i] = static_cast<std::uint32_t>(mc.ownerKey(cells[i]));
    });
  }
  const CriticalSlot slotOf = [&](int k, std::uint32_t i) -> std::uint64_t {
    return cellSlot[static_cast<std::size_t>(k)][i];
  };
  CycleSources sources;
  if (p == 2)
    criticalPersistence(cc, out.births, chains, out, progress, located ? slotOf : CriticalSlot(),
                        cycles > 0 ? &sources : nullptr);
  else
    criticalPersistence(cc, out.births, chains, out, progress, located ? slotOf : CriticalSlot(),
                        cycles > 0 ? &sources : nullptr, PrimeField{static_cast<std::uint32_t>(p)});
  out.finish();
  if (cycles > 0) {
    std::vector<int> inputAxis;
    for (std::size_t a = 0; a < extents.size(); ++a)
      if (!onVertices || extents[a] > 1) inputAxis.push_back(static_cast<int>(a));
    GridCycleFinder finder(g, grad, mc, crit, cc.rank, static_cast<std::uint32_t>(p));
    findGridCycles(out, sources, cycles, finder, g, inputAxis, static_cast<int>(extents.size()));
    progress << "\nRepresentative cycles of "
             << (cycles == SIZE_MAX ? std::string("every finite interval")
                                    : "the " + std::to_string(cycles) + " most persistent intervals of each dimension");
  }
}

extern template void persistenceOfRanks<int>(Diagram<int>&, const GridLattice&, const std::vector<std::uint32_t>&,
                                             const std::vector<long>&, bool, std::ostream&, long, bool, std::size_t);
extern template void persistenceOfRanks<double>(Diagram<double>&, const GridLattice&,
                                                const std::vector<std::uint32_t>&, const std::vector<long>&, bool,
                                                std::ostream&, long, bool, std::size_t);

}  // namespace grid_detail

// Values on top cubes: a face is born with the least value of its top
// cofaces. Values on vertices: a cell is born with the largest value of its
// vertices. Up to 4 axes; absent cubes or vertices are not in the complex.
// maxDim >= 0: only H0 .. H(maxDim) are asked for; the intervals above may
// be missing. located: each interval also names the cube (vertex) whose
// value is its birth and the one whose value is its death, the owner the
// gradient gave the critical cell. cycles > 0: a representative cycle of
// each of the `cycles` most persistent finite intervals of each dimension
// (grid_cycles.h).
template <class BT, class V>
Diagram<BT> gridPersistence(const GridValues<BT, V>& gv, std::ostream& progress, long maxDim = -1,
                            bool located = false, std::size_t cycles = 0) {
  using namespace grid_detail;
  Diagram<BT> out;
  out.located = located;
  if (located) out.slotExtents = gv.extents;
  out.setTopDim(0);  // an empty complex still gets its file of dimension 0
  GridLattice g;
  std::uint64_t slots = 0;
  if (!gridLattice(gv, g, slots)) {
    out.finish();
    noGridCycles(out, cycles, gv.extents.size());
    return out;
  }
  planGrid<BT>(g, slots);
  std::vector<std::uint32_t> rank;
  rankGridValues(gv, out.births, rank);
  persistenceOfRanks(out, g, rank, gv.extents, gv.onVertices, progress, maxDim, located, cycles);
  return out;
}

namespace grid_detail {

// A grid's cycles moved to where it lies: the doubled lattice's coordinate
// 2i + 1 of cube i is 2(origin + i) + 1 in the input's. A negative one is
// held as its two's complement (cycle_text.h writes it signed).
template <class BT>
void shiftCycles(Diagram<BT>& d, const std::vector<long>& origin) {
  const std::size_t n = static_cast<std::size_t>(d.cycleAxes);
  if (n == 0 || origin.size() != n) return;
  for (auto& dim : d.cycles)
    for (auto& c : dim)
      for (std::size_t i = 0; i < c.cells.size(); ++i)
        c.cells[i] += 2 * static_cast<std::uint64_t>(origin[i % n]);
}

}  // namespace grid_detail

// The persistence of grids no cell of which lies in two (the clusters of a
// scattered file): the union of theirs. Each grid is released once done;
// with many, their own progress lines give way to one. located: origins[i]
// is where grid i lies in the input's coordinates (none given: at 0), and a
// slot names a cube of the grids one after the other.
template <class BT>
Diagram<BT> gridsPersistence(std::vector<GridValues<BT>>& grids, std::ostream& progress, long maxDim = -1,
                             bool located = false, const std::vector<std::vector<long>>& origins = {},
                             std::size_t cycles = 0) {
  using Box = typename Diagram<BT>::SlotBox;
  const auto originOf = [&](std::size_t i) {
    return i < origins.size() ? origins[i] : std::vector<long>(grids[i].extents.size(), 0);
  };
  if (grids.size() == 1) {
    Diagram<BT> d = gridPersistence(grids[0], progress, maxDim, located, cycles);
    if (d.withCycles && !origins.empty()) grid_detail::shiftCycles(d, origins[0]);
    if (located && !origins.empty()) {
      if (grids[0].extents.empty())  // no cube: the axes still name the columns
        d.slotExtents.assign(origins[0].size(), 1);
      else
        d.slotBoxes.push_back(Box{0, originOf(0), grids[0].extents});
    }
    grids.clear();
    return d;
  }
  progress << "\nGrid fast path on " << grids.size() << " clusters of cubes sharing no vertex";
  std::ostream quiet(nullptr);
  Diagram<BT> d;
  d.located = located;
  d.setTopDim(0);
  DisjointCycles<BT> withCycles;  // with cycles: each cluster's, until the union's are chosen
  std::uint64_t first = 0;
  for (std::size_t i = 0; i < grids.size(); ++i) {
    GridValues<BT>& g = grids[i];
    Diagram<BT> one = gridPersistence(g, quiet, maxDim, located, cycles);
    if (located) {
      for (std::vector<std::uint64_t>& w : one.at)
        for (std::uint64_t& s : w)
          if (s != Diagram<BT>::kNoSlot) s += first;
      d.slotExtents = g.extents;  // for the count of axes
      d.slotBoxes.push_back(Box{first, originOf(i), g.extents});
      first += g.values.size();
    }
    if (cycles > 0) {
      grid_detail::shiftCycles(one, originOf(i));
      withCycles.add(std::move(one));
    } else {
      d.absorb(one);
    }
    g = GridValues<BT>();
  }
  grids.clear();
  if (cycles > 0)
    withCycles.mergeInto(d, cycles);
  else
    d.finish();
  return d;
}

// The grids the readers fill, compiled once (grid_persistence_*.cpp).
extern template Diagram<int> gridPersistence<int, std::vector<int>>(const GridValues<int>&, std::ostream&, long, bool,
                                                                   std::size_t);
extern template Diagram<double> gridPersistence<double, std::vector<double>>(const GridValues<double>&, std::ostream&,
                                                                            long, bool, std::size_t);
extern template Diagram<int> gridsPersistence<int>(std::vector<GridValues<int>>&, std::ostream&, long, bool,
                                                   const std::vector<std::vector<long>>&, std::size_t);
extern template Diagram<double> gridsPersistence<double>(std::vector<GridValues<double>>&, std::ostream&, long, bool,
                                                         const std::vector<std::vector<long>>&, std::size_t);

}  // namespace morsehom
