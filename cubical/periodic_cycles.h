#pragma once
// Representative cycles of a periodic grid's finite intervals, found as the
// plain grid finds them (grid_cycles.h) with every step taken modulo the
// extents: H0 the younger and the elder critical vertex; H(d-1) the
// boundary of the region of top cubes the death cube reaches across facets
// born after the birth (it wraps, and meeting an absent cube or the end of
// a plain axis is a fault: the dual graph keeps such regions apart from
// the death cube); between, the reduced column of the destroyer completed
// by the forest of joining edges and flowed down the gradient paths.
//
// On a torus the region is not the only chain with that boundary: its
// complement is one too (with every sign negated over Z/p), and the dual
// graph's rule, the component with the later top cube lives on, puts a top
// cube born at the death or later outside the region, so the complement is
// not in the complex before the death either.
//
// A wrapped axis of one value is taken out of the lattice: the grid is the
// smaller grid times a circle of one vertex and one loop, and each interval
// comes twice. Its cycles: the smaller grid's cycle times the vertex
// (coordinate 0 along the circle) in its dimension, times the loop
// (coordinate 1) one up. Over Z/p the loop's product moves an extent axis
// in front of the cell's axes after it, so each cell's residue is negated
// where those are odd in number; the loop's two ends cancel, so the chain
// stays a cycle.
//
// Nothing here runs unless cycles are asked for. Then: 40 bytes per finite
// interval, the reduction's columns, 8 bytes per critical edge, 4 per top
// cube once a flood runs, and the cycles written.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "base/modulus.h"
#include "base/work_meter.h"
#include "cubical/grid_gradient.h"
#include "cubical/wrapped_lattice.h"
#include "persistence/cycle_sources.h"
#include "persistence/diagram.h"
#include "persistence/edge_forest.h"
#include "persistence/gradient_flow.h"
#include "persistence/z2_parity.h"
#include "persistence/zp_clearing.h"

namespace morsehom {

namespace periodic_detail {

// What made each finite interval, and per source the circles (wrapped axes
// of one value, bit c for the c-th) its cycle runs along.
struct PeriodicSources {
  CycleSources base;
  std::vector<std::uint32_t> loops;  // per base.found

  // Each source once more one dimension up, along circle c: the copies in
  // the order timesCircle appends the intervals.
  void timesCircle(int c) {
    loops.resize(base.found.size(), 0);
    const std::size_t n = base.found.size();
    for (std::size_t i = 0; i < n; ++i) {
      CycleSources::Source s = base.found[i];
      ++s.dim;
      base.found.push_back(s);
      loops.push_back(loops[i] | (1u << c));
    }
  }

  // The sources of dimension k in the diagram's order (as CycleSources::inFileOrder).
  std::vector<std::size_t> inFileOrder(std::uint32_t k) const {
    std::vector<std::size_t> v;
    for (std::size_t i = 0; i < base.found.size(); ++i)
      if (base.found[i].dim == k) v.push_back(i);
    const auto key = [&](std::size_t i) {
      const CycleSources::Source& s = base.found[i];
      return std::make_tuple(s.deathRank, s.birthRank, s.bornAt, s.diesAt);
    };
    std::stable_sort(v.begin(), v.end(), [&](std::size_t x, std::size_t y) { return key(x) < key(y); });
    return v;
  }
};

// The cycles on the wrapped lattice. crit[k].cells: the critical k-cells in
// filtration order; rank[k]: their birth ranks.
template <class Critical>
class CycleFinder {
 public:
  // p: the run's modulus, 2 or an odd prime.
  CycleFinder(const WrappedLattice& lattice, const Gradient& gradient, const std::vector<std::uint32_t>& ranks,
              const std::vector<Critical>& critical, std::uint32_t p)
      : g(lattice), grad(gradient), rank(ranks), crit(critical), field{p == 2 ? 3 : p}, zheap(field),
        signedChains(p != 2), forest(field) {}

  bool overZp() const { return signedChains; }
  std::uint32_t modulus() const { return signedChains ? field.p : 2; }

