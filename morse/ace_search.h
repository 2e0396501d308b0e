#pragma once
// Finding the next Ace of a frame, free pairs, critical cells, the work queue
// and closing a finished frame.
#include <iostream>

#include "morse/morse_complex.h"

namespace morsehom {

template <class C, class BT>
long MComplex<C, BT>::getNextCrit_Cored(const BT& b, CellT*& ace, bool freeCells) {
  ace = nullptr;
  long count = 0;
  for (;;) {
    const DimResult md = getMinDim(b);
    if (!md.second) {
      ace = nullptr;
      return count;
    }
    const long d = md.first;
    CellList& L = this->frames[b][d];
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
      if (c->cb.size() == 1) {
        const auto& t = *c->cb.links.begin();
        if ((t.second == 1 || t.second == -1) && c->birth == t.first->birth) {
          removeFreeFace(c, freeCells);
          ++count;
          if (hasUncritCells(b, d)) continue;
          scanPos = 0;
          break;
        }
      }
      scanPos = c->ind;
      return count;
    }
    if (!hasUncritCells(b, getMinDim(b).first)) break;
  }
  ace = nullptr;
  return count;
}

template <class C, class BT>
long MComplex<C, BT>::getNextCrit_Red(const BT& b, CellT*& ace, bool freeCells) {
  ace = nullptr;
  long count = 0;
  for (;;) {
    const DimResult md = getMaxDim(b);
    if (!md.second) {
      ace = nullptr;
      return count;
    }
    const long d = md.first;
    CellList& L = this->frames[b][d];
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
      if (c->bd.size() == 1) {
        const auto& t = *c->bd.links.begin();
        if ((t.second == 1 || t.second == -1) && c->birth == t.first->birth) {
          removeFreeCoface(c, freeCells);
          ++count;
          if (hasUncritCells(b, d)) continue;
          scanPos = 0;
          break;
        }
      }
      scanPos = c->ind;
      return count;
    }
    if (!hasUncritCells(b, getMaxDim(b).first)) break;
  }
  ace = nullptr;
  return count;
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

template <class MC, class Lists, class Install>
void closeFrame(const MC& mc, Lists& lists, const char* message, Install install) {
  for (auto* c : lists) {
    if (c == nullptr || !c->inComplex) continue;
    if (!c->critical && !mc.lenient) {
      std::cout << message;
      c->print(std::cout);
    }
    c->critical = false;
    if (c->gpath) {
      install(c);
      c->gpath.reset();
    }
  }
}

}  // namespace detail

template <class C, class BT>
bool MComplex<C, BT>::markUncritical_Cored(const BT& b) {
  auto f = this->frames.find(b);
  if (f == this->frames.end()) return false;
  for (auto& l : f->second)
    detail::closeFrame(*this, l.second, "\n URGENT ERROR: unprocessed cell??? ",
                       [](CellT* c) { c->setBD(*c->gpath, true); });
  return true;
}

template <class C, class BT>
bool MComplex<C, BT>::markUncritical_Red(const BT& b) {
  auto f = this->frames.find(b);
  if (f == this->frames.end()) return false;
  for (auto l = f->second.rbegin(); l != f->second.rend(); ++l)
    detail::closeFrame(*this, l->second, "\n URGENT ERROR::: unprocessed cell??? ",
                       [](CellT* c) { c->setCB(*c->gpath, true); });
  return true;
}

}  // namespace morsehom
