#pragma once
// One dimension d >= 1 of a flag complex's persistence by cohomology: the
// columns are the d-simplices that no (d-1)-column took as its pivot
// (clearing), reduced from the latest to the earliest; a column's pivot is
// the earliest cofacet left in its coboundary.
//
// Most columns settle without a reduction:
// - apparent pairs: the column's earliest cofacet tau is born with it and the
//   column is tau's latest facet; no other column meets tau before it, so
//   the pair is known at once and is never stored (a later column that
//   meets tau finds its owner again by the same test);
// - emergent pairs: the earliest cofacet is owned by no column yet.
// The rest are reduced in a working column (its earliest cofacets), adding
// the columns that own the pivots; a reduced column keeps the list of
// columns added to it (16 bytes each with int births), an owner 24.
//
// Over Z/p (FlagZp) the coboundary is signed: the coefficient of a cofacet
// is (-1)^i, i the place of its new vertex among its vertices. Heap entries,
// added columns and owners carry a coefficient in the 16 bits beside the
// name (the same bytes as over Z/2 with int births); equal entries combine
// mod p, and an owner is added times -(pivot's coefficient) / (its own).
// Z/2 (FlagZ2) is its own instance, with no coefficient anywhere.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>

#include "base/freed_memory.h"
#include "base/interrupt.h"
#include "base/parallel.h"
#include "base/work_meter.h"
#include "base/memory_error.h"
#include "base/modulus.h"
#include "persistence/diagram.h"
#include "persistence/z2_parity.h"
#include "rips/flag_cocycles.h"
#include "rips/flag_cofacets.h"
#include "rips/name_set.h"
#include "rips/pivot_table.h"
#include "rips/simplex_heap.h"
#include "rips/working_column.h"

namespace morsehom {

// The reduction's coefficients: Z/2, or Z/p for an odd prime p < 2^16.
struct FlagZ2 {};
struct FlagZp {
  PrimeField field;
};

struct FlagReductionCounts {
  std::uint64_t columns = 0, apparent = 0, emergent = 0, reduced = 0, cofacetsVisited = 0;
};

// The tests of one column that need no pivot table: its earliest cofacet,
// and whether the two form an apparent pair. They read only the graph, so
// each thread runs them with a probe (and a cofacet scan) of its own.
template <class BT>
class FlagColumnProbe {
 public:
  using Simplex = FlagSimplex<BT>;
  struct Earliest {
    bool found = false, bornWith = false;
    Simplex best;
    std::uint32_t w = 0;  // the vertex it adds
  };

  // `side`: a second scan, for the tests run while `scan` is busy.
  FlagColumnProbe(FlagCofacets<BT>& scan, FlagCofacets<BT>& side, long dim)
      : scan_(scan), side_(side), names_(scan.names()), count_(dim + 1), sigma_(static_cast<std::size_t>(dim + 1)),
        tau_(static_cast<std::size_t>(dim + 2)), facet_(static_cast<std::size_t>(dim + 1)),
        edges_(static_cast<std::size_t>(dim + 1)), matrix_(static_cast<std::size_t>((dim + 2) * (dim + 2))),
        canName_(names_.names(count_ + 1)) {}

  // The column's earliest cofacet; the first one born with it is it. Leaves
  // the column's vertices in sigma (there already unless `decode`) and, when one is born with it, the
  // births of its edges to the new vertex in edges_.
  Earliest earliestCofacet(const Simplex& s, bool decode = true) {
    ++counts.columns;
    if (decode) names_.verticesOf(s.name, count_, sigma_.data());
    Earliest e;
    e.best = Simplex{0, s.birth};
    scan_.forEach(sigma_.data(), count_, s.birth, FlagCofacets<BT>::kNoVertex,
                  [&](std::uint32_t w, const BT& b, SimplexName name, const BT* eb) {
                    ++counts.cofacetsVisited;
                    const Simplex t{name, b};
                    if (!e.found || filtrationLess(t, e.best)) {
                      e.best = t;
                      e.w = w;
                      e.found = true;
                    }
                    if (!(s.birth < b)) {
                      e.bornWith = true;
                      std::copy(eb, eb + count_, edges_.begin());
                      return false;
                    }
                    return true;
                  });
    if (e.found && !canName_) throw MemoryBudgetExceeded(0);
    return e;
  }

