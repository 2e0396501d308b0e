#pragma once
// Persistence intervals over Z/2 by pivot elimination with one T-list per
// cell, and the persistent Betti numbers at every birth time of the store.
#include <iostream>
#include <iterator>

#include "base/wait.h"
#include "persistence/persistence_complex.h"

namespace morsehom {

namespace detail {

// The term of largest position: the youngest face. Persistence cells sit in
// one block in position order, so it is the chain's last term.
template <class Ch>
auto youngestTerm(const Ch& ch) -> decltype(ch.links.begin()) {
  return std::prev(ch.links.end());
}

}  // namespace detail

template <class C, class BT>
void PComplex<C, BT>::COMPUTE_INTERVALS(const Complex<C, BT>& store, bool, bool dropBareTop) {
  initPersData(store);
  const long n = makeFromComplex(store, dropBareTop);
  std::cout << "\nLinearly ordered " << n << " cells...";
  typename PCellT::ChainT delta;
  BettiTally tally(betti);
  for (PCellT* p : cells) {
    if (p == nullptr) {
      std::cout << " NULL ALERT!!!";
      continue;
    }
    REMOVE_PIVOT_ROW(p, delta, false);
    if (delta.empty()) {
      p->marked = true;
      continue;
    }
    PCellT* q = detail::youngestTerm(delta)->first;
    // q's T-list is empty (else the reduction would have gone on), and delta
    // is refilled for the next cell: handing the terms over is the copy.
    q->tlist->links.swap(delta.links);
    if (q->birth < p->birth) {
      intervals[q->dim].emplace_back(q->birth, p->birth);
      tally.add(q->birth, &p->birth, q->dim);
    }
  }
  for (const auto& d : intervals) finiteIntervals[d.first] = d.second.size();
  for (PCellT* p : cells) {
    if (p == nullptr || !p->marked || !p->tlist->empty()) continue;
    if (p->dim == dropNeverDyingInDim) continue;
    intervals[p->dim].emplace_back(p->birth, BT(-1));
    // Never dies: counted at every birth from its own on, even where -1 is a birth.
    tally.add(p->birth, nullptr, p->dim);
  }
  tally.apply();
}

template <class C, class BT>
void PComplex<C, BT>::REMOVE_PIVOT_ROW(const PCellT* p, typename PCellT::ChainT& delta, bool verbose) {
  delta.links.clear();
  delta = p->bd;
  if (verbose) {
    std::cout << "\n    RPR delta: ";
    printChain(std::cout, delta);
    waitForKey();
  }
  delta.removeUnmarked(verbose);
  if (verbose) {
    std::cout << "\n    delta unm: ";
    printChain(std::cout, delta);
    waitForKey();
  }
  while (!delta.empty()) {
    auto m = detail::youngestTerm(delta);
    PCellT* mc = m->first;
    const auto& tl = *mc->tlist;
    if (tl.empty()) {
      if (verbose) {
        std::cout << "\n      TLIST of max cell ";
        mc->print(std::cout) << " empty, ditching!";
        waitForKey();
      }
      return;
    }
    const C t = tl.coef(mc);
    const C d = m->second;
    const C k = static_cast<C>((-d) / t);
    if (verbose) {
      std::cout << "\n    toAdd before: ";
      printChain(std::cout, tl);
      waitForKey();
      std::cout << "\n       " << t << " T-coeff of ";
      mc->print(std::cout) << " vs " << d << " d-coeff" << "\n     toAdd: ";
      printChain(std::cout, tl);
      waitForKey();
    }
    // delta += k * tlist, both reduced modulo 2 with signed remainders, in
    // one merge: the same sum as scaling a copy, reducing it and adding it.
    delta.mergeAdd(tl, k, 2);
    if (verbose) {
      std::cout << "        scaled toadd: ";
      printChain(std::cout, tl);
      std::cout << "\n    ****<<loop-end>> delta: ";
      printChain(std::cout, delta);
    }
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
