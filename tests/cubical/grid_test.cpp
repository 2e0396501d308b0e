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
#include "cubical/grid_persistence.h"
#include "cubical/grid_ranks.h"
#include "cubical/grid_reader.h"
#include "support/cubical_inputs.h"
#include "support/engine_agreement.h"
#include "support/thread_counts.h"
#include "support/vertex_grid.h"

using namespace morsehom;

namespace {

template <class BT>
reftest::FastPath<BT> fastOf(const GridValues<BT>& g) {
  return [g](Diagram<BT>& d) {
    auto run = [&g] {
      std::ostringstream quiet;
      return gridPersistence(g, quiet);
    };
    d = run();
    EXPECT_TRUE(reftest::sameFilesAtEveryThreadCount<BT>(run)) << reftest::describe(g);
    return true;
  };
}

}  // namespace

struct VertexShape {
  int axes, maxExtent, distinct, absentOneIn;
};

void PrintTo(const VertexShape& s, std::ostream* os) {
  *os << s.axes << " axes to " << s.maxExtent << ", " << s.distinct << " values, absent 1 in " << s.absentOneIn;
}

class VertexGridAgreement : public ::testing::TestWithParam<VertexShape> {};

// Values on vertices: the fast path against the store built cell by cell,
// every engine letter and the reference; births from -2 (zero and negative).
TEST_P(VertexGridAgreement, FastPathMatchesTheExplicitStore) {
  const VertexShape s = GetParam();
  std::mt19937 rng(900 + 31 * s.axes + s.distinct + 7 * s.absentOneIn);
  for (int trial = 0; trial < 10 && !HasFailure(); ++trial) {
    const GridValues<int> g = reftest::randomVertexGrid<int>(rng, s.axes, s.maxExtent, s.distinct, -2, s.absentOneIn);
    reftest::checkAllEngines<int, int>(reftest::vertexGridBuilder(g), false, reftest::describe(g), -1, fastOf(g));
  }
}

INSTANTIATE_TEST_SUITE_P(Grids, VertexGridAgreement,
                         ::testing::Values(VertexShape{1, 12, 4, 0}, VertexShape{1, 12, 4, 4},
                                           VertexShape{2, 6, 3, 0}, VertexShape{2, 7, 40, 0},
                                           VertexShape{2, 7, 5, 5}, VertexShape{3, 4, 3, 0},
                                           VertexShape{3, 4, 60, 6}, VertexShape{4, 3, 4, 0},
                                           VertexShape{4, 3, 30, 8}));

// Real-valued births take the same path.
TEST(VertexGridAgreement, RealBirths) {
  std::mt19937 rng(4242);
  for (int trial = 0; trial < 10 && !HasFailure(); ++trial) {
    const GridValues<double> g = reftest::randomVertexGrid<double>(rng, 2 + trial % 2, 4, 9, -1.5, 5);
    reftest::checkAllEngines<int, double>(reftest::vertexGridBuilder(g), false, reftest::describe(g), -1,
                                          fastOf(g));
  }
}

