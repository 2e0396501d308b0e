/*
 * Removes pairs made of a cell and its only coface, frame by frame. MorseReduce hands a frame to
 * RedMorsify, which calls Reduce repeatedly; a Reduce run makes one cell, the Ace, critical and
 * spreads from it through a queue, and markPair_Red passes a pair's chains on to neighbouring
 * cells while removing it. The calls share scanPos, which is only meaningful within one frame and
 * dimension, redMode, and the scratch queue and lists, so runs cannot be nested.
 */
#pragma once
// Reduction: the mirror of coreduction, from the highest uncritical dimension
// down through boundaries, frames from the latest birth to the earliest.
#include <iostream>
#include <vector>

#include "base/wait.h"
#include "morse/ace_search.h"

namespace morsehom {

template <class C, class BT>
long MComplex<C, BT>::MorseReduce(bool trackGens, bool verbose) {
  if (verbose) {
    std::cout << "\n   MorseReduce";
    waitForKey();
  }
  long total = 0;
  for (auto f = this->frames.rbegin(); f != this->frames.rend(); ++f) {
    const BT b = f->first;
    // A run can follow boundaries into other frames and remove pairs there, so a frame may be
    // empty by its turn.
    if (this->fsize(b) == 0) continue;
    scanPos = 0;
    if (verbose) std::cout << "\n\n*****BIRTH: " << b;
    const long before = this->totalSize();
    const MorsifyResult r = RedMorsify(b, !trackGens, unusedBirth(), verbose);
    markUncritical_Red(b);
    if (!trackGens) {
      const long after = this->totalSize();
      // Compaction pays once at least half of all cells are gone: 1000 before and 500 after
      // qualify, 501 do not. It waits until the frame's runs are over, since they hold slots of
      // the lists.
      if (2 * after <= before) {
        if (verbose) std::cout << "\n mem-saving for birth " << b;
        memorySaver(b);
      }
    }
    total += r.first;
    if (verbose)
      std::cout << "\n***Rmfy returned: " << r.first << " " << (r.second ? 1 : 0)
                << ", pairs removed so far: " << total << "*******\n";
  }
  if (verbose) std::cout << "*/morsereduce";
  return total;
}

template <class C, class BT>
typename MComplex<C, BT>::MorsifyResult MComplex<C, BT>::RedMorsify(const BT& b, bool freeCells,
                                                                  BT skipBirth, bool verbose) {
  scanPos = 0;
  long total = 0;
  if (verbose) std::cout << "\n      redmorsify: " << b;
  for (;;) {
    const long d0 = getMaxDim(b).first;
    const Count r = Reduce(b, skipBirth, freeCells, verbose);
    // Added before the test for -1, because the search for an Ace can remove pairs even when it
    // finds none.
    total += r.first;
    if (verbose) std::cout << "\n        reduce returned: " << r.first << " " << r.second;
    if (r.second == -1) {
      if (verbose) std::cout << "\n               red wiped frame for birth time " << b;
      return MorsifyResult(total, false);
    }
    const DimResult md = getMaxDim(b);
    if (!md.second) return MorsifyResult(total, false);
    // scanPos is an index into the list of the old dimension and means nothing in the new one.
    if (md.first != d0) scanPos = 0;
    if (verbose) std::cout << " and removed " << r.first << " pairs";
    const long t = redMode ? this->getBotDim(b).first : this->getTopDim(b).first;
    if (hasUncritCells(b, t)) {
      if (verbose) std::cout << "\n          more uncrit cells remain, carrying on coreduce! \n";
      continue;
    }
    if (verbose)
      std::cout << "\n       returning without iteration, there are no uncrits left at this birth!! ";
    return MorsifyResult(total, true);
  }
}

template <class C, class BT>
typename MComplex<C, BT>::Count MComplex<C, BT>::Reduce(const BT& b, const BT& skipBirth,
                                                      bool freeCells, bool verbose) {
  // insertCell and memorySaver read this flag to know which dimension scanPos refers to.
  redMode = true;
  if (this->fsize(b) == 0) return Count(0, -1);
  if (verbose) {
    std::cout << "\n         REDUCTION [" << b << "], with "
              << " bot " << this->getBotDim(b).first << " and max " << getMaxDim(b).first;
    waitForKey();
  }
  CellT* ace = nullptr;
  const long c = getNextCrit_Red(b, ace, freeCells);
  if (ace == nullptr) return Count(c, -1);
  // The queue and lists of a run are the engine's, reused from run to run:
  // a frame can hold hundreds of thousands of Aces.
  WorkQueue& queue = scratch.queue;
  queue.clear();
  queue.push_back(ace);
  if (verbose) {
    std::cout << "\n trying ACE at index: " << ace->ind;
    waitForKey();
    ace->print(std::cout) << " bd size: " << ace->bd.size();
  }
  makeCritical_Red(ace, !freeCells);
  const long aceDim = ace->getDim();
  long count = c;
  std::vector<CellT*>& remembered = scratch.remembered;
  // Slots of removed cells, freed only after the loop: the queue may still hold pointers to them,
  // and the inComplex test has to read them.
  std::vector<Slot>& removed = scratch.removed;
  remembered.clear();
  removed.clear();
  while (!queue.empty()) {
    CellT* p = queue.front();
    queue.pop_front();
    if (p->birth == skipBirth) continue;
    // A King removed earlier in this run may still wait in the queue.
    if (!p->inComplex) continue;
    if (verbose) {
      std::cout << "\n Popping... ";
      p->print(std::cout) << " with cb size: " << p->cb.size() << " and bd size: " << p->bd.size();
      waitForKey();
    }
    if (p->cb.size() == 1) {
      CellT* k = p->cb.links.begin()->first;
      const C cf = p->cb.links.begin()->second;
      // A pair needs a coefficient of 1 or -1, so that dividing by it is exact, and equal births.
      // A cell with coefficient 2 stays in the complex.
      if ((cf != 1 && cf != -1) || p->birth != k->birth) continue;
      if (verbose) {
        std::cout << "\n  King: ";
        k->print(std::cout) << " at " << static_cast<const void*>(k) << ", and Queen: ";
        p->print(std::cout) << " at " << static_cast<const void*>(p);
        waitForKey();
      }
      Slot qs, ks;
      markPair_Red(p, k, queue, aceDim, qs, ks, !freeCells);
      ++count;
      if (freeCells) {
        removed.push_back(qs);
        removed.push_back(ks);
      }
    } else {
      // A cell with no coface left passes the search on to its faces; one with several is dropped
      // from the queue unless lenient is set.
      if (!p->cb.empty() && !lenient) continue;
      if (verbose) std::cout << ", No king; Enq bd...";
      enqueue(p->bd, queue);
      // Has to follow the enqueue, which reads this boundary.
      if (p->critical) p->bd.links.clear();
      remembered.push_back(p);
    }
  }
  if (verbose) std::cout << "\n   red-remove #: " << count;
  // These cells stay in the complex, so the mark must not carry over into the next run.
  for (CellT* p : remembered) p->queued = false;
  for (Slot& s : removed) {
    if (*s != nullptr) {
      delete *s;
      *s = nullptr;
    }
  }
  return Count(count, 1);
}

// The order matters: the gpath goes from Q to K and then to the faces of K, so each chain is reset
// only after it has been read, and K is removed last because both updates walk its boundary. The
// result is always true.
template <class C, class BT>
bool MComplex<C, BT>::markPair_Red(CellT* Q, CellT* K, WorkQueue& queue, long aceDim,
                                   Slot& queenSlot, Slot& kingSlot, bool trackGens) {
  K->kgen.reset();
  // Generators are updated only for Kings of the Ace's dimension: with aceDim 2, a pair of
  // dimensions 1 and 2 counts, one of 0 and 1 does not.
  const bool same = K->getDim() == aceDim;
  inheritGpathFromQueen_Red(K, Q);
  // Q's own chains outlive its removal: its boundary is read in place.
  this->removeCell(Q, queenSlot, true, true, true);
  const C c = Q->cb.coef(K);
  if (trackGens) {
    if (same) updateKgenNearKing_Red(Q, K, c);
    Q->kgen.reset();
  }
  updateGpathNearKing_Red(K, queue);
  K->gpath.reset();
  // The faces of Q have lost a coface and may now have a single one left.
  enqueue(Q->bd, queue);
  this->removeCell(K, kingSlot, true, true, true);
  return true;
}

// Replaces K's gpath by Q's, negated and divided by the coefficient c of K in Q's coboundary: a
// term 3 becomes -3 for c = 1 and 3 for c = -1. Without a gpath on Q, K's old one is dropped so
// that it cannot spread. c must not be zero; Reduce admits only 1 and -1.
template <class C, class BT>
bool MComplex<C, BT>::inheritGpathFromQueen_Red(CellT* K, CellT* Q) {
  if (!Q->gpath) {
    K->gpath.reset();
    return false;
  }
  const C c = Q->cb.coef(K);
  if (!K->gpath)
    K->gpath.reset(new typename CellT::ChainT());
  else
    K->gpath->links.clear();
  for (const auto& t : Q->gpath->links) K->gpath->addLink(t.first, static_cast<C>((-t.second) / c));
  Q->gpath.reset();
  return true;
}

template <class C, class BT>
void MComplex<C, BT>::updateGpathNearKing_Red(CellT* K, WorkQueue& queue) {
  // Queued even when there is no gpath to spread, since losing K can leave a face with one coface.
  // The count is read when the face is popped, after K is gone.
  enqueue(K->bd, queue);
  if (!K->gpath) return;
  for (const auto& t : K->bd.links) {
    CellT* y = t.first;
    if (!y->gpath) y->gpath.reset(new typename CellT::ChainT());
    // Continuing the example, a term -3 in K's gpath adds 3 to a face whose coefficient in K's
    // boundary is -1.
    y->gpath->mergeAdd(*K->gpath, t.second, 0);  // += scale(a), without the scaled copy
  }
}

template <class C, class BT>
void MComplex<C, BT>::updateKgenNearKing_Red(CellT* Q, CellT* K, const C& c) {
  for (const auto& t : K->bd.links) {
    CellT* y = t.first;
    if (!y->kgen) y->kgen.reset(new typename CellT::ChainT());
    if (Q->kgen) *y->kgen += *Q->kgen;
    // For c = -1 and a face with coefficient 1, K is recorded with -(1 / -1) = 1.
    y->kgen->addLink(K, static_cast<C>(-(t.second / c)));
  }
}

}  // namespace morsehom
