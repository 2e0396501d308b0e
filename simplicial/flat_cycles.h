#pragma once
// Representative cycles of the flat store's finite intervals, once its
// persistence is known: for an interval of dimension k born at b and dying
// at e, a k-cycle of the input's simplices all born by b, not a boundary
// before e and one at e.
//
// H0: the vertex born with the class and the elder component's root, joined
// at e. Above: the reduced column of the interval's destroyer is a Morse
// cycle born at b (the reduction runs over every critical edge, those that
// join components too, so it is a sum of Morse boundaries) and the Morse
// boundary of a chain born by e; flowed down the owned gradient (a facet of
// the chain paired up brings its pair in) it gives a cycle of simplices in
// the same classes.
//
// Over Z/p the chains carry residues, with the (-1)^i incidence of the
// facet without vertex i: H0 the younger vertex less the elder; above, the
// column's residues flowed as the Morse boundary flows them (a facet h met
// with l, facet i_h of its pair u, brings u in with -l (-1)^(i_h)).
//
// Simplices are written by their vertices, as the store numbers them.
// Nothing here runs unless cycles are asked for; then 40 bytes per finite
// interval, the reduction's columns kept, and the cycles written.
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "base/modulus.h"
#include "persistence/cycle_sources.h"
#include "persistence/diagram.h"
#include "persistence/gradient_flow.h"
#include "persistence/z2_parity.h"
#include "persistence/zp_clearing.h"
#include "simplicial/flat_simplices.h"
#include "simplicial/owned_gradient.h"
#include "simplicial/signed_flow.h"

namespace morsehom {

template <class BT>
class FlatCycleFinder {
 public:
  FlatCycleFinder(const FlatSimplices<BT>& store, const OwnedGradient& gradient, std::uint32_t p = 2)
      : s(store), g(gradient), field{p == 2 ? 3 : p}, zheap(field) {}

  // The simplices of level src.dim of one source's cycle, increasing.
  std::vector<std::uint32_t> cycleOf(const CycleSources& src, const CycleSources::Source& x) {
    if (x.dim == 0) {
      std::vector<std::uint32_t> z{x.a, x.b};
      std::sort(z.begin(), z.end());
      return z;
    }
    const std::size_t from = src.reduced.first[x.a], to = src.reduced.first[x.a + 1];
    return flowed(x.dim, std::vector<std::uint32_t>(src.reduced.second.begin() + static_cast<std::ptrdiff_t>(from),
                                                    src.reduced.second.begin() + static_cast<std::ptrdiff_t>(to)));
  }

  // The same over Z/p: the simplices with their residues, increasing.
  std::vector<ZpTerm<std::uint32_t>> signedCycleOf(const CycleSources& src, const CycleSources::Source& x) {
    std::vector<ZpTerm<std::uint32_t>> z;
    if (x.dim == 0) {
      z = {{x.a, 1}, {x.b, field.p - 1}};
      std::sort(z.begin(), z.end());
      return z;
    }
    if (src.reducedCoefs.size() != src.reduced.second.size())
      throw std::logic_error("a reduced column over Z/p without its residues");
    for (std::size_t i = src.reduced.first[x.a]; i < src.reduced.first[x.a + 1]; ++i)
      z.push_back({src.reduced.second[i], src.reducedCoefs[i]});
    return signedFlowed(x.dim, std::move(z));
  }

 private:
  // The flow of a Morse k-cycle onto the simplices: the facets of the chain
  // taken latest owner first, as the Morse boundary takes them; a facet
  // found an odd number of times that is paired up brings its pair and
  // that pair's other facets. The critical facets left are the Morse
  // boundary, nothing for a cycle.
  std::vector<std::uint32_t> flowed(std::size_t k, std::vector<std::uint32_t> z) {
    const std::size_t m = k + 1;
    std::vector<std::uint32_t> left;
    auto reach = [&](std::uint32_t f) {
      switch (g.kind[k - 1][f]) {
        case GradientKind::Critical:
          left.push_back(f);
          break;
        case GradientKind::Lower:
          heap.push((std::uint64_t(g.owner[k - 1][f]) << 32) | f);
          break;
        case GradientKind::Upper:
          break;
      }
    };
    heap.clear();
    for (const std::uint32_t c : z)
      for (std::size_t i = 0; i < m; ++i) reach(s.levels[k].bd[c * m + i]);
    heap.run(
        s.count(k - 1), [](std::uint64_t a, std::uint64_t b) { return a == b; },
        [&](std::uint64_t top) {
          const std::uint32_t f = static_cast<std::uint32_t>(top);
          const std::uint32_t up = g.partner[k - 1][f];
          z.push_back(up);
          for (std::size_t i = 0; i < m; ++i) {
            const std::uint32_t h = s.levels[k].bd[up * m + i];
            if (h != f) reach(h);
          }
        });
    keepOddOnce(left);
    if (!left.empty()) throw std::logic_error("a reduced column is not a Morse cycle");
    std::sort(z.begin(), z.end());
    return z;
  }

