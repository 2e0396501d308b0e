#pragma once
// Representative cycles of a flag complex's finite intervals, over Z/2, once
// its persistence is known. The reduction there is of coboundaries; a cycle
// needs the boundary reduction, of the chosen columns only:
//
// - H0: the vertex born with the class and the root of the elder component
//   its death edge joins it to.
// - Above: the boundary of the death simplex tau, reduced as the standard
//   algorithm reduces it, against the (k+1)-columns before tau in the same
//   filtration order (birth, then name). The pairing is the cohomology's, so
//   the column that owns a pivot rho is known: rho's apparent cofacet (its
//   boundary is that column, reduced already) or the cofacet it was paired
//   with by the reduction (logged there); that column is reduced on demand
//   the same way, and kept. What is left has the birth simplex as its latest
//   simplex: a cycle of simplices born by the birth, the boundary of a chain
//   born by the death, and no boundary before it.
//
// Nothing here runs unless cycles are asked for; then 32 bytes per pair the
// reduction did not find apparent, and the reduced columns met on the way,
// kept while they fit in a quarter of the memory budget (dropped and found
// again past that).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/interrupt.h"
#include "base/memory_budget.h"
#include "base/modulus.h"
#include "base/work_meter.h"
#include "persistence/cycle_sources.h"
#include "persistence/diagram.h"
#include "rips/flag_cofacets.h"
#include "rips/flag_cohomology.h"
#include "rips/simplex_heap.h"

namespace morsehom {

// What the persistence run gathers for the cycles, per dimension reduced.
template <class BT>
struct FlagCycleLog {
  using Simplex = FlagSimplex<BT>;
  std::size_t most = 0;                // cycles per dimension (SIZE_MAX: all)
  std::vector<std::uint32_t> elderOf;  // per vertex whose class dies: the root it joins
  std::vector<std::vector<std::pair<Simplex, Simplex>>> claims;  // [k]: (column, pivot), not apparent

  std::vector<std::pair<Simplex, Simplex>>* claimsOf(long k) {
    if (claims.size() <= static_cast<std::size_t>(k)) claims.resize(static_cast<std::size_t>(k) + 1);
    return &claims[static_cast<std::size_t>(k)];
  }
};

// The boundary reduction of dimension k + 1 (k >= 1) against the pairs of
// dimension k, over Z/p (p = 2 included: there every coefficient is 1).
// The boundary is signed: dropping the vertex at place i gives (-1)^i.
template <class BT>
class FlagBoundaryReduction {
 public:
  using Simplex = FlagSimplex<BT>;
  using Term = FlagTerm<BT>;

  // `claims` is taken over and sorted by column.
  FlagBoundaryReduction(FlagCofacets<BT>& scan, FlagCofacets<BT>& side, long k,
                        std::vector<std::pair<Simplex, Simplex>> claims, std::uint32_t p)
      : scan_(scan), names_(scan.names()), k_(k), field_{p}, probe_(scan, side, k), claims_(std::move(claims)),
        tau_(static_cast<std::size_t>(k) + 2), facet_(static_cast<std::size_t>(k) + 1),
        room_(memoryBudgetBytes() / 4 / sizeof(Term)) {
    std::sort(claims_.begin(), claims_.end(),
              [](const std::pair<Simplex, Simplex>& a, const std::pair<Simplex, Simplex>& b) {
                return a.first.name < b.first.name;
              });
  }

  // The reduced boundary of tau, whose latest simplex is sigma: the
  // k-simplices with their coefficients, in no particular order.
  std::vector<Term> reducedBoundary(const Simplex& tau, const Simplex& sigma) {
    frames_.clear();
    open(tau, sigma);
    for (;;) {
      interruptPoint();
      Term p;
      if (!pivotOf(frames_.back().heap, p)) throw std::logic_error("a death simplex's boundary reduces to zero");
      const Frame& f = frames_.back();
      if (p.name == f.low.name) {
        std::vector<Term> column = drained(frames_.back().heap);
        if (frames_.size() == 1) return column;
        const SimplexName low = f.low.name;
        keep(low, column);
        frames_.pop_back();
        Term q;
        if (!pivotOf(frames_.back().heap, q) || q.name != low) throw std::logic_error("a boundary reduction lost its pivot");
        addScaled(column, q, frames_.back().heap);
        continue;
      }
      if (filtrationLess(Simplex{p.name, p.birth}, f.low)) throw std::logic_error("a boundary reduction passed its pivot");
      const auto kept = kept_.find(p.name);
      if (kept != kept_.end()) {
        addScaled(kept->second, p, frames_.back().heap);
        continue;
      }
      Simplex owner;
      bool apparent = false;
      if (!ownerOf(Simplex{p.name, p.birth}, owner, apparent) || !filtrationLess(owner, f.tau))
        throw std::logic_error("a pivot of a boundary reduction has no earlier column");
      if (apparent) {
        boundaryOf(owner, scratch_);
        addScaled(scratch_, p, frames_.back().heap);
      } else {
        open(owner, Simplex{p.name, p.birth});
      }
    }
  }

