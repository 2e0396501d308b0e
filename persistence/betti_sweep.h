#pragma once
// The persistent Betti numbers, one sweep over the births in order, handed
// row by row to whoever writes them: nothing is kept per row, so memory
// follows the intervals (a copy of their births and deaths), not the births.
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "base/work_meter.h"
#include "persistence/birth_text.h"
#include "persistence/diagram.h"
#include "persistence/result_form.h"

namespace morsehom {

// Calls row(t, counts) at the births `mode` asks for, in order: every birth,
// or the first and then those where some count differs from the row before
// (the counts are constant in between), for dimensions below `cols`. counts[k] is the number of classes
// of dimension k born at or before t that die after t.
template <class BT, class Row>
void sweepBetti(const Diagram<BT>& d, BettiRows mode, std::size_t cols, Row row) {
  if (mode == BettiRows::None) return;
  cols = std::min(cols, d.intervals.size());
  std::vector<std::vector<BT>> starts(cols), ends(cols);
  for (std::size_t k = 0; k < cols; ++k) {
    for (const auto& iv : d.intervals[k]) {
      starts[k].push_back(iv.birth);
      if (iv.finite) ends[k].push_back(iv.death);
    }
    std::sort(starts[k].begin(), starts[k].end());
    std::sort(ends[k].begin(), ends[k].end());
  }
  std::vector<std::size_t> si(cols, 0), ei(cols, 0);
  std::vector<long> counts(cols, 0);
  bool first = true;
  WorkTally tally;  // by the intervals passed
  for (const BT& t : d.births) {
    bool changed = first;
    for (std::size_t k = 0; k < cols; ++k) {
      const long before = counts[k];
      while (si[k] < starts[k].size() && !(t < starts[k][si[k]])) ++counts[k], ++si[k], ++tally;
      while (ei[k] < ends[k].size() && !(t < ends[k][ei[k]])) --counts[k], ++ei[k];
      changed = changed || counts[k] != before;
    }
    first = false;
    if (mode == BettiRows::Every || changed) row(t, counts);
  }
}

// The Betti file's text, " t b0 b1 … " a line after a line break, handed to
// `flush` in pieces of about 64 KB; flush returns false to stop.
template <class BT, class Flush>
bool writeBettiRows(const Diagram<BT>& d, const ResultForm& form, Flush flush) {
  std::string buf;
  bool ok = true;
  sweepBetti(d, form.betti, dimsWritten(d, form), [&](const BT& t, const std::vector<long>& counts) {
    if (!ok) return;
    buf += "\n ";
    appendBirthText(buf, shownValue(form, t));
    buf += ' ';
    for (long v : counts) {
      appendBirthText(buf, v);
      buf += ' ';
    }
    if (buf.size() >= (1u << 16)) {
      ok = flush(buf);
      buf.clear();
    }
  });
  return ok && (buf.empty() || flush(buf));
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
