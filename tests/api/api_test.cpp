// The public library against the program's own result files: the same bytes
// from the in-memory functions as from the command line, whichever engine.
#include <morsehom/morsehom.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/parallel.h"

namespace mh = morsehom::api;

namespace {

std::string fileText(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string example(const std::string& name) { return std::string(MORSEHOM_EXAMPLES) + "/" + name; }

void sameFiles(const mh::Result& r, const std::string& expectedBase, const std::string& type = std::string()) {
  EXPECT_EQ(mh::bettiFileText(r, type), fileText(expectedBase + "_betti.txt"));
  for (long k = 0; k <= r.topDim; ++k)
    EXPECT_EQ(mh::intervalFileText(r, k, type), fileText(expectedBase + "_" + std::to_string(k) + ".txt")) << "dimension " << k;
  std::ifstream beyond(expectedBase + "_" + std::to_string(r.topDim + 1) + ".txt");
  EXPECT_FALSE(beyond.good()) << "the program wrote more dimensions";
}

struct RunCase {
  const char* type;
  const char* file;
  const char* expected;
};

class RunMatchesFiles : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunMatchesFiles, EveryEngineWritesTheSameBytes) {
  const RunCase& c = GetParam();
  for (const char* engine : {"a", "e", "r", "c", "s"}) {
    mh::Options o;
    o.engine = engine;
    sameFiles(mh::run(c.type, example(c.file), o), example(std::string("expected/") + c.expected), c.type);
  }
}

// A file of each family: grids, flag complexes, simplices; a real-valued and
// an integer one; a result with -1 among the births is not among them.
INSTANTIATE_TEST_SUITE_P(Examples, RunMatchesFiles,
                         ::testing::Values(RunCase{"npy", "npy_ring.npy", "npy_ring"},
                                           RunCase{"cubtop", "cubtop_annulus.txt", "cubtop_annulus"},
                                           RunCase{"points", "points_rectangle.csv", "points_rectangle"},
                                           RunCase{"nmfsimtop", "nmfsimtop_mixed.txt", "nmfsimtop_mixed"},
                                           RunCase{"rips", "rips_square.txt", "rips_square"}));

TEST(Library, ArraysGiveTheFilesOfTheirFormats) {
  // points_rectangle.csv and distance_rectangle.txt, held in memory.
  const std::vector<double> points = {0, 0, 3, 0, 3, 4, 0, 4};
  mh::ArrayRef p;
  p.data = points.data();
  p.shape = {4, 2};
  sameFiles(mh::rips(p, mh::Options()), example("expected/points_rectangle"), "points");
  const std::vector<double> d = {0, 3, 5, 4, 3, 0, 4, 5, 5, 4, 0, 3, 4, 5, 3, 0};
  mh::ArrayRef m;
  m.data = d.data();
  m.shape = {4, 4};
  sameFiles(mh::ripsFromDistances(m, mh::Options()), example("expected/distance_rectangle"), "distance");
  mh::SparseDistances s;
  s.points = 4;
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) {
      s.rows.push_back(i);
      s.cols.push_back(j);
      s.values.push_back(d[i * 4 + j]);
    }
  sameFiles(mh::ripsFromDistances(s, mh::Options()), example("expected/distance_rectangle"), "distance");
  // without the births: the same interval files, no Betti rows
  mh::Options noBirths;
  noBirths.births = false;
  for (const mh::Result& r :
       {mh::rips(p, noBirths), mh::ripsFromDistances(m, noBirths), mh::ripsFromDistances(s, noBirths)}) {
    EXPECT_TRUE(r.births.empty());
    for (long k = 0; k <= r.topDim; ++k)
      EXPECT_EQ(mh::intervalFileText(r, k, "points"),
                fileText(example("expected/points_rectangle_") + std::to_string(k) + ".txt"));
  }
}