  // The cycle of a source of dimension s.dim on the lattice, its cells in
  // lattice order with their residues (1 over Z/2).
  std::vector<ZpTerm<std::uint64_t>> cycleOf(const CycleSources& src, const CycleSources::Source& s) {
    std::vector<ZpTerm<std::uint64_t>> z;
    const int d = g.axes;
    const std::uint32_t minusOne = signedChains ? field.p - 1 : 1;
    if (s.dim == 0) {
      z = {{crit[0].cells[s.a], 1}, {crit[0].cells[s.b], minusOne}};
      std::sort(z.begin(), z.end());
    } else if (static_cast<int>(s.dim) == d - 1) {
      z = regionBoundary(crit[static_cast<std::size_t>(d)].cells[s.a], crit[static_cast<std::size_t>(d - 1)].ranks[s.b]);
    } else {
      const std::vector<std::uint64_t>& cells = crit[s.dim].cells;
      const std::size_t from = src.reduced.first[s.a], to = src.reduced.first[s.a + 1];
      std::vector<ZpTerm<std::uint64_t>> c;
      if (signedChains) {
        if (src.reducedCoefs.size() != src.reduced.second.size())
          throw std::logic_error("a reduced column over Z/p without its residues");
        std::vector<ZpTerm<std::uint32_t>> col;
        for (std::size_t i = from; i < to; ++i) col.push_back({src.reduced.second[i], src.reducedCoefs[i]});
        if (s.dim == 1) forest.signedComplete(src, crit[0].cells.size(), col);
        for (const ZpTerm<std::uint32_t>& t : col) c.push_back({cells[t.face], t.coef});
      } else {
        std::vector<std::uint32_t> col(src.reduced.second.begin() + static_cast<std::ptrdiff_t>(from),
                                       src.reduced.second.begin() + static_cast<std::ptrdiff_t>(to));
        if (s.dim == 1) forest.complete(src, crit[0].cells.size(), col);
        for (const std::uint32_t j : col) c.push_back({cells[j], 1});
      }
      z = flowed(c);
    }
    return z;
  }

 private:
  struct Entry {
    std::uint64_t key;
    std::uint8_t order;
    std::uint64_t cell;
    bool operator<(const Entry& o) const { return key != o.key ? key < o.key : order < o.order; }
  };

  // The cell c is paired with, across axis a on side `side` of c.
  std::uint64_t partner(std::uint64_t c, int& a, int& side) const {
    const int s = grad.state[c] - kPairedBase;
    a = s >> 1;
    side = (s & 1) ? -1 : 1;
    const long xa = static_cast<long>((c / g.stride[a]) % static_cast<std::uint64_t>(g.n[a]));
    return g.step(c, xa, a, side);
  }

  // The boundary of the top cubes `death` reaches across facets of rank
  // above `birth`, each facet with its incidence on the cube it bounds.
  std::vector<ZpTerm<std::uint64_t>> regionBoundary(std::uint64_t death, std::uint32_t birth) {
    if (seen.empty()) seen.assign(g.tops, 0);
    if (++stamp == 0) {  // wrapped: start the marks anew
      std::fill(seen.begin(), seen.end(), 0);
      stamp = 1;
    }
    std::vector<ZpTerm<std::uint64_t>> z;
    std::vector<std::uint64_t> todo{death};
    long x[kGridMaxAxes];
    g.coords(death, x);
    seen[g.topIndex(x)] = stamp;
    while (!todo.empty()) {
      const std::uint64_t c = todo.back();
      todo.pop_back();
      g.coords(c, x);
      for (int a = 0; a < g.axes; ++a)
        for (const int side : {-1, 1}) {
          const long xa = x[a], xf = g.at(a, xa + side);  // a top cube's facets are all on the lattice
          const std::uint64_t f = g.step(c, xa, a, side);
          x[a] = xf;
          const std::uint64_t key = ownerKeyAt(g, rank, x);
          if (key != kAbsentKey && (key >> 32) <= birth) {
            // <dc, f> = (-1)^a, negated at the low end
            z.push_back({f, signedChains && ((a & 1) != 0) != (side < 0) ? field.p - 1 : 1u});
            x[a] = xa;
            continue;
          }
          const long xn = g.at(a, xf + side);
          x[a] = xn;
          const std::uint64_t n = xn < 0 ? 0 : g.step(f, xf, a, side);
          if (xn < 0 || grad.state[n] == kAbsent)
            throw std::logic_error("the region of a class of the top dimension less one reaches the outside");
          std::uint32_t& mark = seen[g.topIndex(x)];
          x[a] = xa;
          if (mark == stamp) continue;
          mark = stamp;
          todo.push_back(n);
        }
    }
    combine(z);  // a facet between two cubes of the region is not on its boundary
    return z;
  }

