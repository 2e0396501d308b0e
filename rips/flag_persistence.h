#pragma once
// Persistence of a flag complex without building it: components by
// union-find, then each dimension up to maxDim - 1 by cohomology with
// clearing over implicit simplices. Only the simplices of the dimension being
// reduced (and of the one above while it is listed) are ever stored, 16 bytes
// each with int births; the top dimension is only walked as cofacets.
//
// The answer is the explicit store's: intervals, the top dimension of the
// complex as built (at most maxDim), and its births (those of the vertices and
// of the edges, since a simplex is born with its latest edge).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "base/freed_memory.h"
#include "base/interrupt.h"
#include "base/parallel.h"
#include "base/memory_budget.h"
#include "base/memory_error.h"
#include "base/modulus.h"
#include "base/work_meter.h"
#include "persistence/diagram.h"
#include "rips/binomial_index.h"
#include "rips/flag_cocycles.h"
#include "rips/flag_cofacets.h"
#include "rips/flag_cycles.h"
#include "rips/flag_cohomology.h"
#include "rips/flag_input.h"
#include "rips/flag_union_find.h"
#include "rips/name_set.h"
#include "rips/neighbour_lists.h"

namespace morsehom {

namespace flagdetail {

// Room for `count` more simplex records, or the budget error.
template <class BT>
void planSimplices(std::uint64_t count, std::uint64_t alreadyHeld) {
  std::uint64_t bytes = 0, held = 0;
  if (!mulFits(count, sizeof(FlagSimplex<BT>), bytes) || !mulFits(alreadyHeld, sizeof(FlagSimplex<BT>), held) ||
      bytes > memoryBudgetBytes() - std::min(held, memoryBudgetBytes()))
    throw MemoryBudgetExceeded(count + alreadyHeld);
}

// Calls fn(simplex, vertices, w) for every (k+1)-simplex, each once: from
// each k-simplex (its k + 1 vertices) through a common neighbour w above its
// largest vertex.
// fn returns false to stop; false is then returned.
template <class BT, class Fn>
bool forEachCoface(FlagCofacets<BT>& scan, const std::vector<FlagSimplex<BT>>& simplices, long vertices, Fn&& fn) {
  std::vector<std::uint32_t> v(static_cast<std::size_t>(vertices));
  for (const FlagSimplex<BT>& s : simplices) {
    countWork(1);
    scan.names().verticesOf(s.name, vertices, v.data());
    if (!scan.forEach(v.data(), vertices, s.birth, v.back(),
                      [&](std::uint32_t w, const BT& b, SimplexName name, const BT*) {
                        interruptPoint();
                        return fn(FlagSimplex<BT>{name, b}, v.data(), w);
                      }))
      return false;
  }
  return true;
}

// The (k+1)-simplices, listed once from `simplices` (k-simplices), those
// `keep` takes; `listed` counts them all. The list grows as it is filled,
// by half again each time, within the budget. When it would not fit, and
// `bounds` (ascending edge births) are given, the walk goes on counting the
// kept simplices born by each bound, and the refusal names the largest
// bound whose simplices, with the k-simplices born by then, take at most
// half the budget: those are what a run with that threshold holds here.
template <class BT, class Keep>
std::vector<FlagSimplex<BT>> cofaceList(FlagCofacets<BT>& scan, const std::vector<FlagSimplex<BT>>& simplices,
                                        long vertices, Keep&& keep, std::uint64_t& listed,
                                        const std::vector<BT>* bounds = nullptr) {
  using Simplex = FlagSimplex<BT>;
  std::vector<Simplex> out;
  const bool named = scan.names().names(vertices + 1);
  const std::uint64_t room = memoryBudgetBytes() / sizeof(Simplex);
  std::vector<std::uint64_t> born;  // kept simplices per bound, once counting
  forEachCoface(scan, simplices, vertices, [&](const Simplex& t, const std::uint32_t* v, std::uint32_t w) {
    if (!named) throw MemoryBudgetExceeded(listed + 1);
    ++listed;
    if (!keep(t, v, w)) return true;
    if (!born.empty()) {
      const auto at = std::lower_bound(bounds->begin(), bounds->end(), t.birth);
      ++born[static_cast<std::size_t>(at - bounds->begin())];
      return true;
    }
    if (out.size() == out.capacity()) {
      const std::uint64_t held = simplices.size() + out.size();
      if (held >= room) {
        if (bounds == nullptr || bounds->empty()) throw MemoryBudgetExceeded(held + 1);
        born.assign(bounds->size() + 1, 0);
        for (const Simplex& s : out)
          ++born[static_cast<std::size_t>(std::lower_bound(bounds->begin(), bounds->end(), s.birth) - bounds->begin())];
        out = std::vector<Simplex>();
        ++born[static_cast<std::size_t>(std::lower_bound(bounds->begin(), bounds->end(), t.birth) - bounds->begin())];
        return true;
      }
      out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(out.size() + out.size() / 2 + 1024, room - held)));
    }
    out.push_back(t);
    return true;
  });
  if (!born.empty()) {
    // The k-simplices held shrink with the threshold too (they are in
    // filtration order).
    MemoryBudgetExceeded e(listed);
    std::uint64_t sum = 0;
    for (std::size_t j = 0; j < bounds->size(); ++j) {
      sum += born[j];
      const BT b = (*bounds)[j];
      const auto heldBy = std::upper_bound(simplices.begin(), simplices.end(), b,
                                           [](const BT& x, const Simplex& s) { return x < s.birth; });
      if (sum + static_cast<std::uint64_t>(heldBy - simplices.begin()) > room / 2) break;
      e.fitThreshold = static_cast<double>(b);
    }
    throw e;
  }
  return out;
}

