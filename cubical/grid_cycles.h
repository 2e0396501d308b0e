#pragma once
// Representative cycles of a grid's finite intervals, from its Morse complex
// once the persistence is known: for an interval of dimension k born at b
// and dying at e, a k-cycle of the lattice all of whose cells are in the
// complex at b, that is not a boundary before e and is one at e.
//
// H0: the vertex born with the class and the elder component's vertex,
// joined at e. H(d-1): the boundary of the region of top cubes that the
// death cube reaches across facets born after b; the dual graph says the
// region never reaches the outside, every cube of it is in by e, and every
// facet of its boundary is in by b; no chain of cubes in the complex before
// e (they leave the death cube out) has that boundary. Between: the reduced
// column of the interval's destroyer is a Morse cycle, born at b, the Morse
// boundary of a chain born by e; its cells flowed down the gradient (each
// face of the chain that is paired up takes its pair into the chain) give
// the lattice cycle, which has the same classes since the flow is a chain
// map onto the chains the gradient leaves invariant.
//
// Over Z/p the same chains carry coefficients, with the lattice's signed
// incidences (across axis a, (-1)^(the cell's extent axes before a),
// negated at the low end): H0 the younger vertex less the elder; H(d-1) the
// signed boundary of the region; between, the column's residues flowed as
// the Morse boundary flows them (a face h met with l, paired with q, brings
// q in with -l <dq, h>^-1), the forest's edges completing dimension 1 with
// the residues that cancel the column's ends.
//
// Cells are written by their doubled-lattice coordinates: 2i for a vertex
// coordinate, 2i + 1 along an axis the cell extends on. Nothing here runs
// unless cycles are asked for. Then: 40 bytes per finite interval (what
// made it), the reduction's columns kept, 9 bytes per critical edge with 3
// or 4 axes, a bit per top cube (at most two) for each thread that floods,
// and the cycles written. The floods of H(d-1), one region each, run on
// the threads; the other dimensions' cycles are cheap beside them.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "base/parallel.h"
#include "base/work_meter.h"
#include "cubical/grid_gradient.h"
#include "cubical/grid_lattice.h"
#include "cubical/grid_morse_complex.h"
#include "persistence/cycle_sources.h"
#include "persistence/diagram.h"
#include "persistence/edge_forest.h"
#include "persistence/gradient_flow.h"
#include "persistence/z2_parity.h"
#include "persistence/zp_clearing.h"

namespace morsehom {

class GridCycleFinder {
 public:
  // p: the run's modulus, 2 or an odd prime.
  GridCycleFinder(const GridLattice& lattice, const GridGradient& gradient, const GridMorseComplex& complex,
                  const std::vector<GridMorseComplex::Critical>& critical,
                  const std::vector<std::vector<std::uint32_t>>& ranks, std::uint32_t p = 2)
      : g(lattice), grad(gradient), mc(complex), crit(critical), rank(ranks), field{p == 2 ? 3 : p}, zheap(field),
        signedChains(p != 2), forest(field) {}

  bool overZp() const { return signedChains; }
  // A finder of its own for another thread: the same complex, no marks.
  GridCycleFinder another() const { return GridCycleFinder(g, grad, mc, crit, rank, modulus()); }
  std::uint32_t modulus() const { return signedChains ? field.p : 2; }

  // The lattice cells of the cycle of one source, in lattice order.
  std::vector<std::uint64_t> cycleOf(const CycleSources& src, const CycleSources::Source& s) {
    std::vector<std::uint64_t> z;
    const int d = g.axes;
    if (s.dim == 0) {
      z = {crit[0].cells[s.a], crit[0].cells[s.b]};
      std::sort(z.begin(), z.end());
    } else if (static_cast<int>(s.dim) == d - 1) {
      z = regionBoundary(crit[static_cast<std::size_t>(d)].cells[s.a], rank[static_cast<std::size_t>(d - 1)][s.b]);
    } else {
      const std::vector<std::uint64_t>& cells = crit[s.dim].cells;
      const std::size_t from = src.reduced.first[s.a], to = src.reduced.first[s.a + 1];
      std::vector<std::uint32_t> col(src.reduced.second.begin() + static_cast<std::ptrdiff_t>(from),
                                     src.reduced.second.begin() + static_cast<std::ptrdiff_t>(to));
      if (s.dim == 1) forest.complete(src, crit[0].cells.size(), col);
      std::vector<std::uint64_t> c;
      for (const std::uint32_t j : col) c.push_back(cells[j]);
      z = flowed(c);
    }
    return z;
  }

