#pragma once
// Representative cycles as text: a line per chosen interval, "birth death"
// as in the interval file, then each cell of the cycle, its coordinates
// joined by commas ("birth death x,y x,y .."), in the input's axis order as
// the locations are written.
#include <charconv>
#include <cstddef>
#include <string>

#include "persistence/diagram.h"
#include "persistence/diagram_formats.h"
#include "persistence/result_form.h"

namespace morsehom {

template <class BT>
std::string cycleFileText(const Diagram<BT>& d, long k, const ResultForm& form, const std::string& never) {
  std::string text;
  if (static_cast<std::size_t>(k) >= d.cycles.size()) return text;
  const std::size_t n = static_cast<std::size_t>(d.cycleAxes);
  char digits[24];
  for (const auto& c : d.cycles[static_cast<std::size_t>(k)]) {
    appendInterval(text, d.intervals[static_cast<std::size_t>(k)][c.interval], form, never.c_str(), ' ');
    for (std::size_t at = 0; at + n <= c.cells.size() && n > 0; at += n)
      for (std::size_t a = 0; a < n; ++a) {
        text += a == 0 ? ' ' : ',';
        const auto r = std::to_chars(digits, digits + sizeof digits, c.cells[at + (form.slowestFirst ? n - 1 - a : a)]);
        text.append(digits, r.ptr);
      }
    text += '\n';
  }
  return text;
}

// How many cycle files a run writes: one per dimension written, when asked.
template <class BT>
std::size_t cycleFileCount(const Diagram<BT>& d, const ResultForm& form) {
  return d.withCycles ? static_cast<std::size_t>(lastDimWritten(d, form) + 1) : 0;
}

}  // namespace morsehom