  // Whether the column (vertices sigma, birth b) is the latest facet of its
  // cofacet through w, born with it; edges_ holds the births of the edges to w.
  bool latestFacet(const BT& b, std::uint32_t w) {
    // Only the facets that drop a vertex below w have larger names; each
    // must be born earlier.
    for (long i = 0; i < count_ && sigma_[static_cast<std::size_t>(i)] < w; ++i) {
      for (long j = 0; j < count_; ++j)
        if (j != i && !(edges_[static_cast<std::size_t>(j)] < b)) return false;
      for (long j = 0; j < count_; ++j)
        for (long k = j + 1; k < count_; ++k) {
          if (j == i || k == i) continue;
          if (!(scan_.graph().edgeBirth(sigma_[static_cast<std::size_t>(j)], sigma_[static_cast<std::size_t>(k)]) <
                b))
            return false;
        }
    }
    return true;
  }

  // Whether s, a column, settles as an apparent pair (and so needs no
  // place in the list of columns when its pivot is not wanted); sets
  // `hasCofacet`. Counted as reduce() counts it.
  // Its vertices are those of `v` (one fewer, ascending) and w above them.
  bool apparentColumn(const Simplex& s, const std::uint32_t* v, std::uint32_t w, bool& hasCofacet) {
    std::copy(v, v + count_ - 1, sigma_.begin());
    sigma_[static_cast<std::size_t>(count_ - 1)] = w;
    const Earliest e = earliestCofacet(s, false);
    hasCofacet = e.found;
    if (!e.found || !e.bornWith || !latestFacet(s.birth, e.w)) return false;
    ++counts.apparent;
    return true;
  }

  // t's latest facet, when the two form an apparent pair born together.
  // Sets `facet` when found.
  bool apparentFacet(const Simplex& t, Simplex& facet) {
    long place = 0;
    return apparentFacet(t, facet, place);
  }
  // As above; `place`: where the vertex t adds to the facet sits among t's.
  bool apparentFacet(const Simplex& t, Simplex& facet, long& place) {
    const long tc = count_ + 1;
    names_.verticesOf(t.name, tc, tau_.data());
    const auto& g = scan_.graph();
    for (long i = 0; i < tc; ++i)
      for (long k = i + 1; k < tc; ++k)
        matrix_[static_cast<std::size_t>(i * tc + k)] = g.edgeBirth(tau_[static_cast<std::size_t>(i)], tau_[static_cast<std::size_t>(k)]);
    // The facet dropping the smallest vertex has the largest name.
    long drop = -1;
    BT fb = t.birth;
    for (long i = 0; i < tc && drop < 0; ++i) {
      bool first = true;
      BT b = t.birth;
      for (long j = 0; j < tc; ++j)
        for (long k = j + 1; k < tc; ++k) {
          if (j == i || k == i) continue;
          const BT e = matrix_[static_cast<std::size_t>(j * tc + k)];
          if (first || b < e) b = e;
          first = false;
        }
      if (!(b < t.birth)) {
        drop = i;
        fb = b;
      }
    }
    if (drop < 0) return false;
    long m = 0;
    for (long i = 0; i < tc; ++i)
      if (i != drop) facet_[static_cast<std::size_t>(m++)] = tau_[static_cast<std::size_t>(i)];
    const std::uint32_t w = tau_[static_cast<std::size_t>(drop)];
    // t must be the facet's earliest cofacet: no cofacet through a smaller
    // vertex is born with the facet.
    bool earliest = true;
    side_.forEach(facet_.data(), count_, fb, FlagCofacets<BT>::kNoVertex,
                  [&](std::uint32_t x, const BT& b, SimplexName, const BT*) {
                    if (x >= w) return false;
                    if (!(fb < b)) {
                      earliest = false;
                      return false;
                    }
                    return true;
                  });
    if (!earliest) return false;
    facet = Simplex{names_.nameOf(facet_.begin(), facet_.end()), fb};
    place = drop;
    return true;
  }

  // How many of the column's vertices (sigma, as left by earliestCofacet)
  // lie below w: the place of w in the cofacet it adds.
  long placeOf(std::uint32_t w) const {
    long j = 0;
    while (j < count_ && sigma_[static_cast<std::size_t>(j)] < w) ++j;
    return j;
  }