  // The same over Z/p: the cells with their residues, in lattice order.
  std::vector<ZpTerm<std::uint64_t>> signedCycleOf(const CycleSources& src, const CycleSources::Source& s) {
    std::vector<ZpTerm<std::uint64_t>> z;
    const int d = g.axes;
    if (s.dim == 0) {
      z = {{crit[0].cells[s.a], 1}, {crit[0].cells[s.b], field.p - 1}};
      std::sort(z.begin(), z.end());
    } else if (static_cast<int>(s.dim) == d - 1) {
      regionBoundary(crit[static_cast<std::size_t>(d)].cells[s.a], rank[static_cast<std::size_t>(d - 1)][s.b], &z);
    } else {
      const std::vector<std::uint64_t>& cells = crit[s.dim].cells;
      const std::size_t from = src.reduced.first[s.a], to = src.reduced.first[s.a + 1];
      if (src.reducedCoefs.size() != src.reduced.second.size())
        throw std::logic_error("a reduced column over Z/p without its residues");
      std::vector<ZpTerm<std::uint32_t>> col;
      for (std::size_t i = from; i < to; ++i) col.push_back({src.reduced.second[i], src.reducedCoefs[i]});
      if (s.dim == 1) forest.signedComplete(src, crit[0].cells.size(), col);
      std::vector<ZpTerm<std::uint64_t>> c;
      for (const ZpTerm<std::uint32_t>& t : col) c.push_back({cells[t.face], t.coef});
      z = signedFlowed(c);
    }
    return z;
  }

 private:
  // The boundary of the top cubes the cube `death` reaches across facets of
  // rank above `birth`; with `signedOut`, there over Z/p, each facet with
  // its incidence on the cube it bounds.
  std::vector<std::uint64_t> regionBoundary(std::uint64_t death, std::uint32_t birth,
                                            std::vector<ZpTerm<std::uint64_t>>* signedOut = nullptr) {
    if (seen.empty()) seen.assign((g.cubeCount + 63) / 64, 0);
    reached.clear();
    bool everyWord = false;  // the region outgrew its list: clear every mark
    // true where the cube is new to this flood
    const auto reach = [&](std::uint64_t cube) {
      std::uint64_t& w = seen[cube >> 6];
      const std::uint64_t bit = std::uint64_t(1) << (cube & 63);
      if ((w & bit) != 0) return false;
      w |= bit;
      if (!everyWord && reached.size() < seen.size())
        reached.push_back(cube);
      else
        everyWord = true;
      return true;
    };
    std::vector<std::uint64_t> z, todo{death};
    reach(g.cubeOf(death));
    std::uint64_t x[kGridMaxAxes];
    while (!todo.empty()) {
      const std::uint64_t c = todo.back();
      todo.pop_back();
      g.coords(c, x);
      for (int a = 0; a < g.axes; ++a)
        for (const int side : {-1, 1}) {
          const std::uint64_t f = side < 0 ? c - g.stride[a] : c + g.stride[a];
          const std::uint64_t xf = side < 0 ? x[a] - 1 : x[a] + 1;
          const bool absent = grad.state[f] == kAbsent;
          if (!absent && mc.birthRank(f) <= birth) {
            if (signedOut != nullptr)  // <dc, f> = (-1)^a, negated at the low end
              signedOut->push_back({f, ((a & 1) != 0) != (side < 0) ? field.p - 1 : 1u});
            else
              z.push_back(f);
            continue;
          }
          const std::uint64_t n = side < 0 ? f - g.stride[a] : f + g.stride[a];
          if (xf == 0 || xf + 1 == g.size[a] || grad.state[n] == kAbsent)
            throw std::logic_error("the region of a class of the top dimension reaches the outside");
          if (reach(g.cubeOf(n))) todo.push_back(n);
        }
    }
    if (everyWord)
      std::fill(seen.begin(), seen.end(), 0);
    else
      for (const std::uint64_t cube : reached) seen[cube >> 6] = 0;
    keepOddOnce(z);  // a facet between two cubes of the region is not on its boundary
    if (signedOut != nullptr) combineTerms(*signedOut, field);  // there its two incidences cancel
    return z;
  }

