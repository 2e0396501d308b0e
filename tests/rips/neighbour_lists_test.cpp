// Neighbour lists filled from the pairs directly must be the lists built
// from the readers' edge list, at every thread count: the persistence and
// every file written from it depend on their order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/parallel.h"
#include "formats/distance_matrix.h"
#include "formats/lower_distance.h"
#include "formats/point_cloud.h"
#include "formats/rips_options.h"
#include "rips/flag_persistence.h"
#include "rips/neighbour_lists.h"
#include "support/pipeline.h"

namespace morsehom {
namespace {

// Counts and degrees are compared with ASSERT before the entries, because the inner loop indexes
// both lists by the degrees of want. A failed ASSERT leaves only this helper, so the calling test
// goes on to its next case.
void expectSameLists(const NeighbourLists<double>& got, const NeighbourLists<double>& want, const std::string& what) {
  ASSERT_EQ(got.vertexCount(), want.vertexCount()) << what;
  ASSERT_EQ(got.edgeCount(), want.edgeCount()) << what;
  for (std::uint32_t v = 0; v < want.vertexCount(); ++v) {
    ASSERT_EQ(got.degree(v), want.degree(v)) << what << " vertex " << v;
    for (std::uint64_t k = 0; k < want.degree(v); ++k) {
      EXPECT_EQ(got.begin(v)[k], want.begin(v)[k]) << what << " vertex " << v;
      // the same bits: -0 and 0 would compare equal
      EXPECT_EQ(std::signbit(got.birthAt(got.begin(v) + k)), std::signbit(want.birthAt(want.begin(v) + k)));
      EXPECT_EQ(got.birthAt(got.begin(v) + k), want.birthAt(want.begin(v) + k)) << what << " vertex " << v;
    }
  }
}

// Points on a few values, so that distances tie; some coincide (distance 0,
// also -0 in a difference).
std::vector<double> tiedPoints(std::size_t n, std::size_t d, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> v(-2, 2);
  std::vector<double> x(n * d);
  // Coordinates are multiples of 0.5 from -1 to 1, exact in binary, so equal distances tie
  // exactly. In the plane this leaves 25 positions: 61 points must therefore repeat some.
  for (double& c : x) c = 0.5 * v(rng);
  return x;
}

TEST(NeighbourListsFromPairs, PointsGiveTheListsOfTheEdgeListAtEveryThreadCount) {
  struct Case {
    std::size_t n, d;
    double threshold;
    const char* why;
  };
  const Case cases[] = {
      {0, 2, HUGE_VAL, "no point"},
      {1, 2, HUGE_VAL, "one point, no edge"},
      {2, 1, HUGE_VAL, "one edge"},
      {3, 2, 0.0, "only coincident points join"},
      {17, 2, HUGE_VAL, "every pair"},
      {40, 3, 1.0, "a threshold on ties"},
      {61, 2, 0.7, "more rows than blocks, uneven"},
  };
  for (const Case& c : cases) {
    const std::vector<double> x = tiedPoints(c.n, c.d, static_cast<unsigned>(c.n));
    RipsOptions opt;
    opt.threshold = c.threshold;
    const FlagInput<double> f = flagFromPoints(x.data(), c.n, c.d, opt);
    // Below two points the expected lists are default constructed instead of built from f, so a
    // graph of one point must report the same vertex count as lists made from nothing. The
    // reference is built once, before any thread count is set, and serves every count.
    const NeighbourLists<double> want = c.n >= 2 ? NeighbourLists<double>(f) : NeighbourLists<double>();
    for (unsigned threads : {1u, 2u, 3u, 4u, 7u}) {
      const ThreadCountScope scope(threads);
      const RipsGraph g = ripsGraphFromPoints(x.data(), c.n, c.d, opt);
      const std::string what = std::string(c.why) + ", threads " + std::to_string(threads);
      expectSameLists(g.graph, want, what);
      EXPECT_EQ(g.input.vertexBirth, f.vertexBirth) << what;
      EXPECT_EQ(g.input.maxDim, f.maxDim) << what;
      // The pairs live in g.graph alone. The edge list of the input stays empty and has to be
      // asked for with edgeList().
      EXPECT_TRUE(g.input.edges.empty()) << what;
      // listed again for the explicit stores: the reader's order
      const auto es = g.graph.edgeList();
      // The sizes must agree before the loop, which indexes f.edges by positions of es.
      ASSERT_EQ(es.size(), f.edges.size()) << what;
      for (std::size_t k = 0; k < es.size(); ++k) {
        EXPECT_EQ(es[k].u, f.edges[k].u) << what;
        EXPECT_EQ(es[k].v, f.edges[k].v) << what;
        EXPECT_EQ(es[k].birth, f.edges[k].birth) << what;
      }
    }
  }
}

TEST(NeighbourListsFromPairs, UnjoinedPairsAndNegativeZeroAsTheReaderHasThem) {
  // a distance matrix with inf (never joined), a -0 and a NaN-free threshold
  const std::size_t n = 5;
  const double inf = HUGE_VAL;
  // The table is symmetric, so the order in which a pair is asked for does not matter. A threshold
  // of 2 leaves out 1 2 (3) and 3 4 (5) beside the infinite pairs; at 0 the only candidate left is
  // 0 3, whose birth is -0, and expectSameLists checks that its sign survives.
  const double m[n][n] = {{0, 1, inf, -0.0, 2},
                          {1, 0, 3, inf, inf},
                          {inf, 3, 0, 1, 2},
                          {-0.0, inf, 1, 0, 5},
                          {2, inf, 2, 5, 0}};
  const auto dist = [&m](std::uint64_t i, std::uint64_t j) { return m[i][j]; };
  for (double threshold : {inf, 2.0, 0.0}) {
    RipsOptions opt;
    opt.threshold = threshold;
    const NeighbourLists<double> want(formats::flagFromDistances(n, opt, dist));
    for (unsigned threads : {1u, 2u, 4u}) {
      const ThreadCountScope scope(threads);
      expectSameLists(formats::ripsGraphFromDistances(n, opt, dist).graph, want,
                      "threshold " + std::to_string(threshold) + ", threads " + std::to_string(threads));
    }
  }
}

TEST(NeighbourListsFromPairs, DistanceFilesGiveTheListsOfTheirEdgeLists) {
  // ties, an unjoined pair (inf) and a -0 in both layouts of one matrix
  const char* lower = "1\n2 inf\n-0 1 2\n1 1 2 3\n";
  // Row i of the lower layout holds the distances to the points before it, so its third line "-0 1
  // 2" is the start of row 3 here. The entries above the diagonal mirror those below it.
  const char* full = "0 1 2 -0 1\n1 0 inf 1 1\n2 inf 0 2 2\n-0 1 2 0 3\n1 1 2 3 0\n";
  for (double threshold : {HUGE_VAL, 1.0}) {
    RipsOptions opt;
    opt.threshold = threshold;
    for (unsigned threads : {1u, 3u}) {
      const ThreadCountScope scope(threads);
      // Each reader consumes its stream, so each of the four calls gets its own copy of the text.
      std::istringstream a(lower), b(lower), c(full), d(full);
      std::ostringstream warn;
      expectSameLists(readLowerDistanceGraph(a, opt).graph, NeighbourLists<double>(readLowerDistance(b, opt)),
                      "lower-distance");
      expectSameLists(readDistanceMatrixGraph(c, opt, warn).graph,
                      NeighbourLists<double>(readDistanceMatrix(d, opt, warn)), "distance");
    }
  }
}

TEST(NeighbourListsFromPairs, ThrowsWhatTheFirstFailingPairInRowOrderThrows) {
  // pairs (i, j) with i + j == 9 fail, each with its own message; the first
  // in row order is (5, 4), whichever block or thread meets another first
  const std::uint64_t n = 40;
  // With i > j the failing pairs are 5,4 6,3 7,2 8,1 9,0 and the first pair of each row from 31 to
  // 39. Those late rows let a thread that starts far down fail at once, while the expected error
  // is still in row 5. The difference is unsigned and does not wrap as long as i > j.
  const auto pair = [](std::uint64_t i, std::uint64_t j, double& birth) {
    if (i + j == 9 || (i > 30 && j == 0)) throw std::runtime_error(std::to_string(i) + "," + std::to_string(j));
    birth = double(i - j);
    return true;
  };
  for (unsigned threads : {1u, 2u, 4u, 8u}) {
    const ThreadCountScope scope(threads);
    try {
      NeighbourLists<double>::fromPairs(n, pair);
      // Reached only when fromPairs returns normally, which would otherwise pass unnoticed.
      ADD_FAILURE() << "nothing thrown, threads " << threads;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "5,4") << "threads " << threads;
    }
  }
}

TEST(NeighbourListsFromPairs, RefusesListsBeyondTheMemoryBudget) {
  const std::uint64_t saved = memoryBudgetCeiling();
  // The ceiling is state shared with whatever runs later in the process, so the old value is put
  // back below. EXPECT_THROW does not leave the test when it fails, which keeps that last line
  // reachable.
  memoryBudgetCeiling() = 4096;
  const auto all = [](std::uint64_t, std::uint64_t, double& birth) {
    birth = 1;
    return true;
  };
  // 200 vertices have 200 * 199 / 2 = 19900 pairs, all joined here: even one byte for each would
  // pass the 4096 allowed.
  EXPECT_THROW(NeighbourLists<double>::fromPairs(200, all), MemoryBudgetExceeded);
  memoryBudgetCeiling() = saved;
}

// The graph's path writes the edge list's files; without every birth it
// gives the same intervals and no Betti rows.
TEST(FlagGraphPersistence, WritesTheFilesOfTheEdgeListsPath) {
  const struct {
    std::size_t n, d;
    long dim;
    double threshold;
  } cases[] = {{30, 2, 1, HUGE_VAL}, {36, 3, 2, HUGE_VAL}, {40, 2, 2, 1.0}, {25, 3, 3, 1.5}};
  std::ostringstream progress;
  for (const auto& c : cases) {
    const std::vector<double> x = tiedPoints(c.n, c.d, static_cast<unsigned>(c.n + c.d));
    RipsOptions opt;
    opt.dim = c.dim;
    opt.threshold = c.threshold;
    const Diagram<double> want = flagPersistence(flagFromPoints(x.data(), c.n, c.d, opt), progress);
    for (unsigned threads : {1u, 4u}) {
      // The small grain of 4 cuts even these small inputs into several pieces of work.
      const ThreadCountScope scope(threads, 4);
      RipsGraph g = ripsGraphFromPoints(x.data(), c.n, c.d, opt);
      EXPECT_TRUE(reftest::sameFiles(flagGraphPersistence(g.input, g.graph, progress), want))
          << c.n << " points, threads " << threads;
      // Built anew for the second run, so that nothing the first run did to g can influence it.
      RipsGraph h = ripsGraphFromPoints(x.data(), c.n, c.d, opt);
      h.input.everyBirth = false;
      const Diagram<double> d = flagGraphPersistence(h.input, h.graph, progress);
      // With no births the full file comparison no longer applies, so the intervals are compared
      // as text, one dimension at a time. The top dimensions must be equal first, since that loop
      // runs to d.topDim and reads both diagrams.
      EXPECT_TRUE(d.births.empty());
      ASSERT_EQ(d.topDim, want.topDim);
      for (long k = 0; k <= d.topDim; ++k)
        EXPECT_EQ(intervalFileText(d, k), intervalFileText(want, k)) << c.n << " points, H" << k;
    }
  }
}

}  // namespace
}  // namespace morsehom