  // Pushes the cofacets of s on `heap`.
  template <class Column>
  void pushCoboundary(const Simplex& s, Column& heap) {
    names_.verticesOf(s.name, count_, facet_.data());
    scan_.forEach(facet_.data(), count_, s.birth, FlagCofacets<BT>::kNoVertex,
                  [&](std::uint32_t, const BT& b, SimplexName name, const BT*) {
                    ++counts.cofacetsVisited;
                    heap.push(Simplex{name, b});
                    return true;
                  });
  }

  // Pushes `factor` (in [1, p)) times the signed coboundary of s.
  template <class Column>
  void pushCoboundary(const Simplex& s, Column& heap, std::uint32_t factor, std::uint32_t p) {
    names_.verticesOf(s.name, count_, facet_.data());
    const std::uint16_t even = static_cast<std::uint16_t>(factor), odd = static_cast<std::uint16_t>(p - factor);
    long j = 0;  // the vertices of s below the new one
    scan_.forEach(facet_.data(), count_, s.birth, FlagCofacets<BT>::kNoVertex,
                  [&](std::uint32_t w, const BT& b, SimplexName name, const BT*) {
                    ++counts.cofacetsVisited;
                    while (j < count_ && facet_[static_cast<std::size_t>(j)] < w) ++j;
                    heap.push(FlagTerm<BT>{name, b, (j & 1) != 0 ? odd : even});
                    return true;
                  });
  }

  FlagReductionCounts counts;

 private:
  FlagCofacets<BT>& scan_;
  FlagCofacets<BT>& side_;
  const BinomialTable& names_;
  long count_;
  std::vector<std::uint32_t> sigma_, tau_, facet_;
  std::vector<BT> edges_;   // births of the edges from the column's vertices to the new vertex
  std::vector<BT> matrix_;  // edge births among a cofacet's vertices
  bool canName_;
};

template <class BT, class Field = FlagZ2>
class FlagCohomology {
 public:
  using Simplex = FlagSimplex<BT>;
  static constexpr bool kZ2 = std::is_same<Field, FlagZ2>::value;
  static_assert(kZ2 || std::is_same<Field, FlagZp>::value, "the flag reduction's fields are FlagZ2 and FlagZp");
  // A heap entry, an added column, an owner: a coefficient beside each over Z/p.
  using Entry = std::conditional_t<kZ2, Simplex, FlagTerm<BT>>;

  FlagCohomology(FlagCofacets<BT>& scan, FlagCofacets<BT>& side, long dim, Field field = Field())
      : scan_(scan), side_(side), dim_(dim), column_(scan, side, dim), field_(field) {
    if constexpr (!kZ2) {
      const std::uint32_t p = field_.field.p;
      inverse_.assign(p, 0);
      inverse_[1] = 1;
      for (std::uint32_t i = 2; i < p; ++i)
        inverse_[i] = static_cast<std::uint16_t>(p - static_cast<std::uint64_t>(p / i) * inverse_[p % i] % p);
    }
  }