TEST(Library, NeverDyingIsWrittenAsInfWhereMinusOneIsABirth) {
  const std::vector<double> v = {-1, 2, -1};
  mh::ArrayRef a;
  a.data = v.data();
  a.shape = {3};
  const mh::Result r = mh::cubical(a, mh::Options());
  EXPECT_EQ(mh::intervalFileText(r, 0), "-1 2\n-1 inf\n");
}

// npy_ring.npy held in memory under the grid limits: the files the program
// writes for it with the same options, which run() reads back.
TEST(Library, GridLimitsWriteTheProgramsFiles) {
  const double nan = std::nan("");
  const std::vector<double> ring = {0.5, 0.5,  0.5,  0.5, 0.5, 0.5, 2.25, 2.25, 2.25, 0.5,
                                    0.5, 2.25, nan, 2.25, 0.5, 0.5, 0.5,  0.5,  0.5,  0.5};
  mh::ArrayRef a;
  a.data = ring.data();
  a.shape = {4, 5};
  struct Case {
    const char* name;
    bool superlevel, vertices;
    double threshold;
    long maxDim;
    int threads;
  };
  const Case cases[] = {{"superlevel", true, false, mh::Options::kNone, -1, 0},
                        {"superlevel above 1", true, false, 1, -1, 2},
                        {"below 1", false, false, 1, -1, 0},
                        {"superlevel vertices above 1", true, true, 1, -1, 1},
                        {"H0 only, superlevel", true, false, mh::Options::kNone, 0, 3}};
  for (const Case& c : cases) {
    mh::Options o;
    o.superlevel = c.superlevel;
    o.vertices = c.vertices;
    o.threshold = c.threshold;
    o.maxDim = c.maxDim;
    o.threads = c.threads;
    o.betti = true;
    const mh::Result got = mh::cubical(a, o), want = mh::run("npy", example("npy_ring.npy"), o);
    EXPECT_EQ(got.superlevel, c.superlevel) << c.name;
    EXPECT_EQ(got.intervals.size(), want.intervals.size()) << c.name;
    EXPECT_EQ(mh::bettiFileText(got, "npy"), mh::bettiFileText(want, "npy")) << c.name;
    for (long k = 0; k < static_cast<long>(want.intervals.size()); ++k)
      EXPECT_EQ(mh::intervalFileText(got, k, "npy"), mh::intervalFileText(want, k, "npy")) << c.name << " H" << k;
  }
  // The program's bytes: values shown as given, rows from the highest value down.
  mh::Options o;
  o.superlevel = true;
  const mh::Result r = mh::cubical(a, o);
  EXPECT_EQ(mh::intervalFileText(r, 0, "npy"), "2.25 inf\n");
  EXPECT_EQ(mh::intervalFileText(r, 1, "npy"), "0.5 inf\n");
  EXPECT_EQ(mh::bettiFileText(r, "npy"), "\n 2.25 1 0 0 \n 0.5 1 1 0 ");
}

