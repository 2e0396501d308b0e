// The grid's gradient and ranks on their own: pairs, acyclic paths and the
// Euler characteristic on random grids, the same gradient for every block
// split and thread count, and the parallel ranking as the serial one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "cubical/grid_gradient.h"
#include "cubical/grid_morse_complex.h"
#include "cubical/grid_ranks.h"
#include "support/cubical_inputs.h"
#include "support/thread_counts.h"
#include "support/vertex_grid.h"

using namespace morsehom;

struct GradientShape {
  bool onVertices;
  int axes, maxExtent, distinct, absentOneIn;
};

void PrintTo(const GradientShape& s, std::ostream* os) {
  *os << (s.onVertices ? "vertices, " : "cubes, ") << s.axes << " axes to " << s.maxExtent << ", " << s.distinct
      << " values, absent 1 in " << s.absentOneIn;
}

class GradientInvariants : public ::testing::TestWithParam<GradientShape> {};

// Pairs are mutual, one dimension apart and of one birth; the gradient paths
// have no cycle; the critical cells have the Euler characteristic of the
// complex.
TEST_P(GradientInvariants, AcyclicOneBirthPerPairEuler) {
  const GradientShape s = GetParam();
  std::mt19937 rng(300 + 11 * s.axes + s.distinct + (s.onVertices ? 1 : 0));
  for (int trial = 0; trial < 20 && !HasFailure(); ++trial) {
    GridValues<int> gv = reftest::randomVertexGrid<int>(rng, s.axes, s.maxExtent, s.distinct, 0, s.absentOneIn);
    gv.onVertices = s.onVertices;
    const std::string what = reftest::describe(gv);
    std::vector<int> births;
    std::vector<std::uint32_t> rank;
    grid_detail::rankBirths(gv, births, rank);
    std::vector<long> cubes;
    for (long e : gv.extents) cubes.push_back(s.onVertices ? e - 1 : e);
    GridLattice g;
    ASSERT_TRUE(g.init(cubes));
    const GridGradient grad = buildGridGradient(g, rank, s.onVertices);
    GridMorseComplex mc(g, grad, rank, s.onVertices);
    EXPECT_EQ(grad.unsettled, 0u) << what;
    long euler = 0, criticalEuler = 0;
    std::vector<int> indegree(g.cells, 0);
    std::vector<std::vector<std::uint64_t>> next(g.cells);
    for (std::uint64_t c = 0; c < g.cells; ++c) {
      const std::uint8_t st = grad.state[c];
      if (st == kAbsent) continue;
      const int dim = g.dimOf(c);
      euler += dim % 2 ? -1 : 1;
      if (st == kCritical) {
        criticalEuler += dim % 2 ? -1 : 1;
        continue;
      }
      const std::uint64_t q = grad.partner(c, g);
      ASSERT_LT(q, g.cells) << what;
      ASSERT_NE(grad.state[q], kAbsent) << what;
      ASSERT_EQ(grad.partner(q, g), c) << what;
      ASSERT_EQ(std::abs(g.dimOf(q) - dim), 1) << what;
      ASSERT_EQ(mc.birthRank(q), mc.birthRank(c)) << what;
      if (g.dimOf(q) != dim + 1) continue;
      // a path step: from c through its coface q to every other face of q
      std::uint64_t x[kGridMaxAxes];
      g.coords(q, x);
      for (int a = 0; a < g.axes; ++a)
        if (x[a] & 1)
          for (std::uint64_t f : {q - g.stride[a], q + g.stride[a]})
            if (f != c && grad.state[f] != kAbsent) {
              next[c].push_back(f);
              ++indegree[f];
            }
    }
    EXPECT_EQ(criticalEuler, euler) << what;
    std::vector<std::uint64_t> ready;
    for (std::uint64_t c = 0; c < g.cells; ++c)
      if (indegree[c] == 0) ready.push_back(c);
    std::uint64_t seen = 0;
    while (!ready.empty()) {
      const std::uint64_t c = ready.back();
      ready.pop_back();
      ++seen;
      for (std::uint64_t f : next[c])
        if (--indegree[f] == 0) ready.push_back(f);
    }
    EXPECT_EQ(seen, g.cells) << "gradient paths form a cycle: " << what;
  }
}