  // `simplices`: every d-simplex, in filtration order; those named in
  // `cleared` are no columns. Returns whether any column has a
  // cofacet. The pivots are appended to `pivots` when it is given.
  //
  // The columns are taken in batches, latest first. On the run's threads,
  // each column's earliest cofacet and apparent pair are found, and each
  // column to reduce is reduced as far as the owners of earlier batches
  // (and apparent pairs) take it; these are the serial reduction's own
  // first steps, as an owner once found never changes. One pass then
  // settles the batch in the serial order, so the pairing, and each
  // column's list of added columns, are the same at every thread count.
  bool reduce(const std::vector<Simplex>& simplices, const NameSet& cleared, Diagram<BT>& out,
              std::vector<SimplexName>* pivots) {
    bool sawCofacet = false;
    std::vector<Probed> probed;
    std::vector<Partial> partial;
    const std::size_t batch = std::max(cappedGrain(kBatch), cappedGrain(kProbeGrain));
    // counted twice: as probed on the threads, and as settled
    const WorkStage stage(("reducing dimension " + std::to_string(dim_)).c_str(), 2 * simplices.size(), "columns");
    WorkTally settledColumns;
    for (std::size_t end = simplices.size(); end > 0;) {
      const std::size_t begin = end > batch ? end - batch : 0;
      probe(simplices, cleared, begin, end, probed, partial);
      std::size_t next = 0;  // in partial
      for (std::size_t c = end; c-- > begin;) {
        interruptPoint();
        ++settledColumns;
        const Probed& p = probed[c - begin];
        if (p.kind == kCleared) continue;
        const Simplex s = simplices[c];
        if (p.kind == kNoCofacet) {
          out.addEssential(dim_, s.birth, s.name);
          if (cocycles != nullptr) keepCocycle(s, pool_, 0, 0, static_cast<const Simplex*>(nullptr));
          continue;
        }
        sawCofacet = true;
        const Simplex best = p.best;
        if (p.kind == kApparent) {
          if (apparentLog != nullptr) apparentLog->emplace_back(s, best);
          if (pivots != nullptr) pivots->push_back(best.name);
          continue;
        }
        Partial& w = partial[next++];
        if (!w.started && !ownerOf(best, column_).found) {
          ++counts.emergent;
          claim(best, s, 0, 0, out, pivots, sign(p.odd));
          continue;
        }
        if (w.started) {
          finish(s, w, out, pivots);
          w = Partial();
          continue;
        }
        // Reduced here from the start: in arrays kept from column to column.
        start(s, serial_, column_);
        finish(s, serial_, out, pivots);
      }
      end = begin;
      // What the threads held for the batch, in heaps of their own.
      if (threadCount() > 1) returnFreedMemory();
    }
    addCounts(column_.counts);
    column_.counts = FlagReductionCounts();
    return sawCofacet;
  }

  FlagReductionCounts counts;
  // When set, every apparent pair (column, cofacet) taken is appended.
  std::vector<std::pair<Simplex, Simplex>>* apparentLog = nullptr;
  // When set, the cocycle of each interval (of positive length) is kept.
  FlagCocycles<BT>* cocycles = nullptr;

 private:
  // Columns a batch (their tests take 24 bytes each); columns a task.
  static constexpr std::size_t kBatch = std::size_t(1) << 16, kProbeGrain = 512;
  // Entries a thread's partial reduction stops at (it is given up past
  // twice that, and left to the serial pass), and how many such columns a
  // batch may hold at once: most columns to reduce are short, and the
  // serial pass takes a long one whole.
  static constexpr std::size_t kProbeEntries = std::size_t(1) << 13, kProbeRooms = 16;
  // Added columns listed before the list is first summed.
  static constexpr std::size_t kFirstCombine = std::size_t(1) << 12;
  enum Kind : std::uint8_t { kCleared, kNoCofacet, kApparent, kReduce };
  struct Probed {
    Simplex best;  // the earliest cofacet
    Kind kind;
    bool odd;  // over Z/p: best's coefficient in the column's coboundary is -1
  };
  // A column's reduction so far.
  struct Partial {
    bool started = false;
    Simplex column{};
    WorkingColumn<BT, Entry> heap;
    std::vector<Entry> added;
  };
  // Over Z/p sigma's coefficient is that of the pivot in its reduced coboundary.
  struct Claim {
    Entry sigma;
    std::uint32_t vBegin, vEnd;  // the columns added to it, in pool_
  };
  struct Owner {
    bool found = false;
    Entry sigma = entry(0, BT(), 1);
    std::uint32_t vBegin = 0, vEnd = 0;
  };

  FlagCofacets<BT>& scan_;
  FlagCofacets<BT>& side_;
  long dim_;
  FlagColumnProbe<BT> column_;  // the serial pass's
  Field field_;
  std::vector<std::uint16_t> inverse_;  // over Z/p: the inverse of each residue
  Partial serial_;  // the serial pass's column, when no thread started it
  PivotTable table_;
  std::vector<Claim> claims_;
  std::vector<Entry> pool_;

  static Entry entry(SimplexName name, const BT& birth, std::uint32_t coef) {
    if constexpr (kZ2) {
      (void)coef;
      return Simplex{name, birth};
    } else {
      return FlagTerm<BT>{name, birth, static_cast<std::uint16_t>(coef)};
    }
  }
  // -1 or 1 (over Z/2: 1).
  std::uint32_t sign(bool odd) const {
    if constexpr (kZ2) {
      (void)odd;
      return 1;
    } else {
      return odd ? field_.field.p - 1 : 1;
    }
  }
  std::uint32_t modulus() const {
    if constexpr (kZ2)
      return 2;
    else
      return field_.field.p;
  }
  static std::uint32_t coefOf(const Entry& e) {
    if constexpr (kZ2) {
      (void)e;
      return 1;
    } else {
      return e.coef;
    }
  }

