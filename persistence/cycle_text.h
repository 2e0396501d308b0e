#pragma once
// Representative cycles as text: a line per chosen interval, "birth death"
// as in the interval file, then each cell of the cycle, its coordinates
// joined by commas ("birth death x,y x,y .."), in the input's axis order as
// the locations are written. Over Z/p each cell's coefficient follows as its
// last field ("x,y,c"); a simplex written by its labels, ascending, has it
// as the labels' order orients it (negated where sorting them is odd).
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

#include "persistence/diagram.h"
#include "persistence/diagram_formats.h"
#include "persistence/result_form.h"

namespace morsehom {

template <class BT>
std::string cycleFileText(const Diagram<BT>& d, long k, const ResultForm& form, const std::string& never) {
  std::string text;
  if (static_cast<std::size_t>(k) >= d.cycles.size()) return text;
  // cycleAxes 0: simplices, each by its k + 1 vertices
  const bool simplices = d.cycleAxes == 0;
  const std::size_t n = simplices ? static_cast<std::size_t>(k) + 1 : static_cast<std::size_t>(d.cycleAxes);
  char digits[24];
  std::vector<std::vector<std::int64_t>> names;
  for (const auto& c : d.cycles[static_cast<std::size_t>(k)]) {
    appendInterval(text, d.intervals[static_cast<std::size_t>(k)][c.interval], form, never.c_str(), ' ');
    const bool named = simplices && !d.vertexNames.empty();
    const bool zp = !c.coefs.empty();
    if (named) {  // the input's labels: each simplex's ascending, the simplices ascending
      names.clear();
      for (std::size_t at = 0; at + n <= c.cells.size(); at += n) {
        names.emplace_back(n);
        std::vector<std::int64_t>& x = names.back();
        for (std::size_t a = 0; a < n; ++a) x[a] = d.vertexNames[static_cast<std::size_t>(c.cells[at + a])];
        if (zp) {  // the sort's sign, by its inversions; then the coefficient rides along as a last field
          bool odd = false;
          for (std::size_t a = 0; a < n; ++a)
            for (std::size_t b = a + 1; b < n; ++b) odd = odd != (x[b] < x[a]);
          const std::uint32_t coef = c.coefs[at / n];
          x.push_back(odd ? static_cast<std::int64_t>(d.cycleModulus - coef) : static_cast<std::int64_t>(coef));
        }
        std::sort(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n));
      }
      std::sort(names.begin(), names.end());
    }
    const std::size_t count = n == 0 ? 0 : c.cells.size() / n;
    for (std::size_t i = 0; i < count; ++i) {
      for (std::size_t a = 0; a < n; ++a) {
        text += a == 0 ? ' ' : ',';
        const std::size_t at = simplices || !form.slowestFirst ? a : n - 1 - a;
        // a sparse file's cubes may lie below 0: cells hold their two's complement
        const std::int64_t x = named ? names[i][at] : static_cast<std::int64_t>(c.cells[i * n + at]);
        const auto r = std::to_chars(digits, digits + sizeof digits, x);
        text.append(digits, r.ptr);
      }
      if (zp) {
        text += ',';
        const auto r = named ? std::to_chars(digits, digits + sizeof digits, names[i][n])
                             : std::to_chars(digits, digits + sizeof digits, c.coefs[i]);
        text.append(digits, r.ptr);
      }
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