// The outside of a grid with holes of absent cubes: a ring around a hole
// keeps its class, two rings keep two, and a grid of nothing is empty.
TEST(GridPersistence, HolesOfAbsentCubesKeepTheirCycles) {
  struct Case {
    const char* name;
    std::string file;
    long essential1;
  };
  const Case cases[] = {
      {"ring", "2\n3 3\n1 1 1 1 -1 1 1 1 1", 1},
      {"two rings", "2\n5 3\n1 1 1 1 1 1 -1 1 -1 1 1 1 1 1 1", 2},
      {"hole open to the outside", "2\n3 3\n1 1 1 1 -1 -1 1 1 1", 0},
      {"shell around a cavity", "3\n3 3 3\n1 1 1 1 1 1 1 1 1  1 1 1 1 -1 1 1 1 1  1 1 1 1 1 1 1 1 1", 0},
  };
  for (const Case& c : cases) {
    Diagram<int> d;
    ASSERT_TRUE(reftest::denseFast(c.file)(d)) << c.name;
    long essential = 0;
    for (const auto& iv : d.intervals[1]) essential += !iv.finite;
    EXPECT_EQ(essential, c.essential1) << c.name;
    reftest::checkAllEngines<int, int>(reftest::denseBuilder(c.file), false, c.name, -1, reftest::denseFast(c.file));
  }
  GridValues<int> none;
  none.extents = {3, 2};
  none.values.assign(6, 5);
  none.present.assign(6, 0);
  std::ostringstream quiet;
  const Diagram<int> d = gridPersistence(none, quiet);
  EXPECT_EQ(d.topDim, 0);
  EXPECT_TRUE(d.births.empty());
  EXPECT_TRUE(d.intervals[0].empty());
}

// A grid the budget cannot hold is refused before anything is allocated.
TEST(GridPersistence, OverBudgetThrowsBeforeAllocating) {
  const std::uint64_t saved = memoryBudgetCeiling();
  memoryBudgetCeiling() = 1 << 20;
  GridValues<int> g;
  g.extents = {300, 300};
  g.values.assign(90000, 1);
  std::ostringstream quiet;
  EXPECT_THROW(gridPersistence(g, quiet), MemoryBudgetExceeded);
  // births past the budget, whatever the header says
  std::string many = "1 1000000";
  for (int i = 0; i < 300000; ++i) many += " 1";
  std::istringstream in(many);
  GridValues<int> read;
  long count = 0;
  EXPECT_THROW(readCubtopGrid(in, read, quiet, count), MemoryBudgetExceeded);
  memoryBudgetCeiling() = saved;
}

// Hostile grid files through the program: the default (the grid path) and
// engine "s" end with the same status and, when they write, the same files.
TEST(GridProgram, HostileFilesAgreeWithEngineS) {
  reftest::expectAgreementOnEveryRow({
      {"cubtop", "1 4 -2147483648 2147483647 0 -2147483648", 0, "births at both ends of int, 1-D"},
      {"cubtop", "2 2 2 2147483647 -2147483648 -2147483648 2147483647", 0, "births at both ends of int, 2-D"},
      {"cubtop", "4 2 1 2 1 -2147483648 2147483647 2147483647 -2147483648", 0, "the same, axes of extent 1"},
      {"cubtop", "1 3 2147483648 1 2", 0, "a birth past int stops the reading, as extraction does"},
      {"cubtop", "2 2147483647 2147483647", 0, "a huge header and no births: an empty complex, no memory"},
      {"cubtop", "2 100000 100000 1 2 3", 0, "a huge header and three births: what they cost"},
      {"cubtop", "3 9223372036854775807 9223372036854775807 2 1 2", 0, "cubes past 64 bits, two births"},
      {"cubtop", "1 99999999999999999999 1", 253, "an extent past long"},
      {"cubtop", "9223372036854775807 1", 253, "axes without extents"},
      {"scubtop", "1 2147483646 0 2147483647 1", 253, "an anchor with no lattice point above it"},
      {"scubtop", "2 2147483647 2147483647 1 2147483646 2147483647 -2147483648", 253, "the same in 2-D"},
      {"scubtop", "1 2147483647 -1 2147483646 3", 0, "a skipped record may sit at the edge"},
      {"scubtop", "1 -2147483648 0 -2147483647 1", 0, "anchors at the bottom of int"},
      {"scubtop", "1 2147483647 5 -2147483648 3", 253, "far anchors, one at the top"},
      {"scubtop", "1 2147483646 5 -2147483648 3", 0, "far anchors: a box of 2^32 left to the explicit store"},
      {"scubtop", "2 0 0 -2147483648 1 0 2147483647 0 1 0 1 1 2147483647", 0, "births at both ends of int"},
      {"scubtop", "1 2147483648 1 0 1", 0, "a coordinate past int ends the records"},
      {"cubmov", "2 2147483647 0 1 2147483646 0 2", 0, "movie frames at the top of int"},
  });
}

