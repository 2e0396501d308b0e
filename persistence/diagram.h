#pragma once
// The answer of a run, whichever path computed it: the persistence intervals
// per dimension, and the distinct births of the complex as built (the rows of
// the Betti table). Every path fills one of these and the result files are
// written from it, so that all paths write the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include "base/parallel.h"
#include "base/type_requirements.h"

namespace morsehom {

template <class BT>
struct Diagram {
  MORSEHOM_CHECK_BT(BT);

  struct Interval {
    BT birth;
    BT death;     // meaningless when !finite
    bool finite;  // false: the class never dies
  };

  // Interval files 0 .. topDim are written (empty ones included); -1 for an
  // empty complex.
  long topDim = -1;
  std::vector<BT> births;                       // sorted, distinct after finish()
  std::vector<std::vector<Interval>> intervals;  // by dimension, topDim + 1 of them

  // Locations, when asked for (located set before the run): per interval of
  // intervals[k], the value slots of the cells giving its birth and its
  // death at at[k][2i], at[k][2i + 1] (kNoSlot: it never dies). A slot is a
  // place in the input's values, first axis of slotExtents fastest. Empty
  // and untouched otherwise, so a run without them pays nothing.
  static constexpr std::uint64_t kNoSlot = UINT64_MAX;
  bool located = false;
  std::vector<long> slotExtents;
  std::vector<std::vector<std::uint64_t>> at;
  // Slots that are not one box from the origin (sparse cubes, each cluster a
  // box of its own): per box, in order, its first slot, the input's
  // coordinates of that slot and its extents. Empty: one box, slotExtents.
  struct SlotBox {
    std::uint64_t first;
    std::vector<long> origin, extents;
  };
  std::vector<SlotBox> slotBoxes;
  // A simplicial complex's locations are simplices: the path adds each
  // interval with the ids of its birth and death simplices (as slots
  // above), then locateSimplices() puts their vertices in place of the ids:
  // per interval of dimension k, 2k + 3 entries in at[k], the k + 1 vertices
  // of the birth simplex then the k + 2 of the death one (kNoSlot: it never
  // dies). vertexNames, when not empty, is the input's name of each vertex.
  bool simplexLocated = false;
  std::vector<std::int64_t> vertexNames;

  // Entries of at[k] per interval.
  std::size_t locationStride(std::size_t k) const { return simplexLocated ? 2 * k + 3 : 2; }

  // vertices(j, id, out) writes the j + 1 vertices of the j-simplex `id`.
  template <class Vertices>
  void locateSimplices(Vertices&& vertices) {
    if (!located || simplexLocated) return;
    simplexLocated = true;
    for (std::size_t k = 0; k < at.size(); ++k) {
      const std::vector<std::uint64_t> ids(std::move(at[k]));
      std::vector<std::uint64_t>& w = at[k];
      const std::size_t stride = locationStride(k);
      w.assign(ids.size() / 2 * stride, kNoSlot);
      for (std::size_t i = 0; 2 * i < ids.size(); ++i) {
        std::uint64_t* out = w.data() + i * stride;
        if (ids[2 * i] != kNoSlot) vertices(static_cast<long>(k), ids[2 * i], out);
        if (ids[2 * i + 1] != kNoSlot) vertices(static_cast<long>(k) + 1, ids[2 * i + 1], out + k + 1);
      }
    }
  }

  // Representative cycles, when asked for (withCycles): per dimension,
  // the chosen intervals, each by its place in intervals[k] with its cells
  // as doubled-lattice coordinates (see cubical/grid_cycles.h; below 0 for
  // sparse cubes there, as two's complement), cycleAxes per cell, first
  // axis fastest; cycleAxes 0: simplices of dimension k by
  // their k + 1 vertices (see simplicial/flat_cycles.h). Empty otherwise.
  // Over Z/p, coefs[i] is cell i's coefficient in [1, p); over Z/2 empty.
  struct Cycle {
    std::size_t interval;
    std::vector<std::uint64_t> cells;
    std::vector<std::uint32_t> coefs;
  };
  bool withCycles = false;
  int cycleAxes = 0;
  std::uint32_t cycleModulus = 2;  // the p of the coefficients
  std::vector<std::vector<Cycle>> cycles;