  // The flow of a Morse cycle's critical cells onto the lattice, as the
  // plain grid's: faces taken latest first along the gradient paths; a face
  // met with residue l that is paired with a cell q of the chain's dimension
  // brings q in with -l <dq, h>^-1 (over Z/2: an odd count brings it in),
  // and q's other faces their share. A critical face left over: no cycle.
  std::vector<ZpTerm<std::uint64_t>> flowed(const std::vector<ZpTerm<std::uint64_t>>& critical) {
    std::vector<ZpTerm<std::uint64_t>> z = critical;
    if (critical.empty()) return z;
    const int dim = g.dimOf(critical[0].face);
    heap.clear();
    zheap.clear();
    // the faces of q other than `except`, q with residue lq
    const auto pushFaces = [&](std::uint64_t q, std::uint64_t except, std::uint32_t lq) {
      long x[kGridMaxAxes];
      g.coords(q, x);
      const std::uint32_t minus = field.neg(lq);
      bool odd = false;  // extent axes so far: an odd count
      for (int a = 0; a < g.axes; ++a) {
        if (!(x[a] & 1)) continue;
        const long xa = x[a];
        for (const int side : {-1, 1}) {
          const std::uint64_t h = g.step(q, xa, a, side);
          if (h == except) continue;
          x[a] = g.at(a, xa + side);
          const Entry e{ownerKeyAt(g, rank, x), grad.order[h], h};
          if (signedChains)
            zheap.push(e, (odd != (side < 0)) ? minus : lq);
          else
            heap.push(e);
        }
        x[a] = xa;
        odd = !odd;
      }
    };
    for (const ZpTerm<std::uint64_t>& t : critical) pushFaces(t.face, UINT64_MAX, t.coef);
    bool left = false;
    const auto same = [](const Entry& a, const Entry& b) { return a.cell == b.cell; };
    // face h met with residue l
    const auto take = [&](std::uint64_t h, std::uint32_t l) {
      if (grad.state[h] == kCritical) {
        left = true;
        return;
      }
      int a = 0, side = 0;
      const std::uint64_t q = partner(h, a, side);
      if (g.dimOf(q) != dim) return;  // paired with a face of its own: the flow stops
      std::uint32_t lq = 1;
      if (signedChains) {
        long y[kGridMaxAxes];
        g.coords(q, y);
        bool odd = false;  // extent axes of q before a
        for (int b = 0; b < a; ++b) odd = odd != static_cast<bool>(y[b] & 1);
        // h is q's low end where q lies above it; <dq, h> = -1 exactly where that differs from odd
        lq = odd != (side > 0) ? l : field.neg(l);
      }
      z.push_back({q, lq});
      pushFaces(q, h, lq);
    };
    if (signedChains)
      zheap.run(g.cells, same, [&](const Entry& e, std::uint32_t l) { take(e.cell, l); });
    else
      heap.run(g.cells, same, [&](const Entry& e) { take(e.cell, 1); });
    if (left) throw std::logic_error("a reduced column is not a Morse cycle");
    combine(z);
    return z;
  }

