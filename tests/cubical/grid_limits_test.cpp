// --superlevel, --threshold and --periodic on grids against the reference
// built cell by cell with its own rules (faces at the largest coface, cells
// at the least vertex, cells past the threshold left out, the last vertex
// of a wrapped axis the first), on every path.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cubical/grid_limits.h"
#include "cubical/grid_persistence.h"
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
    unsigned periodic;
  };
  // thresholds inside the range of values, at a value and between two;
  // every axis wrapped, the first only, the last only
  const Limit limits[] = {{true, false, 0, 0},     {false, true, 0.75, 0}, {true, true, 0.5, 0}, {true, true, -0.1, 0},
                          {false, true, -1, 0},    {false, false, 0, ~0u}, {false, false, 0, 1}, {false, false, 0, 4},
                          {true, true, 0.25, ~0u}};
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
               << (l.superlevel ? " superlevel" : "") << (l.cut ? " threshold " + std::to_string(l.threshold) : "")
               << (l.periodic != 0 ? " periodic " + std::to_string(l.periodic) : "");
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
          const unsigned wrap = l.periodic & ((1u << axes) - 1);
          ref.periodic = wrap;
          const reftest::Persistence<double> want = reftest::reduce(reftest::gridColumns(g, vertices, ref));
          reftest::checkGridPaths(v, want.intervals, what.str(), wrap);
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

// The wrapped complexes whose homology is known, so that the reference's own
// wrapping is checked too: a flat grid glued into a circle, a cylinder, a
// torus (also of one cube per axis, whose edges are loops), with values on
// cubes and on vertices.
TEST(GridLimits, PeriodicGridsHaveTheHomologyOfTheirSpace) {
  struct Case {
    std::vector<long> extents;
    unsigned periodic;
    std::vector<long> betti;  // of classes that never die
  };
  const Case cases[] = {{{4}, 1, {1, 1}},         {{3, 2}, 1, {1, 1, 0}},    {{3, 2}, 2, {1, 1, 0}},
                        {{3, 3}, 3, {1, 2, 1}},   {{1, 1}, 3, {1, 2, 1}},    {{2, 2, 2}, 7, {1, 3, 3, 1}},
                        {{2, 3, 2}, 5, {1, 2, 1, 0}}};
  for (const Case& c : cases)
    for (bool vertices : {false, true}) {
      reftest::Grid g;
      g.extents = c.extents;
      long count = 1;
      for (long e : c.extents) count *= e;
      g.values.assign(static_cast<std::size_t>(count), 0.0);
      reftest::GridLimitsRef ref;
      ref.periodic = c.periodic;
      const reftest::Persistence<double> want = reftest::reduce(reftest::gridColumns(g, vertices, ref));
      std::vector<long> betti(c.betti.size(), 0);
      for (const auto& i : want.infinite)
        if (i.second < static_cast<long>(betti.size())) ++betti[static_cast<std::size_t>(i.second)];
      const std::string what = std::to_string(c.extents.size()) + " axes periodic " + std::to_string(c.periodic) +
                               (vertices ? " vertices" : " cubes");
      EXPECT_EQ(betti, c.betti) << what;
      reftest::checkGridPaths(gridValuesOf(g, vertices), want.intervals, what, c.periodic);
    }
}

// --dim K on the grid fast path leaves out the work above K (the dual graph,
// the reduction's higher dimensions): what it reports of H0 .. HK is still
// the reference's, on grids of every axis count, absent cells included.
TEST(GridLimits, DimKeepsWhatItReports) {
  std::mt19937 rng(27);
  for (int axes = 1; axes <= 4; ++axes)
    for (int round = 0; round < 4; ++round)
      for (bool vertices : {false, true}) {
        reftest::Grid g;
        long count = 1;
        for (int i = 0; i < axes; ++i) {
          g.extents.push_back(std::uniform_int_distribution<int>(2, axes <= 2 ? 6 : axes == 3 ? 4 : 3)(rng));
          count *= g.extents.back();
        }
        std::uniform_int_distribution<int> pick(-3, 9);
        for (long p = 0; p < count; ++p) g.values.push_back(round % 2 == 1 && pick(rng) == 0 ? std::nan("") : pick(rng) / 4.0);
        const reftest::Persistence<double> want = reftest::reduce(reftest::gridColumns(g, vertices));
        for (long k = 0; k < axes; ++k) {
          std::ostringstream progress;
          const reftest::IntervalSets<double> got =
              reftest::intervalSets(gridPersistence(gridValuesOf(g, vertices), progress, k));
          reftest::IntervalSets<double> gotAsked, wantAsked;
          for (long j = 0; j <= k; ++j) {
            if (got.count(j) != 0) gotAsked[j] = got.at(j);
            if (want.intervals.count(j) != 0) wantAsked[j] = want.intervals.at(j);
          }
          EXPECT_TRUE(reftest::sameIntervals(gotAsked, wantAsked))
              << axes << " axes round " << round << (vertices ? " vertices" : " cubes") << " --dim " << k;
        }
      }
}
