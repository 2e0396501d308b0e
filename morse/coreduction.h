/*
 * Pairs off cells of equal birth and records what is left as chains over critical cells.
 * MorseCoreduce visits the non-empty frames, and CoredMorsify repeats CoReduce on one, each run
 * making one Ace critical and draining a queue of cells reached from it. The Ace seeds the gpath
 * chains, a King hands its chain to its Queen, and the Queen spreads it over its coboundary before
 * leaving. The scan position, the scratch lists and the cells' queued flags belong to the complex,
 * so runs on it must not overlap.
 */
#pragma once
// Coreduction: frame by frame, from the lowest uncritical dimension up through
// coboundaries, removing King/Queen pairs and collecting Morse boundaries.
#include <iostream>
#include <vector>

#include "base/wait.h"
#include "morse/ace_search.h"

namespace morsehom {

template <class C, class BT>
long MComplex<C, BT>::MorseCoreduce(bool trackGens, bool verbose) {
  if (verbose) {
    std::cout << "\n   MorseCoreduce";
    waitForKey();
  }
  long total = 0;
  // Frames are never erased during a pass, so iterators stay valid.
  for (auto f = this->frames.begin(); f != this->frames.end(); ++f) {
    const BT b = f->first;
    if (this->fsize(b) == 0) continue;
    scanPos = 0;
    if (verbose) std::cout << "\n\n*****BIRTH: " << b;
    const long before = this->totalSize();
    const MorsifyResult r = CoredMorsify(b, !trackGens, unusedBirth(), verbose);
    markUncritical_Cored(b);
    if (!trackGens) {
      const long after = this->totalSize();
      // Calls memorySaver only when the frame's pass removed at least half of the cells: 1000 down
      // to 500 qualifies, 501 does not.
      if (2 * after <= before) memorySaver(b);
    }
    total += r.first;
    if (verbose)
      std::cout << "\n***Cmfy returned: " << r.first << " " << (r.second ? 1 : 0)
                << ", pairs removed so far: " << total << "*******\n";
  }
  if (verbose) std::cout << "*/morsecoreduce";
  return total;
}

template <class C, class BT>
typename MComplex<C, BT>::MorsifyResult MComplex<C, BT>::CoredMorsify(const BT& b, bool freeCells,
                                                                    BT skipBirth, bool verbose) {
  scanPos = 0;
  long total = 0;
  if (verbose) {
    std::cout << "\n****coredmorsify: " << b;
    waitForKey();
  }
  for (;;) {
    const long d0 = getMinDim(b).first;
    const Count r = CoReduce(b, skipBirth, freeCells, verbose);
    total += r.first;
    if (verbose)
      std::cout << "\n        coreduce returned: " << r.first << " " << r.second << " in iteration "
                << 0;
    // The search found no Ace; free pairs removed while searching are already in the total.
    if (r.second == -1) {
      if (verbose) std::cout << "\n               cored wiped frame for birth time " << b;
      return MorsifyResult(total, false);
    }
    const DimResult md = getMinDim(b);
    if (!md.second) return MorsifyResult(total, false);
    // The scan position indexes one dimension's list, so it means nothing once the lowest
    // uncritical dimension has changed.
    if (md.first != d0) scanPos = 0;
    if (verbose) std::cout << " and removed " << r.first << " pairs";
    const long t = redMode ? this->getBotDim(b).first : this->getTopDim(b).first;
    if (hasUncritCells(b, t)) continue;
    if (verbose)
      std::cout << "\n       returning without iteration, there are no uncrits left at this birth!! ";
    return MorsifyResult(total, true);
  }
}

template <class C, class BT>
typename MComplex<C, BT>::Count MComplex<C, BT>::CoReduce(const BT& b, const BT& skipBirth,
                                                        bool freeCells, bool verbose) {
  redMode = false;
  if (this->fsize(b) == 0) return Count(0, -1);
  if (verbose) {
    std::cout << "\n         COREDUCTION [" << b << "]\n"
              << " top " << this->getTopDim(b).first << " vs min " << getMinDim(b).first;
    waitForKey();
  }
  CellT* ace = nullptr;
  const long c = getNextCrit_Cored(b, ace, freeCells);
  if (ace == nullptr) return Count(c, -1);
  // The queue and lists of a run are the engine's, reused from run to run:
  // a frame can hold hundreds of thousands of Aces.
  WorkQueue& queue = scratch.queue;
  queue.clear();
  queue.push_back(ace);
  if (verbose) {
    std::cout << "\n trying ACE: ";
    waitForKey();
    ace->print(std::cout) << " with cb size: " << ace->cb.size();
  }
  // Must precede the loop: it seeds gpath on the Ace's coboundary, which the first Kings pass to
  // their Queens.
  makeCritical_Cored(ace, !freeCells);
  const long aceDim = ace->getDim();
  long count = c;
  std::vector<CellT*>& remembered = scratch.remembered;
  std::vector<Slot>& removed = scratch.removed;
  remembered.clear();
  removed.clear();
  while (!queue.empty()) {
    CellT* p = queue.front();
    queue.pop_front();
    if (p->birth == skipBirth) continue;
    // A Queen removed earlier in this run may still wait in the queue; its own
    // chains are stale, so it must not be taken for a King.
    if (!p->inComplex) continue;
    if (verbose) {
      std::cout << "\n Popping... ";
      p->print(std::cout) << " with bd size: " << p->bd.size() << " and cb size: " << p->cb.size();
      waitForKey();
    }
    if (p->bd.size() == 1) {
      CellT* q = p->bd.links.begin()->first;
      const C k = p->bd.links.begin()->second;
      // A coefficient of 1 or -1 keeps the divisions in the chain updates exact, and equal births
      // mean that the pair spans no interval of positive length.
      if ((k != 1 && k != -1) || p->birth != q->birth) continue;
      if (verbose) {
        std::cout << "\n  King: ";
        p->print(std::cout) << " at " << static_cast<const void*>(p) << ", and Queen: ";
        q->print(std::cout) << " at " << static_cast<const void*>(q);
        waitForKey();
      }
      Slot ks, qs;
      markPair_Cored(p, q, queue, aceDim, ks, qs, !freeCells);
      ++count;
      // When generators are tracked the pair stays allocated, because kgen chains hold pointers to
      // the removed King.
      if (freeCells) {
        removed.push_back(ks);
        removed.push_back(qs);
      }
    } else {
      if (!p->bd.empty() && !lenient) continue;
      if (verbose) std::cout << ", No queen; Enq cb...";
      enqueue(p->cb, queue);
      // The old coboundary has served its purpose once queued, and must not mix with the Morse
      // entries added when the frame is closed.
      if (p->critical) p->cb.links.clear();
      remembered.push_back(p);
    }
  }
  if (verbose) std::cout << "\n   cored-remove #: " << count;
  // enqueue passes over flagged cells, so these must be cleared before a later run can reach them.
  for (CellT* p : remembered) p->queued = false;
  // Deletion waits until the queue is drained, since the loop still reads inComplex of removed
  // cells waiting there.
  for (Slot& s : removed) {
    if (*s != nullptr) {
      delete *s;
      *s = nullptr;
    }
  }
  return Count(count, 1);
}

// Q leaves last: its coboundary must still be linked while K's chains are passed through it. K
// goes before that, so the updates around Q no longer reach K.
template <class C, class BT>
bool MComplex<C, BT>::markPair_Cored(CellT* K, CellT* Q, WorkQueue& queue, long aceDim,
                                     Slot& kingSlot, Slot& queenSlot, bool trackGens) {
  Q->kgen.reset();
  const bool same = Q->getDim() == aceDim;
  inheritGpathFromKing_Cored(Q, K);
  // removeCell unlinks K from its neighbours but leaves K's own chains as
  // they are, so K's coboundary is read where it is instead of copied.
  this->removeCell(K, kingSlot, true, true, true);
  const C c = K->bd.coef(Q);
  if (trackGens) {
    if (same) updateKgenNearQueen_Cored(K, Q, c);
    K->kgen.reset();
  }
  updateGpathNearQueen_Cored(Q, queue);
  Q->gpath.reset();
  enqueue(K->cb, queue);
  this->removeCell(Q, queenSlot, true, true, true);
  return true;
}

// Solves K's boundary for Q: with c the coefficient of Q in it, Q is replaced by -gpath(K)/c. For
// c = -1, a term 3 in K's gpath becomes (-3)/(-1) = 3. Without a gpath on K, Q stands for zero and
// its own chain is dropped.
template <class C, class BT>
bool MComplex<C, BT>::inheritGpathFromKing_Cored(CellT* Q, CellT* K) {
  if (!K->gpath) {
    Q->gpath.reset();
    return false;
  }
  const C c = K->bd.coef(Q);
  if (!Q->gpath)
    Q->gpath.reset(new typename CellT::ChainT());
  else
    Q->gpath->links.clear();
  for (const auto& t : K->gpath->links) Q->gpath->addLink(t.first, static_cast<C>((-t.second) / c));
  K->gpath.reset();
  return true;
}

template <class C, class BT>
void MComplex<C, BT>::updateGpathNearQueen_Cored(CellT* Q, WorkQueue& queue) {
  // Queued even when Q has no gpath, since losing Q can leave these cells with a single boundary
  // term.
  enqueue(Q->cb, queue);
  if (!Q->gpath) return;
  for (const auto& t : Q->cb.links) {
    CellT* x = t.first;
    if (!x->gpath) x->gpath.reset(new typename CellT::ChainT());
    // For example, a cell holding Q with coefficient -1 gains minus Q's gpath.
    x->gpath->mergeAdd(*Q->gpath, t.second, 0);  // += scale(a), without the scaled copy
  }
}

template <class C, class BT>
void MComplex<C, BT>::updateKgenNearQueen_Cored(CellT* K, CellT* Q, const C& c) {
  for (const auto& t : Q->cb.links) {
    CellT* x = t.first;
    if (!x->kgen) x->kgen.reset(new typename CellT::ChainT());
    if (K->kgen) *x->kgen += *K->kgen;
    // Cancels Q in x's boundary: with t.second = 1 and c = -1, K enters with 1 and contributes -1
    // times Q.
    x->kgen->addLink(K, static_cast<C>(-(t.second / c)));
  }
}

}  // namespace morsehom
