#pragma once
// One pass of the engine in either direction (morse/direction.h): frame by
// frame, Aces are found, and from each a queue of cells pairs every cell that
// has a single mate left and collects the Morse chains of the survivors.
#include <ostream>
#include <vector>

#include "base/trace.h"
#include "morse/ace_search.h"

namespace morsehom {

template <class C, class BT>
template <class Dir>
long MComplex<C, BT>::morsePass(bool trackGens, bool verbose) {
  const Trace trace(verbose);
  trace.step([](std::ostream& o) { o << "\n   Morse " << Dir::name; });
  if (trail != nullptr) trail->passBegins(*this);
  long total = 0;
  // Frames are never erased during a pass, so the walk stays valid.
  Dir::inOrder(this->frames, [&](const auto& frame) {
    const BT b = frame.first;
    if (this->fsize(b) == 0) return;
    scanPos = 0;
    trace.note([&](std::ostream& o) { o << "\n\n*****BIRTH: " << b; });
    const long before = this->totalSize();
    const MorsifyResult r = morsify<Dir>(b, !trackGens, unusedBirth(), verbose);
    closeFrame<Dir>(b);
    if (!trackGens && 2 * this->totalSize() <= before) {
      trace.note([&](std::ostream& o) { o << "\n mem-saving for birth " << b; });
      memorySaver(b);
    }
    total += r.first;
    trace.note([&](std::ostream& o) {
      o << "\n***" << Dir::name << " of the frame returned: " << r.first << " " << (r.second ? 1 : 0)
        << ", pairs removed so far: " << total << "*******\n";
    });
  });
  return total;
}

// Runs from Ace to Ace until the frame has no uncritical cell left.
template <class C, class BT>
template <class Dir>
typename MComplex<C, BT>::MorsifyResult MComplex<C, BT>::morsify(const BT& b, bool freeCells,
                                                               BT skipBirth, bool verbose) {
  const Trace trace(verbose);
  trace.step([&](std::ostream& o) { o << "\n****morsify (" << Dir::name << "): " << b; });
  scanPos = 0;
  long total = 0;
  for (;;) {
    const long d0 = Dir::scanDim(*this, b).first;
    const Count r = runFromAce<Dir>(b, skipBirth, freeCells, verbose);
    total += r.first;
    trace.note([&](std::ostream& o) { o << "\n        run returned: " << r.first << " " << r.second; });
    if (r.second == -1) return MorsifyResult(total, false);  // no Ace: the frame is done
    const DimResult md = Dir::scanDim(*this, b);
    if (!md.second) return MorsifyResult(total, false);
    if (md.first != d0) scanPos = 0;
    const long t = redMode ? this->getBotDim(b).first : this->getTopDim(b).first;
    if (hasUncritCells(b, t)) continue;
    return MorsifyResult(total, true);
  }
}

// One Ace and its queue: returns (free pairs and King/Queen pairs removed,
// 1), or -1 in second place when the frame had no Ace left.
template <class C, class BT>
template <class Dir>
typename MComplex<C, BT>::Count MComplex<C, BT>::runFromAce(const BT& b, const BT& skipBirth,
                                                          bool freeCells, bool verbose) {
  redMode = Dir::reducing;
  if (this->fsize(b) == 0) return Count(0, -1);
  const Trace trace(verbose);
  trace.step([&](std::ostream& o) {
    o << "\n         " << Dir::name << " [" << b << "], top " << this->getTopDim(b).first
      << ", bottom " << this->getBotDim(b).first << ", scanned " << Dir::scanDim(*this, b).first;
  });
  CellT* ace = nullptr;
  const long c = nextCrit<Dir>(b, ace, freeCells);
  if (ace == nullptr) return Count(c, -1);
  // The queue and lists of a run are the engine's, reused from run to run:
  // a frame can hold hundreds of thousands of Aces.
  WorkQueue& queue = scratch.queue;
  queue.clear();
  queue.push_back(ace);
  trace.step([&](std::ostream& o) {
    ace->print(o << "\n trying ACE: ") << ", down size " << Dir::down(ace).size();
  });
  makeCritical<Dir>(ace, !freeCells);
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
    // A mate removed earlier in this run may still wait in the queue; its own
    // chains are stale, so it must not be taken for a popped cell.
    if (!p->inComplex) continue;
    auto& down = Dir::down(p);
    trace.step([&](std::ostream& o) {
      p->print(o << "\n Popping... ") << " down size " << down.size() << ", up size " << Dir::up(p).size();
    });
    if (down.size() == 1) {
      CellT* m = down.links.begin()->first;
      const C k = down.links.begin()->second;
      if ((k != 1 && k != -1) || p->birth != m->birth) continue;
      trace.step([&](std::ostream& o) {
        CellT* king = Dir::king(p, m);
        CellT* queen = king == p ? m : p;
        king->print(o << "\n  King: ") << ", and Queen: ";
        queen->print(o);
      });
      Slot ps, ms;
      markPair<Dir>(p, m, queue, aceDim, ps, ms, !freeCells);
      ++count;
      if (freeCells) {
        removed.push_back(ps);
        removed.push_back(ms);
      }
    } else {
      if (!down.empty() && !lenient) continue;
      trace.note([](std::ostream& o) { o << ", no mate; queueing up..."; });
      enqueue(Dir::up(p), queue);
      if (p->critical) Dir::up(p).links.clear();
      remembered.push_back(p);
    }
  }
  trace.note([&](std::ostream& o) { o << "\n   removed #: " << count; });
  for (CellT* p : remembered) p->queued = false;
  for (Slot& s : removed) {
    if (*s != nullptr) {
      delete *s;
      *s = nullptr;
    }
  }
  return Count(count, 1);
}

