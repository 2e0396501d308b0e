// Coefficients in Z/p: the field's arithmetic, --modulus on the command line,
// the builders' signed incidences (which every odd p relies on), the torsion
// of the projective plane and the Klein bottle, and every engine against the
// Z/p reference on random inputs of several types.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/modulus.h"
#include "cubical/grid_store.h"
#include "rips/flag_store.h"
#include "simplicial/simplicial_toplex.h"
#include "support/cubical_inputs.h"
#include "support/engine_agreement.h"
#include "support/flat_paths.h"
#include "support/pipeline.h"
#include "support/run_program.h"
#include "support/vertex_grid.h"

using namespace morsehom;

namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(MORSEHOM_FIXTURES) + "/" + name);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every result file of a run named `out` in dir, by suffix.
std::string resultFilesOf(const reftest::ScratchDir& dir, const std::string& out) {
  std::string all;
  for (const std::string& f : reftest::resultFiles(dir, out + "_")) all += f + ":\n" + dir.read(out + "_" + f);
  return all;
}

}  // namespace

TEST(Modulus, PrimeFieldArithmetic) {
  for (std::uint32_t p : {3u, 5u, 7u, 65521u}) {
    const PrimeField f{p};
    for (std::uint32_t a = 1; a < p; a += (p < 100 ? 1 : 997)) {
      EXPECT_EQ(f.mul(a, f.inverse(a)), 1u) << a << " mod " << p;
      EXPECT_EQ(f.subMul(a, 1, a), 0u);
    }
    EXPECT_EQ(f.of(-1), p - 1);
    EXPECT_EQ(f.mul(p - 1, p - 1), 1u) << "(-1)^2 without overflow mod " << p;
  }
}

TEST(Modulus, CommandLineTakesPrimesBelow65536) {
  struct Row {
    const char* value;
    int status;
  };
  const Row rows[] = {{"2", 0},     {"3", 0},   {"65521", 0}, {"4", 255},    {"1", 255},  {"0", 255},
                      {"65536", 255}, {"65537", 255}, {"-3", 255}, {"3.0", 255}, {"x", 255}, {"", 255}};
  reftest::ScratchDir dir;
  for (const Row& r : rows) {
    const auto run = reftest::runProgramErr(
        dir, {"cubtop", std::string(MORSEHOM_EXAMPLES) + "/cubtop_annulus.txt", "out", std::string("--modulus=") + r.value});
    EXPECT_EQ(run.status, r.status) << r.value;
    if (r.status == 0) continue;
    const std::string message = "--modulus takes a prime below 65536, not \"" + std::string(r.value) + "\"";
    EXPECT_NE(run.out.find(message), std::string::npos) << run.out;
  }
}

// --modulus 2 is the default: the same bytes, fast paths included.
TEST(Modulus, TwoWritesTheDefaultFiles) {
  const std::vector<std::vector<std::string>> inputs = {
      {"cubtop", "cubtop_annulus.txt"}, {"scubtop", "scubtop_squares.txt"}, {"points", "points_rectangle.csv"},
      {"npy", "npy_ring.npy"},          {"simtop", "simtop_triangles.txt"}, {"rips", "rips_square.txt"},
      {"cubmov", "cubmov_frames.txt"}};
  for (const auto& in : inputs) {
    reftest::ScratchDir dir;
    const std::string file = std::string(MORSEHOM_EXAMPLES) + "/" + in[1];
    ASSERT_EQ(reftest::runProgram(dir, {in[0], file, "plain"}).status, 0) << in[0];
    ASSERT_EQ(reftest::runProgram(dir, {in[0], file, "two", "--modulus", "2"}).status, 0) << in[0];
    const std::string plain = resultFilesOf(dir, "plain");
    EXPECT_FALSE(plain.empty()) << in[0];
    EXPECT_EQ(plain, resultFilesOf(dir, "two")) << in[0];
  }
}