// As cofaceList, the k-simplices taken in ranges on the run's threads, each
// range with a scan of its own and keep(range, t, v, w); the ranges' lists
// join in order, so the list is the serial one. When the kept simplices
// would not fit, the serial walk runs again to name its refusal. `ranges`
// is told how many ranges there are before any is walked.
template <class BT, class Ranges, class Keep>
std::vector<FlagSimplex<BT>> parallelCofaceList(FlagCofacets<BT>& scan, const std::vector<FlagSimplex<BT>>& simplices,
                                                long vertices, Ranges&& ranges, Keep&& keep, std::uint64_t& listed,
                                                const std::vector<BT>* bounds = nullptr) {
  using Simplex = FlagSimplex<BT>;
  const std::size_t grain = cappedGrain(256), tasks = (simplices.size() + grain - 1) / grain;
  ranges(tasks);
  if (threadCount() <= 1 || tasks <= 1 || !scan.names().names(vertices + 1))
    return cofaceList(
        scan, simplices, vertices, [&](const Simplex& t, const std::uint32_t* v, std::uint32_t w) { return keep(0, t, v, w); },
        listed, bounds);
  const std::uint64_t room = memoryBudgetBytes() / sizeof(Simplex);
  std::atomic<std::uint64_t> held{simplices.size()};
  std::atomic<bool> full{false};
  std::vector<std::vector<Simplex>> lists(tasks);
  std::vector<std::uint64_t> walked(tasks, 0);
  parallelFor(tasks, [&](std::size_t r) {
    FlagCofacets<BT> own = scan;
    std::vector<Simplex>& out = lists[r];
    std::vector<std::uint32_t> v(static_cast<std::size_t>(vertices));
    for (std::size_t i = r * grain, last = std::min(simplices.size(), i + grain); i < last && !full; ++i) {
      interruptPoint();
      const Simplex& s = simplices[i];
      scan.names().verticesOf(s.name, vertices, v.data());
      own.forEach(v.data(), vertices, s.birth, v.back(), [&](std::uint32_t w, const BT& b, SimplexName name, const BT*) {
        const Simplex t{name, b};
        ++walked[r];
        if (!keep(r, t, v.data(), w)) return true;
        if (held.fetch_add(1, std::memory_order_relaxed) + 1 > room) {
          full = true;
          return false;
        }
        out.push_back(t);
        return true;
      });
    }
    countWork(std::min(simplices.size(), (r + 1) * grain) - r * grain);
  });
  if (full) {
    lists = std::vector<std::vector<Simplex>>();
    ranges(1);
    return cofaceList(
        scan, simplices, vertices, [&](const Simplex& t, const std::uint32_t* v, std::uint32_t w) { return keep(0, t, v, w); },
        listed, bounds);
  }
  std::vector<std::size_t> at(tasks + 1, 0);
  for (std::size_t r = 0; r < tasks; ++r) {
    at[r + 1] = at[r] + lists[r].size();
    listed += walked[r];
  }
  std::vector<Simplex> out(at[tasks]);
  parallelFor(tasks, [&](std::size_t r) {
    std::copy(lists[r].begin(), lists[r].end(), out.begin() + static_cast<std::ptrdiff_t>(at[r]));
    lists[r] = std::vector<Simplex>();
  });
  return out;
}

