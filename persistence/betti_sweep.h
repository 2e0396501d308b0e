#pragma once
// The persistent Betti numbers, one sweep over the births in order, handed
// row by row to whoever writes them: nothing is kept per row, so memory
// follows the intervals (a copy of their births and deaths), not the births.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/parallel.h"
#include "base/work_meter.h"
#include "persistence/birth_text.h"
#include "persistence/diagram.h"
#include "persistence/result_form.h"
#include "persistence/text_pieces.h"

namespace morsehom {

// The births and the deaths of each dimension's classes, each list sorted:
// what the sweep passes over.
template <class BT>
struct BettiEnds {
  std::vector<std::vector<BT>> starts, ends;

  // Equal values are alike: any sort will do, the serial one on one thread.
  static void sortValues(std::vector<BT>& v) {
    if (parallelIsSorted(v.begin(), v.end(), std::less<BT>())) return;  // deaths arrive so
    if (threadCount() <= 1)
      std::sort(v.begin(), v.end());
    else
      parallelStableSort(v.begin(), v.end(), std::less<BT>());
  }

  BettiEnds(const Diagram<BT>& d, std::size_t cols) : starts(cols), ends(cols) {
    for (std::size_t k = 0; k < cols; ++k) {
      for (const auto& iv : d.intervals[k]) {
        starts[k].push_back(iv.birth);
        if (iv.finite) ends[k].push_back(iv.death);
      }
      sortValues(starts[k]);
      sortValues(ends[k]);
    }
  }
};

// The rows of births [from, to) as the sweep from the first birth makes
// them: a stretch starts from the counts after the birth before it (found by
// binary search), so stretches can be swept apart.
template <class BT, class Row>
void sweepBettiRange(const Diagram<BT>& d, const BettiEnds<BT>& e, BettiRows mode, std::size_t from,
                     std::size_t to, Row& row) {
  const std::size_t cols = e.starts.size();
  std::vector<std::size_t> si(cols, 0), ei(cols, 0);
  std::vector<long> counts(cols, 0);
  if (from > 0)
    for (std::size_t k = 0; k < cols; ++k) {
      const BT& before = d.births[from - 1];
      si[k] = static_cast<std::size_t>(std::upper_bound(e.starts[k].begin(), e.starts[k].end(), before) -
                                       e.starts[k].begin());
      ei[k] = static_cast<std::size_t>(std::upper_bound(e.ends[k].begin(), e.ends[k].end(), before) -
                                       e.ends[k].begin());
      counts[k] = static_cast<long>(si[k]) - static_cast<long>(ei[k]);
    }
  bool first = from == 0;
  WorkTally tally;  // by the intervals passed
  for (std::size_t r = from; r < to; ++r) {
    const BT& t = d.births[r];
    bool changed = first;
    for (std::size_t k = 0; k < cols; ++k) {
      const long before = counts[k];
      const std::vector<BT>& s = e.starts[k];
      const std::vector<BT>& x = e.ends[k];
      while (si[k] < s.size() && !(t < s[si[k]])) ++counts[k], ++si[k], ++tally;
      while (ei[k] < x.size() && !(t < x[ei[k]])) --counts[k], ++ei[k];
      changed = changed || counts[k] != before;
    }
    first = false;
    if (mode == BettiRows::Every || changed) row(t, counts);
  }
}

// Calls row(t, counts) at the births `mode` asks for, in order: every birth,
// or the first and then those where some count differs from the row before
// (the counts are constant in between), for dimensions below `cols`. counts[k] is the number of classes
// of dimension k born at or before t that die after t.
template <class BT, class Row>
void sweepBetti(const Diagram<BT>& d, BettiRows mode, std::size_t cols, Row row) {
  if (mode == BettiRows::None) return;
  const BettiEnds<BT> e(d, std::min(cols, d.intervals.size()));
  sweepBettiRange(d, e, mode, 0, d.births.size(), row);
}

// The Betti file's text, " t b0 b1 … " a line after a line break, handed to
// `flush` in pieces, in order (the rows made a stretch of births apiece on
// all threads); flush returns false to stop.
template <class BT, class Flush>
bool writeBettiRows(const Diagram<BT>& d, const ResultForm& form, Flush flush) {
  if (form.betti == BettiRows::None) return true;
  const BettiEnds<BT> e(d, std::min(dimsWritten(d, form), d.intervals.size()));
  return writeInPieces(
      d.births.size(),
      [&](std::string& buf, std::size_t from, std::size_t to) {
        auto row = [&](const BT& t, const std::vector<long>& counts) {
          buf += "\n ";
          appendBirthText(buf, shownValue(form, t));
          buf += ' ';
          for (long v : counts) {
            appendBirthText(buf, v);
            buf += ' ';
          }
        };
        sweepBettiRange(d, e, form.betti, from, to, row);
      },
      flush);
}

template <class BT>
std::string bettiFileText(const Diagram<BT>& d, const ResultForm& form = ResultForm()) {
  std::string text;
  writeBettiRows(d, form, [&text](const std::string& piece) {
    text += piece;
    return true;
  });
  return text;
}

// The birth types of the paths, compiled once (persistence/reductions.cpp).
extern template std::string bettiFileText<int>(const Diagram<int>&, const ResultForm&);
extern template std::string bettiFileText<long>(const Diagram<long>&, const ResultForm&);
extern template std::string bettiFileText<double>(const Diagram<double>&, const ResultForm&);

}  // namespace morsehom
