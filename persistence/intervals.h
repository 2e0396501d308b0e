#pragma once
// Persistence intervals of the linear order over Z/2 (or Z/p, PComplex's
// modulus), and the persistent Betti numbers at every birth time of the store. The pairs come from the
// reduction with clearing over the coboundaries, read once from the store's
// boundary chains; the pivot-row elimination with one T-list per cell finds
// the same pairs on persistence cells of its own.
//
// Bytes per cell of the clearing path, beside the store: 8 (the order's
// store cell) + the index (8 per slot, only for lists with skipped slots) +
// 9 (grade, coboundary start) + 4 (owner) + 4 per odd incidence (positions
// below 2^32), 8 more per cell and 4 per incidence while transposing, 16 per
// pair and 4 per entry of a column that took additions. The
// elimination's persistence cells take 80 bytes and a 32-byte T-list each, plus
// 16 bytes per term of their chains.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "base/trace.h"
#include "persistence/clearing_reduction.h"
#include "persistence/coboundary_matrix.h"
#include "persistence/persistence_complex.h"
#include "persistence/prefetch.h"
#include "persistence/zp_reduction.h"

namespace morsehom {

namespace detail {

// The term of largest position: the youngest face. Persistence cells sit in
// one block in position order, so it is the chain's last term.
template <class Ch>
auto youngestTerm(const Ch& ch) -> decltype(ch.links.begin()) {
  return std::prev(ch.links.end());
}

// A Z/2 collector seen as one that takes residues: over Z/2 an odd
// incidence is the whole of what counts.
template <class Collector, class Index>
struct FacesOnly {
  using IndexType = Index;
  Collector& bd;
  void reserve(std::size_t cells, std::size_t terms) { bd.reserve(cells, terms); }
  std::uint8_t grade(std::size_t i) const { return bd.grade(i); }
  void face(Index f, long) { bd.face(f); }
  void endCell(std::uint8_t g) { bd.endCell(g); }
};

}  // namespace detail

template <class C, class BT>
void PComplex<C, BT>::COMPUTE_INTERVALS(const Complex<C, BT>& store, bool, bool dropBareTop) {
  initPersData(store);
  const LinearOrder order = linearOrder(store, dropBareTop);
  std::cout << "\nLinearly ordered " << order.sources.size() << " cells...";
  if (pairing == Pairing::Clearing && intervalsByClearing(order)) return;
  intervalsByPivotRows(order);
}

template <class C, class BT>
bool PComplex<C, BT>::intervalsByClearing(const LinearOrder& order) {
  if (order.sources.size() < std::numeric_limits<std::uint32_t>::max())
    return intervalsByClearingAs<std::uint32_t>(order);
  return intervalsByClearingAs<std::uint64_t>(order);
}

template <class C, class BT>
template <class Index>
bool PComplex<C, BT>::intervalsByClearingAs(const LinearOrder& order) {
  const std::vector<const CellT*>& src = order.sources;
  PersistencePairs<Index> found;
  if (modulus > 2) {
    const PrimeField field{static_cast<std::uint32_t>(modulus)};
    ZpBoundaryCollector<Index> bd(field);
    if (!collectBoundaries(order, bd, [p = modulus](C v) { return static_cast<C>(v % p); })) return false;
    found = zpPairsOfCoboundaries(bd.transpose(), field);
  } else {
    BoundaryCollector<Index> bd;
    detail::FacesOnly<BoundaryCollector<Index>, Index> faces{bd};
    if (!collectBoundaries(order, faces, [](C v) { return static_cast<C>(v % 2); })) return false;
    found = pairsOfCoboundaries(bd.transpose());
  }
  std::sort(found.pairs.begin(), found.pairs.end(),
            [](const std::pair<Index, Index>& a, const std::pair<Index, Index>& b) { return a.second < b.second; });
  recordIntervals(found.pairs, found.essential, [&src](Index i) -> const BT& { return src[i]->birth; },
                  [&src](Index i) { return src[i]->getDim(); });
  return true;
}

template <class C, class BT>
template <class Collector, class Reduce>
bool PComplex<C, BT>::collectBoundaries(const LinearOrder& order, Collector& bd, Reduce reduce) const {
  const std::vector<const CellT*>& src = order.sources;
  const std::size_t n = src.size();
  // Room for three faces a cell; counting them exactly would take one
  // more walk over every chain of the store, which costs more than growing.
  bd.reserve(n, 3 * n);
  // Each term costs cache misses in the store (the cell, its chain, each
  // face): they are asked for some cells ahead.
  constexpr std::size_t ahead = 8;
  for (std::size_t i = 0; i < n; ++i) {
    if (i + 3 * ahead < n) detail::prefetch(src[i + 3 * ahead]);
    if (i + 2 * ahead < n) {
      const auto& l = src[i + 2 * ahead]->getBD().links;
      if (!l.empty()) detail::prefetch(&*l.begin());
    }
    if (i + ahead < n)
      for (const auto& t : src[i + ahead]->getBD().links) detail::prefetch(t.first);
    // Grades are dimensions + 1: the empty simplex has dimension -1.
    const long dim = src[i]->getDim();
    if (dim < -1 || dim > 250) return false;
    const auto grade = static_cast<std::uint8_t>(dim + 1);
    for (const auto& t : src[i]->getBD().links) {
      const C r = reduce(t.second);
      if (r == 0) continue;
      const long f = order.index.find(t.first);
      if (f < 0) continue;  // removed, dead or dropped: no term
      if (static_cast<std::size_t>(f) >= i || bd.grade(static_cast<std::size_t>(f)) + 1 != grade) return false;
      bd.face(static_cast<typename Collector::IndexType>(f), r);
    }
    bd.endCell(grade);
  }
  return true;
}

template <class C, class BT>
void PComplex<C, BT>::intervalsByPivotRows(const LinearOrder& order) {
  makeCells(order);
  typename PCellT::ChainT delta;
  std::vector<std::pair<long, long>> finite;
  for (PCellT* p : cells) {
    REMOVE_PIVOT_ROW(p, delta, verbose);
    if (delta.empty()) {
      p->marked = true;
      continue;
    }
    PCellT* q = detail::youngestTerm(delta)->first;
    // q's T-list is empty (else the reduction would have gone on), and delta
    // is refilled for the next cell: handing the terms over is the copy.
    q->tlist->links.swap(delta.links);
    finite.emplace_back(q->ind, p->ind);
  }
  std::vector<long> essential;
  for (PCellT* p : cells)
    if (p->marked && p->tlist->empty()) essential.push_back(p->ind);
  recordIntervals(finite, essential, [this](long i) -> const BT& { return cells[i]->birth; },
                  [this](long i) { return cells[i]->dim; });
}

template <class C, class BT>
template <class Pos, class BirthOf, class DimOf>
void PComplex<C, BT>::recordIntervals(const std::vector<std::pair<Pos, Pos>>& finite,
                                      const std::vector<Pos>& essential, BirthOf birthOf, DimOf dimOf) {
  BettiTally tally(betti);
  for (const auto& pr : finite) {
    const BT& b = birthOf(pr.first);
    const BT& d = birthOf(pr.second);
    if (!(b < d)) continue;  // born and dead at once: no interval
    const long dim = dimOf(pr.first);
    intervals[dim].emplace_back(b, d);
    tally.add(b, &d, dim);
  }
  for (const auto& d : intervals) finiteIntervals[d.first] = d.second.size();
  for (Pos p : essential) {
    const long dim = dimOf(p);
    if (dim == dropNeverDyingInDim) continue;
    intervals[dim].emplace_back(birthOf(p), BT(-1));
    // Never dies: counted at every birth from its own on, even where -1 is a birth.
    tally.add(birthOf(p), nullptr, dim);
  }
  tally.apply();
}

template <class C, class BT>
void PComplex<C, BT>::REMOVE_PIVOT_ROW(const PCellT* p, typename PCellT::ChainT& delta, bool verbose) {
  const Trace trace(verbose);
  delta.links.clear();
  delta = p->bd;
  trace.step([&](std::ostream& o) { printChain(o << "\n    RPR delta: ", delta); });
  delta.removeUnmarked(verbose);
  trace.step([&](std::ostream& o) { printChain(o << "\n    delta unm: ", delta); });
  while (!delta.empty()) {
    auto m = detail::youngestTerm(delta);
    PCellT* mc = m->first;
    const auto& tl = *mc->tlist;
    if (tl.empty()) {
      trace.step([&](std::ostream& o) { mc->print(o << "\n      TLIST of max cell ") << " empty, ditching!"; });
      return;
    }
    const C t = tl.coef(mc);
    const C d = m->second;
    if (modulus > 2) {  // residues in [0, p): delta -= (d / t) * tlist
      const PrimeField f{static_cast<std::uint32_t>(modulus)};
      subtractModP(delta, tl, f.mul(f.of(d), f.inverse(f.of(t))), f);
      continue;
    }
    const C k = static_cast<C>((-d) / t);
    trace.step([&](std::ostream& o) { printChain(o << "\n    toAdd before: ", tl); });
    trace.step([&](std::ostream& o) {
      mc->print(o << "\n       " << t << " T-coeff of ") << " vs " << d << " d-coeff" << "\n     toAdd: ";
      printChain(o, tl);
    });
    // delta += k * tlist, both reduced modulo 2 with signed remainders, in
    // one merge: the same sum as scaling a copy, reducing it and adding it.
    delta.mergeAdd(tl, k, 2);
    trace.note([&](std::ostream& o) {
      printChain(o << "        scaled toadd: ", tl);
      printChain(o << "\n    ****<<loop-end>> delta: ", delta);
    });
  }
}

template <class C, class BT>
void PComplex<C, BT>::subtractModP(typename PCellT::ChainT& delta, const typename PCellT::ChainT& tl, std::uint32_t k,
                                   const PrimeField& f) {
  for (const auto& t : tl.links) {
    const std::uint32_t had = f.of(delta.coef(t.first));
    const std::uint32_t v = f.subMul(had, k, f.of(t.second));
    // addLink drops the term when it comes to 0
    delta.addLink(t.first, static_cast<C>(static_cast<long>(v) - static_cast<long>(had)));
  }
}

template <class C, class BT>
long PComplex<C, BT>::incrementBetti(const BT& birth, const BT& death, const long& dim) {
  return incrementBettiUntil(birth, betti.find(death), dim);
}

template <class C, class BT>
long PComplex<C, BT>::incrementBettiUntil(const BT& birth,
                                          typename std::map<BT, std::vector<BT>>::iterator end,
                                          const long& dim) {
  auto from = betti.find(birth);
  if (from == betti.end() || from == end) return 0;
  long walked = 0;
  for (auto it = from; it != end && it != betti.end(); ++it) {
    if (static_cast<long>(it->second.size()) > dim) it->second[dim] += 1;
    ++walked;
  }
  return walked;
}

}  // namespace morsehom