  void addCounts(const FlagReductionCounts& c) {
    counts.columns += c.columns;
    counts.apparent += c.apparent;
    counts.reduced += c.reduced;
    counts.cofacetsVisited += c.cofacetsVisited;
  }

  // probed[c - begin] for the columns c in [begin, end), and a partial
  // reduction for each column to reduce, latest first; on the run's
  // threads, each task with scans of its own. Only reads the owners.
  void probe(const std::vector<Simplex>& simplices, const NameSet& cleared, std::size_t begin, std::size_t end,
             std::vector<Probed>& probed, std::vector<Partial>& partial) {
    probed.resize(end - begin);
    const std::size_t grain = cappedGrain(kProbeGrain), tasks = (end - begin + grain - 1) / grain;
    std::vector<FlagReductionCounts> taskCounts(tasks);
    std::vector<std::size_t> toReduce(tasks, 0);
    parallelFor(tasks, [&](std::size_t t) {
      FlagCofacets<BT> scan = scan_, side = side_;
      FlagColumnProbe<BT> column(scan, side, dim_);
      for (std::size_t c = begin + t * grain, last = std::min(end, c + grain); c < last; ++c) {
        Probed& p = probed[c - begin];
        const Simplex s = simplices[c];
        p.kind = kCleared;
        if (cleared.contains(s.name)) continue;
        const auto e = column.earliestCofacet(s);
        p.best = e.best;
        p.kind = !e.found ? kNoCofacet : e.bornWith && column.latestFacet(s.birth, e.w) ? kApparent : kReduce;
        p.odd = false;
        if constexpr (!kZ2) p.odd = e.found && (column.placeOf(e.w) & 1) != 0;
        column.counts.apparent += p.kind == kApparent;
        toReduce[t] += p.kind == kReduce;
      }
      countWork(std::min(end, begin + (t + 1) * grain) - (begin + t * grain));
      taskCounts[t] = column.counts;
    });
    for (const FlagReductionCounts& c : taskCounts) addCounts(c);
    // The serial pass takes the latest column first: a task's first place
    // in partial follows the columns of the tasks after it.
    std::size_t all = 0;
    for (std::size_t t = tasks; t-- > 0;) {
      const std::size_t n = toReduce[t];
      toReduce[t] = all;
      all += n;
    }
    partial.clear();
    partial.resize(all);
    if (all == 0 || threadCount() <= 1) return;
    // Each column started takes its room from `held` first, and gives back
    // what it does not keep; one that outgrows it is dropped, as if never
    // started (its work uncounted), so the counts stay the serial pass's.
    std::atomic<std::size_t> held{0};
    const std::size_t stopAt = cappedGrain(kProbeEntries), room = 2 * stopAt, rooms = kProbeRooms * room;
    std::fill(taskCounts.begin(), taskCounts.end(), FlagReductionCounts());
    parallelFor(tasks, [&](std::size_t t) {
      FlagCofacets<BT> scan = scan_, side = side_;
      FlagColumnProbe<BT> column(scan, side, dim_);
      std::size_t at = toReduce[t];
      const std::size_t first = begin + t * grain, last = std::min(end, first + grain);
      for (std::size_t c = last; c-- > first;) {
        if (probed[c - begin].kind != kReduce) continue;
        Partial& w = partial[at++];
        const Simplex s = simplices[c];
        if (!ownerOf(probed[c - begin].best, column).found) continue;
        if (held.fetch_add(room, std::memory_order_relaxed) + room > rooms) {
          held.fetch_sub(room, std::memory_order_relaxed);
          continue;
        }
        const FlagReductionCounts before = column.counts;
        start(s, w, column);
        Entry pivot = entry(0, s.birth, 1);
        if (advance(w, column, pivot, stopAt, room) == Step::kOvergrown || w.heap.size() + w.added.size() > room) {
          w = Partial();
          column.counts = before;
        }
        const std::size_t kept = w.started ? w.heap.size() + w.added.size() : 0;
        held.fetch_sub(room - kept, std::memory_order_relaxed);
      }
      taskCounts[t] = column.counts;
    });
    for (const FlagReductionCounts& c : taskCounts) addCounts(c);
  }