// Births that stop early: the rest of the grid is absent, and the warning
// says how far reading got and what stopped it.
TEST(CubtopGridReader, ShortOrBadBirthsWarn) {
  struct Case {
    const char* file;
    long read;
    const char* warning;
  };
  const Case cases[] = {
      {"2 2 2 1 2 3 4", 4, ""},
      {"2 2 2 1 2", 2, "\nRead 2 births of 4; reading stopped at end of file, the rest of the grid is absent.\n"},
      {"2 2 2 1 2.5 3 4", 2, "\nRead 2 births of 4; reading stopped at \".5\", the rest of the grid is absent.\n"},
      {"2 2 2 1 x 3 4", 1, "\nRead 1 births of 4; reading stopped at \"x\", the rest of the grid is absent.\n"},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.file);
    GridValues<int> g;
    std::ostringstream warn;
    long read = 0;
    ASSERT_EQ(readCubtopGrid(in, g, warn, read), GridRead::Ok) << c.file;
    EXPECT_EQ(read, c.read) << c.file;
    EXPECT_EQ(warn.str(), c.warning) << c.file;
    reftest::checkAllEngines<int, int>(reftest::denseBuilder(c.file), false, c.file, -1, reftest::denseFast(c.file));
  }
}

// A header commits to nothing by itself: a grid whose births stop early is
// cropped to the cubes read, so it costs what they cost; the files are those
// of the cropped grid written out in full.
TEST(CubtopGridReader, ShortGridsCostWhatTheirCubesCost) {
  const std::uint64_t saved = memoryBudgetCeiling();
  memoryBudgetCeiling() = std::uint64_t(1) << 30;
  std::istringstream in("2 10000 10000 1 0 -1 3");
  GridValues<int> g;
  std::ostringstream warn;
  long read = 0;
  ASSERT_EQ(readCubtopGrid(in, g, warn, read), GridRead::Ok);
  memoryBudgetCeiling() = saved;
  EXPECT_EQ(g.extents, (std::vector<long>{4, 1}));
  EXPECT_EQ(g.values.size(), 4u);
  Diagram<int> cropped, small;
  std::ostringstream quiet;
  cropped = gridPersistence(g, quiet);
  ASSERT_TRUE(reftest::denseFast("2 4 1 1 0 -1 3")(small));
  EXPECT_TRUE(reftest::sameFiles(cropped, small));
}

// Real births on top cubes: the same intervals as whole births, shifted.
TEST(GridPersistence, RealBirthsOnCubesFollowWholeOnes) {
  std::mt19937 rng(515);
  for (int trial = 0; trial < 20 && !HasFailure(); ++trial) {
    GridValues<int> whole = reftest::randomVertexGrid<int>(rng, 1 + trial % 4, 5, 6, -2, 5);
    whole.onVertices = false;
    GridValues<double> real;
    real.extents = whole.extents;
    real.present = whole.present;
    for (int v : whole.values) real.values.push_back(v + 0.25);
    std::ostringstream quiet;
    const Diagram<int> a = gridPersistence(whole, quiet);
    const Diagram<double> b = gridPersistence(real, quiet);
    ASSERT_EQ(a.topDim, b.topDim) << reftest::describe(whole);
    ASSERT_EQ(a.intervals.size(), b.intervals.size());
    for (std::size_t k = 0; k < a.intervals.size(); ++k) {
      ASSERT_EQ(a.intervals[k].size(), b.intervals[k].size()) << reftest::describe(whole);
      for (std::size_t i = 0; i < a.intervals[k].size(); ++i) {
        EXPECT_EQ(a.intervals[k][i].birth + 0.25, b.intervals[k][i].birth);
        EXPECT_EQ(a.intervals[k][i].finite, b.intervals[k][i].finite);
        if (a.intervals[k][i].finite) {
          EXPECT_EQ(a.intervals[k][i].death + 0.25, b.intervals[k][i].death);
        }
      }
    }
    EXPECT_EQ(a.bettiTable(), b.bettiTable());
  }
}

