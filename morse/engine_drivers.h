/*
 * Runs whole passes over a store until the fraction of cells removed falls to frac or below. The
 * free functions take the store as a reference to a pointer, because between passes they may swap
 * it for a compact one and delete the old; a caller must not keep another pointer to it.
 * MorseWrapper_Cored and MorseCoreduceExcept work in place. The passes report pairs, two cells
 * each, so a fraction taken from their result counts it twice.
 */
#pragma once
// How many coreduction and reduction passes a complex gets, when survivors are
// re-filed into a fresh store, and the progress lines.
#include <iostream>
#include <ostream>

#include "base/trace.h"
#include "morse/sweep.h"

namespace morsehom {

template <class C, class BT>
long MComplex<C, BT>::TopAlternator(bool reduce, bool trackGens, bool verbose) {
  Trace(verbose).step([](std::ostream& o) { o << "\nTOP-ALTERNATOR"; });
  if (this->frames.empty() || this->totalSize() == 0) return 0;
  return reduce ? MorseReduce(trackGens, verbose) : MorseCoreduce(trackGens, verbose);
}

namespace detail {

// Replaces *store by a fresh store holding its live cells.
template <class C, class BT>
void refile(MComplex<C, BT>*& store, bool sorted, bool byBoundary) {
  auto* fresh = new MComplex<C, BT>();
  if (sorted)
    store->moveOver_Sort(*fresh, byBoundary);
  else
    store->moveOver(*fresh);
  // The move has emptied the old store's frames, so this delete does not reach the cells now held
  // by fresh.
  delete store;
  store = fresh;
}

}  // namespace detail

// Alternates coreduction and reduction passes until two consecutive passes
// each removed at most frac of the cells; returns the number of passes.
template <class C, class BT>
long AlternateAndUpdate(MComplex<C, BT>*& store, bool trackGens, double frac, bool reduceFirst,
                        bool update, std::ostream& out) {
  // Starting at 1 keeps a frac below 1 from stopping after the first pass. With frac 0.2, passes
  // of 1000 --> 850 (0.15) and 850 --> 800 (about 0.06) return height 2.
  float prev = 1;
  long height = 0;
  bool reduce = reduceFirst;
  for (;;) {
    const char* label = reduce ? "reductions:   " : "coreductions: ";
    const long before = store->totalSize();
    store->TopAlternator(reduce, trackGens, false);
    const long after = store->totalSize();
    float f = 1;
    if (before != 0) f = static_cast<float>(before - after) / static_cast<float>(before);
    ++height;
    out << " \n+++" << label << " " << before << " --> " << after << ", fraction removed " << f
        << " at height " << height;
    if (frac >= f && frac >= prev) return height;
    if (before == 0) return height;  // nothing left to reduce, and nothing ever will be
    // Generator chains can name cells already removed, which a refile would leave behind, so a
    // tracking run stays in one store.
    if (update && !trackGens) detail::refile(store, false, false);
    prev = f;
    reduce = !reduce;
  }
}

namespace detail {

// Example with frac 0.2, no tracking and no forceUpdate: 1000 cells and n = 300 give f = 0.6, so
// the 400 left are refiled; n = 60 gives 0.3, so the same store gets another pass; n = 20 of 280
// gives about 0.14 and stops.
template <class C, class BT>
void repeatPasses(MComplex<C, BT>*& store, bool trackGens, double frac, bool forceUpdate,
                  std::ostream& out, bool reduce) {
  long height = 1;
  for (;;) {
    const long before = store->frames.empty() ? 0 : store->totalSize();
    const long n = reduce ? store->MorseReduce(trackGens, false) : store->MorseCoreduce(trackGens, false);
    const long removed = 2 * n;
    float f = 1;
    if (before != 0) f = static_cast<float>(removed) / static_cast<float>(before);
    if (reduce)
      out << "\n+++reductions:   " << before << " -> " << before - removed
          << ", fraction removed = " << f << " at height = " << height;
    else
      out << "\n+++coreductions: " << before << " -> " << before - removed
          << ", fraction removed = " << f << " at height " << height;
    if (f <= frac || trackGens) return;
    // The sort key follows the direction: fewest unit boundary terms first for reduction, fewest
    // unit coboundary terms for coreduction.
    if (f >= 0.5f || forceUpdate) refile(store, true, reduce);
    // An empty store has f = 1 and passes the test on a frac below 1, so it ends here.
    if (n <= 0) return;
    ++height;
  }
}

}  // namespace detail

template <class C, class BT>
void ReduceAndUpdate(MComplex<C, BT>*& store, bool trackGens, double frac, bool forceUpdate,
                     std::ostream& out) {
  detail::repeatPasses(store, trackGens, frac, forceUpdate, out, true);
}

template <class C, class BT>
void CoreduceAndUpdate(MComplex<C, BT>*& store, bool trackGens, double frac, bool forceUpdate,
                       std::ostream& out) {
  detail::repeatPasses(store, trackGens, frac, forceUpdate, out, false);
}

// Returns the pairs of all passes together. An empty store has f = 1, so the test for n == 0 is
// what ends the loop there.
template <class C, class BT>
long MComplex<C, BT>::MorseWrapper_Cored(bool trackGens, double frac) {
  long total = 0;
  long height = 1;
  for (;;) {
    const long before = this->frames.empty() ? 0 : this->totalSize();
    const long n = MorseCoreduce(trackGens, false);
    total += n;
    float f = 1;
    if (before != 0) f = static_cast<float>(2 * n) / static_cast<float>(before);
    std::cout << "\n******Performed " << n << " Morse pair coreductions at height " << height
              << ", " << " fraction reduced = " << f;
    if (f <= frac || n == 0) return total;
    ++height;
  }
}

// Coreduces the frames born in [from, except), leaving the cells born at except.
template <class C, class BT>
long MComplex<C, BT>::MorseCoreduceExcept(const BT& from, const BT& except, bool trackGens) {
  long total = 0;
  // With births 1, 2 and 3, from = 1 and except = 3 visit frames 1 and 2. The bound is also passed
  // on as the birth to skip, for cells reached from another frame.
  for (auto f = this->frames.lower_bound(from); f != this->frames.end() && f->first < except; ++f) {
    scanPos = 0;
    const MorsifyResult r = CoredMorsify(f->first, !trackGens, except, false);
    markUncritical_Cored(f->first);
    total += r.first;
  }
  return total;
}

}  // namespace morsehom