INSTANTIATE_TEST_SUITE_P(Grids, GradientInvariants,
                         ::testing::Values(GradientShape{false, 1, 10, 3, 4}, GradientShape{false, 2, 7, 4, 0},
                                           GradientShape{false, 2, 7, 50, 5}, GradientShape{false, 3, 5, 3, 6},
                                           GradientShape{false, 3, 5, 100, 0}, GradientShape{false, 4, 3, 20, 7},
                                           GradientShape{true, 1, 10, 3, 4}, GradientShape{true, 2, 7, 4, 0},
                                           GradientShape{true, 2, 7, 50, 5}, GradientShape{true, 3, 5, 3, 6},
                                           GradientShape{true, 3, 5, 100, 0}, GradientShape{true, 4, 3, 20, 7}));

// The parallel ranking gives the serial ranking's births and ranks: whole
// values of a narrow range (the table), of a wide one (the sort), reals with
// NaN, single floats and doubles that are floats (keys of 4 bytes), doubles
// apart by less than a float tells, and absent cells.
TEST(GridRanks, AsTheSerialRankingAtEveryThreadCount) {
  std::mt19937 rng(31);
  auto check = [](const auto& gv, const std::string& what) {
    using BT = typename std::decay_t<decltype(gv.values)>::value_type;
    std::vector<BT> wantBirths, births;
    std::vector<std::uint32_t> wantRank, rank;
    grid_detail::rankBirths(gv, wantBirths, wantRank);
    for (unsigned threads : reftest::kThreadCounts) {
      ThreadCountScope scope(threads, reftest::kSmallGrain);
      rankGridValues(gv, births, rank);
      EXPECT_EQ(births, wantBirths) << what << ", " << threads << " threads";
      EXPECT_EQ(rank, wantRank) << what << ", " << threads << " threads";
    }
  };
  for (int trial = 0; trial < 10 && !HasFailure(); ++trial) {
    GridValues<int> narrow = reftest::randomVertexGrid<int>(rng, 1 + trial % 3, 6, 9, -3, trial % 2 ? 4 : 0);
    check(narrow, "narrow " + reftest::describe(narrow));
    GridValues<long> wide;
    wide.extents = narrow.extents;
    wide.present = narrow.present;
    for (int v : narrow.values) wide.values.push_back(static_cast<long>(v) * 1000000007L);
    check(wide, "wide " + reftest::describe(narrow));
    GridValues<double> real = reftest::randomVertexGrid<double>(rng, 1 + trial % 3, 6, 9, -1.5, 0);
    for (double& v : real.values)
      if (rng() % 5 == 0) v = std::nan("");
    check(real, "real " + reftest::describe(real));    GridValues<float> single;  // radix keys of 4 bytes, negatives among them
    single.extents = real.extents;
    for (double v : real.values) single.values.push_back(static_cast<float>(v));
    check(single, "float " + reftest::describe(real));
    // doubles a float key would tie: every key of 8 bytes
    GridValues<double> fine = real;
    for (double& v : fine.values) v += (rng() % 2) * std::ldexp(1.0, -40);
    check(fine, "fine " + reftest::describe(fine));
  }
  GridValues<double> none;
  none.extents = {2};
  none.values = {std::nan(""), std::nan("")};
  check(none, "all absent");
}

// Zero and minus zero are one birth, written as the one met first in index
// order (as the serial ranking keeps it): a sort that is not stable, or one
// that keeps the last of a run, would print the other sign.
TEST(GridRanks, EqualValuesKeepTheFirstInIndexOrder) {
  struct Case {
    std::vector<double> values;
    bool minusZeroFirst;
  };
  const std::vector<Case> cases = {
      {{0.0, -0.0, 1.0, -0.0}, false},
      {{-0.0, 0.0, 1.0, 0.0}, true},
      {{2.0, std::nan(""), -0.0, 0.0, -1.0, 0.0}, true},
  };
  for (const Case& c : cases)
    for (unsigned threads : reftest::kThreadCounts) {
      ThreadCountScope scope(threads, 1);
      GridValues<double> gv;
      gv.extents = {static_cast<long>(c.values.size())};
      gv.values = c.values;
      std::vector<double> births;
      std::vector<std::uint32_t> rank;
      rankGridValues(gv, births, rank);
      const auto zero = std::find(births.begin(), births.end(), 0.0);
      ASSERT_NE(zero, births.end());
      EXPECT_EQ(std::signbit(*zero), c.minusZeroFirst) << threads << " threads";
      for (std::size_t i = 0; i < c.values.size(); ++i)
        if (c.values[i] == 0.0) {
          EXPECT_EQ(rank[i], static_cast<std::uint32_t>(zero - births.begin()));
        }
    }
}

