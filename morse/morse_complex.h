#pragma once
// The complex store plus the state of the discrete-Morse engine. The engine's
// steps are declared here and defined in ace_search.h, sweep.h and
// engine_drivers.h; include morse/engine.h to use them.
#include <algorithm>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

#include "base/modulus.h"
#include "core/complex.h"
#include "morse/direction.h"
#include "core/pair_trail.h"

namespace morsehom {

template <class C, class BT>
class MComplex : public Complex<C, BT> {
 public:
  using Base = Complex<C, BT>;
  using typename Base::CellT;
  using typename Base::CellList;
  using typename Base::DimResult;
  using typename Base::Slot;
  using WorkQueue = std::deque<CellT*>;  // first in, first out
  using Count = std::pair<long, int>;     // (pairs removed, 1 = Ace processed / -1 = none)
  using MorsifyResult = std::pair<long, bool>;

  long scanPos = 0;      // where the next-critical search starts in the scan list
  bool redMode = false;  // engine direction: false coreducing, true reducing
  bool lenient = false;  // queue loops also pass on cells with several faces/cofaces
  // Morse chains are kept modulo this (0: over the integers, as for Z/2,
  // whose persistence reduces them itself); the run's odd modulus keeps
  // their coefficients small.
  long chainModulus = coefficientModulus() > 2 ? coefficientModulus() : 0;
  // Not owned; told of every pass and pair when cycles are asked for (null otherwise).
  PairTrail<C, BT>* trail = nullptr;

  MComplex() = default;

  bool insertCell(CellT* c) {
    if (!Base::insertCell(c)) return false;
    if (scanPos == 0) return true;  // no index lies below 0
    if (!redMode) {
      if (c->getDim() <= getMinDim(c->birth).first && c->ind < scanPos) scanPos = c->ind;
    } else {
      if (c->getDim() >= getMaxDim(c->birth).first && c->ind < scanPos) scanPos = c->ind;
    }
    return true;
  }

  // Lowest dimension of frame b that still holds an uncritical live cell.
  DimResult getMinDim(const BT& b) const {
    const auto* f = this->findSizes(b);
    if (f == nullptr) return DimResult(0, false);
    for (const auto& l : *f)
      if (l.second.first > 0 && hasUncritCells(b, l.first)) return DimResult(l.first, true);
    return DimResult(this->getTopDim(b).first, false);
  }

  DimResult getMaxDim(const BT& b) const {
    const auto* f = this->findSizes(b);
    if (f == nullptr) return DimResult(0, false);
    for (auto l = f->rbegin(); l != f->rend(); ++l)
      if (l->second.first > 0 && hasUncritCells(b, l->first)) return DimResult(l->first, true);
    return DimResult(this->getBotDim(b).first, false);
  }

  // A birth that no frame holds, passed to the sweeps as "skip nothing". A
  // fixed marker such as -1 would also skip a frame really born there.
  BT unusedBirth() const {
    if (this->frames.empty()) return BT(-1);
    const BT lo = this->frames.begin()->first;
    const BT hi = this->frames.rbegin()->first;
    if (std::numeric_limits<BT>::has_infinity) return -std::numeric_limits<BT>::infinity();
    if (lo > std::numeric_limits<BT>::lowest()) return static_cast<BT>(lo - 1);
    if (hi < std::numeric_limits<BT>::max()) return static_cast<BT>(hi + 1);
    BT prev = lo;
    for (const auto& f : this->frames) {
      if (f.first > prev && f.first - 1 > prev) return static_cast<BT>(prev + 1);  // no overflow
      prev = f.first;
    }
    return BT(-1);  // every value is a birth: not reachable in memory
  }

  // Constant time: critical cells precede uncritical ones in every list.
  bool hasUncritCells(const BT& b, const long& dim) const {
    const auto* f = this->findFrame(b);
    if (f == nullptr) return false;
    auto l = f->find(dim);
    if (l == f->end() || l->second.empty()) return false;
    auto info = this->getSizeInfo(b, dim);
    if (info.first == 0) return false;
    const long last = info.second;
    if (last < 0 || last >= static_cast<long>(l->second.size())) return false;
    const CellT* c = l->second[last];
    return c != nullptr && !c->critical;
  }

  // Compacts every list whose live cells fill at most half of its slots.
  void memorySaver(BT b) {
    std::vector<std::pair<BT, long>> sparse;
    for (const auto& f : this->frames) {
      for (const auto& l : f.second) {
        if (2 * this->lsize(f.first, l.first) > static_cast<long>(l.second.size())) continue;
        if (f.first == b) {
          const long scanDim = redMode ? getMaxDim(b).first : getMinDim(b).first;
          if (l.first == scanDim) scanPos = 0;
        }
        sparse.emplace_back(f.first, l.first);
      }
    }
    for (const auto& p : sparse) this->pruneList(p.first, p.second);
  }

