#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/parallel.h"
#include "cubical/grid_persistence.h"
#include "persistence/diagram_formats.h"
#include "persistence/location_text.h"
#include "persistence/result_writer.h"
#include "support/thread_counts.h"

using namespace morsehom;

namespace {

// Few distinct values, so that births and deaths tie across many cells, and
// some cells absent.
GridValues<double> randomGrid(std::mt19937& rng, int axes, bool onVertices) {
  GridValues<double> g;
  g.onVertices = onVertices;
  std::size_t n = 1;
  for (int a = 0; a < axes; ++a) {
    g.extents.push_back(1 + static_cast<long>(rng() % (axes >= 3 ? 4 : 7)));
    n *= static_cast<std::size_t>(g.extents.back());
  }
  for (std::size_t i = 0; i < n; ++i)
    g.values.push_back(rng() % 9 == 0 ? NAN : static_cast<double>(rng() % 5));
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

}  // namespace

// The value at each reported cell is the birth (the death) exactly, and the
// intervals are those of a run without locations, in the same order.
TEST(GridLocations, ReportedCellsHoldTheBirthAndDeath) {
  std::mt19937 rng(2029);
  for (int axes = 1; axes <= 4; ++axes)
    for (int onVertices = 0; onVertices <= 1; ++onVertices)
      for (int trial = 0; trial < 60; ++trial) {
        const GridValues<double> g = randomGrid(rng, axes, onVertices != 0);
        std::ostringstream quiet;
        const Diagram<double> plain = gridPersistence(g, quiet);
        const Diagram<double> d = gridPersistence(g, quiet, -1, true);
        ASSERT_EQ(plain.intervals.size(), d.intervals.size()) << describe(g);
        ASSERT_EQ(d.at.size(), d.intervals.size()) << describe(g);
        for (std::size_t k = 0; k < d.intervals.size(); ++k) {
          ASSERT_EQ(d.at[k].size(), 2 * d.intervals[k].size()) << describe(g);
          for (std::size_t i = 0; i < d.intervals[k].size(); ++i) {
            const auto& iv = d.intervals[k][i];
            const auto& p = plain.intervals[k][i];
            EXPECT_TRUE(iv.birth == p.birth && iv.finite == p.finite && (!iv.finite || iv.death == p.death))
                << describe(g);
            const std::uint64_t b = d.at[k][2 * i], e = d.at[k][2 * i + 1];
            ASSERT_LT(b, g.values.size()) << "dim " << k << ' ' << describe(g);
            EXPECT_EQ(g.values[b], iv.birth) << "dim " << k << ' ' << describe(g);
            if (!iv.finite) {
              EXPECT_EQ(e, Diagram<double>::kNoSlot) << describe(g);
              continue;
            }
            ASSERT_LT(e, g.values.size()) << "dim " << k << ' ' << describe(g);
            EXPECT_EQ(g.values[e], iv.death) << "dim " << k << ' ' << describe(g);
          }
        }
        if (trial % 6 == 0)  // the same cells whatever the thread count
          for (unsigned n : reftest::kThreadCounts) {
            ThreadCountScope scope(n, reftest::kSmallGrain);
            EXPECT_EQ(gridPersistence(g, quiet, -1, true).at, d.at) << n << " threads " << describe(g);
          }
      }
}

// In a 2 x 3 image the component born at (row 0, column 2) joins the one of
// the minimum at (0, 0) through the diagonal pixel (1, 1), of value 3; the
// latter never dies. Arrays are written row first.
TEST(GridLocations, WrittenInTheInputsAxisOrder) {
  GridValues<double> g;
  g.extents = {3, 2};  // first axis fastest: 3 columns, 2 rows
  g.values = {0, 5, 1, 4, 3, 2};
  std::ostringstream quiet;
  const Diagram<double> d = gridPersistence(g, quiet, -1, true);
  ResultForm form;
  form.locations = true;
  form.never = NeverDies::Inf;
  form.format = ResultFormat::Csv;
  form.slowestFirst = true;
  EXPECT_EQ(csvText(d, form),
            "dim,birth,death,birth_x,birth_y,death_x,death_y\n"
            "0,1,3,0,2,1,1\n"
            "0,0,inf,0,0,,\n");
  form.slowestFirst = false;
  EXPECT_EQ(locationFileText(d, 0, form), "2 0 1 1\n0 0\n");
  std::ostringstream lines;
  writeIntervalLines(d, lines, form = ResultForm());
  EXPECT_EQ(lines.str(), "0 1 3\n0 0 inf\n");  // not asked: not written
  form.locations = true;
  std::ostringstream located;
  writeIntervalLines(d, located, form);
  EXPECT_EQ(located.str(), "0 1 3 2 0 1 1\n0 0 inf 0 0\n");
}

// A run that does not ask for locations writes the bytes it wrote before,
// whether or not the diagram carries them.
TEST(GridLocations, FilesWithoutThemUnchanged) {
  std::mt19937 rng(77);
  for (int trial = 0; trial < 20; ++trial) {
    const GridValues<double> g = randomGrid(rng, 2 + trial % 2, trial % 4 == 0);
    std::ostringstream quiet;
    const Diagram<double> plain = gridPersistence(g, quiet);
    const Diagram<double> d = gridPersistence(g, quiet, -1, true);
    for (ResultFormat f : {ResultFormat::Text, ResultFormat::Csv}) {
      ResultForm form;
      form.format = f;
      EXPECT_EQ(resultFileNames(plain, "x", form), resultFileNames(d, "x", form));
      EXPECT_EQ(csvText(plain, form), csvText(d, form)) << describe(g);
      for (long k = 0; k <= plain.topDim; ++k) EXPECT_EQ(intervalFileText(plain, k, form), intervalFileText(d, k, form));
    }
  }
}
