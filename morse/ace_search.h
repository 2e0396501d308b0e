#pragma once
// Finding the next Ace of a frame, free pairs, critical cells, the work queue
// and closing a finished frame; written once over the direction (morse/direction.h).
#include <algorithm>
#include <iostream>
#include <utility>
#include <vector>

#include "morse/morse_complex.h"

namespace morsehom {

// Scans the dimension Dir::scanDim names from scanPos on, removing on the way
// the free pairs (a cell whose one "up" neighbour is a unit term of its own
// birth); the first other uncritical cell is the Ace.
template <class C, class BT>
template <class Dir>
long MComplex<C, BT>::nextCrit(const BT& b, CellT*& ace, bool freeCells) {
  ace = nullptr;
  long count = 0;
  for (;;) {
    const DimResult md = Dir::scanDim(*this, b);
    if (!md.second) {
      ace = nullptr;
      return count;
    }
    const long d = md.first;
    CellList& L = this->frameAt(b)[d];
    const long f = this->getSizeInfo(b, d).second;
    if (f < scanPos) {
      std::cout << "min fin violation at birth = " << b << " mindim = " << d << " m = " << scanPos
                << " but f = " << f;
      scanPos = 0;
    }
    for (long i = scanPos; i <= f; ++i) {
      CellT* c = L[i];
      ace = c;
      if (c == nullptr || !c->inComplex || c->critical) continue;
      const auto& nb = Dir::up(c).links;
      if (nb.size() == 1) {
        const auto& t = *nb.begin();
        if ((t.second == 1 || t.second == -1) && c->birth == t.first->birth) {
          removeFreePair(c, t.first, freeCells);
          ++count;
          if (hasUncritCells(b, d)) continue;
          scanPos = 0;
          break;
        }
      }
      scanPos = c->ind;
      return count;
    }
    if (!hasUncritCells(b, Dir::scanDim(*this, b).first)) break;
  }
  ace = nullptr;
  return count;
}

// The Ace leaves the complex as a critical cell; the cells up from it start
// their Morse chains with it.
template <class C, class BT>
template <class Dir>
void MComplex<C, BT>::makeCritical(CellT* ace, bool trackGens) {
  ace->critical = true;
  updateGpathNearAce<Dir>(ace);
  if (trackGens) {
    if (!ace->kgen) ace->kgen.reset(new typename CellT::ChainT());
    if (!Dir::aceKeepsCollectedGenerators) ace->kgen->links.clear();
    ace->kgen->addLink(ace, 1);
  }
  Slot s;
  this->removeCell(ace, s, false, true, true);
}

template <class C, class BT>
template <class Dir>
void MComplex<C, BT>::updateGpathNearAce(CellT* a) {
  for (const auto& t : Dir::up(a).links) {
    if (!t.first->gpath) t.first->gpath.reset(new typename CellT::ChainT());
    t.first->gpath->addLink(a, t.second);
  }
}

// Walking the chain itself is safe: nothing here changes it.
template <class C, class BT>
void MComplex<C, BT>::enqueue(const typename CellT::ChainT& ch, WorkQueue& q) {
  for (const auto& t : ch.links) {
    if (t.first->queued) continue;
    t.first->queued = true;
    q.push_back(t.first);
  }
}

// Installs the collected Morse chains of a finished frame as the cells' down
// chains (boundaries in coreduction, coboundaries in reduction), mutually, as
// setBD / setCB(gpath, mutual) would; lists in Dir's order. The mirror
// entries go to the far cells' chains unordered and are put in order once per
// frame: a cell of a Rips complex can gain tens of thousands of them. Short
// chains take their entries in place.
template <class C, class BT>
template <class Dir>
bool MComplex<C, BT>::closeFrame(const BT& b) {
  auto f = this->frames.find(b);
  if (f == this->frames.end()) return false;
  std::vector<CellT*> touched;
  const std::size_t batchFrom = chainLengths().batchFrom;
  Dir::inOrder(f->second, [&](auto& list) {
    for (CellT* c : list.second) {
      if (c == nullptr || !c->inComplex) continue;
      if (!c->critical && !lenient) {
        std::cout << Dir::unprocessedMessage;
        c->print(std::cout);
      }
      c->critical = false;
      if (c->gpath) {
        if (chainModulus > 0) c->gpath->makeZp(chainModulus);
        auto& mine = Dir::down(c);
        mine.links = std::move(c->gpath->links);
        c->gpath->links.clear();
        for (const auto& t : mine.links) {
          auto& far = Dir::up(t.first).links;
          // Chains only grow here, so a long one stays long until restored.
          if (far.size() < batchFrom) {
            far[c] = t.second;
          } else {
            far.appendUnordered(c, t.second);
            touched.push_back(t.first);
          }
        }
        c->gpath.reset();
      }
    }
  });
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  for (CellT* x : touched) Dir::up(x).links.restoreOrder();
  return true;
}

}  // namespace morsehom