// Torsion: H1 of the projective plane is Z/2, of the Klein bottle Z + Z/2;
// only Z/2 sees it, in H1 and (by duality) in H2. Every engine letter must
// write the same files, and a must be right at p > 2 too.
TEST(Modulus, TorsionOfTheProjectivePlaneAndTheKleinBottle) {
  struct Row {
    const char* fixture;
    const char* p;
    int b0, b1, b2;
  };
  const Row rows[] = {
      {"projective_plane.txt", "2", 1, 1, 1}, {"projective_plane.txt", "3", 1, 0, 0},
      {"projective_plane.txt", "5", 1, 0, 0}, {"klein_bottle.txt", "2", 1, 2, 1},
      {"klein_bottle.txt", "3", 1, 1, 0},     {"klein_bottle.txt", "65521", 1, 1, 0},
  };
  for (const Row& r : rows) {
    reftest::ScratchDir dir;
    dir.write("in.txt", fixture(r.fixture));
    std::string first;
    for (const char* letter : {"a", "e", "r", "c", "s"}) {
      const std::string out = std::string("run") + letter;
      ASSERT_EQ(reftest::runProgram(dir, {"simtop_static", "in.txt", out, letter, "--modulus", r.p}).status, 0);
      const std::string files = resultFilesOf(dir, out);
      if (first.empty()) {
        first = files;
        std::istringstream betti(dir.read(out + "_betti.txt"));
        std::vector<int> row;  // the one birth, 0, then b0 b1 b2
        for (int x; betti >> x;) row.push_back(x);
        EXPECT_EQ(row, (std::vector<int>{0, r.b0, r.b1, r.b2})) << r.fixture << " mod " << r.p;
      }
      EXPECT_EQ(files, first) << r.fixture << " mod " << r.p << " engine " << letter;
    }
  }
}

namespace {

// A triangulated surface's triangles with random births, as simtop reads it.
std::string withRandomBirths(const std::string& staticText, std::mt19937& rng) {
  std::istringstream in(staticText);
  long dim = 0, coords = 0;
  in >> dim >> coords;
  std::ostringstream out;
  out << dim << " " << coords << "\n";
  for (int v; in >> v;) {
    out << v;
    for (long k = 1; k <= dim; ++k) {
      in >> v;
      out << " " << v;
    }
    out << " " << std::uniform_int_distribution<int>(0, 5)(rng) << "\n";
  }
  return out.str();
}

reftest::Builder<int, int> simtopBuilder(const std::string& text) {
  return [text](MComplex<int, int>& mc) {
    std::istringstream in(text);
    SToplex<int, double, int> t;
    return buildSToplexFromFile(in, mc, t, true, false);
  };
}

// Random points in the plane as the flag fast path's input, all edges up to `radius`.
FlagInput<double> randomFlag(std::mt19937& rng, int n, double radius) {
  std::uniform_real_distribution<double> coord(0, 1);
  std::vector<std::pair<double, double>> pts;
  for (int i = 0; i < n; ++i) pts.emplace_back(coord(rng), coord(rng));
  FlagInput<double> f;
  f.vertexBirth.assign(static_cast<std::size_t>(n), 0.0);
  f.maxDim = 2;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) {
      const double d = std::hypot(pts[i].first - pts[j].first, pts[i].second - pts[j].second);
      if (d <= radius) f.edges.push_back({static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(i), d});
    }
  return f;
}

std::string randomDenseGrid(std::mt19937& rng) {
  const int a = std::uniform_int_distribution<int>(2, 4)(rng), b = std::uniform_int_distribution<int>(2, 4)(rng);
  std::ostringstream s;
  s << "2\n" << a << " " << b << "\n";
  for (int i = 0; i < a * b; ++i) s << std::uniform_int_distribution<int>(-1, 4)(rng) << " ";
  return s.str();
}

}  // namespace