  struct Entry {
    std::uint64_t key;
    std::uint8_t order;
    std::uint64_t cell;
    bool operator<(const Entry& o) const { return key != o.key ? key < o.key : order < o.order; }
  };

  // The flow of a Morse cycle's critical cells onto the lattice: the faces
  // of the chain in a topological order of the gradient paths (latest
  // first); a face found an odd number of times that is paired with a cell
  // of the chain's dimension brings that cell in, and that cell's other
  // faces. What is left is the Morse boundary, nothing for a cycle.
  std::vector<std::uint64_t> flowed(const std::vector<std::uint64_t>& critical) {
    std::vector<std::uint64_t> z = critical;
    if (critical.empty()) return z;
    const int dim = g.dimOf(critical[0]);
    heap.clear();
    auto pushFaces = [&](std::uint64_t q, std::uint64_t except) {
      std::uint64_t x[kGridMaxAxes];
      g.coords(q, x);
      for (int a = 0; a < g.axes; ++a) {
        if (!(x[a] & 1)) continue;
        for (const int side : {-1, 1}) {
          const std::uint64_t f = side < 0 ? q - g.stride[a] : q + g.stride[a];
          if (f == except) continue;
          x[a] += side;
          heap.push(Entry{mc.ownerKeyAt(x), grad.order[f], f});
          x[a] -= side;
        }
      }
    };
    for (const std::uint64_t c : critical) pushFaces(c, UINT64_MAX);
    bool left = false;
    heap.run(
        g.cells, [](const Entry& a, const Entry& b) { return a.cell == b.cell; },
        [&](const Entry& e) {
          const std::uint64_t h = e.cell;
          if (grad.state[h] == kCritical) {
            left = true;
            return;
          }
          const std::uint64_t q = grad.partner(h, g);
          if (g.dimOf(q) != dim) return;  // paired with a face of its own: the flow stops
          z.push_back(q);
          pushFaces(q, h);
        });
    if (left) throw std::logic_error("a reduced column is not a Morse cycle");
    std::sort(z.begin(), z.end());
    return z;
  }

  // flowed over Z/p: a face h met with residue l that is paired with a cell
  // q of the chain's dimension brings q in with -l <dq, h>^-1 (a unit, its
  // own inverse), and q's other faces their share; a face paired downwards
  // flows nowhere, and a critical one left over means no cycle.
  std::vector<ZpTerm<std::uint64_t>> signedFlowed(const std::vector<ZpTerm<std::uint64_t>>& critical) {
    std::vector<ZpTerm<std::uint64_t>> z = critical;
    if (critical.empty()) return z;
    const int dim = g.dimOf(critical[0].face);
    zheap.clear();
    // the faces of q other than `except`, q with residue lq
    auto pushFaces = [&](std::uint64_t q, std::uint64_t except, std::uint32_t lq, std::uint64_t* x) {
      const std::uint32_t minus = field.neg(lq);
      bool odd = false;  // extent axes so far: an odd count
      for (int a = 0; a < g.axes; ++a) {
        if (!(x[a] & 1)) continue;
        for (const int side : {-1, 1}) {
          const std::uint64_t h = side < 0 ? q - g.stride[a] : q + g.stride[a];
          if (h == except) continue;
          x[a] += side;
          zheap.push(Entry{mc.ownerKeyAt(x), grad.order[h], h}, (odd != (side < 0)) ? minus : lq);
          x[a] -= side;
        }
        odd = !odd;
      }
    };
    std::uint64_t x[kGridMaxAxes];
    for (const ZpTerm<std::uint64_t>& t : critical) {
      g.coords(t.face, x);
      pushFaces(t.face, UINT64_MAX, t.coef, x);
    }
    bool left = false;
    zheap.run(
        g.cells, [](const Entry& a, const Entry& b) { return a.cell == b.cell; },
        [&](const Entry& e, std::uint32_t l) {
          const std::uint64_t h = e.cell;
          if (grad.state[h] == kCritical) {
            left = true;
            return;
          }
          const std::uint64_t q = grad.partner(h, g);
          if (g.dimOf(q) != dim) return;
          std::uint64_t y[kGridMaxAxes];
          g.coords(q, y);
          const std::uint64_t step = q > h ? q - h : h - q;
          bool odd = false;  // extent axes of q before the axis from q to h
          for (int a = 0; a < g.axes && g.stride[a] != step; ++a) odd = odd != static_cast<bool>(y[a] & 1);
          // <dq, h> = -1 exactly where odd differs from h being the low end
          const std::uint32_t lq = odd != (h < q) ? l : field.neg(l);
          z.push_back({q, lq});
          pushFaces(q, h, lq, y);
        });
    if (left) throw std::logic_error("a reduced column is not a Morse cycle");
    combineTerms(z, field);
    return z;
  }