// The command line's --periodic, --modulus and --locations on the array in
// memory: what the program writes for the file with the same options.
TEST(Library, PeriodicModulusAndLocationsAreTheProgramsFiles) {
  const double nan = std::nan("");
  const std::vector<double> ring = {0.5, 0.5,  0.5,  0.5, 0.5, 0.5, 2.25, 2.25, 2.25, 0.5,
                                    0.5, 2.25, nan, 2.25, 0.5, 0.5, 0.5,  0.5,  0.5,  0.5};
  mh::ArrayRef a;
  a.data = ring.data();
  a.shape = {4, 5};
  struct Case {
    const char* name;
    std::vector<bool> periodic;
    bool every;
    int modulus;
    bool locations, superlevel, vertices;
  };
  const Case cases[] = {{"every axis wraps", {}, true, 2, false, false, false},
                        {"the rows wrap", {true, false}, false, 2, false, false, false},
                        {"the columns wrap, superlevel", {false, true}, false, 2, false, true, false},
                        {"Z/3", {}, false, 3, false, false, false},
                        {"Z/5 on a torus, vertices", {}, true, 5, false, false, true},
                        {"locations", {}, false, 2, true, false, false},
                        {"locations, superlevel vertices", {}, false, 2, true, true, true}};
  for (const Case& c : cases) {
    mh::Options o;
    o.periodic = c.periodic;
    o.periodicEvery = c.every;
    o.modulus = c.modulus;
    o.locations = c.locations;
    o.superlevel = c.superlevel;
    o.vertices = c.vertices;
    o.betti = true;
    const mh::Result got = mh::cubical(a, o), want = mh::run("npy", example("npy_ring.npy"), o);
    ASSERT_EQ(got.intervals.size(), want.intervals.size()) << c.name;
    EXPECT_EQ(mh::bettiFileText(got, "npy"), mh::bettiFileText(want, "npy")) << c.name;
    for (long k = 0; k < static_cast<long>(want.intervals.size()); ++k)
      EXPECT_EQ(mh::intervalFileText(got, k, "npy"), mh::intervalFileText(want, k, "npy")) << c.name << " H" << k;
    EXPECT_EQ(got.locations, want.locations) << c.name;
    EXPECT_EQ(got.locationAxes, c.locations ? 2u : 0u) << c.name;
  }
  // The ring on a torus lacking its centre: a punctured torus, its two loops
  // born with the frame and never filled, no cavity.
  mh::Options torus;
  torus.periodicEvery = true;
  const mh::Result t = mh::cubical(a, torus);
  EXPECT_EQ(mh::intervalFileText(t, 1, "npy"), "0.5 inf\n0.5 inf\n");
  EXPECT_EQ(mh::intervalFileText(t, 2, "npy"), "");
  mh::Options wrong;
  wrong.periodic = {true, false, true};
  EXPECT_THROW(mh::cubical(a, wrong), mh::InputError);
}

// Calls at once over different fields, on the explicit store and off it,
// give what each gives alone (the store's cells share one pool: the calls
// on it take turns).
TEST(Library, CallsAtOnceKeepTheirOwnModulus) {
  // RP^2: over Z/2 a class of H1 and one of H2 never die; over Z/3 the
  // last triangle kills the first instead.
  const std::vector<std::int64_t> tris = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 1, 5,
                                          1, 2, 4, 2, 3, 5, 1, 3, 4, 1, 3, 5, 2, 4, 5};
  mh::SimplexList s;
  s.vertices = tris;
  for (std::size_t k = 0; k <= 10; ++k) s.starts.push_back(3 * k);
  for (int k = 0; k < 10; ++k) s.births.push_back(k);
  const auto counts = [&](int p) {
    mh::Options o;
    o.modulus = p;
    const mh::Result r = mh::simplicial(s, o);
    std::string c;
    for (long k = 0; k <= r.topDim; ++k) c += "H" + std::to_string(k) + ": " + mh::intervalFileText(r, k);
    return c;
  };
  const std::string two = counts(2), three = counts(3);
  EXPECT_EQ(two, "H0: 0 -1\nH1: 6 8\n5 -1\nH2: 9 -1\n");
  EXPECT_EQ(three, "H0: 0 -1\nH1: 6 8\n5 9\nH2: ");
  // and beside them the explicit store of a wrapped grid and the flag path over Z/5
  const std::vector<double> grid = {0, 5, 1, 2, 3, 4, 7, 6, 8};
  mh::ArrayRef g;
  g.data = grid.data();
  g.shape = {3, 3};
  const std::vector<double> square = {0, 0, 1, 0, 1, 1, 0, 1};
  mh::ArrayRef pts;
  pts.data = square.data();
  pts.shape = {4, 2};
  const auto others = [&](int which) {
    mh::Options o;
    o.periodicEvery = which == 0;
    o.modulus = which == 0 ? 2 : 5;
    const mh::Result r = which == 0 ? mh::cubical(g, o) : mh::rips(pts, o);
    std::string c;
    for (long k = 0; k < static_cast<long>(r.intervals.size()); ++k) c += mh::intervalFileText(r, k) + "|";
    return c;
  };
  const std::string torus = others(0), rips = others(1);
  std::vector<std::string> got(8);
  const auto task = [&](std::size_t i) { return i % 4 < 2 ? counts(i % 4 == 0 ? 2 : 3) : others(static_cast<int>(i % 4 - 2)); };
  const auto want = [&](std::size_t i) { return i % 4 == 0 ? two : i % 4 == 1 ? three : i % 4 == 2 ? torus : rips; };
  std::vector<std::thread> calls;
  for (std::size_t i = 0; i < got.size(); ++i) calls.emplace_back([&, i] { got[i] = task(i); });
  for (std::thread& t : calls) t.join();
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want(i)) << i;
}

