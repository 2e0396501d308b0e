// Periodic grids on the grid fast path against the explicit store of the same
// wrapped complex (buildGridStore) and the reference reduction of its cells:
// every wrap mask, axes of one, two and more cubes, ties, absent cells,
// values on cubes and on vertices, Z/2 and Z/p, the same files at every
// thread count.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/modulus.h"
#include "cubical/grid_limits.h"
#include "cubical/grid_ranks.h"
#include "cubical/grid_store.h"
#include "cubical/periodic_grid.h"
#include "support/pipeline.h"
#include "support/thread_counts.h"
#include "support/vertex_grid.h"

using namespace morsehom;

namespace {

reftest::Builder<int, int> storeOf(const GridValues<int>& g, unsigned wrap) {
  return [g, wrap](MComplex<int, int>& mc) {
    buildGridStore(g, mc, wrap);
    return true;
  };
}

reftest::FastPath<int> periodicOf(const GridValues<int>& g, unsigned wrap, const std::string& what) {
  return [g, wrap, what](Diagram<int>& d) {
    auto run = [&] {
      std::ostringstream quiet;
      return periodicGridPersistence(g, wrap, quiet);
    };
    d = run();
    EXPECT_TRUE(reftest::sameFilesAtEveryThreadCount<int>(run)) << what;
    return true;
  };
}

std::string describeWrap(const GridValues<int>& g, unsigned wrap, long p) {
  return "mod " + std::to_string(p) + " wrap " + std::to_string(wrap) + " " + reftest::describe(g);
}

}  // namespace

// Random grids under every wrap mask of their axes. Small extents make the
// wrapped axes of one cube (a loop whose ends cancel: the grid times a
// circle) and of two (two edges between the same two vertices) common.
TEST(PeriodicGrid, EveryWrapMaskMatchesTheExplicitStore) {
  struct Row {
    long p;
    bool onVertices;
    int axes, maxExtent, distinct, absentOneIn;
  };
  const Row rows[] = {{2, false, 1, 6, 3, 0}, {2, true, 1, 6, 4, 5},  {2, false, 2, 5, 3, 6},  {2, true, 2, 5, 20, 0},
                      {2, false, 3, 3, 4, 0}, {2, true, 3, 4, 3, 7},  {2, false, 4, 3, 3, 8},  {2, true, 4, 3, 30, 0},
                      {3, false, 1, 6, 3, 4}, {3, true, 2, 5, 3, 0},  {3, false, 2, 6, 40, 5}, {3, false, 3, 4, 3, 6},
                      {3, true, 3, 4, 40, 0}, {3, false, 4, 3, 4, 0}, {3, true, 4, 3, 3, 9},   {5, false, 3, 4, 5, 0}};
  for (const Row& r : rows) {
    ModulusScope field(r.p);
    std::mt19937 rng(static_cast<unsigned>(900 + 17 * r.p + 7 * r.axes + r.distinct + (r.onVertices ? 1 : 0)));
    for (int trial = 0; trial < 3 && !HasFailure(); ++trial) {
      GridValues<int> g = reftest::randomVertexGrid<int>(rng, r.axes, r.maxExtent, r.distinct, 0, r.absentOneIn);
      g.onVertices = r.onVertices;
      for (unsigned wrap = 1; wrap < (1u << r.axes) && !HasFailure(); ++wrap) {
        const std::string what = describeWrap(g, wrap, r.p);
        reftest::checkAllEngines<int, int>(storeOf(g, wrap), false, what, -1, periodicOf(g, wrap, what));
      }
    }
  }
}

// Thresholds and superlevel runs leave cubes out: a wrapped grid then has
// facets with one top coface and components of what is left out, which the
// dual graph takes as one ground.
TEST(PeriodicGrid, LimitedValuesMatchTheExplicitStore) {
  struct Row {
    long p;
    bool onVertices, superlevel;
    int axes;
    double threshold;
  };
  const Row rows[] = {{2, false, false, 2, 4}, {2, true, true, 2, 3},  {3, false, true, 3, 5},
                      {3, true, false, 3, 2},  {2, false, false, 4, 6}, {3, false, false, 2, 1}};
  for (const Row& r : rows) {
    ModulusScope field(r.p);
    std::mt19937 rng(static_cast<unsigned>(40 + 3 * r.axes + r.p));
    for (int trial = 0; trial < 4 && !HasFailure(); ++trial) {
      GridValues<int> g = reftest::randomVertexGrid<int>(rng, r.axes, r.axes == 4 ? 3 : 5, 8, 0, 0);
      g.onVertices = r.onVertices;
      GridLimits lim;
      lim.superlevel = r.superlevel;
      lim.thresholdGiven = true;
      lim.threshold = r.superlevel ? -r.threshold : r.threshold;
      applyGridLimits(g, lim);
      const unsigned every = (1u << r.axes) - 1, first = 1;
      for (unsigned wrap : {every, first}) {
        const std::string what = describeWrap(g, wrap, r.p) + (r.superlevel ? " superlevel" : "");
        reftest::checkAllEngines<int, int>(storeOf(g, wrap), false, what, -1, periodicOf(g, wrap, what));
      }
    }
  }
}