// Filtration order; names are distinct, so any sort gives the one order.
template <class BT>
void sortFiltration(std::vector<FlagSimplex<BT>>& s) {
  if (threadCount() <= 1)
    std::sort(s.begin(), s.end(), FiltrationLess());
  else
    parallelStableSort(s.begin(), s.end(), FiltrationLess());
}

// Filtration order without a second array (parallelStableSort takes one of
// the list's size): splitters drawn from a sample cut the list into buckets,
// one pass of swaps moves each element into its bucket, and the buckets are
// sorted on the run's threads. For the edges, sorted while the neighbour
// lists hold them too.
template <class BT>
void sortFiltrationInPlace(std::vector<FlagSimplex<BT>>& s) {
  using Simplex = FlagSimplex<BT>;
  const std::size_t n = s.size();
  const std::size_t buckets = std::min<std::size_t>(4 * std::size_t(threadCount()), n / cappedGrain(std::size_t(1) << 14));
  if (threadCount() <= 1 || buckets <= 1) {
    std::sort(s.begin(), s.end(), FiltrationLess());
    return;
  }
  std::vector<Simplex> splitters(64 * buckets);
  for (std::size_t i = 0; i < splitters.size(); ++i) splitters[i] = s[i * n / splitters.size()];
  std::sort(splitters.begin(), splitters.end(), FiltrationLess());
  for (std::size_t b = 1; b < buckets; ++b) splitters[b - 1] = splitters[b * 64];
  splitters.resize(buckets - 1);
  const auto bucketOf = [&](const Simplex& x) {
    return static_cast<std::size_t>(std::upper_bound(splitters.begin(), splitters.end(), x, FiltrationLess()) -
                                    splitters.begin());
  };
  const std::size_t ranges = threadCount();
  std::vector<std::vector<std::size_t>> counts(ranges, std::vector<std::size_t>(buckets, 0));
  parallelFor(ranges, [&](std::size_t r) {
    for (std::size_t i = r * n / ranges, last = (r + 1) * n / ranges; i < last; ++i) ++counts[r][bucketOf(s[i])];
  });
  std::vector<std::size_t> begin(buckets + 1, 0);
  for (std::size_t b = 0; b < buckets; ++b) {
    begin[b + 1] = begin[b];
    for (std::size_t r = 0; r < ranges; ++r) begin[b + 1] += counts[r][b];
  }
  std::vector<std::size_t> next(begin.begin(), begin.end() - 1);
  for (std::size_t b = 0; b < buckets; ++b)
    while (next[b] < begin[b + 1]) {
      const std::size_t t = bucketOf(s[next[b]]);
      if (t == b)
        ++next[b];
      else
        std::swap(s[next[b]], s[next[t]++]);
    }
  parallelFor(buckets, [&](std::size_t b) {
    std::sort(s.begin() + static_cast<std::ptrdiff_t>(begin[b]), s.begin() + static_cast<std::ptrdiff_t>(begin[b + 1]),
              FiltrationLess());
  });
}

// The enclosing radius: the least, over the vertices joined to every other
// one, of the latest edge there (and never before the last vertex is born).
// From then on that vertex is a cone's apex: each clique together with it is
// a clique, every class of dimension 1 or more has died, the components are
// one, and the simplices that come later only pair among themselves at equal
// births. False when no vertex is joined to every other.
template <class BT>
bool enclosingRadius(const NeighbourLists<BT>& g, const std::vector<BT>& vertexBirth, BT& radius) {
  const std::uint32_t n = g.vertexCount();
  bool found = false;
  for (std::uint32_t u = 0; u < n; ++u) {
    if (g.degree(u) + 1 != n) continue;
    BT latest = vertexBirth[u];
    for (const auto* e = g.begin(u); e != g.end(u); ++e)
      if (latest < g.birthAt(e)) latest = g.birthAt(e);
    if (!found || latest < radius) radius = latest;
    found = true;
  }
  if (!found) return false;
  for (const BT& b : vertexBirth)
    if (radius < b) radius = b;
  return true;
}