// A simplicial complex's locations and cycles name vertices by the caller's
// ids (here not dense, not in their order), each simplex's increasing; the
// lists taken over give the same and are freed.
TEST(Library, SimplicialLocationsAndCyclesByTheCallersIds) {
  // a hollow triangle 30-10-20 closed at 2 by the edge 20-30 and filled at 5
  mh::SimplexList s{{30, 10, 10, 20, 20, 30, 10, 30, 20}, {0, 2, 4, 6, 9}, {0, 1, 2, 5}};
  mh::Options o;
  o.locations = true;
  o.cycles = true;
  for (int threads : {1, 4}) {
    o.threads = threads;
    mh::SimplexList taken = s;
    const mh::Result r = mh::simplicial(std::move(taken), o);
    EXPECT_TRUE(taken.vertices.empty() && taken.births.empty()) << threads;
    ASSERT_EQ(r.intervals.size(), 3u);
    ASSERT_EQ(r.intervals[1].size(), 1u);
    EXPECT_EQ(r.intervals[1][0].birth, 2);
    EXPECT_EQ(r.intervals[1][0].death, 5);
    using Rows = std::vector<std::vector<std::int64_t>>;
    EXPECT_EQ(r.vertexLocations[0], (Rows{{30, -1, -1}}));
    EXPECT_EQ(r.vertexLocations[1], (Rows{{20, 30, 10, 20, 30}}));
    ASSERT_EQ(r.cycles.size(), 3u);
    ASSERT_EQ(r.cycles[1].size(), 1u);
    EXPECT_EQ(r.cycles[1][0].width, 2u);
    EXPECT_EQ(r.cycles[1][0].cells, (std::vector<std::int64_t>{10, 20, 10, 30, 20, 30}));
    EXPECT_EQ(r.cycles[1][0].coefficients, (std::vector<std::int64_t>{1, 1, 1}));
    const mh::Result same = mh::simplicial(s, o);
    EXPECT_EQ(same.vertexLocations, r.vertexLocations);
  }
  // Over Z/3 the same simplices, their coefficients for the ids increasing:
  // a[10,20] + b[10,30] + c[20,30] is a cycle where c = a and b = -a.
  o.modulus = 3;
  const mh::Result z3 = mh::simplicial(s, o);
  ASSERT_EQ(z3.cycles[1].size(), 1u);
  EXPECT_EQ(z3.cycles[1][0].cells, (std::vector<std::int64_t>{10, 20, 10, 30, 20, 30}));
  const std::vector<std::int64_t>& c = z3.cycles[1][0].coefficients;
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0], c[2]);
  EXPECT_EQ((c[0] + c[1]) % 3, 0);
  EXPECT_NE(c[0] % 3, 0);
}

