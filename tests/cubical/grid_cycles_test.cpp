#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/modulus.h"
#include "base/parallel.h"
#include "cubical/grid_persistence.h"
#include "persistence/cycle_text.h"
#include "persistence/result_writer.h"
#include "support/cycle_check.h"
#include "support/thread_counts.h"

using namespace morsehom;

namespace {

// Few distinct values, so that births and deaths tie across many cells, and
// some cells absent.
GridValues<double> randomGrid(std::mt19937& rng, int axes, bool onVertices, long least, long most) {
  GridValues<double> g;
  g.onVertices = onVertices;
  std::size_t n = 1;
  for (int a = 0; a < axes; ++a) {
    g.extents.push_back(least + static_cast<long>(rng() % static_cast<unsigned>(most - least + 1)) +
                        (onVertices ? 1 : 0));
    n *= static_cast<std::size_t>(g.extents.back());
  }
  for (std::size_t i = 0; i < n; ++i) g.values.push_back(rng() % 11 == 0 ? NAN : static_cast<double>(rng() % 5));
  return g;
}

std::string describe(const GridValues<double>& g) {
  std::ostringstream s;
  s << (g.onVertices ? "vertices" : "cubes") << " extents";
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

}  // namespace

// Every written chain, checked on the lattice built again from the values:
// its cells are k-cells in the complex at the birth, its boundary is zero,
// it is not a boundary just before the death and is one at the death. And
// the intervals are those of a run without cycles. Every other run has
// locations too, which order the intervals of one birth and death; some
// ask for H0 and H1 alone, which leaves the dimensions above undone. Each
// grid over Z/2 and over one of Z/3, Z/5, Z/7: there every cell has its
// residue, and the checks are mod p with the lattice's signs.
TEST(GridCycles, EveryCycleIsBornAndDiesWithItsInterval) {
  std::mt19937 rng(4242);
  std::size_t checked[5] = {0, 0, 0, 0, 0}, checkedZp[5] = {0, 0, 0, 0, 0};
  const std::uint32_t oddPrimes[] = {3, 5, 7};
  // small boxes for ties and absent cells at the box's edge, larger ones for
  // classes of the middle and top dimensions
  const struct {
    int axes;
    long least, most;  // extents
    int trials;
  } shapes[] = {{1, 1, 7, 40}, {2, 1, 7, 60}, {3, 1, 4, 40}, {4, 1, 3, 20}, {3, 5, 6, 20}, {4, 4, 4, 8}};
  for (const auto& shape : shapes)
    for (int onVertices = 0; onVertices <= 1; ++onVertices)
      for (int trial = 0; trial < shape.trials; ++trial) {
        const GridValues<double> g = randomGrid(rng, shape.axes, onVertices != 0, shape.least, shape.most);
        const reftest::LatticeCheck lat(g);
        for (const std::uint32_t p : {2u, oddPrimes[trial % 3]}) {
          const ModulusScope field(p);
          std::ostringstream quiet;
          const long maxDim = trial % 3 == 2 ? 1 : -1;
          const Diagram<double> plain = gridPersistence(g, quiet, maxDim);
          const bool located = trial % 2 == 1;
          const Diagram<double> d = gridPersistence(g, quiet, maxDim, located, SIZE_MAX);
          ASSERT_TRUE(d.withCycles);
          ASSERT_EQ(plain.topDim, d.topDim) << describe(g);
          for (long k = 0; k <= d.topDim; ++k)
            EXPECT_EQ(intervalFileText(plain, k), intervalFileText(d, k)) << describe(g);
          for (std::size_t k = 0; k < d.intervals.size(); ++k) {
            std::size_t finite = 0;
            for (const auto& iv : d.intervals[k]) finite += iv.finite;
            ASSERT_EQ(d.cycles[k].size(), finite) << "dim " << k << ' ' << describe(g);
            for (const auto& c : d.cycles[k]) {
              const auto& iv = d.intervals[k][c.interval];
              ASSERT_TRUE(iv.finite);
              std::vector<std::size_t> z;
              for (std::size_t at = 0; at < c.cells.size(); at += static_cast<std::size_t>(d.cycleAxes)) {
                const std::vector<std::uint64_t> x(c.cells.begin() + static_cast<long>(at),
                                                   c.cells.begin() + static_cast<long>(at) + d.cycleAxes);
                ASSERT_TRUE(lat.inside(x)) << describe(g);
                z.push_back(lat.cellAt(x));
                ASSERT_EQ(lat.dimOf(z.back()), static_cast<int>(k)) << describe(g);
                ASSERT_TRUE(lat.present(z.back()) && lat.birth(z.back()) <= iv.birth)
                    << "dim " << k << " cell born after " << iv.birth << ' ' << describe(g);
              }
              ASSERT_FALSE(z.empty()) << describe(g);
              if (p == 2) {
                EXPECT_TRUE(c.coefs.empty()) << "Z/2 writes no coefficients";
                EXPECT_TRUE(lat.boundary(z).empty()) << "dim " << k << ' ' << describe(g);
                EXPECT_FALSE(lat.isBoundaryAt(z, static_cast<int>(k), iv.death, true))
                    << "dim " << k << " [" << iv.birth << ", " << iv.death << ") dies early " << describe(g);
                EXPECT_TRUE(lat.isBoundaryAt(z, static_cast<int>(k), iv.death, false))
                    << "dim " << k << " [" << iv.birth << ", " << iv.death << ") lives on " << describe(g);
                ++checked[k];
                continue;
              }
              ASSERT_EQ(c.coefs.size(), z.size()) << describe(g);
              reftest::LatticeCheck::Terms t;
              for (std::size_t i = 0; i < z.size(); ++i) {
                ASSERT_TRUE(c.coefs[i] >= 1 && c.coefs[i] < p) << c.coefs[i] << " mod " << p;
                t.emplace_back(z[i], c.coefs[i]);
              }
              EXPECT_TRUE(k == 0 ? (c.coefs[0] + c.coefs[1]) % p == 0 : lat.boundary(t, p).empty())
                  << "dim " << k << " mod " << p << ' ' << describe(g);
              EXPECT_FALSE(lat.isBoundaryAt(t, static_cast<int>(k), iv.death, true, p))
                  << "dim " << k << " mod " << p << " [" << iv.birth << ", " << iv.death << ") dies early "
                  << describe(g);
              EXPECT_TRUE(lat.isBoundaryAt(t, static_cast<int>(k), iv.death, false, p))
                  << "dim " << k << " mod " << p << " [" << iv.birth << ", " << iv.death << ") lives on "
                  << describe(g);
              ++checkedZp[k];
            }
          }
          if (trial % 5 == 0)  // the same bytes whatever the thread count
            for (unsigned n : reftest::kThreadCounts) {
              ThreadCountScope scope(n, reftest::kSmallGrain);
              EXPECT_EQ(cycleFiles(gridPersistence(g, quiet, maxDim, located, SIZE_MAX)), cycleFiles(d))
                  << n << " threads mod " << p << ' ' << describe(g);
            }
        }
      }
  for (int k = 0; k <= 3; ++k) {
    EXPECT_GE(checked[k], k == 3 ? 3u : 10u) << "too few cycles of dimension " << k;
    EXPECT_GE(checkedZp[k], k == 3 ? 1u : 10u) << "too few cycles over Z/p of dimension " << k;
  }
}

// --cycles K: the K longest finite intervals of each dimension, the first
// in the file among those of one length, written in the file's order.
TEST(GridCycles, MostPersistentChosenInFileOrder) {
  struct Iv {
    double birth, death;
    bool finite;
  };
  const std::vector<Iv> v = {{0, 1, true}, {0, 3, true}, {1, 3, true}, {2, 4, true}, {-5, 9, true}, {0, 0, false}};
  const struct {
    std::size_t most;
    std::vector<std::size_t> chosen;
    const char* why;
  } cases[] = {
      {1, {4}, "the longest"},
      {2, {1, 4}, "of the two of length 3 the earlier in the file"},
      {3, {1, 2, 4}, "then of the two of length 2 the earlier"},
      {50, {0, 1, 2, 3, 4}, "every finite one, never the one that does not die"},
  };
  for (const auto& c : cases) EXPECT_EQ(mostPersistent(v, c.most), c.chosen) << c.why;
}

// The annulus of examples/cubtop_annulus.txt with its hole filled at 5 and
// 6: the loop born at 3 dies at 6, and its cycle is the boundary of the
// hole, the 8 edges around pixels (1..2, 1..2); the two components born at
// 0 join at 3 through the vertices of those minima.
TEST(GridCycles, HandCheckedAnnulus) {
  GridValues<double> g;
  g.extents = {4, 4};
  g.values = {1, 0, 2, 2, 1, 5, 6, 3, 2, 5, 5, 3, 2, 3, 3, 0};
  std::ostringstream quiet;
  const Diagram<double> d = gridPersistence(g, quiet, -1, false, SIZE_MAX);
  ResultForm form;
  EXPECT_EQ(cycleFileText(d, 1, form, "-1"), "3 6 3,2 5,2 2,3 6,3 2,5 6,5 3,6 5,6\n");
  EXPECT_EQ(cycleFileText(d, 0, form, "-1"), "0 3 4,2 6,8\n");
  form.slowestFirst = true;  // an array's axes: row first
  EXPECT_EQ(cycleFileText(d, 0, form, "-1"), "0 3 2,4 8,6\n");
  EXPECT_EQ(cycleFileText(d, 2, form, "-1"), "");
  const Diagram<double> one = gridPersistence(g, quiet, -1, false, 1);
  EXPECT_EQ(cycleFiles(one), cycleFiles(d));
}

// With values on vertices an axis of one vertex is no axis of the lattice:
// its coordinate is written 0.
TEST(GridCycles, AxisOfOneVertexWrittenAsZero) {
  GridValues<double> g;
  g.onVertices = true;
  g.extents = {1, 3};
  g.values = {0, 2, 1};
  std::ostringstream quiet;
  const Diagram<double> d = gridPersistence(g, quiet, -1, false, SIZE_MAX);
  EXPECT_EQ(cycleFileText(d, 0, ResultForm(), "-1"), "1 2 0,0 0,4\n");
}

// Asked or not, the other files are the same bytes, and only a run that
// asks writes cycle files; K of them are among those of every interval.
TEST(GridCycles, OtherFilesUnchanged) {
  std::mt19937 rng(99);
  for (int trial = 0; trial < 20; ++trial) {
    const GridValues<double> g = randomGrid(rng, 2 + trial % 3, trial % 4 == 0, 1, 4);
    std::ostringstream quiet;
    const Diagram<double> plain = gridPersistence(g, quiet);
    const Diagram<double> d = gridPersistence(g, quiet, -1, false, 3);
    ResultForm form;
    std::vector<std::string> names = resultFileNames(plain, "x", form);
    const std::vector<std::string> with = resultFileNames(d, "x", form);
    ASSERT_EQ(with.size(), names.size() + static_cast<std::size_t>(d.topDim + 1));
    EXPECT_EQ(with.back(), "x_betti.txt");
    EXPECT_EQ(with[names.size() - 1], "x_0_cycles.txt");
    // the chosen three are those of the most persistent, and the cycles of a
    // run that asks for every interval
    const Diagram<double> all = gridPersistence(g, quiet, -1, false, SIZE_MAX);
    for (std::size_t k = 0; k < d.cycles.size(); ++k) {
      const std::vector<std::size_t> pick = mostPersistent(d.intervals[k], 3);
      ASSERT_EQ(d.cycles[k].size(), pick.size());
      for (std::size_t i = 0; i < pick.size(); ++i) {
        EXPECT_EQ(d.cycles[k][i].interval, pick[i]);
        EXPECT_EQ(d.cycles[k][i].cells, all.cycles[k][pick[i]].cells) << describe(g);
      }
    }
    for (long k = 0; k <= plain.topDim; ++k) EXPECT_EQ(intervalFileText(plain, k), intervalFileText(d, k));
  }
}

// On a volume large enough for the gradient's blocks and the chains found
// ahead to be split among threads, the cycle files are the same bytes at
// every thread count, over Z/2 and Z/3 (whose chains ahead carry residues).
TEST(GridCycles, SameBytesAtEveryThreadCountOnAVolume) {
  std::mt19937 rng(5);
  for (int onVertices = 0; onVertices <= 1; ++onVertices) {
    GridValues<double> g;
    g.onVertices = onVertices != 0;
    g.extents = {23, 20, 18};
    for (long i = 0; i < 23 * 20 * 18; ++i) g.values.push_back(rng() % 61 == 0 ? NAN : static_cast<double>(rng() % 40));
    std::ostringstream quiet;
    for (const long p : {2L, 3L}) {
      const ModulusScope field(p);
      std::string first;
      for (unsigned n : reftest::kThreadCounts) {
        ThreadCountScope scope(n, 64);
        const std::string files = cycleFiles(gridPersistence(g, quiet, -1, false, SIZE_MAX));
        if (n == reftest::kThreadCounts[0])
          first = files;
        else
          EXPECT_EQ(files, first) << n << " threads, on vertices " << onVertices << ", mod " << p;
      }
      EXPECT_GT(first.size(), 10000u);
    }
  }
}