// A torus of one value everywhere: the binomial Betti numbers of T^d in its
// files, every class born at that value, whichever extents make it (one
// cube per axis: only loops; two: doubled edges).
TEST(PeriodicGrid, FlatTorusHasTheBettiNumbersOfTheTorus) {
  const std::vector<std::vector<long>> shapes = {{1},       {2},       {5},       {1, 1},      {2, 3},
                                                 {1, 4},    {2, 2, 2}, {1, 2, 3}, {3, 1, 1, 2}};
  const std::vector<std::vector<std::size_t>> betti = {{1, 1}, {1, 2, 1}, {1, 3, 3, 1}, {1, 4, 6, 4, 1}};
  for (long p : {2L, 3L}) {
    ModulusScope field(p);
    for (const auto& extents : shapes)
      for (bool onVertices : {false, true}) {
        GridValues<int> g;
        g.extents = extents;
        g.onVertices = onVertices;
        std::size_t n = 1;
        for (long e : extents) n *= static_cast<std::size_t>(e);
        g.values.assign(n, 7);
        std::ostringstream quiet;
        const Diagram<int> d = periodicGridPersistence(g, (1u << extents.size()) - 1, quiet);
        const std::vector<std::size_t>& want = betti[extents.size() - 1];
        ASSERT_EQ(d.intervals.size(), want.size()) << describeWrap(g, 15, p);
        for (std::size_t k = 0; k < want.size(); ++k) {
          EXPECT_EQ(d.intervals[k].size(), want[k]) << describeWrap(g, 15, p) << " dim " << k;
          for (const auto& i : d.intervals[k]) EXPECT_TRUE(!i.finite && i.birth == 7) << describeWrap(g, 15, p);
        }
      }
  }
}

// Larger grids, where gradient paths run across the wrap and the dual
// graph's components are many: still the explicit store's files.
TEST(PeriodicGrid, LongerPathsMatchTheExplicitStore) {
  for (long p : {2L, 3L}) {
    ModulusScope field(p);
    std::mt19937 rng(static_cast<unsigned>(77 + p));
    for (int axes = 2; axes <= 3 && !HasFailure(); ++axes) {
      GridValues<int> g = reftest::randomVertexGrid<int>(rng, axes, axes == 2 ? 14 : 7, 500, 0, 0);
      g.onVertices = axes == 3;
      const unsigned wrap = axes == 2 ? 3u : 5u;
      const std::string what = describeWrap(g, wrap, p);
      reftest::checkAllEngines<int, int>(storeOf(g, wrap), false, what, -1, periodicOf(g, wrap, what));
    }
  }
}

// With locations the same intervals, each naming a cube (vertex) that holds
// its birth and one that holds its death, and the same files at every
// thread count; the copies a wrapped axis of one cube makes name the same.
TEST(PeriodicGrid, LocationsHoldTheValuesTheyGive) {
  std::mt19937 rng(515);
  for (long p : {2L, 3L})
    for (int axes = 1; axes <= 4; ++axes)
      for (bool onVertices : {false, true}) {
        ModulusScope field(p);
        GridValues<int> g = reftest::randomVertexGrid<int>(rng, axes, axes >= 3 ? 3 : 6, 5, 0, axes == 2 ? 6 : 0);
        g.onVertices = onVertices;
        for (unsigned wrap = 1; wrap < (1u << axes) && !HasFailure(); wrap += 2) {
          const std::string what = describeWrap(g, wrap, p);
          std::ostringstream quiet;
          const Diagram<int> plain = periodicGridPersistence(g, wrap, quiet);
          const auto run = [&] {
            std::ostringstream q;
            return periodicGridPersistence(g, wrap, q, -1, true);
          };
          const Diagram<int> d = run();
          EXPECT_TRUE(reftest::sameIntervals(reftest::intervalSets(d), reftest::intervalSets(plain))) << what;
          ASSERT_EQ(d.at.size(), d.intervals.size()) << what;
          for (std::size_t k = 0; k < d.intervals.size(); ++k) {
            ASSERT_EQ(d.at[k].size(), 2 * d.intervals[k].size()) << what;
            for (std::size_t i = 0; i < d.intervals[k].size(); ++i) {
              const auto& in = d.intervals[k][i];
              const std::uint64_t born = d.at[k][2 * i], dies = d.at[k][2 * i + 1];
              ASSERT_LT(born, g.values.size()) << what;
              EXPECT_EQ(g.values[born], in.birth) << what << " dim " << k;
              if (!in.finite) {
                EXPECT_EQ(dies, Diagram<int>::kNoSlot) << what;
                continue;
              }
              ASSERT_LT(dies, g.values.size()) << what;
              EXPECT_EQ(g.values[dies], in.death) << what << " dim " << k;
            }
          }
          EXPECT_TRUE(reftest::sameFilesAtEveryThreadCount<int>(run)) << what;
        }
      }
}