  // Sorted, each cell once: over Z/p the residues summed, zeros dropped;
  // over Z/2 the cells of an odd count.
  void combine(std::vector<ZpTerm<std::uint64_t>>& z) const {
    if (signedChains) {
      combineTerms(z, field);
      return;
    }
    std::vector<std::uint64_t> cells;
    for (const ZpTerm<std::uint64_t>& t : z) cells.push_back(t.face);
    keepOddOnce(cells);
    z.clear();
    for (const std::uint64_t c : cells) z.push_back({c, 1});
  }

  const WrappedLattice& g;
  const Gradient& grad;
  const std::vector<std::uint32_t>& rank;  // per value slot
  const std::vector<Critical>& crit;
  std::vector<std::uint32_t> seen;  // per top cube, the flood that reached it
  std::uint32_t stamp = 0;
  PrimeField field;  // over Z/p; unused over Z/2
  GradientFlow<Entry> heap;
  CoefficientFlow<Entry> zheap;
  bool signedChains;
  EdgeForest forest;
};

// Fills out.cycles for the `most` most persistent finite intervals of each
// dimension. inputAxis[a]: the input's axis of lattice axis a; circleAxis[c]:
// that of circle c; inputAxes: their count (axes of one vertex, neither,
// have coordinate 0).
template <class BT, class Critical>
void findPeriodicCycles(Diagram<BT>& out, const PeriodicSources& src, std::size_t most, CycleFinder<Critical>& finder,
                        const WrappedLattice& g, const std::vector<int>& inputAxis, const std::vector<int>& circleAxis,
                        int inputAxes) {
  out.withCycles = true;
  out.cycleAxes = inputAxes;
  out.cycleModulus = finder.modulus();
  out.cycles.assign(out.intervals.size(), {});
  const std::size_t n = static_cast<std::size_t>(inputAxes);
  std::uint64_t asked = 0;  // at most, for the live line
  for (const auto& iv : out.intervals) asked += std::min<std::uint64_t>(most, iv.size());
  const WorkStage stage("cycles", asked, "cycles");
  long x[kGridMaxAxes];
  for (std::size_t k = 0; k < out.intervals.size(); ++k) {
    const std::vector<std::size_t> s = src.inFileOrder(static_cast<std::uint32_t>(k));
    const std::vector<std::size_t> pick = mostPersistent(out.intervals[k], most);
    std::size_t finite = 0;
    while (finite < out.intervals[k].size() && out.intervals[k][finite].finite) ++finite;
    if (finite != s.size()) throw std::logic_error("the intervals and their sources do not match");
    for (const std::size_t i : pick) {
      const std::uint32_t loops = src.loops.empty() ? 0 : src.loops[s[i]];
      CycleSources::Source base = src.base.found[s[i]];
      for (std::uint32_t m = loops; m != 0; m &= m - 1) --base.dim;
      typename Diagram<BT>::Cycle c;
      c.interval = i;
      std::vector<std::uint64_t> cell(n);
      for (const ZpTerm<std::uint64_t>& t : finder.cycleOf(src.base, base)) {
        std::fill(cell.begin(), cell.end(), 0);
        g.coords(t.face, x);
        for (int a = 0; a < g.axes; ++a) cell[static_cast<std::size_t>(inputAxis[a])] = static_cast<std::uint64_t>(x[a]);
        std::uint32_t coef = t.coef;
        for (std::size_t j = 0; j < circleAxis.size(); ++j) {
          if (((loops >> j) & 1) == 0) continue;
          bool odd = false;  // the cell's extent axes after the circle's
          for (std::size_t b = static_cast<std::size_t>(circleAxis[j]) + 1; b < n; ++b) odd = odd != ((cell[b] & 1) != 0);
          if (odd && finder.overZp()) coef = finder.modulus() - coef;
          cell[static_cast<std::size_t>(circleAxis[j])] = 1;
        }
        c.cells.insert(c.cells.end(), cell.begin(), cell.end());
        if (finder.overZp()) c.coefs.push_back(coef);
      }
      out.cycles[k].push_back(std::move(c));
      countWork(1);
    }
  }
}

}  // namespace periodic_detail

}  // namespace morsehom