 private:
  struct Frame {
    Simplex tau, low;  // the column, and the pivot it reduces to
    std::vector<Term> heap;  // latest on top; equal entries add up
  };
  // Filtration order of terms, for the heaps: the latest on top.
  struct Earlier {
    bool operator()(const Term& a, const Term& b) const {
      if (a.birth < b.birth) return true;
      if (b.birth < a.birth) return false;
      return a.name < b.name;
    }
  };

  FlagCofacets<BT>& scan_;
  const BinomialTable& names_;
  long k_;
  PrimeField field_;
  FlagColumnProbe<BT> probe_;
  std::vector<std::pair<Simplex, Simplex>> claims_;
  std::vector<Frame> frames_;  // the columns being reduced, each waiting on the next
  std::unordered_map<SimplexName, std::vector<Term>> kept_;  // reduced columns by pivot
  std::size_t keptEntries_ = 0;
  std::vector<std::uint32_t> tau_, facet_;
  std::vector<Term> scratch_;
  std::size_t room_;  // entries kept at most

  void open(const Simplex& tau, const Simplex& low) {
    frames_.push_back(Frame{tau, low, {}});
    boundaryOf(tau, scratch_);
    for (const Term& t : scratch_) push(t, frames_.back().heap);
  }

  // The (k+1)-simplex that owns rho in the pairing: its apparent cofacet,
  // or the pivot the reduction logged.
  bool ownerOf(const Simplex& rho, Simplex& owner, bool& apparent) {
    const auto at = std::lower_bound(claims_.begin(), claims_.end(), rho.name,
                                     [](const std::pair<Simplex, Simplex>& c, SimplexName n) { return c.first.name < n; });
    if (at != claims_.end() && at->first.name == rho.name) {
      owner = at->second;
      apparent = false;
      return true;
    }
    const auto e = probe_.earliestCofacet(rho);
    if (!e.found || !e.bornWith || !probe_.latestFacet(rho.birth, e.w)) return false;
    owner = e.best;
    apparent = true;
    return true;
  }

  // The signed boundary of t into out.
  void boundaryOf(const Simplex& t, std::vector<Term>& out) {
    out.clear();
    const long m = k_ + 2;
    names_.verticesOf(t.name, m, tau_.data());
    const NeighbourLists<BT>& g = scan_.graph();
    for (long drop = 0; drop < m; ++drop) {
      std::size_t n = 0;
      for (long i = 0; i < m; ++i)
        if (i != drop) facet_[n++] = tau_[static_cast<std::size_t>(i)];
      BT b = g.edgeBirth(facet_[0], facet_[1]);
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
          const BT e = g.edgeBirth(facet_[i], facet_[j]);
          if (b < e) b = e;
        }
      const std::uint32_t coef = drop % 2 == 0 ? 1 : field_.p - 1;
      out.push_back(Term{names_.nameOf(facet_.begin(), facet_.end()), b, static_cast<std::uint16_t>(coef)});
    }
  }

  static void push(const Term& t, std::vector<Term>& heap) {
    heap.push_back(t);
    std::push_heap(heap.begin(), heap.end(), Earlier());
  }

  // Adds the column (whose latest term is pivot's simplex) times the factor
  // that clears the pivot.
  void addScaled(const std::vector<Term>& column, const Term& pivot, std::vector<Term>& heap) {
    std::uint32_t own = 0;
    for (const Term& t : column)
      if (t.name == pivot.name) own = t.coef;
    if (own == 0) throw std::logic_error("a column added in a boundary reduction misses its pivot");
    const std::uint32_t factor = field_.mul(field_.neg(pivot.coef), field_.inverse(own));
    if (heap.size() + column.size() > 2 * std::max<std::size_t>(heap.capacity(), 64)) compact(heap);
    for (Term t : column) {
      t.coef = static_cast<std::uint16_t>(field_.mul(factor, t.coef));
      push(t, heap);
    }
  }