// The vertices of the largest clique, up to `cap`: a depth-first search over
// common neighbours that stops at the cap and skips branches too small to
// beat the best so far.
template <class BT>
long largestClique(const NeighbourLists<BT>& g, long cap) {
  const std::uint32_t n = g.vertexCount();
  if (g.edgeCount() == static_cast<std::uint64_t>(n) * (n - 1) / 2) return std::min<long>(cap, n);
  long best = std::min<long>(cap, n == 0 ? 0 : 1);
  std::vector<std::vector<std::uint32_t>> level(static_cast<std::size_t>(cap) + 1);
  struct Search {
    const NeighbourLists<BT>& g;
    long cap;
    long& best;
    std::vector<std::vector<std::uint32_t>>& level;
    // level[depth]: the common neighbours of a clique of `depth` vertices.
    bool grow(long depth) {
      const std::vector<std::uint32_t>& cands = level[static_cast<std::size_t>(depth)];
      for (std::size_t k = 0; k < cands.size(); ++k) {
        if (depth + 1 + static_cast<long>(cands.size() - k - 1) <= best) return false;
        const std::uint32_t c = cands[k];
        std::vector<std::uint32_t>& next = level[static_cast<std::size_t>(depth) + 1];
        next.clear();
        const auto* e = g.begin(c);
        for (std::size_t i = k + 1; i < cands.size(); ++i) {
          while (e != g.end(c) && *e < cands[i]) ++e;
          if (e == g.end(c)) break;
          if (*e == cands[i]) next.push_back(cands[i]);
        }
        if (depth + 1 > best) best = depth + 1;
        if (best >= cap) return true;
        if (depth + 1 < cap && grow(depth + 1)) return true;
      }
      return false;
    }
  } search{g, cap, best, level};
  if (cap >= 2) {
    level[0].resize(n);
    for (std::uint32_t v = 0; v < n; ++v) level[0][v] = v;
    search.grow(0);
  }
  return best;
}

// The located intervals' simplex names as their vertices. Kept out of line:
// a run without locations does not carry it.
template <class BT>
void locateByNames(Diagram<BT>& d, const BinomialTable& names, long maxDim) {
  std::vector<std::uint32_t> vertices(static_cast<std::size_t>(maxDim) + 2);
  d.locateSimplices([&](long k, std::uint64_t name, std::uint64_t* out) {
    names.verticesOf(name, k + 1, vertices.data());
    std::copy(vertices.begin(), vertices.begin() + k + 1, out);
  });
}

inline const char* simplexWord(long d) {
  static const char* const kWords[] = {"vertices", "edges", "triangles", "tetrahedra"};
  return d < 4 ? kWords[d] : "simplices";
}

// A parameter type that is not deduced, so that nullptr passes for it.
template <class T>
using NotDeduced = typename std::common_type<T>::type;

// The edge graph persistence walks: none when no edge is ever listed.
template <class BT>
NeighbourLists<BT> flagGraph(const FlagInput<BT>& f) {
  if (f.vertexBirth.size() >= UINT32_MAX) throw MemoryBudgetExceeded(f.vertexBirth.size());
  const bool withEdges = f.maxDim >= 1 && f.vertexBirth.size() >= 2;
  return withEdges ? NeighbourLists<BT>(f) : NeighbourLists<BT>(FlagInput<BT>());
}

// The persistence of f, whose edges are those of `graph` (f.edges is not
// read: it may be gone). The graph is cut to the enclosing radius, and
// emptied once the births are gathered unless cycles are asked for.
template <class BT>
Diagram<BT> flagPersistenceOf(const FlagInput<BT>& f, NeighbourLists<BT>& graph, std::ostream& progress,
                              bool located, FlagCocycles<BT>* cocycles, std::size_t cycles);

}  // namespace flagdetail