  // The column owning pivot t: a stored claim, or the apparent facet of t
  // (whose coefficient there is the sign of t's new vertex).
  template <class T>
  Owner ownerOf(const T& t, FlagColumnProbe<BT>& column) const {
    Owner o;
    const std::uint32_t slot = table_.find(t.name);
    if (slot != PivotTable::kNone) {
      const Claim& c = claims_[slot];
      o.found = true;
      o.sigma = c.sigma;
      o.vBegin = c.vBegin;
      o.vEnd = c.vEnd;
      return o;
    }
    if constexpr (kZ2) {
      o.found = column.apparentFacet(t, o.sigma);
    } else {
      Simplex facet{0, t.birth};
      long place = 0;
      o.found = column.apparentFacet(Simplex{t.name, t.birth}, facet, place);
      o.sigma = entry(facet.name, facet.birth, sign((place & 1) != 0));
    }
    return o;
  }

  // `coef`: the pivot's in the column's reduced coboundary (Z/p).
  template <class T>
  void claim(const T& pivot, const Simplex& column, std::uint32_t vBegin, std::uint32_t vEnd, Diagram<BT>& out,
             std::vector<SimplexName>* pivots, std::uint32_t coef) {
    if (claims_.size() >= PivotTable::kNone - 1 || pool_.size() >= PivotTable::kNone - 1)
      throw MemoryBudgetExceeded(claims_.size());
    table_.insert(pivot.name, static_cast<std::uint32_t>(claims_.size()));
    claims_.push_back(Claim{entry(column.name, column.birth, coef), vBegin, vEnd});
    if (pivots != nullptr) pivots->push_back(pivot.name);
    out.addFinite(dim_, column.birth, pivot.birth, column.name, pivot.name);
    if (cocycles != nullptr && column.birth < pivot.birth)
      keepCocycle(column, pool_, vBegin, vEnd, &pivot);
  }

  // Column s's working combination: s and the columns added to it.
  // `pivot`: its death triangle, none for a class that never dies.
  template <class T>
  void keepCocycle(const Simplex& s, const std::vector<Entry>& added, std::size_t first, std::size_t last,
                   const T* pivot) {
    const std::size_t start = cocycles->open();
    std::uint32_t v[3];
    const auto keep = [&](SimplexName name, std::uint32_t coef) {
      scan_.names().verticesOf(name, 2, v);
      cocycles->terms.push_back({v[0], v[1], coef});
    };
    keep(s.name, 1);
    std::array<std::uint32_t, 5> at;
    at.fill(FlagCocycles<BT>::kNone);
    at[0] = v[0];
    at[1] = v[1];
    if (pivot != nullptr) {
      scan_.names().verticesOf(pivot->name, 3, v);
      std::copy(v, v + 3, at.begin() + 2);
    }
    for (std::size_t k = first; k < last; ++k) keep(added[k].name, coefOf(added[k]));
    cocycles->close(start, s.birth, pivot != nullptr ? pivot->birth : s.birth, pivot != nullptr, at);
  }

  // Equal columns of a working combination summed: kept once when odd over
  // Z/2, their coefficients added mod p (and dropped at 0) over Z/p.
  void combine(std::vector<Entry>& added) const {
    const auto byName = [](const Entry& a, const Entry& b) { return a.name < b.name; };
    if constexpr (kZ2) {
      keepOddOnce(added, 0, byName);
    } else {
      std::sort(added.begin(), added.end(), byName);
      std::size_t w = 0;
      for (std::size_t i = 0; i < added.size();) {
        std::uint64_t c = 0;
        std::size_t j = i;
        for (; j < added.size() && added[j].name == added[i].name; ++j) c += added[j].coef;
        c %= field_.field.p;
        if (c != 0) {
          added[w] = added[i];
          added[w++].coef = static_cast<std::uint16_t>(c);
        }
        i = j;
      }
      added.resize(w);
    }
  }

  void start(const Simplex& s, Partial& w, FlagColumnProbe<BT>& column) {
    ++column.counts.reduced;
    w.started = true;
    w.column = s;
    w.heap.reset(modulus(), cappedGrain(WorkingColumn<BT, Entry>::kFirstLimit));
    w.added.clear();
    if constexpr (kZ2)
      column.pushCoboundary(s, w.heap);
    else
      column.pushCoboundary(s, w.heap, 1, field_.field.p);
  }