// --dim K: H0 .. HK as a run of every dimension gives them, where the dual
// graph is skipped (K below d - 2) and where it is not.
TEST(PeriodicGrid, LowerDimensionsAloneAreThoseOfTheWholeRun) {
  std::mt19937 rng(616);
  for (long p : {2L, 3L})
    for (int axes = 2; axes <= 4; ++axes) {
      ModulusScope field(p);
      GridValues<int> g = reftest::randomVertexGrid<int>(rng, axes, axes == 4 ? 3 : 5, 6, 0, 0);
      g.onVertices = axes == 3;
      const unsigned wrap = (1u << axes) - 1 - (axes == 4 ? 2u : 0u);
      std::ostringstream quiet;
      const Diagram<int> whole = periodicGridPersistence(g, wrap, quiet);
      const reftest::IntervalSets<int> all = reftest::intervalSets(whole);
      for (long maxDim = 0; maxDim < axes; ++maxDim) {
        const reftest::IntervalSets<int> some = reftest::intervalSets(periodicGridPersistence(g, wrap, quiet, maxDim));
        for (long k = 0; k <= maxDim; ++k) {
          const auto want = all.find(k), got = some.find(k);
          EXPECT_EQ(want == all.end(), got == some.end()) << describeWrap(g, wrap, p) << " dim " << maxDim;
          if (want != all.end() && got != some.end()) {
            EXPECT_EQ(want->second, got->second) << describeWrap(g, wrap, p) << " --dim " << maxDim << " H" << k;
          }
        }
      }
    }
}

// The signed Morse boundaries on the wrapped lattice make a chain complex:
// the boundary of every critical cell's boundary is zero (modulo a prime
// large enough that these grids' coefficients are integers), an edge's
// coefficients add up to zero, and read modulo 2 each boundary is the Z/2
// walk's. Top cubes included, which the persistence itself leaves to the
// dual graph.
TEST(PeriodicGrid, MorseBoundaryOfABoundaryIsZero) {
  using namespace periodic_detail;
  const PrimeField f{65521};
  const auto odd = [&](std::uint32_t r) { return (r < f.p / 2 ? r : f.p - r) % 2 == 1; };
  std::mt19937 rng(3141);
  for (int axes = 1; axes <= 4; ++axes)
    for (bool onVertices : {false, true})
      for (int trial = 0; trial < 4; ++trial) {
        GridValues<int> gv = reftest::randomVertexGrid<int>(rng, axes, axes == 4 ? 4 : 7, trial % 2 ? 3 : 60, 0,
                                                            trial == 3 ? 6 : 0);
        gv.onVertices = onVertices;
        const unsigned wrap = std::uniform_int_distribution<unsigned>(1, (1u << axes) - 1)(rng);
        const std::string what = describeWrap(gv, wrap, 65521);
        int circles = 0;
        const WrappedLattice g = wrappedLattice(gv, wrap, circles);
        std::vector<int> births;
        std::vector<std::uint32_t> rank;
        rankGridValues(gv, births, rank);
        const Gradient grad = buildGradient(g, rank);
        ASSERT_EQ(grad.unsettled, 0u) << what;
        WrappedComplex mc(g, grad, rank);
        const std::vector<WrappedComplex::Critical> crit = mc.criticalCells();
        for (int k = 1; k <= g.axes; ++k)
          for (std::uint64_t c : crit[static_cast<std::size_t>(k)].cells) {
            std::vector<ZpTerm<std::uint64_t>> terms;
            std::vector<std::uint64_t> z2;
            mc.signedBoundary(c, f, terms);
            mc.boundary(c, z2);
            std::vector<std::uint64_t> oddFaces;
            for (const auto& t : terms)
              if (odd(t.coef)) oddFaces.push_back(t.face);
            EXPECT_EQ(oddFaces, z2) << what << " cell " << c;
            std::map<std::uint64_t, std::uint32_t> twice;
            std::uint32_t sum = 0;
            for (const auto& t : terms) {
              sum = (sum + t.coef) % f.p;
              if (k == 1) continue;
              std::vector<ZpTerm<std::uint64_t>> below;
              mc.signedBoundary(t.face, f, below);
              for (const auto& b : below) twice[b.face] = (twice[b.face] + f.mul(t.coef, b.coef)) % f.p;
            }
            if (k == 1) {
              EXPECT_EQ(sum, 0u) << what << " edge " << c;
            }
            for (const auto& e : twice)
              EXPECT_EQ(e.second, 0u) << what << " cell " << c << " face of a face " << e.first;
          }
      }
}