// `located`: the vertices of each interval's birth and death simplices too
// (the column and its pivot). `cocycles`, when given, gets a representative
// cocycle of each H1 interval. `cycles` > 0: a representative cycle of that
// many finite intervals of each dimension (SIZE_MAX: all).
// Over the run's field (coefficientModulus()).
template <class BT>
Diagram<BT> flagPersistence(const FlagInput<BT>& f, std::ostream& progress, bool located = false,
                            flagdetail::NotDeduced<FlagCocycles<BT>>* cocycles = nullptr, std::size_t cycles = 0) {
  NeighbourLists<BT> graph = flagdetail::flagGraph(f);
  return flagdetail::flagPersistenceOf(f, graph, progress, located, cocycles, cycles);
}

// As above, the edge list freed once the neighbour lists hold the edges:
// at no time are the edges held three times.
template <class BT>
Diagram<BT> flagPersistence(FlagInput<BT>&& f, std::ostream& progress, bool located = false,
                            flagdetail::NotDeduced<FlagCocycles<BT>>* cocycles = nullptr, std::size_t cycles = 0) {
  NeighbourLists<BT> graph = flagdetail::flagGraph(f);
  f.edges = std::vector<typename FlagInput<BT>::Edge>();
  return flagdetail::flagPersistenceOf(f, graph, progress, located, cocycles, cycles);
}

// As above, for a flag input whose edges are already the neighbour lists
// (f.edges is not read; the lists are used up as flagPersistenceOf says).
template <class BT>
Diagram<BT> flagGraphPersistence(const FlagInput<BT>& f, NeighbourLists<BT>& graph, std::ostream& progress,
                                 bool located = false, flagdetail::NotDeduced<FlagCocycles<BT>>* cocycles = nullptr,
                                 std::size_t cycles = 0) {
  return flagdetail::flagPersistenceOf(f, graph, progress, located, cocycles, cycles);
}

