// Representative cycles of periodic grids, each checked on the wrapped
// lattice built again from the values alone (support/cycle_check.h): every
// wrap mask, axes of one value (the grid times a circle), two and more,
// ties, absent cells, cubes and vertices, Z/2 and Z/3.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/modulus.h"
#include "base/parallel.h"
#include "cubical/periodic_grid.h"
#include "persistence/betti_sweep.h"
#include "persistence/cycle_text.h"
#include "persistence/location_text.h"
#include "persistence/result_writer.h"
#include "support/cycle_check.h"
#include "support/thread_counts.h"

using namespace morsehom;

namespace {

// Few distinct values, so that births and deaths tie, and some cells absent.
GridValues<double> randomGrid(std::mt19937& rng, int axes, bool onVertices, long least, long most) {
  GridValues<double> g;
  g.onVertices = onVertices;
  std::size_t n = 1;
  for (int a = 0; a < axes; ++a) {
    g.extents.push_back(least + static_cast<long>(rng() % static_cast<unsigned>(most - least + 1)));
    n *= static_cast<std::size_t>(g.extents.back());
  }
  for (std::size_t i = 0; i < n; ++i) g.values.push_back(rng() % 11 == 0 ? NAN : static_cast<double>(rng() % 5));
  return g;
}

std::string describe(const GridValues<double>& g, unsigned wrap, std::uint32_t p) {
  std::ostringstream s;
  s << "mod " << p << " wrap " << wrap << ' ' << (g.onVertices ? "vertices" : "cubes") << " extents";
  for (long e : g.extents) s << ' ' << e;
  s << " values";
  for (double v : g.values) s << ' ' << v;
  return s.str();
}

std::string cycleFiles(const Diagram<double>& d) {
  std::string all;
  for (long k = 0; k <= d.topDim; ++k) all += "--\n" + cycleFileText(d, k, ResultForm(), "-1");
  return all;
}

// The files a run without cycles writes too.
std::string otherFiles(const Diagram<double>& d) {
  std::string all = bettiFileText(d);
  for (long k = 0; k <= d.topDim; ++k) {
    all += "--\n" + intervalFileText(d, k);
    if (d.located) all += locationFileText(d, k, ResultForm());
  }
  return all;
}

}  // namespace

