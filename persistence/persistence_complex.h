#pragma once
// The linear order of the cells of a store, and the result tables of its
// persistence: intervals per dimension and the persistent Betti numbers. The
// pairs are found by reduction with clearing (intervals.h); the pivot-row
// elimination over persistence cells with boundaries modulo p stays beside
// it, as the cross-check that shares no reduction code with it. The result
// files are written from a Diagram (store_diagram.h, result_writer.h).
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/modulus.h"
#include "core/complex.h"
#include "persistence/pcell.h"
#include "persistence/prefetch.h"

namespace morsehom {

// How the pairs of the linear order are found. Both give the same pairs
// (those of a fixed order are unique), so the same intervals and table.
enum class PersistencePairing {
  Clearing,   // coboundary reduction with clearing, on compact columns
  PivotRows,  // pivot-row elimination with a T-list per persistence cell
};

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
  // Cell -> persistence cell, through the cell's own place in the store:
  // (birth, dimension, slot). A list without skipped slots maps slot s to
  // base + s; others keep a position per slot.
  struct CellIndex {
    struct List {
      const std::vector<CellT*>* slots = nullptr;
      long base = 0;
      std::vector<long> position;  // empty while the list is compact
    };
    // Sorted births, and per birth its lists by dimension + 1 (the empty
    // simplex has dimension -1): one binary search in a contiguous array per
    // face instead of two tree walks.
    std::vector<BT> births;
    std::vector<std::vector<List>> byDim;

    List& add(const BT& birth, long dim) {
      if (births.empty() || births.back() < birth) {
        births.push_back(birth);
        byDim.emplace_back();
      }
      std::vector<List>& dims = byDim.back();
      const size_t k = static_cast<size_t>(dim + 1);
      if (dims.size() <= k) dims.resize(k + 1);
      return dims[k];
    }

    // The position of c, or -1 when it is not in the order.
    long find(const CellT* c) const {
      const List* e = listOf(c);
      if (e == nullptr) return -1;
      return positionIn(*e, c);
    }

   private:
    const List* listOf(const CellT* c) const {
      // Branch-free search for the last birth not after c's: one face per
      // term of every boundary comes through here.
      const BT& key = c->birth;
      if (births.empty()) return nullptr;
      const BT* f = births.data();
      for (size_t len = births.size(); len > 1;) {
        const size_t half = len / 2;
        f = key < f[half] ? f : f + half;
        len -= half;
      }
      if (*f < key || key < *f) return nullptr;
      const std::vector<List>& dims = byDim[static_cast<size_t>(f - births.data())];
      const long k = c->getDim() + 1;
      if (k < 0 || k >= static_cast<long>(dims.size())) return nullptr;
      const List& e = dims[static_cast<size_t>(k)];
      return e.slots == nullptr ? nullptr : &e;
    }

    static long positionIn(const List& e, const CellT* c) {
      if (c->ind < 0 || c->ind >= static_cast<long>(e.slots->size()) || (*e.slots)[c->ind] != c)
        return -1;
      return e.position.empty() ? e.base + c->ind : e.position[c->ind];
    }
  };

  using Pairing = PersistencePairing;
  Pairing pairing = Pairing::Clearing;
  bool verbose = false;  // traces the pivot-row elimination step by step
  // The coefficient field Z/p: 2, or an odd prime below 2^16 (base/modulus.h).
  long modulus = 2;