  // Re-files the live cells into target, giving them compact lists.
  void moveOver(MComplex& target) { refileInto(target, nullptr); }

  static bool unitbdord(const CellT* a, const CellT* b) { return unitOrder(a, b, true); }
  static bool unitcbord(const CellT* a, const CellT* b) { return unitOrder(a, b, false); }

  // moveOver, with each list ordered by its cells' unit (co)boundary terms.
  void moveOver_Sort(MComplex& target, bool byBoundary) {
    refileInto(target, byBoundary ? &MComplex::unitbdord : &MComplex::unitcbord);
  }

  // ---- The engine's steps, written once over the direction Dir, Coreducing
  // or Reducing (morse/direction.h); defined in ace_search.h and sweep.h.
  template <class Dir>
  long nextCrit(const BT& b, CellT*& ace, bool freeCells);
  template <class Dir>
  void makeCritical(CellT* ace, bool trackGens);
  template <class Dir>
  void updateGpathNearAce(CellT* ace);
  template <class Dir>
  bool closeFrame(const BT& b);
  template <class Dir>
  long morsePass(bool trackGens, bool verbose);
  template <class Dir>
  MorsifyResult morsify(const BT& b, bool freeCells, BT skipBirth, bool verbose);
  template <class Dir>
  Count runFromAce(const BT& b, const BT& skipBirth, bool freeCells, bool verbose);
  template <class Dir>
  bool markPair(CellT* popped, CellT* mate, WorkQueue& q, long aceDim, Slot& poppedSlot,
                Slot& mateSlot, bool trackGens);
  template <class Dir>
  bool inheritGpath(CellT* mate, CellT* popped);
  template <class Dir>
  void updateGpathNearMate(CellT* mate, WorkQueue& q);
  template <class Dir>
  void updateKgenNearMate(CellT* popped, CellT* mate, const C& c);
  void enqueue(const typename CellT::ChainT& ch, WorkQueue& q);

  // ---- Coreduction: the popped cell is the King, its mate the Queen.
  long MorseCoreduce(bool trackGens, bool verbose) { return morsePass<Coreducing>(trackGens, verbose); }
  MorsifyResult CoredMorsify(const BT& b, bool freeCells, BT skipBirth, bool verbose) {
    return morsify<Coreducing>(b, freeCells, skipBirth, verbose);
  }
  Count CoReduce(const BT& b, const BT& skipBirth, bool freeCells, bool verbose) {
    return runFromAce<Coreducing>(b, skipBirth, freeCells, verbose);
  }
  long getNextCrit_Cored(const BT& b, CellT*& ace, bool freeCells) {
    return nextCrit<Coreducing>(b, ace, freeCells);
  }
  void removeFreeFace(CellT* c, bool freeCells) {
    removeFreePair(c, c->cb.links.begin()->first, freeCells);
  }
  void makeCritical_Cored(CellT* ace, bool trackGens) { makeCritical<Coreducing>(ace, trackGens); }
  void updateGpathNearAce_Cored(CellT* ace) { updateGpathNearAce<Coreducing>(ace); }
  bool markUncritical_Cored(const BT& b) { return closeFrame<Coreducing>(b); }
  bool markPair_Cored(CellT* king, CellT* queen, WorkQueue& q, long aceDim, Slot& kingSlot,
                      Slot& queenSlot, bool trackGens) {
    return markPair<Coreducing>(king, queen, q, aceDim, kingSlot, queenSlot, trackGens);
  }
  bool inheritGpathFromKing_Cored(CellT* queen, CellT* king) { return inheritGpath<Coreducing>(queen, king); }
  void updateGpathNearQueen_Cored(CellT* queen, WorkQueue& q) { updateGpathNearMate<Coreducing>(queen, q); }
  void updateKgenNearQueen_Cored(CellT* king, CellT* queen, const C& c) {
    updateKgenNearMate<Coreducing>(king, queen, c);
  }

  // ---- Reduction: the popped cell is the Queen, its mate the King.
  long MorseReduce(bool trackGens, bool verbose) { return morsePass<Reducing>(trackGens, verbose); }
  MorsifyResult RedMorsify(const BT& b, bool freeCells, BT skipBirth, bool verbose) {
    return morsify<Reducing>(b, freeCells, skipBirth, verbose);
  }
  Count Reduce(const BT& b, const BT& skipBirth, bool freeCells, bool verbose) {
    return runFromAce<Reducing>(b, skipBirth, freeCells, verbose);
  }
  long getNextCrit_Red(const BT& b, CellT*& ace, bool freeCells) {
    return nextCrit<Reducing>(b, ace, freeCells);
  }
  void removeFreeCoface(CellT* c, bool freeCells) {
    removeFreePair(c, c->bd.links.begin()->first, freeCells);
  }
  void makeCritical_Red(CellT* ace, bool trackGens) { makeCritical<Reducing>(ace, trackGens); }
  void updateGpathNearAce_Red(CellT* ace) { updateGpathNearAce<Reducing>(ace); }
  bool markUncritical_Red(const BT& b) { return closeFrame<Reducing>(b); }
  bool markPair_Red(CellT* queen, CellT* king, WorkQueue& q, long aceDim, Slot& queenSlot,
                    Slot& kingSlot, bool trackGens) {
    return markPair<Reducing>(queen, king, q, aceDim, queenSlot, kingSlot, trackGens);
  }
  bool inheritGpathFromQueen_Red(CellT* king, CellT* queen) { return inheritGpath<Reducing>(king, queen); }
  void updateGpathNearKing_Red(CellT* king, WorkQueue& q) { updateGpathNearMate<Reducing>(king, q); }
  void updateKgenNearKing_Red(CellT* queen, CellT* king, const C& c) {
    updateKgenNearMate<Reducing>(queen, king, c);
  }

