// --superlevel and --threshold on grids against the reference built cell by
// cell with its own rules (faces at the largest coface, cells at the least
// vertex, cells past the threshold left out), on every path.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cubical/grid_limits.h"
#include "support/grid_columns.h"

using namespace morsehom;

namespace {

GridValues<double> gridValuesOf(const reftest::Grid& g, bool onVertices) {
  GridValues<double> v;
  v.extents = g.extents;
  v.onVertices = onVertices;
  v.values = g.values;
  for (std::size_t i = 0; i < g.values.size(); ++i)
    if (std::isnan(g.values[i])) {
      if (v.present.empty()) v.present.assign(g.values.size(), 1);
      v.present[i] = 0;
      v.values[i] = 0;
    }
  return v;
}

}  // namespace

TEST(GridLimits, RandomGridsAgreeWithTheReference) {
  struct Limit {
    bool superlevel, cut;
    double threshold;
  };
  // thresholds inside the range of values, at a value and between two
  const Limit limits[] = {{true, false, 0}, {false, true, 0.75}, {true, true, 0.5}, {true, true, -0.1}, {false, true, -1}};
  std::mt19937 rng(11);
  for (int axes = 1; axes <= 3; ++axes)
    for (int round = 0; round < 5; ++round) {
      reftest::Grid g;
      const int maxExtent = axes == 1 ? 7 : axes == 2 ? 5 : 3;
      long count = 1;
      for (int i = 0; i < axes; ++i) {
        g.extents.push_back(std::uniform_int_distribution<int>(1, maxExtent)(rng));
        count *= g.extents.back();
      }
      std::uniform_int_distribution<int> pick(-3, 5);
      for (long p = 0; p < count; ++p) g.values.push_back(round % 2 == 1 && pick(rng) == 0 ? std::nan("") : pick(rng) / 4.0);
      for (bool vertices : {false, true})
        for (const Limit& l : limits) {
          std::ostringstream what;
          what << axes << " axes round " << round << (vertices ? " vertices" : " cubes")
               << (l.superlevel ? " superlevel" : "") << (l.cut ? " threshold " + std::to_string(l.threshold) : "");
          GridLimits lim;
          lim.superlevel = l.superlevel;
          lim.thresholdGiven = l.cut;
          lim.threshold = l.threshold;
          GridValues<double> v = gridValuesOf(g, vertices);
          applyGridLimits(v, lim);
          reftest::GridLimitsRef ref;
          ref.superlevel = l.superlevel;
          ref.cut = l.cut;
          ref.threshold = l.threshold;
          const reftest::Persistence<double> want = reftest::reduce(reftest::gridColumns(g, vertices, ref));
          reftest::checkGridPaths(v, want.intervals, what.str());
        }
    }
}

// An integer that has no negation is refused, not wrapped.
TEST(GridLimits, UnnegatableIntegerIsRefused) {
  GridValues<int> g;
  g.extents = {2};
  g.values = {std::numeric_limits<int>::min(), 3};
  GridLimits lim;
  lim.superlevel = true;
  EXPECT_THROW(applyGridLimits(g, lim), std::domain_error);
}