  void setTopDim(long d) {
    topDim = d;
    const std::size_t n = d < 0 ? 0 : static_cast<std::size_t>(d + 1);
    intervals.resize(n);
    if (located) at.resize(n);
  }

  // Intervals of length zero carry no information and are never written.
  void addFinite(long dim, const BT& birth, const BT& death, std::uint64_t bornAt = kNoSlot,
                 std::uint64_t diesAt = kNoSlot) {
    if (!(birth < death)) return;
    slot(dim).push_back({birth, death, true});
    if (located) place(dim, bornAt, diesAt);
  }
  void addEssential(long dim, const BT& birth, std::uint64_t bornAt = kNoSlot) {
    slot(dim).push_back({birth, birth, false});
    if (located) place(dim, bornAt, kNoSlot);
  }

  // Takes in the answer of a complex disjoint from this one (no cell in
  // both): the answer of their union, once finish() has run.
  void absorb(const Diagram& other) {
    if (other.topDim > topDim) setTopDim(other.topDim);
    births.insert(births.end(), other.births.begin(), other.births.end());
    for (std::size_t k = 0; k < other.intervals.size(); ++k)
      intervals[k].insert(intervals[k].end(), other.intervals[k].begin(), other.intervals[k].end());
    if (located)
      for (std::size_t k = 0; k < other.intervals.size(); ++k) {
        std::vector<std::uint64_t>& mine = at[k];
        if (k < other.at.size()) mine.insert(mine.end(), other.at[k].begin(), other.at[k].end());
        mine.resize(2 * intervals[k].size(), kNoSlot);
      }
  }

  // Puts every list in its fixed order: finite intervals by death, then
  // birth; then the classes that never die, by birth.
  void finish() {
    sortTies(births.begin(), births.end(), std::less<BT>());
    births.erase(std::unique(births.begin(), births.end()), births.end());
    const auto before = [](const Interval& a, const Interval& b) {
      if (a.finite != b.finite) return a.finite;
      if (a.finite && a.death != b.death) return a.death < b.death;
      return a.birth < b.birth;
    };
    if (!located) {
      for (auto& v : intervals) sortTies(v.begin(), v.end(), before);
      return;
    }
    if (simplexLocated) {
      finishSimplices(before);
      return;
    }
    // the same order, the locations breaking ties so that it is one order
    struct Located {
      Interval iv;
      std::uint64_t bornAt, diesAt;
    };
    std::vector<Located> both;
    for (std::size_t k = 0; k < intervals.size(); ++k) {
      std::vector<Interval>& v = intervals[k];
      std::vector<std::uint64_t>& w = at[k];
      both.clear();
      both.reserve(v.size());
      for (std::size_t i = 0; i < v.size(); ++i) both.push_back({v[i], w[2 * i], w[2 * i + 1]});
      sortTies(both.begin(), both.end(), [&](const Located& a, const Located& b) {
        if (before(a.iv, b.iv)) return true;
        if (before(b.iv, a.iv)) return false;
        return std::make_pair(a.bornAt, a.diesAt) < std::make_pair(b.bornAt, b.diesAt);
      });
      for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = both[i].iv;
        w[2 * i] = both[i].bornAt;
        w[2 * i + 1] = both[i].diesAt;
      }
    }
  }

  // The coordinates of a slot, in slotExtents' order, into x[0 .. axes).
  void coordinatesOf(std::uint64_t s, std::int64_t* x) const {
    const std::vector<long>* extents = &slotExtents;
    const std::vector<long>* origin = nullptr;
    if (!slotBoxes.empty()) {
      auto box = std::upper_bound(slotBoxes.begin(), slotBoxes.end(), s,
                                  [](std::uint64_t v, const SlotBox& b) { return v < b.first; });
      --box;  // the first box starts at slot 0
      s -= box->first;
      extents = &box->extents;
      origin = &box->origin;
    }
    for (std::size_t a = 0; a < extents->size(); ++a) {
      const std::uint64_t e = static_cast<std::uint64_t>((*extents)[a]);
      x[a] = static_cast<std::int64_t>(s % e) + (origin != nullptr ? (*origin)[a] : 0);
      s /= e;
    }
  }