TEST(Modulus, EveryEngineMatchesTheZpReferenceOnRandomInputs) {
  for (long p : {3L, 5L}) {
    ModulusScope field(p);
    std::mt19937 rng(static_cast<unsigned>(p));
    for (int trial = 0; trial < 6; ++trial) {
      const std::string what = " mod " + std::to_string(p) + " trial " + std::to_string(trial);
      for (const char* surface : {"projective_plane.txt", "klein_bottle.txt"}) {
        const std::string text = withRandomBirths(fixture(surface), rng);
        reftest::checkAllEngines<int, int>(simtopBuilder(text), false, surface + what, -1,
                                           reftest::flatToplexPath(text, true, true, false));
      }
      const std::string grid = randomDenseGrid(rng);
      reftest::checkAllEngines<int, int>(reftest::denseBuilder(grid), false, grid + what, -1, reftest::denseFast(grid));
      const GridValues<double> vg = reftest::randomVertexGrid<double>(rng, 2 + trial % 2, 4, 6, 0.0, 7);
      reftest::checkAllEngines<int, double>(reftest::vertexGridBuilder(vg), false, reftest::describe(vg) + what);
      const FlagInput<double> flag = randomFlag(rng, 9, 0.6);
      const auto flagBuild = [&flag](MComplex<int, double>& mc) {
        buildFlagStore(flag, mc);
        return true;
      };
      reftest::checkAllEngines<int, double>(flagBuild, false, "flag" + what);
      if (HasFailure()) return;
    }
  }
}

namespace {

// Every boundary coefficient +-1 and the boundary of every boundary zero
// over the integers: what makes a store's chains right over every Z/p.
template <class BT>
::testing::AssertionResult signedIncidences(const MComplex<int, BT>& mc) {
  long cells = 0;
  for (const auto& f : mc.frames)
    for (const auto& l : f.second)
      for (const auto* c : l.second) {
        if (c == nullptr) continue;
        ++cells;
        for (const auto& t : c->bd.links)
          if (t.second != 1 && t.second != -1)
            return ::testing::AssertionFailure() << "a boundary coefficient " << t.second;
        if (!c->bd.getBD().empty()) return ::testing::AssertionFailure() << "the boundary of a boundary is not zero";
      }
  if (cells == 0) return ::testing::AssertionFailure() << "no cells";
  return ::testing::AssertionSuccess();
}

}  // namespace

// The dense, sparse and simplicial toplexes have this check beside their
// tests; these are the stores built from the formats' inputs.
TEST(Modulus, FlagAndGridStoresHaveSignedIncidences) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 5; ++trial) {
    MComplex<int, double> flag;
    buildFlagStore(randomFlag(rng, 8, 0.7), flag);
    EXPECT_TRUE(signedIncidences(flag)) << "flag store, trial " << trial;
    for (bool onVertices : {true, false}) {
      GridValues<double> g = reftest::randomVertexGrid<double>(rng, 1 + trial % 3, 4, 5, 0.0, 0);
      g.onVertices = onVertices;
      MComplex<int, double> grid;
      buildGridStore(g, grid);
      EXPECT_TRUE(signedIncidences(grid)) << reftest::describe(g);
    }
  }
}

// The grid path and the flat store take --locations at p > 2 as at 2: the
// locations files beside the intervals, which are those of the run without.
TEST(Modulus, GridAndSimplicialLocationsAtOddP) {
  for (const char* p : {"3", "7"})
    for (const std::vector<std::string>& in : std::vector<std::vector<std::string>>{
             {"cubtop", "cubtop_annulus.txt"},
             {"npy", "npy_ring.npy"},
             {"image", "image_ring.pgm"},
             {"cubmov", "cubmov_frames.txt"},
             {"simtop", "simtop_triangles.txt"},
             {"nmfsimtop", "nmfsimtop_mixed.txt"}}) {
      reftest::ScratchDir dir;
      const std::string file = std::string(MORSEHOM_EXAMPLES) + "/" + in[1];
      ASSERT_EQ(reftest::runProgram(dir, {in[0], file, "plain", "--modulus", p}).status, 0) << in[0];
      ASSERT_EQ(reftest::runProgram(dir, {in[0], file, "at", "--modulus", p, "--locations"}).status, 0) << in[0];
      std::string intervals;
      for (const std::string& f : reftest::resultFiles(dir, "at_"))
        if (f.find("locations") == std::string::npos) intervals += f + ":\n" + dir.read("at_" + f);
      EXPECT_EQ(intervals, resultFilesOf(dir, "plain")) << in[0] << " mod " << p;
      EXPECT_NE(dir.read("at_0_locations.txt"), "") << in[0] << " mod " << p;
    }
}