  // Filled by the pivot-row elimination only: cells[i]->ind == i; they live in `storage`.
  std::vector<PCellT*> cells;
  std::map<long, std::vector<Interval>> intervals;
  std::map<BT, std::vector<BT>> betti;
  // Per dimension, how many of its intervals (the first ones) die; the rest
  // never die, whatever their death reads (-1 can be a real death too).
  std::map<long, std::size_t> finiteIntervals;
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
    finiteIntervals.clear();
    const long top = store.getTopDim().first;
    for (long d = 0; d <= top; ++d) intervals[d];
    for (const auto& f : store.frames) betti[f.first].assign(top + 1, BT(0));
  }

  // The cells of the linear order: the store's live cells by birth, then
  // dimension, then slot (cellord), and the way back from a store cell to
  // its position.
  struct LinearOrder {
    std::vector<const CellT*> sources;  // position -> store cell
    CellIndex index;
  };

  LinearOrder linearOrder(const Complex<C, BT>& store, bool dropBareTop) const {
    const long top = store.getTopDim().first;
    if (top == 0) dropBareTop = false;
    LinearOrder order;
    order.sources.reserve(static_cast<size_t>(store.totalSize()));
    for (const auto& f : store.frames) {
      for (const auto& l : f.second) {
        if (l.first < -1) continue;  // no cell lies below the empty simplex
        typename CellIndex::List& entry = order.index.add(f.first, l.first);
        entry.slots = &l.second;
        entry.base = static_cast<long>(order.sources.size());
        bool compact = true;
        for (size_t slot = 0; slot < l.second.size(); ++slot) {
          if (slot + 16 < l.second.size()) detail::prefetch(l.second[slot + 16]);
          const CellT* c = l.second[slot];
          bool keep = c != nullptr;
          if (keep && !c->inComplex) {
            // A store fault, reported; the cell is left out.
            std::cout << " \n wtf, cell missing??? : ";
            c->print(std::cout);
            keep = false;
          }
          if (keep && dropBareTop && c->getDim() == top && c->getBD().empty()) keep = false;
          if (!keep) {
            if (compact) {  // from here on, slots and positions part ways
              compact = false;
              entry.position.resize(l.second.size(), -1);
              for (size_t s = 0; s < slot; ++s) entry.position[s] = entry.base + static_cast<long>(s);
            }
            continue;
          }
          if (!compact) entry.position[slot] = static_cast<long>(order.sources.size());
          order.sources.push_back(c);
        }
      }
    }
    return order;
  }

  // The persistence cells of the pivot-row elimination.
  long makeFromComplex(const Complex<C, BT>& store, bool dropBareTop) {
    return makeCells(linearOrder(store, dropBareTop));
  }

  long makeCells(const LinearOrder& order) {
    const std::vector<const CellT*>& sources = order.sources;
    destroyCells();
    // One block, filled in order: a persistence cell's address grows with its
    // position, so every chain of them is kept in position order too.
    storage.reset(new PCellT[sources.size()]);
    cells.reserve(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
      PCellT* p = &storage[i];
      p->dim = sources[i]->getDim();
      p->birth = sources[i]->birth;
      p->kgen = sources[i]->kgen.get();
      p->ind = static_cast<long>(i);
      cells.push_back(p);
    }
    makeBDChains(sources, order.index, true);
    return static_cast<long>(cells.size());
  }

  // Fills the boundary of every persistence cell; faces outside the order
  // (removed, dead or dropped) leave no term. mod2: coefficients modulo 2,
  // or the residues in [0, p) of the modulus.
  bool makeBDChains(const std::vector<const CellT*>& sources, const CellIndex& index, bool mod2) {
    for (size_t i = 0; i < sources.size(); ++i) {
      PCellT* p = cells[i];
      for (const auto& t : sources[i]->getBD().links) {
        const C v = !mod2 ? t.second
                    : modulus == 2 ? static_cast<C>(t.second % 2)
                                   : static_cast<C>(PrimeField{static_cast<std::uint32_t>(modulus)}.of(t.second));
        if (v == 0) continue;
        const long face = index.find(t.first);
        if (face >= 0) p->bd.addLink(cells[face], v);
      }
    }
    return true;
  }

  void destroyCells() {
    cells.clear();
    cells.shrink_to_fit();
    storage.reset();
  }

  void destroyPersData() {
    intervals.clear();
    betti.clear();
  }

  // ---- intervals.h
  void COMPUTE_INTERVALS(const Complex<C, BT>& store, bool unused, bool dropBareTop);
  void REMOVE_PIVOT_ROW(const PCellT* cell, typename PCellT::ChainT& delta, bool verbose);
  // The two ways to the pairs; false: the order is not one reduction with
  // clearing may take (a face after its coface, or not one dimension down).
  bool intervalsByClearing(const LinearOrder& order);
  void intervalsByPivotRows(const LinearOrder& order);
  long incrementBetti(const BT& birth, const BT& death, const long& dim);

 private:
  std::unique_ptr<PCellT[]> storage;  // owns the persistence cells

  // Counts intervals into the Betti table as +1 at the birth's row and -1 at
  // the death's, summed once at the end: the same table as incrementBetti
  // per interval, without walking the rows each time.
  class BettiTally {
   public:
    explicit BettiTally(std::map<BT, std::vector<BT>>& t) : table(t) {
      long i = 0;
      for (auto& row : table) rowOf.emplace(row.first, i++);
      diff.assign(table.size() + 1, std::vector<long>(table.empty() ? 0 : table.begin()->second.size(), 0));
    }
    // death null: never dies
    void add(const BT& birth, const BT* death, long dim) {
      auto b = rowOf.find(birth);
      if (b == rowOf.end()) return;
      long end = static_cast<long>(table.size());
      if (death != nullptr) {
        auto d = rowOf.find(*death);
        if (d != rowOf.end()) end = d->second;
      }
      if (end == b->second || dim < 0 || dim >= static_cast<long>(diff[0].size())) return;
      if (end < b->second) end = static_cast<long>(table.size());  // walked to the end
      diff[b->second][dim] += 1;
      diff[end][dim] -= 1;
    }
    void apply() {
      std::vector<long> running(diff.empty() ? 0 : diff[0].size(), 0);
      long i = 0;
      for (auto& row : table) {
        for (size_t k = 0; k < running.size() && k < row.second.size(); ++k) {
          running[k] += diff[i][k];
          row.second[k] += static_cast<BT>(running[k]);
        }
        ++i;
      }
    }

   private:
    std::map<BT, std::vector<BT>>& table;
    std::map<BT, long> rowOf;
    std::vector<std::vector<long>> diff;
  };

  long incrementBettiUntil(const BT& birth, typename std::map<BT, std::vector<BT>>::iterator end,
                           const long& dim);

  template <class Index>
  bool intervalsByClearingAs(const LinearOrder& order);
  // The boundaries of the order, each incidence as reduce() leaves it (0:
  // no term), into a collector; false as intervalsByClearing.
  template <class Collector, class Reduce>
  bool collectBoundaries(const LinearOrder& order, Collector& bd, Reduce reduce) const;
  // delta -= k * tl over Z/p, the chains holding residues in [0, p).
  static void subtractModP(typename PCellT::ChainT& delta, const typename PCellT::ChainT& tl, std::uint32_t k,
                           const PrimeField& f);
  // Fills the intervals and the table: finite pairs (creator, destroyer) in
  // the destroyer's order, then the cells that create a class for good, in
  // position order.
  template <class Pos, class BirthOf, class DimOf>
  void recordIntervals(const std::vector<std::pair<Pos, Pos>>& finite, const std::vector<Pos>& essential,
                       BirthOf birthOf, DimOf dimOf);
};

// The readers' cell and birth types, compiled once (morse/store_*.cpp).
extern template class PComplex<int, int>;
extern template class PComplex<int, double>;
extern template class PComplex<long, long>;

}  // namespace morsehom