// Every written chain: its cells are k-cells of the wrapped lattice in the
// complex at the birth, its boundary with the wrapped faces is zero, it is
// not a boundary just before the death and is one at the death. The other
// files are those of the run without cycles; every other run has
// locations, some ask for H0 and H1 alone. A wrapped axis of one value
// takes the circle out of the lattice and puts it back in the cycles: its
// cells there sit at coordinate 0 or 1, checked as any other.
TEST(PeriodicCycles, EveryCycleIsBornAndDiesWithItsInterval) {
  std::mt19937 rng(2718);
  std::size_t checked[5] = {0, 0, 0, 0, 0}, checkedZp[5] = {0, 0, 0, 0, 0}, alongCircle = 0;
  const struct {
    int axes;
    long least, most;  // extents
    int trials;
  } shapes[] = {{1, 1, 7, 12}, {2, 1, 5, 12}, {3, 1, 3, 6}, {4, 1, 2, 3}, {3, 3, 4, 3}, {4, 2, 3, 3}};
  for (const auto& shape : shapes)
    for (int onVertices = 0; onVertices <= 1; ++onVertices)
      for (int trial = 0; trial < shape.trials && !HasFailure(); ++trial) {
        const GridValues<double> g = randomGrid(rng, shape.axes, onVertices != 0, shape.least, shape.most);
        for (unsigned wrap = 1; wrap < (1u << shape.axes) && !HasFailure(); ++wrap) {
          const reftest::LatticeCheck lat(g, wrap);
          bool circle = false;
          for (int a = 0; a < shape.axes; ++a) circle = circle || (((wrap >> a) & 1) != 0 && g.extents[a] == 1);
          for (const std::uint32_t p : {2u, 3u}) {
            const ModulusScope field(p);
            const std::string what = describe(g, wrap, p);
            std::ostringstream quiet;
            const long maxDim = trial % 3 == 2 ? 1 : -1;
            const bool located = (trial + wrap) % 2 == 1;
            const Diagram<double> plain = periodicGridPersistence(g, wrap, quiet, maxDim, located);
            const Diagram<double> d = periodicGridPersistence(g, wrap, quiet, maxDim, located, SIZE_MAX);
            ASSERT_TRUE(d.withCycles) << what;
            ASSERT_EQ(d.cycleAxes, shape.axes) << what;
            ASSERT_EQ(plain.topDim, d.topDim) << what;
            EXPECT_EQ(otherFiles(plain), otherFiles(d)) << what;
            for (std::size_t k = 0; k < d.intervals.size(); ++k) {
              std::size_t finite = 0;
              for (const auto& iv : d.intervals[k]) finite += iv.finite;
              ASSERT_EQ(d.cycles[k].size(), finite) << "dim " << k << ' ' << what;
              for (const auto& c : d.cycles[k]) {
                const auto& iv = d.intervals[k][c.interval];
                ASSERT_TRUE(iv.finite) << what;
                std::vector<std::size_t> z;
                for (std::size_t at = 0; at < c.cells.size(); at += static_cast<std::size_t>(d.cycleAxes)) {
                  const std::vector<std::uint64_t> x(c.cells.begin() + static_cast<long>(at),
                                                     c.cells.begin() + static_cast<long>(at) + d.cycleAxes);
                  ASSERT_TRUE(lat.inside(x)) << what;
                  z.push_back(lat.cellAt(x));
                  ASSERT_EQ(lat.dimOf(z.back()), static_cast<int>(k)) << what;
                  ASSERT_TRUE(lat.present(z.back()) && lat.birth(z.back()) <= iv.birth)
                      << "dim " << k << " cell born after " << iv.birth << ' ' << what;
                }
                ASSERT_FALSE(z.empty()) << what;
                alongCircle += circle;
                if (p == 2) {
                  EXPECT_TRUE(c.coefs.empty()) << "Z/2 writes no coefficients";
                  EXPECT_TRUE(lat.boundary(z).empty()) << "dim " << k << ' ' << what;
                  EXPECT_FALSE(lat.isBoundaryAt(z, static_cast<int>(k), iv.death, true))
                      << "dim " << k << " [" << iv.birth << ", " << iv.death << ") dies early " << what;
                  EXPECT_TRUE(lat.isBoundaryAt(z, static_cast<int>(k), iv.death, false))
                      << "dim " << k << " [" << iv.birth << ", " << iv.death << ") lives on " << what;
                  ++checked[k];
                  continue;
                }
                ASSERT_EQ(c.coefs.size(), z.size()) << what;
                reftest::LatticeCheck::Terms t;
                for (std::size_t i = 0; i < z.size(); ++i) {
                  ASSERT_TRUE(c.coefs[i] >= 1 && c.coefs[i] < p) << c.coefs[i] << " mod " << p;
                  t.emplace_back(z[i], c.coefs[i]);
                }
                EXPECT_TRUE(k == 0 ? (c.coefs[0] + c.coefs[1]) % p == 0 : lat.boundary(t, p).empty())
                    << "dim " << k << ' ' << what;
                EXPECT_FALSE(lat.isBoundaryAt(t, static_cast<int>(k), iv.death, true, p))
                    << "dim " << k << " [" << iv.birth << ", " << iv.death << ") dies early " << what;
                EXPECT_TRUE(lat.isBoundaryAt(t, static_cast<int>(k), iv.death, false, p))
                    << "dim " << k << " [" << iv.birth << ", " << iv.death << ") lives on " << what;
                ++checkedZp[k];
              }
            }
            if ((trial + wrap) % 4 == 0)  // the same bytes whatever the thread count
              for (unsigned n : reftest::kThreadCounts) {
                ThreadCountScope scope(n, reftest::kSmallGrain);
                EXPECT_EQ(cycleFiles(periodicGridPersistence(g, wrap, quiet, maxDim, located, SIZE_MAX)),
                          cycleFiles(d))
                    << n << " threads " << what;
              }
          }
        }
      }
  for (int k = 0; k <= 3; ++k) {
    EXPECT_GE(checked[k], k == 3 ? 2u : 10u) << "too few cycles of dimension " << k;
    EXPECT_GE(checkedZp[k], k == 3 ? 2u : 10u) << "too few cycles over Z/3 of dimension " << k;
  }
  EXPECT_GE(alongCircle, 20u) << "too few cycles on grids with a wrapped axis of one value";
}

// The annulus of examples/cubtop_annulus.txt on a torus: its centre never
// fills, so the last pixel kills the loop around it, closed through the
// wrap and written with the wrapped edges' low-end coordinate 7 (= 2 * 3 +
// 1) and the vertices' 0, never 8. Over Z/3 the same edges with the
// lattice's signs.
TEST(PeriodicCycles, HandCheckedTorus) {
  GridValues<double> g;
  g.extents = {4, 4};
  g.values = {1, 1, 2, 2, 1, NAN, NAN, 3, 2, NAN, NAN, 3, 2, 3, 3, 4};
  std::ostringstream quiet;
  const Diagram<double> d = periodicGridPersistence(g, 3u, quiet, -1, false, SIZE_MAX);
  EXPECT_EQ(cycleFileText(d, 1, ResultForm(), "-1"), "3 4 7,0 7,6 0,7 6,7\n");
  EXPECT_EQ(cycleFileText(d, 0, ResultForm(), "-1"), "");
  {
    const ModulusScope field(3);
    const Diagram<double> z3 = periodicGridPersistence(g, 3u, quiet, -1, false, SIZE_MAX);
    EXPECT_EQ(cycleFileText(z3, 1, ResultForm(), "-1"), "3 4 7,0,2 7,6,1 0,7,1 6,7,2\n");
  }
}

// A wrapped axis of one cube is a circle: a ring of values along the other
// axis gives each finite interval of H0 once more in H1, its cycle the
// two vertices times the loop (coordinate 1 on the circle's axis).
TEST(PeriodicCycles, AxisOfOneCubeCrossesTheCycleWithTheLoop) {
  GridValues<double> g;
  g.extents = {1, 4};
  g.values = {0, 2, 1, 3};
  std::ostringstream quiet;
  const Diagram<double> d = periodicGridPersistence(g, 3u, quiet, -1, false, SIZE_MAX);
  EXPECT_EQ(cycleFileText(d, 0, ResultForm(), "-1"), "1 2 0,2 0,4\n");
  EXPECT_EQ(cycleFileText(d, 1, ResultForm(), "-1"), "1 2 1,2 1,4\n");
}