// Four axes remember the flows of the cells their boundaries pass; once the
// memory for that is spent, what is remembered still serves and the rest is
// walked again. Either way the same answer.
TEST(GridPersistence, RememberedFlowsGiveTheWalkedAnswer) {
  std::mt19937 rng(4444);
  std::uniform_int_distribution<int> birth(-1, 6);
  for (int trial = 0; trial < 6; ++trial) {
    GridValues<int> g;
    g.onVertices = true;
    g.extents = {4, 5, 3, 6};
    for (int i = 0; i < 4 * 5 * 3 * 6; ++i) g.values.push_back(birth(rng));
    g.present.assign(g.values.size(), 1);
    for (std::size_t i = 0; i < g.values.size(); ++i)
      if (g.values[i] == -1) g.present[i] = 0;
    std::ostringstream quiet;
    const Diagram<int> plenty = gridPersistence(g, quiet);
    const std::uint64_t saved = memoryBudgetCeiling();
    memoryBudgetCeiling() = 60000;  // the grid fits; a hundred flows or so do
    const Diagram<int> scarce = gridPersistence(g, quiet);
    memoryBudgetCeiling() = saved;
    EXPECT_TRUE(reftest::sameFiles(plenty, scarce)) << trial;
    reftest::checkAllEngines<int, int>(reftest::vertexGridBuilder(g), false, "4 axes", -1, fastOf(g));
    ModulusScope field(3);  // the signed flows remembered, and walked once the room is spent
    const Diagram<int> plentyZp = gridPersistence(g, quiet);
    memoryBudgetCeiling() = 60000;
    const Diagram<int> scarceZp = gridPersistence(g, quiet);
    memoryBudgetCeiling() = saved;
    EXPECT_TRUE(reftest::sameFiles(plentyZp, scarceZp)) << trial << " mod 3";
    reftest::checkAllEngines<int, int>(reftest::vertexGridBuilder(g), false, "4 axes mod 3", -1, fastOf(g));
  }
}

// A broken gradient (here one pairing a cell twice, so that paths go round)
// must end every walk with an internal error, not run on: on a line of three
// cubes, v0 e1 v2 e3 v4 e5 v6.
TEST(GridMorseComplex, WalksOnACyclicGradientStop) {
  GridLattice g;
  ASSERT_TRUE(g.init({3}));
  const std::vector<std::uint32_t> rank(3, 0);
  const auto up = static_cast<std::uint8_t>(kPairedBase), down = static_cast<std::uint8_t>(kPairedBase + 1);
  auto gradient = [&](std::vector<std::pair<std::uint64_t, std::uint8_t>> states) {
    GridGradient grad;
    grad.state.assign(g.cells, kCritical);
    grad.order.assign(g.cells, 0);
    for (const auto& s : states) grad.state[s.first] = s.second;
    return grad;
  };
  {  // v2 and v4 both pair with e3: down from either reaches the other
    const GridGradient grad = gradient({{2, up}, {4, down}});
    GridMorseComplex mc(g, grad, rank, false);
    std::vector<std::uint32_t> root = {0, GridMorseComplex::kNone - 1, GridMorseComplex::kNone - 1, 1};  // v0, v6 critical
    EXPECT_THROW(mc.settleVertexPaths(root, GridMorseComplex::kNone - 1), std::logic_error);
    std::vector<std::uint64_t> faces;
    EXPECT_THROW(mc.morseBoundary(1, faces), std::logic_error);
    EXPECT_THROW(mc.rememberedBoundary(1, faces), std::logic_error);
  }
  {  // e1 and e3 both pair with v2: up from either reaches the other
    const GridGradient grad = gradient({{1, up}, {3, down}});
    GridMorseComplex mc(g, grad, rank, false);
    std::vector<std::uint32_t> target = {GridMorseComplex::kNone, GridMorseComplex::kNone, 0};  // e5 critical
    EXPECT_THROW(mc.settleCubePaths(target, GridMorseComplex::kNone, 0, [](std::uint64_t, int, bool) { return 0u; }),
                 std::logic_error);
  }
}

