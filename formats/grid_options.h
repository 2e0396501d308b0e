#pragma once
// What the array formats share: the construction option, and the rule that
// NaN and +inf mark an absent cell.
#include <cmath>
#include <cstdint>
#include <string>

#include "base/memory_budget.h"
#include "base/memory_error.h"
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
  explicit GridFiller(GridValues<double>& g, std::size_t count) : g_(g) { g_.values.reserve(count); }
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

 private:
  GridValues<double>& g_;
};

}  // namespace formats
}  // namespace morsehom
