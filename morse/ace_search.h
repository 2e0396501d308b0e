#pragma once
// Finding the next Ace of a frame, free pairs, critical cells, the work queue
// and closing a finished frame.
#include <algorithm>
#include <iostream>
#include <utility>
#include <vector>

#include "morse/morse_complex.h"

namespace morsehom {

namespace detail {

// The Ace search of either direction: coreduction scans the lowest dimension
// with uncritical cells and frees faces with a single coface; reduction scans
// the highest and frees cofaces with a single face.
template <class MC>
long nextCrit(MC& mc, const typename MC::CellT::ChainT::Map& (*neighbours)(const typename MC::CellT*),
              typename MC::DimResult (MC::*scanDim)(const decltype(MC::CellT::birth)&) const,
              void (MC::*removeFree)(typename MC::CellT*, bool),
              const decltype(MC::CellT::birth)& b, typename MC::CellT*& ace, bool freeCells) {
  using CellT = typename MC::CellT;
  ace = nullptr;
  long count = 0;
  for (;;) {
    const typename MC::DimResult md = (mc.*scanDim)(b);
    if (!md.second) {
      ace = nullptr;
      return count;
    }
    const long d = md.first;
    typename MC::CellList& L = mc.frameAt(b)[d];
    const long f = mc.getSizeInfo(b, d).second;
    if (f < mc.scanPos) {
      std::cout << "min fin violation at birth = " << b << " mindim = " << d << " m = " << mc.scanPos
                << " but f = " << f;
      mc.scanPos = 0;
    }
    for (long i = mc.scanPos; i <= f; ++i) {
      CellT* c = L[i];
      ace = c;
      if (c == nullptr || !c->inComplex || c->critical) continue;
      const auto& nb = neighbours(c);
      if (nb.size() == 1) {
        const auto& t = *nb.begin();
        if ((t.second == 1 || t.second == -1) && c->birth == t.first->birth) {
          (mc.*removeFree)(c, freeCells);
          ++count;
          if (mc.hasUncritCells(b, d)) continue;
          mc.scanPos = 0;
          break;
        }
      }
      mc.scanPos = c->ind;
      return count;
    }
    if (!mc.hasUncritCells(b, (mc.*scanDim)(b).first)) break;
  }
  ace = nullptr;
  return count;
}

template <class CellT>
const typename CellT::ChainT::Map& cofacesOf(const CellT* c) {
  return c->cb.links;
}

template <class CellT>
const typename CellT::ChainT::Map& facesOf(const CellT* c) {
  return c->bd.links;
}

}  // namespace detail

template <class C, class BT>
long MComplex<C, BT>::getNextCrit_Cored(const BT& b, CellT*& ace, bool freeCells) {
  return detail::nextCrit(*this, &detail::cofacesOf<CellT>, &MComplex::getMinDim,
                          &MComplex::removeFreeFace, b, ace, freeCells);
}

template <class C, class BT>
long MComplex<C, BT>::getNextCrit_Red(const BT& b, CellT*& ace, bool freeCells) {
  return detail::nextCrit(*this, &detail::facesOf<CellT>, &MComplex::getMaxDim,
                          &MComplex::removeFreeCoface, b, ace, freeCells);
}

namespace detail {

// Removes c together with its only neighbour x (a free pair).
template <class MC, class CellT>
void removeFreePair(MC& mc, CellT* c, CellT* x, bool freeCells) {
  typename MC::Slot s1, s2;
  mc.removeCell(c, s1, true, true, true);
  mc.removeCell(x, s2, true, true, true);
  c->gpath.reset();
  x->gpath.reset();
  if (freeCells) {
    delete *s1;
    *s1 = nullptr;
    delete *s2;
    *s2 = nullptr;
  }
}

}  // namespace detail

template <class C, class BT>
void MComplex<C, BT>::removeFreeFace(CellT* c, bool freeCells) {
  detail::removeFreePair(*this, c, c->cb.links.begin()->first, freeCells);
}

template <class C, class BT>
void MComplex<C, BT>::removeFreeCoface(CellT* c, bool freeCells) {
  detail::removeFreePair(*this, c, c->bd.links.begin()->first, freeCells);
}

template <class C, class BT>
void MComplex<C, BT>::makeCritical_Cored(CellT* ace, bool trackGens) {
  ace->critical = true;
  updateGpathNearAce_Cored(ace);
  if (trackGens) {
    if (!ace->kgen) ace->kgen.reset(new typename CellT::ChainT());
    ace->kgen->addLink(ace, 1);
  }
  Slot s;
  this->removeCell(ace, s, false, true, true);
}

template <class C, class BT>
void MComplex<C, BT>::makeCritical_Red(CellT* ace, bool trackGens) {
  ace->critical = true;
  updateGpathNearAce_Red(ace);
  if (trackGens) {
    if (!ace->kgen) ace->kgen.reset(new typename CellT::ChainT());
    ace->kgen->links.clear();
    ace->kgen->addLink(ace, 1);
  }
  Slot s;
  this->removeCell(ace, s, false, true, true);
}

template <class C, class BT>
void MComplex<C, BT>::updateGpathNearAce_Cored(CellT* a) {
  for (const auto& t : a->cb.links) {
    if (!t.first->gpath) t.first->gpath.reset(new typename CellT::ChainT());
    t.first->gpath->addLink(a, t.second);
  }
}

template <class C, class BT>
void MComplex<C, BT>::updateGpathNearAce_Red(CellT* a) {
  for (const auto& t : a->bd.links) {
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

namespace detail {

// Installs the collected Morse chains of a finished frame as boundaries
// (coreduction) or coboundaries (reduction), mutually. The mirror entries go
// to the far cells' chains unordered and are put in order once per frame:
// a cell of a Rips complex can gain tens of thousands of them. Short chains
// take their entries in place.

template <class MC, class Frame, class Own, class Mirror>
void closeFrame(const MC& mc, Frame& lists, const char* message, Own own, Mirror mirror) {
  using CellT = typename MC::CellT;
  std::vector<CellT*> touched;
  const std::size_t batchFrom = chainLengths().batchFrom;
  for (auto* list : lists) {
    for (CellT* c : *list) {
      if (c == nullptr || !c->inComplex) continue;
      if (!c->critical && !mc.lenient) {
        std::cout << message;
        c->print(std::cout);
      }
      c->critical = false;
      if (c->gpath) {
        auto& mine = own(c);
        mine.links = std::move(c->gpath->links);
        c->gpath->links.clear();
        for (const auto& t : mine.links) {
          auto& far = mirror(t.first).links;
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
  }
  std::sort(touched.begin(), touched.end());
  touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
  for (CellT* x : touched) mirror(x).links.restoreOrder();
}

}  // namespace detail

// Frames are closed lowest dimension first; a cell's boundary is replaced by
// its collected Morse boundary, as setBD(gpath, mutual) would.
template <class C, class BT>
bool MComplex<C, BT>::markUncritical_Cored(const BT& b) {
  auto f = this->frames.find(b);
  if (f == this->frames.end()) return false;
  std::vector<CellList*> lists;
  for (auto& l : f->second) lists.push_back(&l.second);
  detail::closeFrame(*this, lists, "\n URGENT ERROR: unprocessed cell??? ",
                     [](CellT* c) -> typename CellT::ChainT& { return c->bd; },
                     [](CellT* c) -> typename CellT::ChainT& { return c->cb; });
  return true;
}

// Highest dimension first; coboundaries, as setCB(gpath, mutual) would.
template <class C, class BT>
bool MComplex<C, BT>::markUncritical_Red(const BT& b) {
  auto f = this->frames.find(b);
  if (f == this->frames.end()) return false;
  std::vector<CellList*> lists;
  for (auto l = f->second.rbegin(); l != f->second.rend(); ++l) lists.push_back(&l->second);
  detail::closeFrame(*this, lists, "\n URGENT ERROR::: unprocessed cell??? ",
                     [](CellT* c) -> typename CellT::ChainT& { return c->cb; },
                     [](CellT* c) -> typename CellT::ChainT& { return c->bd; });
  return true;
}

}  // namespace morsehom