// With three axes the Morse chains are found ahead, in batches on the
// threads: batches of a few cells (the small grain), facets the dual graph
// kept out (absent cubes leave holes whose facets it pairs), values on cubes
// and on vertices; every thread count writes the files of one.
TEST(GridPersistence, ChainsFoundAheadWriteOneSetOfFiles) {
  std::mt19937 rng(32);
  for (int trial = 0; trial < 12 && !HasFailure(); ++trial) {
    GridValues<int> gv = reftest::randomVertexGrid<int>(rng, 3, 7, trial % 2 ? 6 : 400, 0, trial % 3 == 0 ? 0 : 5);
    gv.onVertices = trial % 4 >= 2;
    EXPECT_TRUE(reftest::sameFilesAtEveryThreadCount<int>([&] {
      std::ostringstream quiet;
      return gridPersistence(gv, quiet);
    })) << reftest::describe(gv);
  }
}

// ---------------------------------------------------------------- over Z/p

namespace {

// The cubtop file of a grid's values (absent: -1) and the grid the reader
// makes of it, for the values-on-cubes side of the Z/p cases.
std::string cubtopText(const GridValues<int>& g) {
  std::ostringstream s;
  s << g.extents.size() << "\n";
  for (long e : g.extents) s << e << " ";
  s << "\n";
  for (std::size_t i = 0; i < g.values.size(); ++i)
    s << ((g.present.empty() || g.present[i]) ? g.values[i] : -1) << " ";
  return s.str() + "\n";
}

}  // namespace

// Over Z/p the grid path gives the Z/p reference's intervals and engine s's
// files, at every thread count: values on vertices and on cubes, 1 to 4
// axes, ties (few values) and absent cells. p = 2 is the path as it was.
TEST(GridOverZp, FastPathMatchesTheZpReference) {
  struct Row {
    long p;
    bool onVertices;
    int axes, maxExtent, distinct, absentOneIn;
  };
  const Row rows[] = {{2, false, 3, 4, 3, 5}, {2, true, 3, 4, 40, 0}, {3, false, 1, 12, 3, 4}, {3, true, 1, 12, 4, 0},
                      {3, false, 2, 7, 3, 5},  {3, true, 2, 7, 40, 0},  {3, false, 3, 5, 4, 6},  {3, true, 3, 5, 60, 6},
                      {3, false, 4, 3, 4, 0},  {3, true, 4, 3, 30, 8},  {5, false, 3, 5, 3, 0},  {5, true, 3, 5, 5, 5},
                      {5, true, 4, 3, 4, 0},   {7, false, 3, 6, 200, 7}, {7, true, 2, 6, 3, 0},  {7, false, 4, 3, 30, 0}};
  for (const Row& r : rows) {
    ModulusScope field(r.p);
    std::mt19937 rng(static_cast<unsigned>(700 + 13 * r.p + 5 * r.axes + r.distinct + (r.onVertices ? 1 : 0)));
    for (int trial = 0; trial < 8 && !HasFailure(); ++trial) {
      GridValues<int> g = reftest::randomVertexGrid<int>(rng, r.axes, r.maxExtent, r.distinct, 0, r.absentOneIn);
      const std::string what = "mod " + std::to_string(r.p) + " " + reftest::describe(g);
      if (r.onVertices) {
        reftest::checkAllEngines<int, int>(reftest::vertexGridBuilder(g), false, what, -1, fastOf(g));
        continue;
      }
      const std::string text = cubtopText(g);
      std::istringstream in(text);
      std::ostringstream quiet;
      long read = 0;
      GridValues<int> cubes;
      ASSERT_EQ(readCubtopGrid(in, cubes, quiet, read), GridRead::Ok) << what;
      reftest::checkAllEngines<int, int>(reftest::denseBuilder(text), false, what, -1, fastOf(cubes));
    }
  }
}

