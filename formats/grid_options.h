#pragma once
// What the array formats share: the construction option, and the rule that
// NaN and +inf mark an absent cell.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/memory_budget.h"
#include "base/memory_error.h"
#include "base/parallel.h"
#include "base/prefault.h"
#include "base/grid_values.h"
#include "formats/text_tokens.h"

namespace morsehom {

struct GridOptions {
  bool onVertices = false;  // V-construction: a value per vertex
};

namespace formats {

// Cells a grid with these extents has (the complex the fast path or the
// explicit store builds), for the memory check and its message; false when
// the count leaves 64 bits.
inline bool gridCells(const std::vector<long>& extents, bool onVertices, std::uint64_t& cells) {
  cells = 1;
  for (long e : extents) {
    const std::uint64_t along = onVertices ? 2 * static_cast<std::uint64_t>(e) - 1 : 2 * static_cast<std::uint64_t>(e) + 1;
    if (!mulFits(cells, along, cells)) return false;
  }
  return true;
}

// Plans the values array before it is allocated: 9 bytes per value (the
// value and its presence mark).
inline void planGrid(const std::vector<long>& extents, bool onVertices) {
  std::uint64_t values = 1, bytes = 0, cells = 0;
  for (long e : extents)
    if (e <= 0 || !mulFits(values, static_cast<std::uint64_t>(e), values)) throw MemoryBudgetExceeded(0);
  if (!gridCells(extents, onVertices, cells)) cells = UINT64_MAX;
  if (!mulFits(values, 9, bytes) || bytes > memoryBudgetBytes()) throw MemoryBudgetExceeded(cells);
}

// Stores one value; NaN and +inf are absent cells, -inf is refused.
class GridFiller {
 public:
  explicit GridFiller(GridValues<double>& g, std::size_t count) : g_(g) {
    g_.values.reserve(count);
    prefaultOnThreads(g_.values.data(), count * sizeof(double));
  }
  void add(double v) {
    if (std::isnan(v) || v == HUGE_VAL) {
      if (g_.present.empty()) g_.present.assign(g_.values.size(), 1);
      g_.present.push_back(0);
      g_.values.push_back(0);
      return;
    }
    if (v == -HUGE_VAL) throw FormatError("value " + std::to_string(g_.values.size()) + " is -inf");
    g_.values.push_back(v + 0.0);  // -0 is 0, and written so
    if (!g_.present.empty()) g_.present.push_back(1);
  }

  // add(valueAt(i)) for i in [0, n), the values found on the threads: the
  // same values, presence and -inf message as one add at a time.
  template <class ValueAt>
  void addMany(std::size_t n, ValueAt&& valueAt) {
    const std::size_t base = g_.values.size(), grain = cappedGrain(std::size_t(1) << 16);
    const std::size_t tasks = (n + grain - 1) / grain;
    const auto absent = [](double v) { return std::isnan(v) || v == HUGE_VAL; };
    g_.values.resize(base + n);
    std::vector<char> anyAbsent(tasks, 0);
    std::vector<std::size_t> minusInf(tasks, SIZE_MAX);  // the first in each task
    parallelFor(tasks, [&](std::size_t t) {
      for (std::size_t i = t * grain; i < std::min(n, (t + 1) * grain); ++i) {
        const double v = valueAt(i);
        if (absent(v)) {
          anyAbsent[t] = 1;
          g_.values[base + i] = 0;
        } else {
          if (v == -HUGE_VAL && minusInf[t] == SIZE_MAX) minusInf[t] = i;
          g_.values[base + i] = v + 0.0;
        }
      }
    });
    for (std::size_t t = 0; t < tasks; ++t)
      if (minusInf[t] != SIZE_MAX) throw FormatError("value " + std::to_string(base + minusInf[t]) + " is -inf");
    if (std::find(anyAbsent.begin(), anyAbsent.end(), 1) == anyAbsent.end()) {
      if (!g_.present.empty()) g_.present.resize(base + n, 1);
      return;
    }
    if (g_.present.empty()) g_.present.assign(base, 1);
    g_.present.resize(base + n);
    parallelFor(tasks, [&](std::size_t t) {
      for (std::size_t i = t * grain; i < std::min(n, (t + 1) * grain); ++i)
        g_.present[base + i] = absent(valueAt(i)) ? 0 : 1;
    });
  }

 private:
  GridValues<double>& g_;
};

}  // namespace formats
}  // namespace morsehom
