#pragma once
// Identical intervals merged into one entry with a count, so a picture shows
// multiplicity instead of stacking invisible copies.
#include <algorithm>
#include <cmath>
#include <vector>

#include "plot/result_files_reader.h"

namespace morsehom {
namespace plot {

struct IntervalGroup {
  double birth = 0;
  double death = 0;
  long count = 0;
  bool infinite() const { return std::isinf(death); }
};

// Ascending birth; at one birth, finite deaths ascending, then never-dying.
inline bool comesBefore(const PlotInterval& a, const PlotInterval& b) {
  if (a.birth != b.birth) return a.birth < b.birth;
  if (a.infinite() != b.infinite()) return b.infinite();
  return a.death < b.death;
}

inline std::vector<IntervalGroup> groupIdentical(std::vector<PlotInterval> ivs) {
  std::sort(ivs.begin(), ivs.end(), comesBefore);
  std::vector<IntervalGroup> out;
  for (const PlotInterval& iv : ivs) {
    if (!out.empty() && out.back().birth == iv.birth && out.back().death == iv.death) {
      ++out.back().count;
      continue;
    }
    out.push_back({iv.birth, iv.death, 1});
  }
  return out;
}

}  // namespace plot
}  // namespace morsehom