// The signed Morse boundaries make a chain complex: the boundary of every
// critical cell's boundary is zero (modulo a prime large enough that these
// grids' coefficients are integers), an edge's boundary has coefficients
// adding up to zero, and read modulo 2 each boundary is the Z/2 walk's.
TEST(GridOverZp, MorseBoundaryOfABoundaryIsZero) {
  const PrimeField f{65521};
  const auto parityOf = [&](std::uint32_t r) { return (r < f.p / 2 ? r : f.p - r) % 2 == 1; };
  std::mt19937 rng(2718);
  for (int axes = 2; axes <= 4; ++axes)
    for (bool onVertices : {false, true})
      for (int trial = 0; trial < 6; ++trial) {
        GridValues<int> gv = reftest::randomVertexGrid<int>(rng, axes, axes == 4 ? 4 : 6, trial % 2 ? 3 : 50, 0,
                                                            trial % 3 == 0 ? 0 : 6);
        gv.onVertices = onVertices;
        const std::string what = reftest::describe(gv);
        std::vector<int> births;
        std::vector<std::uint32_t> rank;
        grid_detail::rankBirths(gv, births, rank);
        if (births.empty()) continue;
        std::vector<long> cubes;
        for (long e : gv.extents)
          if (!onVertices || e > 1) cubes.push_back(onVertices ? e - 1 : e);
        GridLattice g;
        ASSERT_TRUE(g.init(cubes));
        const GridGradient grad = buildGridGradient(g, rank, onVertices);
        GridMorseComplex mc(g, grad, rank, onVertices);
        const std::vector<GridMorseComplex::Critical> crit = mc.criticalCells();
        for (int k = 1; k < static_cast<int>(crit.size()); ++k)
          for (const std::uint64_t c : crit[static_cast<std::size_t>(k)].cells) {
            std::vector<ZpTerm<std::uint64_t>> bd, twice, step;
            mc.signedMorseBoundary(c, f, bd);
            if (axes == 4) {  // where the flows passed are remembered
              std::vector<ZpTerm<std::uint64_t>> remembered;
              mc.signedRememberedBoundary(c, f, remembered);
              ASSERT_EQ(remembered.size(), bd.size()) << what;
              for (std::size_t i = 0; i < bd.size(); ++i)
                EXPECT_TRUE(remembered[i].face == bd[i].face && remembered[i].coef == bd[i].coef) << what;
            }
            std::vector<std::uint64_t> odd, oddOfSigned;
            mc.morseBoundary(c, odd);
            for (const auto& t : bd)
              if (parityOf(t.coef)) oddOfSigned.push_back(t.face);
            EXPECT_EQ(oddOfSigned, odd) << "dimension " << k << " cell " << c << ": " << what;
            if (k == 1) {
              std::uint32_t sum = 0;
              for (const auto& t : bd) sum = (sum + t.coef) % f.p;
              EXPECT_EQ(sum, 0u) << "edge " << c << ": " << what;
              continue;
            }
            for (const auto& t : bd) {
              step.clear();
              mc.signedMorseBoundary(t.face, f, step);
              for (const auto& u : step) twice.push_back({u.face, f.mul(t.coef, u.coef)});
            }
            combineTerms(twice, f);
            EXPECT_TRUE(twice.empty()) << "dimension " << k << " cell " << c << ": " << what;
          }
        if (HasFailure()) return;
      }
}