  const GridLattice& g;
  const GridGradient& grad;
  const GridMorseComplex& mc;
  const std::vector<GridMorseComplex::Critical>& crit;
  const std::vector<std::vector<std::uint32_t>>& rank;  // per dimension, of the critical cells
  std::vector<std::uint64_t> seen;     // a bit per top cube: reached by the flood under way
  std::vector<std::uint64_t> reached;  // its cubes, while fewer than seen's words
  GradientFlow<Entry> heap;
  PrimeField field;  // over Z/p; unused over Z/2
  CoefficientFlow<Entry> zheap;
  bool signedChains;
  EdgeForest forest;
};

// Fills out.cycles from the sources, for the `most` most persistent finite
// intervals of each dimension. inputAxis[a]: the input's axis of lattice
// axis a (an axis of one vertex has none, and coordinate 0); inputAxes
// their count.
template <class BT>
void findGridCycles(Diagram<BT>& out, const CycleSources& src, std::size_t most, GridCycleFinder& finder,
                    const GridLattice& g, const std::vector<int>& inputAxis, int inputAxes) {
  out.withCycles = true;
  out.cycleAxes = inputAxes;
  out.cycleModulus = finder.modulus();
  out.cycles.assign(out.intervals.size(), {});
  std::uint64_t asked = 0;  // at most, for the live line
  for (const auto& iv : out.intervals) asked += std::min<std::uint64_t>(most, iv.size());
  const WorkStage stage("cycles", asked, "cycles");
  using Cycle = typename Diagram<BT>::Cycle;
  for (std::size_t k = 0; k < out.intervals.size(); ++k) {
    const std::vector<CycleSources::Source> s = src.inFileOrder(static_cast<std::uint32_t>(k));
    const std::vector<std::size_t> pick = mostPersistent(out.intervals[k], most);
    std::size_t finite = 0;
    while (finite < out.intervals[k].size() && out.intervals[k][finite].finite) ++finite;
    if (finite != s.size()) throw std::logic_error("the intervals and their sources do not match");
    const auto cycleOf = [&](GridCycleFinder& f, std::size_t i) {
      Cycle c;
      c.interval = i;
      std::uint64_t x[kGridMaxAxes];
      const auto put = [&](std::uint64_t cell) {
        g.coords(cell, x);
        const std::size_t at = c.cells.size();
        c.cells.resize(at + static_cast<std::size_t>(inputAxes), 0);
        for (int a = 0; a < g.axes; ++a) c.cells[at + static_cast<std::size_t>(inputAxis[a])] = x[a];
      };
      if (f.overZp()) {
        for (const ZpTerm<std::uint64_t>& t : f.signedCycleOf(src, s[i])) {
          put(t.face);
          c.coefs.push_back(t.coef);
        }
      } else {
        for (const std::uint64_t cell : f.cycleOf(src, s[i])) put(cell);
      }
      countWork(1);
      return c;
    };
    std::vector<Cycle>& made = out.cycles[k];
    made.resize(pick.size());
    const std::size_t workers = std::min<std::size_t>(threadCount(), pick.size());
    if (k == 0 || static_cast<int>(k) != g.axes - 1 || workers < 2) {
      for (std::size_t j = 0; j < pick.size(); ++j) made[j] = cycleOf(finder, pick[j]);
      continue;
    }
    // each flood apart, on a finder of the thread's own; the same cycles in
    // the same places at every thread count
    std::atomic<std::size_t> next{0};
    parallelFor(workers, [&](std::size_t w) {
      GridCycleFinder own = finder.another();
      GridCycleFinder& f = w == 0 ? finder : own;
      for (std::size_t j; (j = next.fetch_add(1, std::memory_order_relaxed)) < pick.size();)
        made[j] = cycleOf(f, pick[j]);
    });
  }
}

}  // namespace morsehom
