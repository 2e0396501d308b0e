#pragma once
// The answer of a run, whichever path computed it: the persistence intervals
// per dimension, and the distinct births of the complex as built (the rows of
// the Betti table). Every path fills one of these and the result files are
// written from it, so that all paths write the same bytes.
#include <algorithm>
#include <cstddef>
#include <tuple>
#include <utility>
#include <vector>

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

  void setTopDim(long d) {
    topDim = d;
    intervals.resize(d < 0 ? 0 : static_cast<std::size_t>(d + 1));
  }

  // Intervals of length zero carry no information and are never written.
  void addFinite(long dim, const BT& birth, const BT& death) {
    if (!(birth < death)) return;
    slot(dim).push_back({birth, death, true});
  }
  void addEssential(long dim, const BT& birth) { slot(dim).push_back({birth, birth, false}); }

  // Takes in the answer of a complex disjoint from this one (no cell in
  // both): the answer of their union, once finish() has run.
  void absorb(const Diagram& other) {
    if (other.topDim > topDim) setTopDim(other.topDim);
    births.insert(births.end(), other.births.begin(), other.births.end());
    for (std::size_t k = 0; k < other.intervals.size(); ++k)
      intervals[k].insert(intervals[k].end(), other.intervals[k].begin(), other.intervals[k].end());
  }

  // Puts every list in its fixed order: finite intervals by death, then
  // birth; then the classes that never die, by birth.
  void finish() {
    std::sort(births.begin(), births.end());
    births.erase(std::unique(births.begin(), births.end()), births.end());
    for (auto& v : intervals)
      std::sort(v.begin(), v.end(), [](const Interval& a, const Interval& b) {
        if (a.finite != b.finite) return a.finite;
        if (a.finite && a.death != b.death) return a.death < b.death;
        return a.birth < b.birth;
      });
  }

  // Persistent Betti numbers: one row per birth of the complex, topDim + 1
  // columns; a class counts from the row of its birth to the row of its death.
  std::vector<std::vector<long>> bettiTable() const {
    const std::size_t rows = births.size();
    const std::size_t cols = intervals.size();
    std::vector<std::vector<long>> diff(rows + 1, std::vector<long>(cols, 0));
    for (std::size_t k = 0; k < cols; ++k)
      for (const Interval& iv : intervals[k]) {
        const std::size_t from = rowOf(iv.birth);
        const std::size_t to = iv.finite ? rowOf(iv.death) : rows;
        if (from >= to) continue;
        diff[from][k] += 1;
        diff[to][k] -= 1;
      }
    std::vector<std::vector<long>> table(rows, std::vector<long>(cols, 0));
    std::vector<long> running(cols, 0);
    for (std::size_t r = 0; r < rows; ++r)
      for (std::size_t k = 0; k < cols; ++k) table[r][k] = running[k] += diff[r][k];
    return table;
  }

  bool hasBirth(const BT& b) const { return std::binary_search(births.begin(), births.end(), b); }

 private:
  std::vector<Interval>& slot(long dim) {
    if (dim > topDim) setTopDim(dim);
    return intervals[static_cast<std::size_t>(dim)];
  }
  std::size_t rowOf(const BT& t) const {
    return static_cast<std::size_t>(std::lower_bound(births.begin(), births.end(), t) - births.begin());
  }
};

}  // namespace morsehom