// Pairs the popped cell p with its mate m, the one cell left in its down chain.
template <class C, class BT>
template <class Dir>
bool MComplex<C, BT>::markPair(CellT* p, CellT* m, WorkQueue& queue, long aceDim, Slot& poppedSlot,
                               Slot& mateSlot, bool trackGens) {
  if (trail != nullptr) trail->paired(p, m);
  m->kgen.reset();
  const bool same = m->getDim() == aceDim;
  inheritGpath<Dir>(m, p);
  // removeCell unlinks p from its neighbours but leaves p's own chains as
  // they are, so p's up chain is read where it is instead of copied.
  this->removeCell(p, poppedSlot, true, true, true);
  const C c = Dir::down(p).coef(m);
  if (trackGens) {
    if (same) updateKgenNearMate<Dir>(p, m, c);
    p->kgen.reset();
  }
  updateGpathNearMate<Dir>(m, queue);
  m->gpath.reset();
  enqueue(Dir::up(p), queue);
  this->removeCell(m, mateSlot, true, true, true);
  return true;
}

// The mate takes over the popped cell's Morse chain, scaled by -1/c.
template <class C, class BT>
template <class Dir>
bool MComplex<C, BT>::inheritGpath(CellT* m, CellT* p) {
  if (!p->gpath) {
    m->gpath.reset();
    return false;
  }
  const C c = Dir::down(p).coef(m);
  if (!m->gpath)
    m->gpath.reset(new typename CellT::ChainT());
  else
    m->gpath->links.clear();
  for (const auto& t : p->gpath->links) m->gpath->addLink(t.first, static_cast<C>((-t.second) / c));
  p->gpath.reset();
  return true;
}

// Every cell up from the mate gains the mate's Morse chain, and is queued.
template <class C, class BT>
template <class Dir>
void MComplex<C, BT>::updateGpathNearMate(CellT* m, WorkQueue& queue) {
  enqueue(Dir::up(m), queue);
  if (!m->gpath) return;
  for (const auto& t : Dir::up(m).links) {
    CellT* x = t.first;
    if (!x->gpath) x->gpath.reset(new typename CellT::ChainT());
    x->gpath->mergeAdd(*m->gpath, t.second, chainModulus);  // += scale(a), without the scaled copy
  }
}

// Every cell up from the mate gains the popped cell's generator chain and the
// King of the pair (see Dir::king).
template <class C, class BT>
template <class Dir>
void MComplex<C, BT>::updateKgenNearMate(CellT* p, CellT* m, const C& c) {
  for (const auto& t : Dir::up(m).links) {
    CellT* x = t.first;
    if (!x->kgen) x->kgen.reset(new typename CellT::ChainT());
    if (p->kgen) *x->kgen += *p->kgen;
    x->kgen->addLink(Dir::king(p, m), static_cast<C>(-(t.second / c)));
  }
}

}  // namespace morsehom