// Calls at once, each with its own thread count, give what each gives alone
// (run under ThreadSanitizer in CI: no state is shared between calls).
TEST(Library, CallsAtOnceKeepTheirOwnThreadCounts) {
  std::vector<std::vector<double>> grids(4, std::vector<double>(160 * 150));
  std::uint64_t x = 88172645463325252ull;
  for (auto& g : grids)
    for (double& v : g) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      v = static_cast<double>(x % 1000);
    }
  auto compute = [&](std::size_t i, int threads) {
    mh::ArrayRef a;
    a.data = grids[i].data();
    a.shape = {160, 150};
    mh::Options o;
    o.threads = threads;
    o.superlevel = i % 2 == 1;
    return mh::intervalFileText(mh::cubical(a, o), 1);
  };
  const morsehom::ThreadCountScope smallTasks(0, 512);  // small grids split into blocks as large ones do
  std::vector<std::string> alone, together(grids.size());
  for (std::size_t i = 0; i < grids.size(); ++i) alone.push_back(compute(i, 1));
  std::vector<std::thread> calls;
  for (std::size_t i = 0; i < grids.size(); ++i)
    calls.emplace_back([&, i] { together[i] = compute(i, static_cast<int>(1 + 2 * i)); });
  for (std::thread& t : calls) t.join();
  EXPECT_EQ(together, alone);
}

// Rips cocycles fill cycles[1], a chain of edges per H1 interval in order;
// the values themselves are checked against the program's files in Python.
TEST(Library, RipsCocyclesAreOnePerH1Interval) {
  // a hexagon: one hole, born with its sides (1) and filled at sqrt 3
  std::vector<double> x;
  for (int i = 0; i < 6; ++i) {
    x.push_back(std::cos(i * std::acos(-1.0) / 3));
    x.push_back(std::sin(i * std::acos(-1.0) / 3));
  }
  mh::ArrayRef a;
  a.data = x.data();
  a.shape = {6, 2};
  for (int p : {2, 3}) {
    mh::Options o;
    o.cycles = true;
    o.modulus = p;
    const mh::Result r = mh::rips(a, o);
    ASSERT_GE(r.intervals.size(), 2u);
    ASSERT_EQ(r.intervals[1].size(), 1u) << p;
    ASSERT_EQ(r.cycles.size(), 2u);
    ASSERT_EQ(r.cycles[1].size(), 1u);
    const mh::Chain& c = r.cycles[1][0];
    EXPECT_EQ(c.interval, 0u);
    EXPECT_EQ(c.width, 2u);
    ASSERT_EQ(c.cells.size(), 2 * c.coefficients.size());
    ASSERT_FALSE(c.coefficients.empty());
    for (std::size_t i = 0; i < c.coefficients.size(); ++i) {
      EXPECT_LT(c.cells[2 * i], c.cells[2 * i + 1]);
      EXPECT_GE(c.coefficients[i], 1);
      EXPECT_LT(c.coefficients[i], p);
    }
  }
}

TEST(Library, ErrorsAreTheirTypes) {
  const std::vector<double> v = {0, 1};
  mh::ArrayRef a;
  a.data = v.data();
  a.shape = {2};
  for (int p : {0, 1, 4, 65537}) {
    mh::Options o;
    o.modulus = p;
    EXPECT_THROW(mh::cubical(a, o), mh::InputError) << p;
  }
  for (int threads : {-1, 1025}) {
    mh::Options t;
    t.threads = threads;
    EXPECT_THROW(mh::cubical(a, t), mh::InputError) << threads;
  }
  EXPECT_THROW(mh::run("npy", example("no_such.npy"), mh::Options()), mh::FileError);
  EXPECT_THROW(mh::run("npy", example("cubtop_annulus.txt"), mh::Options()), mh::InputError);
  std::atomic<bool> stop{true};
  mh::Options stopped;
  stopped.interrupt = &stop;
  EXPECT_THROW(mh::cubical(a, stopped), mh::Interrupted);
  EXPECT_THROW(mh::run("npy", example("npy_ring.npy"), stopped), mh::Interrupted);
  // The program's streams are given back after an interruption.
  EXPECT_NO_THROW(mh::run("npy", example("npy_ring.npy"), mh::Options()));
}

}  // namespace