  // ---- Drivers (engine_drivers.h)
  long TopAlternator(bool reduce, bool trackGens, bool verbose);
  long MorseWrapper_Cored(bool trackGens, double frac);
  long MorseCoreduceExcept(const BT& from, const BT& except, bool trackGens);

 private:
  struct RunScratch {
    WorkQueue queue;
    std::vector<CellT*> remembered;
    std::vector<Slot> removed;
  };
  RunScratch scratch;

  // Removes c together with its only neighbour x (a free pair).
  void removeFreePair(CellT* c, CellT* x, bool freeCells) {
    if (trail != nullptr) trail->paired(c, x);
    Slot s1, s2;
    this->removeCell(c, s1, true, true, true);
    this->removeCell(x, s2, true, true, true);
    c->gpath.reset();
    x->gpath.reset();
    if (freeCells) {
      delete *s1;
      *s1 = nullptr;
      delete *s2;
      *s2 = nullptr;
    }
  }

  // Moves every live cell into target, each list in its order, or sorted
  // by `order` (stably, so equal cells keep their order).
  void refileInto(MComplex& target, bool (*order)(const CellT*, const CellT*)) {
    target.Destroy(false);
    std::vector<CellT*> live;
    for (auto f = this->frames.begin(); f != this->frames.end(); f = this->frames.erase(f)) {
      for (auto l = f->second.begin(); l != f->second.end(); l = f->second.erase(l)) {
        live.clear();
        for (CellT* c : l->second)
          if (c != nullptr && c->inComplex) live.push_back(c);
        if (order != nullptr) std::stable_sort(live.begin(), live.end(), order);
        for (CellT* c : live) target.insertCell(c);
      }
    }
    this->sizeInfo.clear();
    this->forgetLookups();
    this->liveTotal = 0;
    this->passResourcesTo(target);
    target.trail = trail;
  }

  static bool unitOrder(const CellT* a, const CellT* b, bool byBoundary) {
    if (a == nullptr) return b != nullptr;
    if (b == nullptr) return false;
    const auto& ca = byBoundary ? a->bd : a->cb;
    const auto& cbb = byBoundary ? b->bd : b->cb;
    const long ua = unitTerms(ca), ub = unitTerms(cbb);
    if (ua != ub) return ua < ub;
    return ca.size() < cbb.size();
  }

  template <class Ch>
  static long unitTerms(const Ch& ch) {
    long n = 0;
    for (const auto& t : ch.links)
      if (t.second == 1 || t.second == -1) ++n;
    return n;
  }
};

// The readers' cell and birth types, compiled once (morse/store_*.cpp).
extern template class MComplex<int, int>;
extern template class MComplex<int, double>;
extern template class MComplex<long, long>;

// The engine's passes in each direction: member templates, which the class's
// instances above leave out, compiled with them.
#define MORSEHOM_ENGINE_MEMBERS(EXTERN, C, BT, Dir)                                                          \
  EXTERN template long MComplex<C, BT>::nextCrit<Dir>(const BT&, Cell<C, BT>*&, bool);                       \
  EXTERN template long MComplex<C, BT>::morsePass<Dir>(bool, bool);                                          \
  EXTERN template MComplex<C, BT>::MorsifyResult MComplex<C, BT>::morsify<Dir>(const BT&, bool, BT, bool);   \
  EXTERN template MComplex<C, BT>::Count MComplex<C, BT>::runFromAce<Dir>(const BT&, const BT&, bool, bool);
#define MORSEHOM_STORE_ENGINE(EXTERN, C, BT)            \
  MORSEHOM_ENGINE_MEMBERS(EXTERN, C, BT, Coreducing) \
  MORSEHOM_ENGINE_MEMBERS(EXTERN, C, BT, Reducing)
MORSEHOM_STORE_ENGINE(extern, int, int)
MORSEHOM_STORE_ENGINE(extern, int, double)
MORSEHOM_STORE_ENGINE(extern, long, long)

}  // namespace morsehom