  // flowed over Z/p, the residues taken as SignedMorseBoundary takes them.
  std::vector<ZpTerm<std::uint32_t>> signedFlowed(std::size_t k, std::vector<ZpTerm<std::uint32_t>> z) {
    const std::size_t m = k + 1;
    std::vector<ZpTerm<std::uint32_t>> left;
    auto reach = [&](std::uint32_t f, std::uint32_t l) {
      switch (g.kind[k - 1][f]) {
        case GradientKind::Critical:
          left.push_back({f, l});
          break;
        case GradientKind::Lower:
          zheap.push((std::uint64_t(g.owner[k - 1][f]) << 32) | f, l);
          break;
        case GradientKind::Upper:
          break;
      }
    };
    zheap.clear();
    for (const ZpTerm<std::uint32_t>& c : z)
      for (std::size_t i = 0; i < m; ++i) reach(s.levels[k].bd[c.face * m + i], i % 2 == 0 ? c.coef : field.neg(c.coef));
    zheap.run(
        s.count(k - 1), [](std::uint64_t a, std::uint64_t b) { return a == b; },
        [&](std::uint64_t top, std::uint32_t l) {
          const SignedFlowStep step = signedFlowStep(s, g, k, static_cast<std::uint32_t>(top), l, field);
          z.push_back({step.up, step.even});
          for (std::size_t i = 0; i < m; ++i)
            if (i != step.at) reach(step.row[i], i % 2 == 0 ? step.even : step.odd);
        });
    combineTerms(left, field);
    if (!left.empty()) throw std::logic_error("a reduced column is not a Morse cycle");
    combineTerms(z, field);
    return z;
  }

  const FlatSimplices<BT>& s;
  const OwnedGradient& g;
  GradientFlow<std::uint64_t> heap;  // (owner rank, cell) of facets
  PrimeField field;                  // over Z/p; unused over Z/2
  CoefficientFlow<std::uint64_t> zheap;
};

// Fills out.cycles from the sources, for the `most` most persistent finite
// intervals of each dimension, each simplex by its k + 1 vertices.
template <class BT>
void findFlatCycles(Diagram<BT>& out, const CycleSources& src, std::size_t most, const FlatSimplices<BT>& s,
                    const OwnedGradient& g) {
  const long p = coefficientModulus();
  FlatCycleFinder<BT> finder(s, g, static_cast<std::uint32_t>(p));
  out.withCycles = true;
  out.cycleAxes = 0;  // a simplex of dimension k: its k + 1 vertices
  out.cycleModulus = static_cast<std::uint32_t>(p);
  out.cycles.assign(out.intervals.size(), {});
  for (std::size_t k = 0; k < out.intervals.size(); ++k) {
    const std::vector<CycleSources::Source> v = src.inFileOrder(static_cast<std::uint32_t>(k));
    std::size_t finite = 0;
    while (finite < out.intervals[k].size() && out.intervals[k][finite].finite) ++finite;
    if (finite != v.size()) throw std::logic_error("the intervals and their sources do not match");
    for (const std::size_t i : mostPersistent(out.intervals[k], most)) {
      typename Diagram<BT>::Cycle c;
      c.interval = i;
      if (p != 2) {
        for (const ZpTerm<std::uint32_t>& t : finder.signedCycleOf(src, v[i])) {
          const std::uint32_t* r = s.vertsOf(k, t.face);
          c.cells.insert(c.cells.end(), r, r + k + 1);
          c.coefs.push_back(t.coef);
        }
      } else {
        for (const std::uint32_t j : finder.cycleOf(src, v[i])) {
          const std::uint32_t* r = s.vertsOf(k, j);
          c.cells.insert(c.cells.end(), r, r + k + 1);
        }
      }
      out.cycles[k].push_back(std::move(c));
    }
  }
}

}  // namespace morsehom