namespace flagdetail {

// `cycles`: when given, its intervals' cycles are found (the run then
// locates every interval; the locations are dropped again unless asked).
template <class BT, class Field>
Diagram<BT> flagPersistenceOver(const FlagInput<BT>& f, NeighbourLists<BT>& graph, std::ostream& progress,
                                bool located, FlagCocycles<BT>* cocycles, FlagCycleLog<BT>* cycles, Field field) {
  using Simplex = FlagSimplex<BT>;
  Diagram<BT> d;
  d.located = located || cycles != nullptr;
  const std::uint64_t n = f.vertexBirth.size();
  const long maxDim = std::max(0L, f.maxDim);
  const bool withEdges = maxDim >= 1 && n >= 2;
  const std::uint64_t largest = std::min<std::uint64_t>(static_cast<std::uint64_t>(maxDim) + 1, n);
  const BinomialTable names(static_cast<std::uint32_t>(n), static_cast<long>(std::max<std::uint64_t>(largest, 2)));
  FlagCofacets<BT> scan(graph, f.vertexBirth, names), side(graph, f.vertexBirth, names);

  std::vector<std::uint64_t> counted{n};  // simplices per dimension, as far as listed
  // Every edge's birth is one of the complex as built, also past the radius;
  // those are kept apart, distinct, and join the others once sorted.
  std::vector<BT> pastBirths;

  // Past the enclosing radius nothing changes but the top dimension the
  // complex reaches (when its top classes are left out, so that the cone's
  // own top classes do not count).
  long topFloor = 0;
  BT radius{};
  if (withEdges && f.dropTopEssential && flagdetail::enclosingRadius(graph, f.vertexBirth, radius)) {
    std::uint64_t past = 0;
    for (std::uint32_t u = 0; u < graph.vertexCount(); ++u)
      for (const auto* e = graph.begin(u); e != graph.end(u); ++e) past += radius < graph.birthAt(e);
    if (past > 0) {
      const std::uint64_t all = graph.edgeCount();
      if (f.everyBirth) {
        pastBirths.reserve(static_cast<std::size_t>(past / 2));  // both ends list an edge
        for (std::uint32_t u = 0; u < graph.vertexCount(); ++u)
          for (const auto* e = graph.begin(u); e != graph.end(u); ++e)
            if (*e > u && radius < graph.birthAt(e)) pastBirths.push_back(graph.birthAt(e));
        std::sort(pastBirths.begin(), pastBirths.end());
        pastBirths.erase(std::unique(pastBirths.begin(), pastBirths.end()), pastBirths.end());
      }
      topFloor = flagdetail::largestClique(graph, maxDim + 1) - 1;
      graph.keepUpTo(radius);
      returnFreedMemory();
      progress << "\nEnclosing radius " << radius << ": " << graph.edgeCount() << " of " << all << " edges";
    }
  }

  // The edges in filtration order.
  std::vector<Simplex> cur;
  if (withEdges && graph.edgeCount() > 0) {
    if (!names.names(2)) throw MemoryBudgetExceeded(graph.edgeCount());
    flagdetail::planSimplices<BT>(graph.edgeCount(), 0);
    cur.reserve(static_cast<std::size_t>(graph.edgeCount()));
    const WorkStage listing("listing dimension 1", graph.vertexCount() + 1, "vertices");  // the last: the sort
    for (std::uint32_t u = 0; u < graph.vertexCount(); ++u, countWork(1))
      for (const auto* e = graph.begin(u); e != graph.end(u); ++e)
        if (*e > u) cur.push_back(Simplex{names(u, 1) + names(*e, 2), graph.birthAt(e)});
    flagdetail::sortFiltrationInPlace(cur);
    counted.push_back(cur.size());
  }
  // The edge list, the lists before the cut and the sort's buffer are gone.
  returnFreedMemory();
  bool edgesInCur = true;  // else the edges' births are read from the graph at the end
  long top = cur.empty() ? 0 : 1;  // the complex's top dimension, as far as known

  progress << "\nComputing Persistence Intervals of the flag complex (never stored)!";
  NameSet cleared;
  {
    std::vector<SimplexName> joining;
    FlagUnionFind<BT> components(f.vertexBirth);
    if (cycles != nullptr) cycles->elderOf.assign(f.vertexBirth.size(), 0);
    components.run(cur, names, d, joining, cycles != nullptr ? &cycles->elderOf : nullptr);
    if (!(maxDim == 0 && f.dropTopEssential)) components.forEachRoot([&](const BT& b, std::uint32_t v) { d.addEssential(0, b, v); });
    cleared = NameSet(joining);
  }

  // Edge births at 256 even ranks, to name a threshold that would fit when
  // a listing does not (real births only: the types that take a threshold).
  std::vector<BT> bounds;
  if (std::is_floating_point<BT>::value && maxDim >= 3 && !cur.empty()) {
    for (std::size_t j = 1; j <= 256; ++j) {
      const BT b = cur[(j * cur.size() - 1) / 256].birth;
      if (bounds.empty() || bounds.back() < b) bounds.push_back(b);
    }
  }

  FlagReductionCounts totals;
  FlagReductionCounts settled;  // the columns of the next dimension settled while listed
  bool settledHaveCofacets = false;
  FlagCofacets<BT> probeScan(graph, f.vertexBirth, names);
  std::uint64_t topVisited = 0;
  for (long dim = 1; dim <= maxDim - 1 && dim <= top; ++dim) {
    const bool listNext = dim + 1 <= maxDim - 1;
    const bool topClasses = dim + 1 == maxDim && !f.dropTopEssential;
    std::vector<SimplexName> pivots;
    FlagCohomology<BT, Field> reduction(scan, side, dim, field);
    reduction.counts = settled;
    if (dim == 1) reduction.cocycles = cocycles;
    if (cycles != nullptr) reduction.claimLog = cycles->claimsOf(dim);
    const bool cofaces = reduction.reduce(cur, cleared, d, listNext || topClasses ? &pivots : nullptr) ||
                         settledHaveCofacets;
    settled = FlagReductionCounts();
    settledHaveCofacets = false;
    const FlagReductionCounts& c = reduction.counts;
    totals.columns += c.columns;
    totals.apparent += c.apparent;
    totals.emergent += c.emergent;
    totals.reduced += c.reduced;
    totals.cofacetsVisited += c.cofacetsVisited;
    if (dim + 1 == maxDim) topVisited = c.cofacetsVisited;
    if (cofaces) top = dim + 1;
    cleared = NameSet();
    cleared = NameSet(pivots);
    pivots = std::vector<SimplexName>();
    if (listNext && cofaces) {
      const WorkStage listing(("listing dimension " + std::to_string(dim + 1)).c_str(), cur.size(), "simplices");
      // The last dimension reduced needs no pivots: its cleared and
      // apparent columns are settled while listed, and never stored.
      const bool last = dim + 2 == maxDim && f.dropTopEssential;
      std::vector<std::unique_ptr<FlagCofacets<BT>>> probeScans;
      std::vector<std::unique_ptr<FlagColumnProbe<BT>>> probes;
      std::vector<char> haveCofacets;
      std::uint64_t listed = 0;
      std::vector<Simplex> next = flagdetail::parallelCofaceList(
          scan, cur, dim + 1,
          [&](std::size_t ranges) {
            probeScans.clear();
            probes.clear();
            if (!last) return;
            for (std::size_t r = 0; r < ranges; ++r) {
              probeScans.push_back(std::make_unique<FlagCofacets<BT>>(probeScan));
              probes.push_back(std::make_unique<FlagColumnProbe<BT>>(*probeScans.back(), *probeScans.back(), dim + 1));
            }
            haveCofacets.assign(ranges, 0);
          },
          [&](std::size_t r, const Simplex& t, const std::uint32_t* v, std::uint32_t w) {
            if (!last) return true;
            if (cleared.contains(t.name)) return false;
            bool hasCofacet = false;
            const bool apparent = probes[r]->apparentColumn(t, v, w, hasCofacet);
            haveCofacets[r] = haveCofacets[r] || apparent;
            return !apparent;
          },
          listed, &bounds);
      flagdetail::sortFiltration(next);
      returnFreedMemory();
      for (std::size_t r = 0; r < probes.size(); ++r) {
        settledHaveCofacets = settledHaveCofacets || haveCofacets[r];
        const FlagReductionCounts& c = probes[r]->counts;
        settled.columns += c.columns;
        settled.apparent += c.apparent;
        settled.cofacetsVisited += c.cofacetsVisited;
      }
      counted.push_back(listed);
      cur.swap(next);
      edgesInCur = false;
    }
  }

  // The top dimension when the complex reaches maxDim: its classes never die.
  // They are left out when asked; else they are the top simplices no pivot.
  bool topCounted = top < maxDim || maxDim <= 1;
  if (top == maxDim && maxDim >= 1 && !f.dropTopEssential) {
    if (maxDim == 1) {
      for (const Simplex& e : cur) {
        if (cleared.contains(e.name)) continue;
        d.addEssential(1, e.birth, e.name);
        if (cocycles != nullptr) {
          // No triangle: the edge alone is a cocycle.
          const std::size_t at = cocycles->open();
          std::uint32_t v[2];
          names.verticesOf(e.name, 2, v);
          cocycles->terms.push_back({v[0], v[1], 1});
          cocycles->close(at, e.birth, e.birth, false, {v[0], v[1], FlagCocycles<BT>::kNone, FlagCocycles<BT>::kNone,
                                                        FlagCocycles<BT>::kNone});
        }
      }
    } else {
      std::uint64_t count = 0;
      flagdetail::forEachCoface(scan, cur, maxDim, [&](const Simplex& t, const std::uint32_t*, std::uint32_t) {
        ++count;
        if (!cleared.contains(t.name)) d.addEssential(maxDim, t.birth, t.name);
        return true;
      });
      counted.push_back(count);
      topCounted = true;
    }
  } else if (top == maxDim && maxDim >= 2) {
    // Counted only while that costs no more than the reduction's own walk.
    std::uint64_t count = 0;
    if (flagdetail::forEachCoface(scan, cur, maxDim, [&](const Simplex&, const std::uint32_t*, std::uint32_t) { return ++count <= topVisited; })) {
      counted.push_back(count);
      topCounted = true;
    }
  }

  // The births of the complex as built, gathered once the reduction's
  // memory is free.
  cleared = NameSet();
  if (!f.everyBirth) {
    cur = std::vector<Simplex>();
    if (cycles == nullptr) graph = NeighbourLists<BT>();
    returnFreedMemory();
  } else {
    if (!edgesInCur) {
      cur = std::vector<Simplex>();
      cur.reserve(static_cast<std::size_t>(graph.edgeCount()));
      for (std::uint32_t u = 0; u < graph.vertexCount(); ++u)
        for (const auto* e = graph.begin(u); e != graph.end(u); ++e)
          if (*e > u) cur.push_back(Simplex{0, graph.birthAt(e)});
      flagdetail::sortFiltration(cur);
    }
    // Only the cycles walk the graph from here on.
    if (cycles == nullptr) {
      graph = NeighbourLists<BT>();
      returnFreedMemory();
    }
    std::uint64_t distinct = 0;
    for (std::size_t i = 0; i < cur.size(); ++i) distinct += i == 0 || !(cur[i - 1].birth == cur[i].birth);
    d.births.reserve(static_cast<std::size_t>(n + distinct + pastBirths.size()));
    d.births.assign(f.vertexBirth.begin(), f.vertexBirth.end());
    for (std::size_t i = 0; i < cur.size(); ++i)
      if (i == 0 || !(cur[i - 1].birth == cur[i].birth)) d.births.push_back(cur[i].birth);
    cur = std::vector<Simplex>();
    d.births.insert(d.births.end(), pastBirths.begin(), pastBirths.end());
    pastBirths = std::vector<BT>();
  }

  progress << "\nFlag complex of dimension " << top << ":";
  for (std::size_t k = 0; k < counted.size(); ++k)
    progress << (k == 0 ? " " : ", ") << counted[k] << " " << flagdetail::simplexWord(static_cast<long>(k));
  if (!topCounted)
    progress << "; its " << flagdetail::simplexWord(top) << " are not counted (" << topVisited
             << " visited as cofacets)";
  progress << "\nColumns reduced: " << totals.columns << " (" << totals.apparent << " apparent pairs, "
           << totals.emergent << " emergent pairs, " << totals.reduced << " by reduction)";

  d.setTopDim(std::max(top, topFloor));
  if (d.located) flagdetail::locateByNames(d, names, maxDim);
  d.finish();
  if (cocycles != nullptr) cocycles->finish();
  if (cycles != nullptr) {
    findFlagCycles(d, *cycles, scan, side, static_cast<std::uint32_t>(coefficientModulus()));
    if (!located) {
      d.located = d.simplexLocated = false;
      d.at = {};
    }
  }
  return d;
}

// Each birth type and field compiled once, in a file of its own
// (flag_persistence_{int,real}_{binary,prime}.cpp).
extern template Diagram<int> flagPersistenceOver<int, FlagZ2>(const FlagInput<int>&, NeighbourLists<int>&, std::ostream&,
                                                              bool, FlagCocycles<int>*, FlagCycleLog<int>*, FlagZ2);
extern template Diagram<int> flagPersistenceOver<int, FlagZp>(const FlagInput<int>&, NeighbourLists<int>&, std::ostream&,
                                                              bool, FlagCocycles<int>*, FlagCycleLog<int>*, FlagZp);
extern template Diagram<double> flagPersistenceOver<double, FlagZ2>(const FlagInput<double>&, NeighbourLists<double>&,
                                                                    std::ostream&, bool, FlagCocycles<double>*,
                                                                    FlagCycleLog<double>*, FlagZ2);
extern template Diagram<double> flagPersistenceOver<double, FlagZp>(const FlagInput<double>&, NeighbourLists<double>&,
                                                                    std::ostream&, bool, FlagCocycles<double>*,
                                                                    FlagCycleLog<double>*, FlagZp);

// Over the run's field: Z/2 has its own instance.
template <class BT>
Diagram<BT> flagPersistenceOf(const FlagInput<BT>& f, NeighbourLists<BT>& graph, std::ostream& progress,
                              bool located, FlagCocycles<BT>* cocycles, std::size_t cycles) {
  const long p = coefficientModulus();
  FlagCycleLog<BT> log;
  log.most = cycles;
  FlagCycleLog<BT>* asked = cycles > 0 ? &log : nullptr;
  if (p == 2) return flagPersistenceOver(f, graph, progress, located, cocycles, asked, FlagZ2());
  return flagPersistenceOver(f, graph, progress, located, cocycles, asked,
                             FlagZp{PrimeField{static_cast<std::uint32_t>(p)}});
}

// The birth types the readers give, compiled once (flag_persistence.cpp).
extern template Diagram<int> flagPersistenceOf<int>(const FlagInput<int>&, NeighbourLists<int>&, std::ostream&, bool,
                                                    FlagCocycles<int>*, std::size_t);
extern template Diagram<double> flagPersistenceOf<double>(const FlagInput<double>&, NeighbourLists<double>&,
                                                          std::ostream&, bool, FlagCocycles<double>*, std::size_t);

}  // namespace flagdetail

}  // namespace morsehom
