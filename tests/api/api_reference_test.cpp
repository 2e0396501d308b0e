// The library's grids against the independent reference reduction on random
// small arrays: C and Fortran order, wrapped axes named in the array's axis
// order, fields Z/2, Z/3 and Z/5 (a grid has no torsion: every field gives
// the reference's Z/2 intervals).
#include <morsehom/morsehom.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/grid_columns.h"
#include "support/reference_persistence.h"

namespace mh = morsehom::api;

namespace {

reftest::IntervalSets<double> setsOf(const mh::Result& r) {
  reftest::IntervalSets<double> s;
  for (std::size_t k = 0; k < r.intervals.size(); ++k)
    for (const mh::Interval& iv : r.intervals[k]) s[static_cast<long>(k)].emplace_back(iv.birth, std::isinf(iv.death) ? -1.0 : iv.death);
  for (auto& d : s) std::sort(d.second.begin(), d.second.end());
  return s;
}

reftest::IntervalSets<double> nonEmpty(reftest::IntervalSets<double> s) {
  for (auto it = s.begin(); it != s.end();) it = it->second.empty() ? s.erase(it) : std::next(it);
  return s;
}

TEST(LibraryReference, PeriodicGridsOverEveryFieldAreTheReferences) {
  std::mt19937 rng(20261225);
  for (int trial = 0; trial < 120; ++trial) {
    const std::size_t axes = 1 + rng() % 3;
    std::vector<std::int64_t> shape;
    std::size_t n = 1;
    for (std::size_t a = 0; a < axes; ++a) {
      shape.push_back(1 + static_cast<std::int64_t>(rng() % 4));
      n *= static_cast<std::size_t>(shape.back());
    }
    std::vector<double> values(n);
    for (double& v : values) v = rng() % 10 == 0 ? std::nan("") : static_cast<double>(rng() % 6) / 4;
    const bool fortran = rng() % 2 == 0, vertices = rng() % 3 == 0;
    std::vector<bool> periodic(axes);
    for (std::size_t a = 0; a < axes; ++a) periodic[a] = rng() % 2 == 0;
    const int modulus = std::vector<int>{2, 3, 5}[rng() % 3];

    // The reference's grid: first axis fastest, as the values lie in memory.
    reftest::Grid g;
    reftest::GridLimitsRef lim;
    for (std::size_t a = 0; a < axes; ++a) {
      const std::size_t axis = fortran ? a : axes - 1 - a;  // the array's axis that is the grid's axis a
      g.extents.push_back(static_cast<long>(shape[axis]));
      if (periodic[axis]) lim.periodic |= 1u << a;
    }
    g.values = values;
    const reftest::Persistence<double> want = reftest::reduce(reftest::gridColumns(g, vertices, lim));

    mh::ArrayRef ref;
    ref.data = values.data();
    ref.shape = shape;
    ref.fortranOrder = fortran;
    mh::Options o;
    o.periodic = periodic;
    o.vertices = vertices;
    o.modulus = modulus;
    std::ostringstream what;
    what << "trial " << trial << ": " << axes << " axes" << (fortran ? " Fortran" : " C") << (vertices ? " vertices" : "")
         << " modulus " << modulus << " wrap mask " << lim.periodic;
    EXPECT_EQ(nonEmpty(setsOf(mh::cubical(ref, o))), nonEmpty(want.intervals)) << what.str();
  }
}

}  // namespace
