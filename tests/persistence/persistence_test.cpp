/*
 * Checks the interval computation on small hand-built complexes, then the files written from a
 * diagram. Store assembles cells and boundary links, PComplex turns them into birth and death
 * pairs plus a Betti table, and the expected results are worked out by hand, with -1 as the death
 * of a class that never dies. The ResultFiles tests fill a Diagram directly and compare the exact
 * bytes written. The last test compares appendIntervals under several thread counts with a plain
 * serial loop. QuietCout goes up before COMPUTE_INTERVALS, because that call prints progress.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "morse/morse_complex.h"
#include "base/parallel.h"
#include "persistence/interval_append.h"
#include "persistence/persistence.h"
#include "persistence/result_writer.h"
#include "support/pipeline.h"
#include "support/run_program.h"

using namespace morsehom;

namespace {

template <class C, class BT>
class Store {
 public:
  using CellT = Cell<C, BT>;
  MComplex<C, BT> mc;
  // The birth is set before insertion, so the complex receives a cell that lacks just its
  // boundary; link adds that afterwards through the returned pointer.
  CellT* cell(long dim, BT birth) {
    auto* c = new CellT(dim, 0);
    c->setBirth(birth);
    mc.insertCell(c);
    return c;
  }
  // Called on the coface, so coef is the weight of face in that coface's boundary. An edge from a
  // to b has -1 on a and 1 on b.
  static void link(CellT* coface, CellT* face, C coef) { coface->addBDLink(face, coef, true, false); }

  // Three vertices and three edges; the triangle's 2-cell is optional.
  void triangle(BT edges, bool filled, BT face) {
    CellT* v[3] = {cell(0, 0), cell(0, 0), cell(0, 0)};
    CellT* e[3] = {cell(1, edges), cell(1, edges), cell(1, edges)};
    // Each edge runs from its -1 vertex to its 1 vertex: e[0] = v1 - v0, e[1] = v2 - v1, e[2] = v2
    // - v0.
    link(e[0], v[0], -1), link(e[0], v[1], 1);
    link(e[1], v[1], -1), link(e[1], v[2], 1);
    link(e[2], v[0], -1), link(e[2], v[2], 1);
    if (filled) {
      CellT* t = cell(2, face);
      // The signs make the boundary of the boundary vanish: (v1 - v0) + (v2 - v1) - (v2 - v0) = 0.
      // Flipping a single one would leave something that is no chain complex.
      link(t, e[0], 1), link(t, e[1], 1), link(t, e[2], -1);
    }
  }
};

// Birth time to Betti numbers, one per dimension.
template <class BT>
using Table = std::map<BT, std::vector<BT>>;

// Dimension to (birth, death) pairs in the order they are reported.
template <class BT>
using Lists = std::map<long, std::vector<std::pair<BT, BT>>>;

}  // namespace

template <class P>
class PersistenceTyped : public ::testing::Test {};

using Instances = ::testing::Types<std::pair<int, int>, std::pair<int, double>, std::pair<long, long>>;
TYPED_TEST_SUITE(PersistenceTyped, Instances);

TYPED_TEST(PersistenceTyped, FilledTriangleHasOneComponent) {
  using C = typename TypeParam::first_type;
  using BT = typename TypeParam::second_type;
  Store<C, BT> s;
  s.triangle(0, true, 0);
  PComplex<C, BT> pc;
  reftest::QuietCout quiet;
  pc.COMPUTE_INTERVALS(s.mc, false, false);
  // Two edges merge components and the third closes a loop that the face fills, all at time 0.
  // Those intervals have zero length and are left out, yet dimensions 1 and 2 keep their empty
  // lists.
  EXPECT_EQ(pc.intervals, (Lists<BT>{{0, {{0, -1}}}, {1, {}}, {2, {}}}));
  EXPECT_EQ(pc.betti, (Table<BT>{{0, {1, 0, 0}}}));
  EXPECT_EQ(quiet.text(), "\nLinearly ordered 7 cells...");
}

TYPED_TEST(PersistenceTyped, HollowTriangleFilledLater) {
  using C = typename TypeParam::first_type;
  using BT = typename TypeParam::second_type;
  Store<C, BT> s;
  s.triangle(0, true, 5);
  PComplex<C, BT> pc;
  reftest::QuietCout quiet;
  pc.COMPUTE_INTERVALS(s.mc, false, false);
  EXPECT_EQ(pc.intervals[1], (std::vector<std::pair<BT, BT>>{{0, 5}}));
  // Intervals are half open: the loop lives over [0, 5), so row 0 counts it and row 5 does not.
  EXPECT_EQ(pc.betti, (Table<BT>{{0, {1, 1, 0}}, {5, {1, 0, 0}}}));
}

TEST(Persistence, FiniteIntervalsComeFirst) {
  Store<int, int> s;
  auto* a = s.cell(0, 0);
  auto* b = s.cell(0, 1);
  auto* e = s.cell(1, 2);
  s.link(e, a, -1), s.link(e, b, 1);
  PComplex<int, int> pc;
  reftest::QuietCout quiet;
  pc.COMPUTE_INTERVALS(s.mc, false, false);
  // The edge at 2 joins both components and the younger one, born at 1, dies. The class born at 0
  // lives on and is listed last although its birth is earlier.
  EXPECT_EQ(pc.intervals[0], (std::vector<std::pair<int, int>>{{1, 2}, {0, -1}}));
  EXPECT_EQ(pc.betti, (Table<int>{{0, {1, 0}}, {1, {2, 0}}, {2, {1, 0}}}));
}

TEST(Persistence, EvenCoefficientsVanishModuloTwo) {
  Store<int, int> s;
  auto* a = s.cell(0, 0);
  auto* b = s.cell(0, 0);
  auto* e = s.cell(1, 0);
  auto* f = s.cell(1, 0);
  s.link(e, a, 2), s.link(e, b, -2);
  s.link(f, a, 3), s.link(f, b, -3);
  PComplex<int, int> pc;
  // Runs the two building steps by themselves, so that the boundaries can be inspected before any
  // reduction changes them.
  pc.initPersData(s.mc);
  pc.makeFromComplex(s.mc, false);
  // Stops the test here on a wrong size, since the indices below reach up to 3. The vertices take
  // places 0 and 1, the edges 2 and 3.
  ASSERT_EQ(pc.cells.size(), 4u);
  EXPECT_TRUE(pc.cells[2]->bd.empty()) << "coefficients 2 and -2";
  // Reduction modulo two keeps the sign: 3 becomes 1 and -3 becomes -1.
  EXPECT_EQ(pc.cells[3]->bd.coef(pc.cells[0]), 1);
  EXPECT_EQ(pc.cells[3]->bd.coef(pc.cells[1]), -1);
  reftest::QuietCout quiet;
  PComplex<int, int> full;
  full.COMPUTE_INTERVALS(s.mc, false, false);
  EXPECT_EQ(full.intervals[1], (std::vector<std::pair<int, int>>{{0, -1}}))
      << "the edge with an even boundary creates a class";
}

TEST(Persistence, DropBareTopLeavesOutEmptyTopCellsOnly) {
  Store<int, int> s;
  auto* a = s.cell(0, 0);
  auto* b = s.cell(0, 0);
  auto* e = s.cell(1, 0);
  s.cell(1, 0);  // a top cell with an empty boundary
  s.link(e, a, -1), s.link(e, b, 1);
  PComplex<int, int> pc;
  pc.initPersData(s.mc);
  // Four cells go in and the bare edge is dropped, leaving 3.
  EXPECT_EQ(pc.makeFromComplex(s.mc, true), 3);
  Store<int, int> points;
  points.cell(0, 0);
  PComplex<int, int> pp;
  pp.initPersData(points.mc);
  // Vertices have no boundary by nature, so dropping bare cells here would empty the complex.
  EXPECT_EQ(pp.makeFromComplex(points.mc, true), 1) << "nothing is dropped at top dimension 0";
}

TEST(Persistence, EmptyStore) {
  MComplex<int, int> mc;
  PComplex<int, int> pc;
  reftest::QuietCout quiet;
  pc.COMPUTE_INTERVALS(mc, false, false);
  EXPECT_TRUE(pc.cells.empty());
  // Even without cells there is a list for dimension 0, while the Betti table has no rows because
  // there are no births.
  EXPECT_EQ(pc.intervals, (Lists<int>{{0, {}}}));
  EXPECT_TRUE(pc.betti.empty());
}

TEST(Persistence, IncrementBettiIgnoresEmptyAndUnknownSpans) {
  Store<int, int> s;
  s.cell(0, 1);
  s.cell(0, 4);
  PComplex<int, int> pc;
  pc.initPersData(s.mc);
  EXPECT_EQ(pc.incrementBetti(1, 1, 0), 0);
  // 2 is not a birth in this complex, so nothing is counted and the table stays untouched.
  EXPECT_EQ(pc.incrementBetti(2, 4, 0), 0);
  // The span [1, 4) covers the row at 1 and stops before the row at 4, hence the counts 1 and 0
  // below.
  EXPECT_EQ(pc.incrementBetti(1, 4, 0), 1);
  EXPECT_EQ(pc.betti, (Table<int>{{1, {1}}, {4, {0}}}));
}

TEST(Persistence, NeverDyingClassCountsPastABirthOfMinusOne) {
  Store<int, int> s;
  // Two components born at -3 that never die, one born at -1 that dies at
  // 0, and one born at 2: -1 is a birth time here, not only the marker.
  s.cell(0, -3);
  auto* a = s.cell(0, -1);
  auto* b = s.cell(0, -3);
  auto* e = s.cell(1, 0);
  s.link(e, a, -1), s.link(e, b, 1);
  s.cell(0, 2);
  PComplex<int, int> pc;
  reftest::QuietCout quiet;
  pc.COMPUTE_INTERVALS(s.mc, false, false);
  EXPECT_EQ(pc.betti[-3][0], 2);
  // If the marker -1 were taken as a death time, the two classes from -3 would end before this row
  // and it would show 1 instead of 3.
  EXPECT_EQ(pc.betti[-1][0], 3) << "the classes born at -3 are still alive at -1";
  EXPECT_EQ(pc.betti[0][0], 2);
  EXPECT_EQ(pc.betti[2][0], 3);
}

// The result files as every row writes them, from a diagram.
TEST(ResultFiles, ExactFormat) {
  reftest::ScratchDir dir;
  Diagram<int> d;
  d.setTopDim(1);
  d.births = {0, 1, 2};
  d.addEssential(0, 0);
  d.addFinite(0, 1, 2);
  d.finish();
  ASSERT_TRUE(writeResultFiles(d, dir.file("out")).ok);
  // The finite interval comes first although the essential one was added before it.
  EXPECT_EQ(dir.read("out_0.txt"), "1 2\n0 -1\n");
  EXPECT_EQ(dir.read("out_1.txt"), "");
  // Each row starts with a newline and ends with a blank, so the file has an empty first line and
  // no newline at its end.
  EXPECT_EQ(dir.read("out_betti.txt"), "\n 0 1 0 \n 1 2 0 \n 2 1 0 ");
}

TEST(ResultFiles, RealBirthsInTheShortestFormThatReadsBack) {
  reftest::ScratchDir dir;
  Diagram<double> d;
  d.setTopDim(0);
  d.births = {1e-07, 1.0 / 3, 0.5, 2.0, 2.5};
  d.addEssential(0, 0.5);
  d.addFinite(0, 1e-07, 2.0);
  d.addFinite(0, 1.0 / 3, 2.5);
  d.finish();
  ASSERT_TRUE(writeResultFiles(d, dir.file("r")).ok);
  // 2.0 is written as 2, and a third gets the sixteen digits needed to read back the same double.
  EXPECT_EQ(dir.read("r_0.txt"), "1e-07 2\n0.3333333333333333 2.5\n0.5 -1\n");
}

TEST(ResultFiles, MissingDirectoryWritesNothing) {
  reftest::ScratchDir dir;
  Diagram<int> d;
  d.setTopDim(1);
  d.finish();
  // The subdirectory was not created, so opening the first file fails; the message names that file
  // and carries the system's reason.
  const WriteResult w = writeResultFiles(d, dir.file("none/out"));
  EXPECT_FALSE(w.ok);
  EXPECT_EQ(w.error, "Unable to create output file " + dir.file("none/out") + "_0.txt: No such file or directory");
}

// Intervals added on the threads land in the lists, in the order, and with
// the locations that the serial addFinite / addEssential loop gives them:
// zero-length ones left out, and a dimension above the diagram's top grown
// into.
TEST(AppendIntervals, TheSerialLoopsListsAtEveryThreadCountAndGrain) {
  struct Case {
    const char* why;
    long topDim;
    bool located;
    std::vector<NewInterval<int>> items;
  };
  std::vector<NewInterval<int>> many;
  // The mix includes awkward items: i = 10 has birth 3 and death 3, i = 11 has birth 4 and death
  // 1, and multiples of 13 never die. Slots i and 2i differ per item, so a misplaced location
  // shows.
  for (int i = 0; i < 200; ++i)
    many.push_back({i % 3, i % 7, i % 5 + (i % 11 == 0 ? 0 : 3), i % 13 != 0, std::uint64_t(i), std::uint64_t(2 * i)});
  const std::vector<Case> cases = {
      {"nothing", 1, false, {}},
      {"zero-length ones left out", 1, true, {{0, 1, 1, true, 4, 5}, {1, 0, 2, true, 6, 7}, {0, 3, 2, true, 8, 9}}},
      {"essential ones keep no death slot", 0, true, {{0, 2, 0, false, 3, 4}, {0, 1, 5, true, 1, 2}}},
      {"a dimension above the top", 0, false, {{0, 0, 1, true}, {2, 1, 4, true}, {1, 0, 0, false}}},
      {"many, all dimensions mixed", 2, true, many},
      {"many, without locations", 1, false, many},
  };
  for (const Case& c : cases) {
    Diagram<int> want;
    want.located = c.located;
    want.setTopDim(c.topDim);
    want.addFinite(0, -5, 9, 1, 1);  // what was there before stays first
    // Copied before the loop, so the threaded run starts from the same diagram as the serial one.
    Diagram<int> before = want;
    for (const NewInterval<int>& v : c.items) {
      if (v.finite)
        want.addFinite(v.dim, v.birth, v.death, v.bornAt, v.diesAt);
      else
        want.addEssential(v.dim, v.birth, v.bornAt);
    }
    for (unsigned threads : {1u, 2u, 4u})
      for (std::size_t grain : {std::size_t(1), std::size_t(3), std::size_t(64)}) {
        // Grain 1 can split even the short lists, while 64 leaves them whole; the results must not
        // depend on it.
        ThreadCountScope scope(threads, grain);
        Diagram<int> got = before;
        appendIntervals(got, c.items.size(), [&](std::size_t i) { return c.items[i]; });
        const std::string how = std::string(c.why) + ", " + std::to_string(threads) + " threads, grain " +
                                std::to_string(grain);
        EXPECT_EQ(got.topDim, want.topDim) << how;
        // A size mismatch ends the test before the loops index both lists.
        ASSERT_EQ(got.intervals.size(), want.intervals.size()) << how;
        for (std::size_t k = 0; k < want.intervals.size(); ++k) {
          ASSERT_EQ(got.intervals[k].size(), want.intervals[k].size()) << how << ", dim " << k;
          for (std::size_t i = 0; i < want.intervals[k].size(); ++i) {
            const auto &a = got.intervals[k][i], &b = want.intervals[k][i];
            EXPECT_TRUE(a.birth == b.birth && a.death == b.death && a.finite == b.finite) << how << ", dim " << k;
          }
        }
        // Compares the location slots as a whole; the loop above looks at values and the finite
        // flag.
        EXPECT_EQ(got.at, want.at) << how;
      }
  }
}
