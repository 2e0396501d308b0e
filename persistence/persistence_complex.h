#pragma once
// The linear order of persistence cells built from a store, with boundaries
// modulo 2, and the result tables. The interval algorithm is in intervals.h,
// the result files in result_files.h.
#include <iostream>
#include <map>
#include <ostream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/complex.h"
#include "core/wait.h"
#include "persistence/pcell.h"

namespace morsehom {

// cellord: birth, then dimension, then slot; null first.
template <class C, class BT>
struct cellord {
  bool operator()(const Cell<C, BT>* a, const Cell<C, BT>* b) const {
    if (a == nullptr) return b != nullptr;
    if (b == nullptr) return false;
    if (a->birth < b->birth) return true;
    if (b->birth < a->birth) return false;
    if (a->dim != b->dim) return a->dim < b->dim;
    return a->ind < b->ind;
  }
};

template <class C, class BT>
class PComplex {
 public:
  using PCellT = PCell<C, BT>;
  using CellT = Cell<C, BT>;
  using Interval = std::pair<BT, BT>;  // death -1: never dies
  // Cell -> persistence cell; the walk that fills it is already in cellord order.
  using CellIndex = std::unordered_map<const CellT*, PCellT*>;

  std::vector<PCellT*> cells;                  // owned; cells[i]->ind == i
  std::map<long, std::vector<Interval>> intervals;
  std::map<BT, std::vector<BT>> betti;
  // Classes that never die in this dimension are left out (-1: none). Set by
  // callers whose construction stops at a maximum simplex dimension, where
  // such classes are artefacts of the cut-off.
  long dropNeverDyingInDim = -1;

  PComplex() = default;
  PComplex(const PComplex&) = delete;
  PComplex& operator=(const PComplex&) = delete;
  ~PComplex() {
    destroyCells();
    destroyPersData();
  }

  void initPersData(const Complex<C, BT>& store) {
    intervals.clear();
    betti.clear();
    const long top = store.getTopDim().first;
    for (long d = 0; d <= top; ++d) intervals[d];
    for (const auto& f : store.frames) betti[f.first].assign(top + 1, BT(0));
  }

  long makeFromComplex(const Complex<C, BT>& store, bool dropBareTop) {
    const long top = store.getTopDim().first;
    if (top == 0) dropBareTop = false;
    CellIndex index;
    index.reserve(static_cast<size_t>(store.totalSize()));
    std::vector<std::pair<const CellT*, PCellT*>> order;
    order.reserve(static_cast<size_t>(store.totalSize()));
    for (const auto& f : store.frames) {
      for (const auto& l : f.second) {
        for (const CellT* c : l.second) {
          if (c == nullptr) continue;
          if (!c->inComplex) {
            std::cout << " \n wtf, cell missing??? : ";
            c->print(std::cout);
            waitForKey();
            continue;
          }
          if (dropBareTop && c->getDim() == top && c->getBD().empty()) continue;
          auto* p = new PCellT();
          p->dim = c->getDim();
          p->birth = c->birth;
          p->kgen = c->kgen.get();
          p->ind = static_cast<long>(cells.size());
          cells.push_back(p);
          index.emplace(c, p);
          order.emplace_back(c, p);
        }
      }
    }
    cells.shrink_to_fit();
    makeBDChains(order, index, true);
    return static_cast<long>(cells.size());
  }

  // Fills the boundary of every persistence cell; faces outside the order
  // (removed, dead or dropped) leave no term.
  bool makeBDChains(const std::vector<std::pair<const CellT*, PCellT*>>& order,
                    const CellIndex& index, bool mod2) {
    for (const auto& e : order) {
      for (const auto& t : e.first->getBD().links) {
        const C v = mod2 ? static_cast<C>(t.second % 2) : t.second;
        auto it = index.find(t.first);
        if (it == index.end()) continue;
        e.second->bd.addLink(it->second, v);
      }
    }
    return true;
  }

  void destroyCells() {
    for (auto*& p : cells) {
      delete p;
      p = nullptr;
    }
    cells.clear();
    cells.shrink_to_fit();
  }

  void destroyPersData() {
    intervals.clear();
    betti.clear();
  }

  // ---- intervals.h
  void COMPUTE_INTERVALS(const Complex<C, BT>& store, bool unused, bool dropBareTop);
  void REMOVE_PIVOT_ROW(const PCellT* cell, typename PCellT::ChainT& delta, bool verbose);
  long incrementBetti(const BT& birth, const BT& death, const long& dim);

  // ---- result_files.h
  bool makeOutputFiles(const std::string& base);
  void showBetti(std::ostream& out) const;

 private:
  long incrementBettiUntil(const BT& birth, typename std::map<BT, std::vector<BT>>::iterator end,
                           const long& dim);
};

}  // namespace morsehom