  enum class Step { kZero, kNoOwner, kCapped, kOvergrown };
  // Adds the owners of the column's pivots while they are found and the
  // column holds fewer than `cap` entries; the pivot reached is left in
  // `pivot`. kOvergrown: the column passed `dropAt` while an owner was
  // being added, and is of no more use. The list of added columns is summed
  // whenever it doubles: the same sum at the end, in less room.
  Step advance(Partial& w, FlagColumnProbe<BT>& column, Entry& pivot, std::size_t cap, std::size_t dropAt) {
    std::size_t combineAt = kFirstCombine;
    for (;;) {
      if (!w.heap.pivot(pivot)) {
        if (!w.heap.closed()) return Step::kZero;
        w.heap.reopen();
        regenerate(w, column);
        continue;
      }
      if (w.heap.size() + w.added.size() >= cap) return Step::kCapped;
      const Owner o = ownerOf(pivot, column);
      if (!o.found) return Step::kNoOwner;
      if constexpr (kZ2) {
        column.pushCoboundary(o.sigma, w.heap);
        w.added.push_back(o.sigma);
        for (std::uint32_t k = o.vBegin; k < o.vEnd; ++k) {
          if (w.heap.size() + w.added.size() > dropAt) return Step::kOvergrown;
          const Simplex added = pool_[k];
          column.pushCoboundary(added, w.heap);
          w.added.push_back(added);
        }
      } else {
        // Clears the pivot: the owner's column times -c / c'.
        const PrimeField& f = field_.field;
        const std::uint32_t factor = f.mul(f.p - pivot.coef, inverse_[o.sigma.coef]);
        column.pushCoboundary(Simplex{o.sigma.name, o.sigma.birth}, w.heap, factor, f.p);
        w.added.push_back(entry(o.sigma.name, o.sigma.birth, factor));
        for (std::uint32_t k = o.vBegin; k < o.vEnd; ++k) {
          if (w.heap.size() + w.added.size() > dropAt) return Step::kOvergrown;
          const Entry& added = pool_[k];
          const std::uint32_t c = f.mul(factor, added.coef);
          column.pushCoboundary(Simplex{added.name, added.birth}, w.heap, c, f.p);
          w.added.push_back(entry(added.name, added.birth, c));
        }
      }
      if (w.heap.size() + w.added.size() > dropAt) return Step::kOvergrown;
      if (w.added.size() >= combineAt) {
        combine(w.added);
        combineAt = std::max(kFirstCombine, 2 * w.added.size());
      }
    }
  }

  // Pushes the column's whole combination again, into its reopened window;
  // not counted as cofacets visited (the first pushes were).
  void regenerate(Partial& w, FlagColumnProbe<BT>& column) {
    const std::uint64_t visited = column.counts.cofacetsVisited;
    combine(w.added);
    if constexpr (kZ2) {
      column.pushCoboundary(w.column, w.heap);
      for (const Simplex& a : w.added) column.pushCoboundary(a, w.heap);
    } else {
      const std::uint32_t p = field_.field.p;
      column.pushCoboundary(w.column, w.heap, 1, p);
      for (const Entry& a : w.added) column.pushCoboundary(Simplex{a.name, a.birth}, w.heap, a.coef, p);
    }
    column.counts.cofacetsVisited = visited;
  }

  void finish(const Simplex& s, Partial& w, Diagram<BT>& out, std::vector<SimplexName>* pivots) {
    Entry p = entry(0, s.birth, 1);
    if (advance(w, column_, p, SIZE_MAX, SIZE_MAX) == Step::kZero) {
      out.addEssential(dim_, s.birth, s.name);
      if (cocycles != nullptr) {
        combine(w.added);
        keepCocycle(s, w.added, 0, w.added.size(), static_cast<const Simplex*>(nullptr));
      }
      return;
    }
    combine(w.added);
    const std::uint32_t begin = static_cast<std::uint32_t>(pool_.size());
    pool_.insert(pool_.end(), w.added.begin(), w.added.end());
    claim(p, s, begin, static_cast<std::uint32_t>(pool_.size()), out, pivots, coefOf(p));
  }
};

}  // namespace morsehom