// The gradient is settled owner by owner, so every split into blocks of
// planes, every first owner and every thread count give the same gradient;
// and the persistence built on it writes the same files.
TEST_P(GradientInvariants, OneGradientForEveryBlockSplitAndThreadCount) {
  const GradientShape s = GetParam();
  std::mt19937 rng(700 + 11 * s.axes + s.distinct + (s.onVertices ? 1 : 0));
  for (int trial = 0; trial < 10 && !HasFailure(); ++trial) {
    GridValues<int> gv = reftest::randomVertexGrid<int>(rng, s.axes, s.maxExtent, s.distinct, 0, s.absentOneIn);
    gv.onVertices = s.onVertices;
    const std::string what = reftest::describe(gv);
    std::vector<int> births;
    std::vector<std::uint32_t> rank;
    grid_detail::rankBirths(gv, births, rank);
    std::vector<long> cubes;
    for (long e : gv.extents) cubes.push_back(s.onVertices ? e - 1 : e);
    GridLattice g;
    ASSERT_TRUE(g.init(cubes));
    const std::uint64_t firstOwner = trial % 3 == 0 ? 0 : rng() % (rank.size() + 1);
    GridGradient whole;
    {
      ThreadCountScope one(1);
      whole = buildGridGradient(g, rank, s.onVertices, firstOwner, ~std::uint64_t(0) >> 1);
    }
    for (unsigned threads : reftest::kThreadCounts)
      for (std::uint64_t planes : {0, 1, 2, 3}) {
        ThreadCountScope scope(threads, reftest::kSmallGrain);
        const GridGradient split = buildGridGradient(g, rank, s.onVertices, firstOwner, planes);
        const std::string how = what + ", " + std::to_string(threads) + " threads, " + std::to_string(planes) +
                                " planes, first owner " + std::to_string(firstOwner);
        EXPECT_EQ(split.state, whole.state) << how;
        EXPECT_EQ(split.order, whole.order) << how;
        EXPECT_EQ(split.critical, whole.critical) << how;
        EXPECT_EQ(split.topDim, whole.topDim) << how;
        EXPECT_EQ(split.unsettled, 0u) << how;
      }
    // A block given a copy of its ranks plus one plane each side, and nothing
    // else, settles its cells as the whole grid does.
    const grid_gradient_detail::OwnerFrame frame(g, s.onVertices);
    const std::uint64_t P = frame.plane(), planes = frame.planes();
    for (std::uint64_t z = 0; z < planes; z += 2) {
      const std::uint64_t lo = (z == 0 ? 0 : z - 1) * P, hi = std::min(planes, z + 3) * P;
      const std::vector<std::uint32_t> slab(rank.begin() + static_cast<long>(lo), rank.begin() + static_cast<long>(hi));
      GridBlockInput in;
      in.ownerBegin = std::max(z * P, std::min<std::uint64_t>(firstOwner, std::min(planes, z + 2) * P));
      in.ownerEnd = std::min(planes, z + 2) * P;
      in.rankBase = lo;
      in.ranks = slab.data();
      in.rankCount = slab.size();
      const GridBlockOutput o = settleGridBlock(frame, in);
      for (std::uint64_t i = 0; i < o.state.size(); ++i)
        if (o.state[i] != kAbsent) {
          ASSERT_EQ(o.state[i], whole.state[o.cellBase + i]) << what << ", block at plane " << z;
          ASSERT_EQ(o.order[i], whole.order[o.cellBase + i]) << what << ", block at plane " << z;
        }
    }
    EXPECT_TRUE(reftest::sameFilesAtEveryThreadCount<int>([&] {
      std::ostringstream quiet;
      return gridPersistence(gv, quiet);
    })) << what;
  }
}
