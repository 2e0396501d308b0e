/*
 * Checks the path from a text grid of cube births to a cell complex: ranking of axis subsets,
 * reading and rejecting headers, then the cells, births and boundaries that come out. The small
 * helper class parses a string, writes the complex and gathers its cells, so a test has only to
 * compare counts and births. It stops after a rejected read, which is why tests assert success
 * before looking at cells. The last test feeds a larger image through the reduction pipeline with
 * three engines.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/memory_error.h"
#include "cubical/dense_toplex.h"
#include "support/pipeline.h"

using namespace morsehom;
using CellT = Cell<int, int>;

TEST(Combinatorics, KnownValues) {
  // Zero choose zero is 0 here, not the usual 1.
  EXPECT_EQ(nChoosek(0, 0), 0);
  EXPECT_EQ(nChoosek(5, 2), 10);
  EXPECT_EQ(nChoosek(3, 5), 0);
  // The result, about 1.2e17, fits a 64-bit long though 60! does not, so a formula through whole
  // factorials would fail here.
  EXPECT_EQ(nChoosek(60, 30), 118264581564861424L);
  std::vector<long> out;
  // Ranks going in count from 1: the pairs of 0..3 run 01, 02, 03, 12, so rank 4 is {1, 2}. The
  // reverse counts from 0 and gives 3. There are six pairs, so rank 7 fails.
  ASSERT_TRUE(lexicoPos(4, 2, 4, out));
  EXPECT_EQ(out, (std::vector<long>{1, 2}));
  EXPECT_EQ(lexicoPosRev(4, {1, 2}), 3);
  EXPECT_FALSE(lexicoPos(4, 2, 7, out));
  EXPECT_EQ(out, (std::vector<long>{1, 2})) << "left untouched on failure";
  const std::vector<std::vector<long>> pairs{{0, 1}, {0, 2}, {1, 2}};
  for (long r = 1; r <= 3; ++r) {
    ASSERT_TRUE(lexicoPos(3, 2, r, out));
    EXPECT_EQ(out, pairs[r - 1]);
  }
}

TEST(Combinatorics, RankingRoundTrips) {
  std::vector<long> out;
  for (long n = 1; n <= 7; ++n)
    for (long k = 1; k <= n; ++k)
      for (long r = 1; r <= nChoosek(n, k); ++r) {
        ASSERT_TRUE(lexicoPos(n, k, r, out));
        EXPECT_EQ(lexicoPosRev(n, out), r - 1) << n << " " << k << " " << r;
      }
  std::vector<long> digits;
  // 23 is the last of the 2 * 3 * 4 = 24 values, so each digit stands at its radix minus one.
  decompose(23, {2, 3, 4}, digits);
  EXPECT_EQ(digits, (std::vector<long>{1, 2, 3}));
  EXPECT_EQ(recompose(digits, {2, 3, 4}), 23);
  // Two digits against three radices do not match in length, and the result is 0.
  EXPECT_EQ(recompose({1, 2}, {2, 3, 4}), 0);
}

TEST(DenseGrid, AddinOrderAndIndex) {
  DenseCToplex<int, int> t;
  t.Init({1, 1, 1});
  // Subsets of axes go by size, then lexicographically. {0, 2} follows one empty set, three
  // singles and {0, 1}, hence index 5.
  const std::vector<std::vector<long>> order{{}, {0}, {1}, {2}, {0, 1}, {0, 2}, {1, 2}, {0, 1, 2}};
  std::vector<long> A;
  for (long i = 0; i < 8; ++i) {
    ASSERT_TRUE(t.getAddin(i, A));
    EXPECT_EQ(A, order[i]);
    EXPECT_EQ(t.getAddinPosFast(A), i);
  }
  EXPECT_FALSE(t.getAddin(8, A));
  EXPECT_EQ(t.getAddinPosFast({1}), 2);
}

namespace {

// The cell pointers are borrowed from the complex's frames and are not deleted here.
struct Built {
  bool ok = false;
  long count = 0;
  std::vector<CellT*> cells;  // all cells, vertices first
};

class Grid {
 public:
  explicit Grid(const std::string& text) {
    std::istringstream in(text);
    auto r = t.makeFromFile(in);
    built.ok = r.second;
    built.count = r.first;
    if (!built.ok) return;
    t.writeComplex(mc, true);
    for (auto& f : mc.frames)
      for (auto& l : f.second)
        for (CellT* c : l.second) built.cells.push_back(c);
  }
  long count(long dim) const {
    long n = 0;
    for (CellT* c : built.cells) n += c->getDim() == dim;
    return n;
  }
  std::vector<int> births(long dim) const {
    std::vector<int> b;
    for (CellT* c : built.cells)
      if (c->getDim() == dim) b.push_back(c->birth);
    // Sorting frees the expected lists from the order in which the frames are walked.
    std::sort(b.begin(), b.end());
    return b;
  }
  DenseCToplex<int, int> t;
  MComplex<int, int> mc;
  Built built;
};

}  // namespace

TEST(DenseGrid, OneEdge) {
  Grid g("1\n1\n7\n");
  ASSERT_TRUE(g.built.ok);
  // The count is of cubes read, not of cells: one edge brings two vertices, three cells in all.
  EXPECT_EQ(g.built.count, 1);
  EXPECT_EQ(g.built.cells.size(), 3u);
  for (CellT* c : g.built.cells) EXPECT_EQ(c->birth, 7);
}

// Births are reported as read: a birth of 0 shifts nothing.
TEST(DenseGrid, BirthsOfZeroAndBelowStayAsRead) {
  Grid g("1\n3\n0 3 -2\n");
  ASSERT_TRUE(g.built.ok);
  EXPECT_EQ(g.built.count, 3);
  EXPECT_EQ(g.births(1), (std::vector<int>{-2, 0, 3}));
  // A vertex takes the least birth of the edges touching it: 0, min(0, 3) = 0, min(3, -2) = -2,
  // -2.
  EXPECT_EQ(g.births(0), (std::vector<int>{-2, -2, 0, 0}));
}

TEST(DenseGrid, SquareBoundarySigns) {
  Grid g("2\n1 1\n5\n");
  ASSERT_TRUE(g.built.ok);
  EXPECT_EQ(g.count(0), 4);
  EXPECT_EQ(g.count(1), 4);
  EXPECT_EQ(g.count(2), 1);
  // Slots: tables by addin; the square's faces are the {1}-edges at x = 0, 1
  // and the {0}-edges at y = 0, 1.
  CellT* sq = g.built.cells.back();
  ASSERT_EQ(sq->getDim(), 2);
  int sum = 0;
  for (const auto& t : sq->bd.links) {
    EXPECT_EQ(std::abs(t.second), 1);
    sum += t.second;
  }
  // With four faces of coefficient 1 or -1, a zero sum means two of each sign.
  EXPECT_EQ(sum, 0);
  for (CellT* c : g.built.cells) {
    EXPECT_TRUE(c->bd.getBD().empty()) << "the boundary of a boundary is zero";
    EXPECT_EQ(c->bd.size(), static_cast<size_t>(2 * c->getDim()));
    EXPECT_EQ(c->birth, 5);
  }
}

TEST(DenseGrid, FullGridCellCounts) {
  Grid g("3\n2 3 4\n" + std::string(24 * 2, ' ') + [] {
    std::string s;
    for (int i = 0; i < 24; ++i) s += "1 ";
    return s;
  }());
  ASSERT_TRUE(g.built.ok);
  // per addin: product of e_i over its axes and (e_i + 1) over the others
  EXPECT_EQ(g.count(0), 3 * 4 * 5);
  // The four counts are 60, 133, 98 and 24, and 60 - 133 + 98 - 24 = 1, the Euler characteristic
  // of a solid box.
  EXPECT_EQ(g.count(1), 2 * 4 * 5 + 3 * 3 * 5 + 3 * 4 * 4);
  EXPECT_EQ(g.count(2), 2 * 3 * 5 + 2 * 4 * 4 + 3 * 3 * 4);
  EXPECT_EQ(g.count(3), 24);
}

TEST(DenseGrid, AbsentCubesAndTruncatedBirths) {
  // A value of -1 marks an absent cube, whereas -2 is an ordinary birth. The one square left has 4
  // vertices, 4 edges and itself, 9 cells.
  Grid a("2\n2 1\n5 -1\n");
  ASSERT_TRUE(a.built.ok);
  EXPECT_EQ(a.built.count, 1);
  EXPECT_EQ(a.built.cells.size(), 9u);
  Grid b("2\n2 2\n5 6 x 7\n");
  ASSERT_TRUE(b.built.ok);
  EXPECT_EQ(b.built.count, 2) << "reading stops at the bad token";
  Grid c("2\n3 0\n1 2 3\n");
  ASSERT_TRUE(c.built.ok) << "an extent of 0 drops an axis";
  EXPECT_EQ(c.count(1), 3);
  EXPECT_EQ(c.count(2), 0);
}

struct BadHeader {
  const char* why;
  const char* text;
};

class DenseGridBogus : public ::testing::TestWithParam<BadHeader> {};

TEST_P(DenseGridBogus, IsRejectedWithoutTables) {
  std::istringstream in(GetParam().text);
  DenseCToplex<int, int> t;
  EXPECT_FALSE(t.makeFromFile(in).second) << GetParam().why;
  EXPECT_TRUE(t.cellTables.empty()) << GetParam().why;
}

INSTANTIATE_TEST_SUITE_P(
    Headers, DenseGridBogus,
    ::testing::Values(BadHeader{"empty file", ""}, BadHeader{"zero axes", "0\n"},
                      BadHeader{"negative axes", "-2 3 3\n"}, BadHeader{"not a number", "x\n"},
                      BadHeader{"header cut short", "3\n4 4\n"},
                      BadHeader{"every extent dropped", "2\n0 -4\n1\n"}));

// Memory follows the cubes the file lists, not the extents of its header: a
// huge grid holding one cube is that cube; one cube of 70 axes cannot be held.
TEST(DenseGridHeader, HugeExtentsCostTheirCubes) {
  // A lone cube of n axes has 3^n cells, 81 for four axes. The product of these extents exceeds 64
  // bits, so it cannot serve as a table size.
  Grid a("4\n4000000000 4000000000 4000000000 4\n1\n");
  ASSERT_TRUE(a.built.ok);
  EXPECT_EQ(a.built.cells.size(), 81u);
  // Values may end before the grid is full; the cubes not listed count as absent.
  Grid b("2\n3000000000 3000000000\n-1 -1 7 -1 -1\n");
  ASSERT_TRUE(b.built.ok);
  EXPECT_EQ(b.built.cells.size(), 9u);
  Grid c("2\n10000 10000\n");
  ASSERT_TRUE(c.built.ok) << "a file that ends after its header holds no cube";
  EXPECT_TRUE(c.built.cells.empty());
  std::string axes = "70";
  for (int i = 0; i < 70; ++i) axes += " 1";
  EXPECT_THROW(Grid(axes + "\n1\n"), morsehom::MemoryBudgetExceeded);
}

// Cutting the grid to the box of its cubes keeps the complex: two far cubes
// of one row and two rows apart give the cells the full grid gives.
TEST(DenseGridHeader, BoxCutKeepsTheCells) {
  // The first axis runs fastest, so the cubes lie at (1, 2), (4, 2) and (2, 4). Their box starts
  // at (1, 2) and spans 4 by 3, which puts them at (0, 0), (3, 0) and (1, 2) in the second grid.
  Grid cut("2\n6 5\n-1 -1 -1 -1 -1 -1  -1 -1 -1 -1 -1 -1  -1 3 -1 -1 4 -1  -1 -1 -1 -1 -1 -1  -1 -1 2\n");
  Grid whole("2\n4 3\n3 -1 -1 4  -1 -1 -1 -1  -1 2 -1 -1\n");
  ASSERT_TRUE(cut.built.ok && whole.built.ok);
  for (long dim = 0; dim <= 2; ++dim) EXPECT_EQ(cut.births(dim), whole.births(dim)) << dim;
}

TEST(DenseGridReduction, ReducedComplexIsMuchSmaller) {
  // A 40 x 40 image of nine blocks with three births reduces to a handful of cells.
  std::ostringstream f;
  f << "2\n40 40\n";
  // Integer division by 14 splits each axis into blocks of 14, 14 and 12 pixels; block row plus
  // block column, mod 3, gives births 1 to 3.
  for (int i = 0; i < 1600; ++i) f << 1 + ((i / 40) / 14 + (i % 40) / 14) % 3 << " ";
  const std::string text = f.str();
  auto build = [text](MComplex<int, int>& mc) {
    std::istringstream in(text);
    // This object ends with the call, so the complex must stay usable without it.
    DenseCToplex<int, int> t;
    if (!t.makeFromFile(in).second) return false;
    t.writeComplex(mc, true);
    return true;
  };
  for (const char* e : {"a", "r", "c"}) {
    auto r = reftest::runPipeline<int, int>(build, e, false);
    // Each axis of 40 pixels has 40 edges and 41 vertices, 81 positions, so 6561 cells; the bound
    // below then allows fewer than 131.
    EXPECT_EQ(r.cellsBefore, 81 * 81);
    EXPECT_LT(r.cellsAfter, r.cellsBefore / 50) << "engine " << e;
  }
}
