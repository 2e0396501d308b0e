#pragma once
// The limits a user asks of a grid, as values changed before the grid path
// runs, where that is exact: a superlevel filtration is the sublevel one of
// the negated values (a face then born at the largest of its cofaces, a
// cell at the least of its vertices), and a cube born after the threshold
// is absent. The result files show the values as read (ResultForm::negated).
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "cubical/grid_values.h"

namespace morsehom {

struct GridLimits {
  bool superlevel = false;
  bool thresholdGiven = false;
  double threshold = HUGE_VAL;  // in the values as read
  // Axes (bit i: GridValues axis i, first axis fastest) whose last cubes
  // meet their first ones, as on a torus. The grid fast path has no
  // wrapped faces: a periodic grid goes to the explicit store.
  unsigned periodic = 0;
  bool changesValues() const { return superlevel || thresholdGiven; }
};

// --periodic as given (empty: every axis; else a 0 or 1 per axis, in the
// order the input names its axes) onto the grid's axes: `reversed` when
// that order is the slowest axis first. Throws std::domain_error when the
// count is not the grid's.
inline unsigned periodicAxes(const std::vector<char>& given, std::size_t axes, bool reversed) {
  if (given.empty()) return axes >= 32 ? ~0u : (1u << axes) - 1;
  if (given.size() != axes)
    throw std::domain_error("--periodic names " + std::to_string(given.size()) + " axes, the grid has " +
                            std::to_string(axes));
  unsigned m = 0;
  for (std::size_t i = 0; i < axes; ++i)
    if (given[i] != 0) m |= 1u << (reversed ? axes - 1 - i : i);
  return m;
}

// Throws std::domain_error for a value that has no negation in BT.
template <class BT>
void applyGridLimits(GridValues<BT>& g, const GridLimits& lim) {
  if (!lim.changesValues()) return;
  const std::size_t n = g.values.size();
  auto absent = [&](std::size_t i) {
    if (!g.present.empty() && g.present[i] == 0) return true;
    if constexpr (std::is_floating_point<BT>::value) return std::isnan(g.values[i]);
    return false;
  };
  if (lim.superlevel)
    for (std::size_t i = 0; i < n; ++i) {
      if (absent(i)) continue;
      if constexpr (std::is_integral<BT>::value)
        if (g.values[i] == std::numeric_limits<BT>::min())
          throw std::domain_error("value " + std::to_string(g.values[i]) + " cannot be negated for --superlevel");
      g.values[i] = static_cast<BT>(-g.values[i] + BT(0));  // -0 is 0
    }
  if (!lim.thresholdGiven) return;
  // Born after T: above T, or below it in a superlevel run.
  const double t = lim.superlevel ? -lim.threshold : lim.threshold;
  for (std::size_t i = 0; i < n; ++i) {
    if (absent(i) || !(static_cast<double>(g.values[i]) > t)) continue;
    if (g.present.empty()) g.present.assign(n, 1);
    g.present[i] = 0;
  }
}

}  // namespace morsehom