  // The latest term left, equal terms summed (and dropped at 0); it stays.
  bool pivotOf(std::vector<Term>& heap, Term& p) const {
    while (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end(), Earlier());
      Term top = heap.back();
      heap.pop_back();
      std::uint32_t c = top.coef;
      while (!heap.empty() && heap.front().name == top.name) {
        c = (c + heap.front().coef) % field_.p;
        std::pop_heap(heap.begin(), heap.end(), Earlier());
        heap.pop_back();
      }
      if (c == 0) continue;
      top.coef = static_cast<std::uint16_t>(c);
      push(top, heap);
      p = top;
      return true;
    }
    return false;
  }

  // The heap's chain: its terms of nonzero sum, by name.
  std::vector<Term> drained(std::vector<Term>& heap) const {
    compact(heap);
    std::vector<Term> out(heap.begin(), heap.end());
    heap = std::vector<Term>();
    return out;
  }

  // Sums the equal terms at once: a long reduction piles up terms that
  // would only meet at the top.
  void compact(std::vector<Term>& heap) const {
    std::sort(heap.begin(), heap.end(), [](const Term& a, const Term& b) { return a.name < b.name; });
    std::size_t out = 0;
    for (std::size_t i = 0; i < heap.size();) {
      std::uint32_t c = 0;
      std::size_t j = i;
      for (; j < heap.size() && heap[j].name == heap[i].name; ++j) c = (c + heap[j].coef) % field_.p;
      if (c != 0) {
        heap[out] = heap[i];
        heap[out++].coef = static_cast<std::uint16_t>(c);
      }
      i = j;
    }
    heap.resize(out);
    std::make_heap(heap.begin(), heap.end(), Earlier());
  }

  void keep(SimplexName low, const std::vector<Term>& column) {
    if (keptEntries_ + column.size() > room_) {
      kept_.clear();
      keptEntries_ = 0;
      if (column.size() > room_) return;
    }
    keptEntries_ += column.size();
    kept_.emplace(low, column);
  }
};

namespace flagdetail {

// Fills d.cycles for log.most intervals of each dimension, each simplex by
// its vertices, increasing, the simplices increasing. d must be finished
// with simplex locations; the scans walk the graph the persistence walked.
template <class BT>
void findFlagCycles(Diagram<BT>& d, FlagCycleLog<BT>& log, FlagCofacets<BT>& scan, FlagCofacets<BT>& side,
                    std::uint32_t p) {
  using Simplex = FlagSimplex<BT>;
  const BinomialTable& names = scan.names();
  d.withCycles = true;
  d.cycleAxes = 0;
  d.cycleModulus = p;
  d.cycles.assign(d.intervals.size(), {});
  std::vector<std::vector<std::uint64_t>> cells;  // each simplex's vertices, then its coefficient
  for (std::size_t k = 0; k < d.intervals.size(); ++k) {
    const std::vector<std::size_t> chosen = mostPersistent(d.intervals[k], log.most);
    if (chosen.empty()) continue;
    const std::size_t stride = d.locationStride(k);
    std::unique_ptr<FlagBoundaryReduction<BT>> reduction;
    if (k >= 1) {
      std::vector<std::pair<Simplex, Simplex>> claims;
      if (k < log.claims.size()) claims.swap(log.claims[k]);
      reduction = std::make_unique<FlagBoundaryReduction<BT>>(scan, side, static_cast<long>(k), std::move(claims), p);
    }
    std::vector<std::uint32_t> v(k + 2);
    const WorkStage stage(("cycles of dimension " + std::to_string(k)).c_str(), chosen.size(), "intervals");
    for (const std::size_t i : chosen) {
      countWork(1);
      const std::uint64_t* at = d.at[k].data() + i * stride;
      cells.clear();
      if (k == 0) {  // the class's vertex less the elder root
        const std::uint32_t b = static_cast<std::uint32_t>(at[0]);
        cells.push_back({b, 1});
        cells.push_back({log.elderOf[b], p - 1});
      } else {
        std::copy(at, at + k + 1, v.begin());
        const Simplex sigma{names.nameOf(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k + 1)), d.intervals[k][i].birth};
        std::copy(at + k + 1, at + 2 * k + 3, v.begin());
        const Simplex tau{names.nameOf(v.begin(), v.end()), d.intervals[k][i].death};
        for (const FlagTerm<BT>& t : reduction->reducedBoundary(tau, sigma)) {
          names.verticesOf(t.name, static_cast<long>(k) + 1, v.data());
          cells.emplace_back(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k + 1));
          cells.back().push_back(t.coef);
        }
      }
      std::sort(cells.begin(), cells.end());
      typename Diagram<BT>::Cycle c;
      c.interval = i;
      for (const auto& x : cells) {
        c.cells.insert(c.cells.end(), x.begin(), x.end() - 1);
        if (p != 2) c.coefs.push_back(static_cast<std::uint32_t>(x.back()));
      }
      d.cycles[k].push_back(std::move(c));
    }
  }
}

}  // namespace flagdetail

}  // namespace morsehom