  // Persistent Betti numbers: one row per birth of the complex, topDim + 1
  // columns; a class counts from the row of its birth to the row of its death.
  std::vector<std::vector<long>> bettiTable() const {
    const std::size_t rows = births.size();
    const std::size_t cols = intervals.size();
    std::vector<long> diff((rows + 1) * cols, 0);  // flat: a vector per row is an allocation per birth
    std::vector<std::pair<std::size_t, std::size_t>> span;
    for (std::size_t k = 0; k < cols; ++k) {
      const std::vector<Interval>& v = intervals[k];
      span.resize(v.size());
      parallelRanges(v.size(), std::size_t(1) << 14, [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
          span[i] = {rowOf(v[i].birth), v[i].finite ? rowOf(v[i].death) : rows};
      });
      for (const auto& s : span) {
        if (s.first >= s.second) continue;
        diff[s.first * cols + k] += 1;
        diff[s.second * cols + k] -= 1;
      }
    }
    for (std::size_t r = 1; r < rows; ++r)
      for (std::size_t k = 0; k < cols; ++k) diff[r * cols + k] += diff[(r - 1) * cols + k];
    std::vector<std::vector<long>> table(rows);
    parallelRanges(rows, std::size_t(1) << 14, [&](std::size_t from, std::size_t to) {
      for (std::size_t r = from; r < to; ++r) table[r].assign(diff.begin() + r * cols, diff.begin() + (r + 1) * cols);
    });
    return table;
  }

  bool hasBirth(const BT& b) const { return std::binary_search(births.begin(), births.end(), b); }

 private:
  // finish() of simplex locations: the same order, ties broken by the
  // vertices (birth simplex first), so that it is one order.
  template <class Before>
  void finishSimplices(const Before& before) {
    std::vector<std::size_t> order;
    std::vector<Interval> v;
    std::vector<std::uint64_t> w;
    for (std::size_t k = 0; k < intervals.size(); ++k) {
      const std::size_t stride = locationStride(k);
      const std::uint64_t* loc = at[k].data();
      order.resize(intervals[k].size());
      for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
      sortTies(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const Interval& x = intervals[k][a];
        const Interval& y = intervals[k][b];
        if (before(x, y)) return true;
        if (before(y, x)) return false;
        return std::lexicographical_compare(loc + a * stride, loc + (a + 1) * stride, loc + b * stride,
                                            loc + (b + 1) * stride);
      });
      v.clear();
      w.clear();
      w.reserve(at[k].size());
      for (std::size_t i : order) {
        v.push_back(intervals[k][i]);
        w.insert(w.end(), loc + i * stride, loc + (i + 1) * stride);
      }
      intervals[k].swap(v);
      at[k].swap(w);
    }
  }

  // A sort where items that compare equal are alike (or the order is
  // total): std::sort alone, std::stable_sort's order on several threads.
  template <class It, class Less>
  static void sortTies(It first, It last, Less less) {
    if (parallelIsSorted(first, last, less)) return;  // the grid paths' births arrive so
    if (threadCount() <= 1)
      std::sort(first, last, less);
    else
      parallelStableSort(first, last, less);
  }

  void place(long dim, std::uint64_t bornAt, std::uint64_t diesAt) {
    std::vector<std::uint64_t>& w = at[static_cast<std::size_t>(dim)];
    w.push_back(bornAt);
    w.push_back(diesAt);
  }
  std::vector<Interval>& slot(long dim) {
    if (dim > topDim) setTopDim(dim);
    return intervals[static_cast<std::size_t>(dim)];
  }
  std::size_t rowOf(const BT& t) const {
    return static_cast<std::size_t>(std::lower_bound(births.begin(), births.end(), t) - births.begin());
  }
};

// The sorts of finish() for the birth types the paths give, compiled once
// (diagram.cpp) instead of in every file that fills a diagram.
extern template void Diagram<int>::finish();
extern template void Diagram<long>::finish();
extern template void Diagram<double>::finish();

}  // namespace morsehom
