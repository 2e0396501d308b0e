/*
 * Checks that a list of anchored cubes with birth values becomes the right cubical cell complex,
 * and that the persistence computed from it agrees with other ways to get it. The early tests
 * drive the toplex directly: top cubes go in, faces are added, the cells are handed to an
 * MComplex, and counts, signs, births and ownership are then examined. The later ones generate
 * random cube lists from fixed seeds and compare the explicit store, the grid fast path, the dense
 * reader and a reference reduction. Top cubes must be built before their faces, and both before
 * the handover. Console output is captured throughout, since the printed messages are part of what
 * is tested.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cubical/dense_toplex.h"
#include "cubical/sparse_toplex.h"
#include "support/cubical_inputs.h"
#include "support/pipeline.h"

using namespace morsehom;

namespace {

using Toplex = CToplex<int, int, int>;
using CellT = Cell<int, int>;
using reftest::Cube;
using reftest::cubesFile;

// Finds a cell by the axes it extends along (addin) and its lowest corner (coords). Both keys are
// addresses of locals, so the lookups depend on the maps comparing what the pointers point at. A
// missing axis set and a missing anchor both give nullptr, which callers that dereference at once
// must rule out by their input.
CellT* cellAt(Toplex& t, std::vector<long> addin, std::vector<int> coords) {
  auto pos = t.cubeMap.find(&addin);
  if (pos == t.cubeMap.end()) return nullptr;
  Point<int> p;
  p.coords = coords;
  auto it = pos->second.find(&p);
  return it == pos->second.end() ? nullptr : it->second;
}

// Sums over the axis sets, so cells of every dimension count. It sees just what the toplex's own
// map still holds, not what a complex received.
long cellCount(const Toplex& t) {
  long n = 0;
  for (const auto& e : t.cubeMap) n += static_cast<long>(e.second.size());
  return n;
}

// Reads text into t and hands the cells to mc; the printed text is returned.
std::string load(const std::string& text, Toplex& t, MComplex<int, int>& mc, bool* ok = nullptr) {
  // Must stay alive until the text is taken at the end, because it is what collects the output of
  // both the reading and the handover.
  reftest::QuietCout quiet;
  std::istringstream in(text);
  const auto r = t.makeFromFile(in);
  if (ok != nullptr) *ok = r.second;
  // A refused file leaves mc as it was. After a handover without the size check the tests still
  // look cells up through t, so t and mc then refer to the same cells.
  if (r.second) t.writeComplex(mc, false);
  return quiet.text();
}

using reftest::sparseBuilder;
using reftest::denseBuilder;

// Every boundary of a boundary vanishes, every m-cube has 2m facets, and a
// face is born with the first of its cofaces.
void checkCells(const MComplex<int, int>& mc, const std::string& what) {
  // The nesting is birth value, then dimension, then the cells of that pair, the same two keys
  // that lsize takes.
  for (const auto& f : mc.frames)
    for (const auto& l : f.second)
      for (const CellT* c : l.second) {
        // A vertex has 0 facets, an edge 2, a square 4, a 3-cube 6. A failed ASSERT leaves this
        // helper only; the calling test carries on.
        ASSERT_EQ(static_cast<long>(c->bd.size()), 2 * c->getDim()) << what;
        EXPECT_TRUE(c->bd.getBD().empty()) << what;
        // Each incidence is stored twice, in the cell's boundary and in the facet's coboundary,
        // and both must carry the same coefficient. The cast is there because coef takes a
        // non-const pointer.
        for (const auto& t : c->bd.links) EXPECT_EQ(t.first->cb.coef(const_cast<CellT*>(c)), t.second);
        // A cell without cofaces is a top cube: its birth comes from the input, so there is
        // nothing to derive it from.
        if (c->cb.empty()) continue;
        int least = c->cb.links.begin()->first->birth;
        for (const auto& t : c->cb.links) least = std::min(least, t.first->birth);
        EXPECT_EQ(c->birth, least) << what;
        EXPECT_TRUE(c->birthSet) << what;
      }
}

}  // namespace

TEST(SparseToplex, OneSquareHasNineCellsAllBornWithIt) {
  Toplex t;
  MComplex<int, int> mc;
  load("2\n0 0 5\n", t, mc);
  // 4 vertices, 4 edges and the square itself. All of them sit in the frame of birth 5, as the
  // three sizes below confirm.
  EXPECT_EQ(mc.totalSize(), 9);
  EXPECT_EQ(mc.lsize(5, 0), 4);
  EXPECT_EQ(mc.lsize(5, 1), 4);
  EXPECT_EQ(mc.lsize(5, 2), 1);
  checkCells(mc, "one square");
}

TEST(SparseToplex, SquareAndEdgeBoundarySigns) {
  Toplex t;
  MComplex<int, int> mc;
  load("2\n0 0 5\n", t, mc);
  // The square extends along axes 0 and 1; an edge has one axis in its set and a vertex has an
  // empty set.
  CellT* sq = cellAt(t, {0, 1}, {0, 0});
  ASSERT_NE(sq, nullptr);
  // An edge is named by the axis it runs along, not the one it is constant on: the edge on x = 0
  // runs along axis 1 and is anchored at (0, 0).
  struct Facet {
    std::vector<long> addin;
    std::vector<int> anchor;
    int coef;
  };
  // the edges on x = 0, x = 1, y = 0, y = 1
  for (const Facet& f : {Facet{{1}, {0, 0}, -1}, Facet{{1}, {1, 0}, 1}, Facet{{0}, {0, 0}, 1},
                         Facet{{0}, {0, 1}, -1}}) {
    CellT* e = cellAt(t, f.addin, f.anchor);
    ASSERT_NE(e, nullptr);
    // The signs make the vertices cancel. At (0, 0) the edge on x = 0 gives -1 * -1 = 1 and the
    // edge on y = 0 gives 1 * -1 = -1, which sum to 0. Flipping one sign alone would break this.
    EXPECT_EQ(sq->bd.coef(e), f.coef) << "edge along " << f.addin[0] << " at " << f.anchor[0]
                                      << "," << f.anchor[1];
  }
  // every edge: upper vertex +1, lower vertex -1
  for (const auto& e : t.cubeMap) {
    // The size of the axis set is the dimension of its cells, so this keeps the edges.
    if (e.first->size() != 1) continue;
    const long axis = (*e.first)[0];
    for (const auto& entry : e.second) {
      std::vector<int> up = entry.first->coords;
      // The upper vertex lies one step along the edge's own axis: the edge along axis 1 at (1, 0)
      // ends in (1, 0) and (1, 1).
      up[axis] += 1;
      EXPECT_EQ(entry.second->bd.coef(cellAt(t, {}, entry.first->coords)), -1);
      EXPECT_EQ(entry.second->bd.coef(cellAt(t, {}, up)), 1);
    }
  }
}

// Births of the squares anchored at (0, 0) and (1, 0), which meet in the edge on x = 1.
struct SharedEdgeBirths {
  int left, right;
};

// GoogleTest finds this by argument type and uses it to show the parameter in its messages instead
// of raw bytes.
void PrintTo(const SharedEdgeBirths& c, std::ostream* os) { *os << c.left << " and " << c.right; }

class TwoSquares : public ::testing::TestWithParam<SharedEdgeBirths> {};

// A shared face takes the earlier birth, also when that birth is 0.
TEST_P(TwoSquares, SharedEdgeIsBornWithTheEarlierSquare) {
  const SharedEdgeBirths p = GetParam();
  Toplex t;
  MComplex<int, int> mc;
  load(cubesFile(2, {{{0, 0}, p.left}, {{1, 0}, p.right}}), t, mc);
  // 9 + 9 cells, less the shared edge and its two vertices, which must exist once.
  EXPECT_EQ(mc.totalSize(), 15);
  const int first = std::min(p.left, p.right);
  EXPECT_EQ(cellAt(t, {1}, {1, 0})->birth, first);  // the shared edge
  EXPECT_EQ(cellAt(t, {}, {1, 0})->birth, first);
  EXPECT_EQ(cellAt(t, {}, {1, 1})->birth, first);
  // Faces belonging to one square alone keep that square's birth, even when the neighbour's is
  // earlier.
  EXPECT_EQ(cellAt(t, {1}, {0, 0})->birth, p.left);
  EXPECT_EQ(cellAt(t, {1}, {2, 0})->birth, p.right);
  EXPECT_EQ(cellAt(t, {0}, {1, 1})->birth, p.right);
  EXPECT_EQ(cellAt(t, {}, {2, 0})->birth, p.right);
  checkCells(mc, "two squares");
}

INSTANTIATE_TEST_SUITE_P(Births, TwoSquares,
                         ::testing::Values(SharedEdgeBirths{3, 7}, SharedEdgeBirths{7, 3},
                                           SharedEdgeBirths{0, 5}, SharedEdgeBirths{5, 0},
                                           SharedEdgeBirths{-4, 2}));

// ok and count are the two halves of the reader's result; cells is what the toplex holds
// afterwards. The count leaves out skipped, incomplete and repeated records.
struct SparseReadCase {
  const char* name;
  const char* text;
  bool ok;
  long count;
  long cells;
  const char* printed;  // expected to appear in the output ("" for none)
};

void PrintTo(const SparseReadCase& c, std::ostream* os) { *os << c.name; }

class SparseReader : public ::testing::TestWithParam<SparseReadCase> {};

// One cube of 60 axes has 3^60 cells: refused as too large before any is made.
TEST(SparseReaderMemory, CubeOfTooManyAxesIsRefused) {
  // 3^60 is about 4 * 10^28, far beyond a 64-bit integer, so the size has to be judged without
  // simply multiplying it out in a long.
  std::string text = "60\n";
  for (int i = 0; i < 60; ++i) text += "0 ";
  std::istringstream in(text + "1");
  Toplex t;
  reftest::QuietCout quiet;
  EXPECT_THROW(t.makeFromFile(in), morsehom::MemoryBudgetExceeded);
  EXPECT_EQ(cellCount(t), 0);
}

TEST_P(SparseReader, AcceptsOrRejects) {
  const SparseReadCase c = GetParam();
  std::istringstream in(c.text);
  Toplex t;
  std::pair<long, bool> r;
  std::string out;
  {
    // The inner scope gives the console back before the expectations run; the text is copied out
    // first because it is lost with the capture.
    reftest::QuietCout quiet;
    r = t.makeFromFile(in);
    out = quiet.text();
  }
  EXPECT_EQ(r.second, c.ok);
  EXPECT_EQ(r.first, c.count);
  EXPECT_EQ(cellCount(t), c.cells);
  EXPECT_NE(out.find(c.printed), std::string::npos) << out;
  // Searching for an empty string succeeds in any output, so a case that expects silence needs
  // this exact comparison as well.
  if (std::string(c.printed).empty()) {
    EXPECT_EQ(out, "");
  }
  t.Destroy();  // nothing handed over: the toplex frees its own cells
}

// Records are read as a stream of numbers. In LineStructureIgnored, "1" is the axis count, then
// (0, birth 1) and (1, birth 2) form two edges with 3 vertices, 5 cells in all, and the last "2"
// is an incomplete record. With zero axes a record is a birth alone, so 7 makes the single vertex
// and 8 and 9 repeat it. An anchor at the largest int fails because its upper corner would
// overflow, while the smallest int has room above it.
INSTANTIATE_TEST_SUITE_P(
    Files, SparseReader,
    ::testing::Values(
        SparseReadCase{"HeaderOnly", "2\n", true, 0, 0, ""},
        SparseReadCase{"Negative", "-1\n0 0 1\n", false, 0, 0, ""},
        SparseReadCase{"Empty", "", false, 0, 0, ""},
        SparseReadCase{"NotANumber", "x 0 0 1", false, 0, 0, ""},
        SparseReadCase{"SkippedRecord", "2\n0 0 -1\n5 5 2\n", true, 1, 9, ""},
        SparseReadCase{"TruncatedRecordDropped", "2\n0 0 1\n3 3\n", true, 1, 9, ""},
        SparseReadCase{"BadNumberEndsReading", "2\n0 0 1\n3 x 2\n7 7 1\n", true, 1, 9, ""},
        SparseReadCase{"Duplicate", "2\n0 0 4\n0 0 9\n", true, 1, 9, "\nignoring duplicated point...( 0 0 )"},
        SparseReadCase{"LineStructureIgnored", "1 0\n 1 1 2 2", true, 2, 5, ""},
        SparseReadCase{"ZeroAxes", "0\n7 8 9", true, 1, 1, "\nignoring duplicated point...( )"},
        SparseReadCase{"AnchorWithoutUpperCorner", "1\n2147483647 1\n", false, 0, 0,
                       "\nThe anchor coordinate 2147483647 has no lattice point one step above it"},
        SparseReadCase{"LowestAnchor", "1\n-2147483648 1\n", true, 1, 3, ""}),
    [](const ::testing::TestParamInfo<SparseReadCase>& i) { return std::string(i.param.name); });

TEST(SparseToplex, DuplicateKeepsTheFirstBirth) {
  Toplex t;
  MComplex<int, int> mc;
  const std::string out = load("1\n3 4\n3 9\n", t, mc);
  EXPECT_NE(out.find("\nignoring duplicated point...( 3 )"), std::string::npos);
  EXPECT_EQ(cellAt(t, {0}, {3})->birth, 4);
  EXPECT_EQ(mc.totalSize(), 3);
}

// Repeats in a file are caught while it is read; this passes them straight to buildTopCubeMap,
// which has its own message, still returns true and keeps the first cube.
TEST(SparseToplex, RepeatedTopAnchorIsReportedAndFreed) {
  Toplex t;
  std::vector<Toplex::PointHandle> anchors;
  for (int k = 0; k < 2; ++k) {
    anchors.emplace_back(new Point<int>());
    anchors.back()->coords = {1, 2};
  }
  // Births are matched to anchors by position, so 3 belongs to the first copy and 8 to the one
  // that is dropped.
  std::vector<int> births = {3, 8};
  reftest::QuietCout quiet;
  EXPECT_TRUE(t.buildTopCubeMap(2, std::move(anchors), &births));
  EXPECT_EQ(quiet.text(), "\n >>>> already exists: ( 1 2 )");
  EXPECT_EQ(t.unwrittenCount(), 1u);
  EXPECT_EQ(cellAt(t, {0, 1}, {1, 2})->birth, 3);
}

TEST(SparseToplex, MissingBirthsGiveBirthZero) {
  Toplex t;
  std::vector<Toplex::PointHandle> anchors;
  anchors.emplace_back(new Point<int>());
  anchors.back()->coords = {0};
  EXPECT_TRUE(t.buildTopCubeMap(1, std::move(anchors), nullptr));
  // buildTopCubeMap makes the top cubes only. Without this call the map would hold the edge but
  // not its two vertices.
  t.addCubeFaces();
  EXPECT_EQ(cellCount(t), 3);
  for (const auto& e : t.cubeMap)
    for (const auto& c : e.second) {
      // A null birth list counts as a real birth of 0, passed on to the faces too, and not as a
      // birth still to be set.
      EXPECT_EQ(c.second->birth, 0);
      EXPECT_TRUE(c.second->birthSet);
    }
}

TEST(SparseToplex, RejectsAnchorsOfTheWrongLength) {
  Toplex t;
  std::vector<Toplex::PointHandle> anchors;
  anchors.emplace_back(new Point<int>());
  anchors.back()->coords = {0, 0, 0};
  // Three coordinates cannot anchor a cube of two axes. The refusal comes before anything is
  // stored.
  EXPECT_FALSE(t.buildTopCubeMap(2, std::move(anchors), nullptr));
  EXPECT_EQ(cellCount(t), 0);
}

// A cube without its faces fails the check with a plain message.
TEST(SparseToplex, BoundarySizeCheckReportsAndReturnsAtEndOfInput) {
  Toplex t;
  std::vector<Toplex::PointHandle> anchors;
  anchors.emplace_back(new Point<int>());
  anchors.back()->coords = {0, 0};
  std::vector<int> births = {5};
  // addCubeFaces is not called, so the square reaches the check with 0 facets where 4 are wanted.
  t.buildTopCubeMap(2, std::move(anchors), &births);
  MComplex<int, int> mc;
  std::istringstream none("");
  // Puts an empty input behind std::cin, so a read made after the report meets the end at once
  // instead of waiting for a key.
  std::streambuf* oldIn = std::cin.rdbuf(none.rdbuf());
  std::string out;
  {
    reftest::QuietCout quiet;
    t.writeComplex(mc, true);
    out = quiet.text();
  }
  // The old buffer must go back before none is destroyed, or std::cin would be left pointing at a
  // dead one for the tests that follow.
  std::cin.rdbuf(oldIn);
  std::cin.clear();
  EXPECT_EQ(out, "\n bdsz error: [5;2,0]");
  // The check reports but does not stop the handover: the faulty square is in the complex and the
  // toplex's map is emptied.
  EXPECT_EQ(mc.totalSize(), 1);
  EXPECT_TRUE(t.cubeMap.empty());
}

// The second square sits on top of the first, so the edge on y = 1 already exists when its faces
// are made.
TEST(SparseToplex, AddingCubesLaterBuildsOnlyTheNewFaces) {
  Toplex t;
  std::vector<Toplex::PointHandle> a1, a2;
  a1.emplace_back(new Point<int>());
  a1.back()->coords = {0, 0};
  a2.emplace_back(new Point<int>());
  a2.back()->coords = {0, 1};
  std::vector<int> b1 = {2}, b2 = {6};
  t.buildTopCubeMap(2, std::move(a1), &b1);
  t.addCubeFaces();
  // Remembered by address, so that a replacement edge with equal contents would still be noticed
  // below.
  CellT* shared = cellAt(t, {0}, {0, 1});
  t.buildTopCubeMap(2, std::move(a2), &b2);
  t.addCubeFaces();
  EXPECT_EQ(cellCount(t), 15);
  EXPECT_EQ(cellAt(t, {0}, {0, 1}), shared);
  // The existing edge gains the second square as a coface, and its birth stays 2 because 6 is
  // later.
  EXPECT_EQ(shared->cb.size(), 2u);
  EXPECT_EQ(shared->bd.size(), 2u);  // its faces were not made a second time
  EXPECT_EQ(shared->birth, 2);
}

TEST(SparseToplex, WrapperPrintsAndClosesTheFile) {
  const std::string path = ::testing::TempDir() + "scubtop_wrapper.txt";
  {
    // The braces close the stream, so the text is on disk before it is opened for reading.
    std::ofstream f(path);
    f << "2\n0 0 1\n1 0 1\n";
  }
  {
    std::ifstream in(path);
    MComplex<int, int> mc;
    Toplex t;
    reftest::QuietCout quiet;
    EXPECT_TRUE(buildCToplexFromFile(in, mc, t));
    // The cells now belong to the complex: its size is still 15 after the toplex has let go.
    t.Destroy();
    EXPECT_FALSE(in.is_open());
    EXPECT_EQ(quiet.text(), "\nRead 2 birth times from Input File\nWritten to Cell Complex!");
    EXPECT_EQ(mc.totalSize(), 15);
  }
  {
    // Opening for output truncates, so the negative axis count is all the file holds. The wrapper
    // then returns false without printing, yet still closes the stream.
    std::ofstream f(path);
    f << "-2\n";
  }
  std::ifstream in(path);
  MComplex<int, int> mc;
  Toplex t;
  reftest::QuietCout quiet;
  EXPECT_FALSE(buildCToplexFromFile(in, mc, t));
  EXPECT_EQ(quiet.text(), "");
  EXPECT_FALSE(in.is_open());
}

// The complex outlives the toplex's bookkeeping and the other way round.
TEST(SparseToplex, EitherSideMayGoFirst) {
  const std::string text = "3\n0 0 0 1\n1 0 0 2\n";
  {
    // On the heap so that it can be deleted while the toplex is still alive, the reverse of scope
    // order.
    auto* mc = new MComplex<int, int>();
    Toplex t;
    load(text, t, *mc);
    delete mc;  // frees the cells; the toplex must not touch them again
    t.Destroy();
  }
  {
    MComplex<int, int> mc;
    {
      // The inner braces end the toplex first; the cells must still be whole and linked for
      // checkCells.
      Toplex t;
      load(text, t, mc);
    }
    EXPECT_EQ(mc.totalSize(), 27 + 27 - 9);  // they share a square
    checkCells(mc, "after the toplex");
  }
}

// ---- agreement with the dense grid reader and with the reference

namespace {

// A dense grid and the same cubes as a sparse list.
std::pair<std::string, std::string> gridBothWays(std::mt19937& rng, int axes, int maxExtent,
                                                 int distinct) {
  std::vector<long> ext;
  long n = 1;
  for (int i = 0; i < axes; ++i) {
    ext.push_back(std::uniform_int_distribution<int>(1, maxExtent)(rng));
    n *= ext.back();
  }
  // -1 marks an absent cube and turns up about once in distinct + 2 draws.
  std::uniform_int_distribution<int> birth(-1, distinct);
  std::vector<int> births;
  for (long p = 0; p < n; ++p) births.push_back(birth(rng));
  std::ostringstream dense, sparse;
  dense << axes << "\n";
  for (long e : ext) dense << e << " ";
  dense << "\n";
  sparse << axes << "\n";
  std::vector<long> x;
  for (long p = 0; p < n; ++p) {
    dense << births[p] << " ";
    // The dense text needs a value at each position, so -1 is written before this skip; the sparse
    // text just omits the cube. If all are absent it is a bare header, which is a valid file with
    // no records.
    if (births[p] == -1) continue;
    // Turns the running index into lattice coordinates. The order it assumes has to be the one in
    // which the dense reader takes its values, or the two texts would describe different shapes.
    decompose(p, ext, x);
    for (long v : x) sparse << v << " ";
    sparse << births[p] << "\n";
  }
  return {dense.str(), sparse.str()};
}

}  // namespace

struct SparseGridShape {
  int axes, maxExtent, distinct;
};

void PrintTo(const SparseGridShape& g, std::ostream* os) {
  *os << g.axes << " axes, extents to " << g.maxExtent << ", births to " << g.distinct;
}

class SparseMatchesDense : public ::testing::TestWithParam<SparseGridShape> {};

TEST_P(SparseMatchesDense, SameCubesSameIntervalsAndBetti) {
  const SparseGridShape g = GetParam();
  // The seed depends on the shape, so each instance has its own repeatable inputs: 2 axes with
  // births to 3 give 77 + 200 + 3 = 280.
  std::mt19937 rng(77 + 100 * g.axes + g.distinct);
  for (int trial = 0; trial < 12; ++trial) {
    const auto files = gridBothWays(rng, g.axes, g.maxExtent, g.distinct);
    const std::string what = files.first + "\n---\n" + files.second;
    const auto dense = reftest::runPipeline<int, int>(denseBuilder(files.first), "a", false);
    const auto sparse = reftest::runPipeline<int, int>(sparseBuilder(files.second), "a", false);
    // Fatal, because the comparisons below mean nothing if either side was not built.
    ASSERT_TRUE(dense.built && sparse.built) << what;
    EXPECT_EQ(dense.cellsBefore, sparse.cellsBefore) << what;
    EXPECT_TRUE(reftest::sameIntervals(dense.intervals, sparse.intervals)) << what;
    EXPECT_TRUE(reftest::sameBetti(dense.betti, sparse.betti)) << what;
    // the grid fast path on either file: the files of the dense store
    Diagram<int> fromDense, fromSparse;
    // The fast path returns whether it took the file and fills the diagram passed in, so a refusal
    // fails here instead of comparing an empty diagram.
    ASSERT_TRUE(reftest::denseFast(files.first)(fromDense)) << what;
    ASSERT_TRUE(reftest::sparseFast(files.second)(fromSparse)) << what;
    EXPECT_TRUE(reftest::sameFiles(fromDense, dense.diagram)) << what;
    EXPECT_TRUE(reftest::sameFiles(fromSparse, dense.diagram)) << what;
    // Stops at the first bad trial, whose full input is already in the message.
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Grids, SparseMatchesDense,
                         ::testing::Values(SparseGridShape{1, 12, 4}, SparseGridShape{2, 6, 3},
                                           SparseGridShape{2, 5, 25}, SparseGridShape{3, 4, 3},
                                           SparseGridShape{3, 3, 30}));

namespace {

// Scattered cubes near the origin (negative anchors too), births from 0,
// with skipped records and repeated anchors mixed in.
std::string randomCubes(std::mt19937& rng, int N, int count, int span, int distinct) {
  std::ostringstream f;
  f << N << "\n";
  // The small span is what produces repeats: 12 records on one axis with span 6 share 13 possible
  // anchors.
  std::uniform_int_distribution<int> coord(-span, span), birth(-1, distinct);
  for (int k = 0; k < count; ++k) {
    for (int i = 0; i < N; ++i) f << coord(rng) << " ";
    f << birth(rng) << "\n";
  }
  return f.str();
}

}  // namespace

struct ScatterShape {
  int N, count, span, distinct;
};

void PrintTo(const ScatterShape& s, std::ostream* os) {
  *os << s.count << " records in " << s.N << " axes, span " << s.span << ", births to " << s.distinct;
}

class SparseAgreement : public ::testing::TestWithParam<ScatterShape> {};

TEST_P(SparseAgreement, EveryEngineMatchesTheReference) {
  const ScatterShape s = GetParam();
  std::mt19937 rng(5000 + 97 * s.N + s.count);
  for (int trial = 0; trial < 10; ++trial) {
    const std::string text = randomCubes(rng, s.N, s.count, s.span, s.distinct);
    reftest::checkAllEngines<int, int>(sparseBuilder(text), false, text, -1, reftest::sparseFast(text));
    MComplex<int, int> mc;
    Toplex t;
    // The engines above worked on complexes of their own; the same text is loaded once more to
    // examine the cells before any reduction.
    load(text, t, mc);
    checkCells(mc, text);
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Scatter, SparseAgreement,
                         ::testing::Values(ScatterShape{1, 12, 6, 4}, ScatterShape{2, 14, 2, 3},
                                           ScatterShape{2, 20, 3, 30}, ScatterShape{3, 10, 1, 4},
                                           ScatterShape{3, 14, 2, 20}, ScatterShape{4, 5, 1, 3}));

// Clusters of cubes far apart: each gets a grid of its own on the fast
// path, and the union of their answers is the file's.
struct ClusterShape {
  int N, clusters, perCluster, span, distinct;
};

void PrintTo(const ClusterShape& s, std::ostream* os) {
  *os << s.clusters << " clusters of " << s.perCluster << " records in " << s.N << " axes";
}

class SparseClusters : public ::testing::TestWithParam<ClusterShape> {};

TEST_P(SparseClusters, EachClusterOnItsOwnGridMatchesTheReference) {
  const ClusterShape s = GetParam();
  std::mt19937 rng(7100 + 31 * s.N + s.clusters);
  // Centres stay within 2^30 of zero, so adding an offset of at most 3 and one step for the upper
  // corner cannot overflow an int.
  std::uniform_int_distribution<int> far(-(1 << 30), 1 << 30), near(-s.span, s.span), birth(-1, s.distinct);
  for (int trial = 0; trial < 8; ++trial) {
    std::ostringstream f;
    f << s.N << "\n";
    for (int c = 0; c < s.clusters; ++c) {
      std::vector<int> centre(s.N);
      // Nothing forces the clusters apart; with about 2^31 values to draw from on each axis, an
      // overlap is merely very unlikely.
      for (int& x : centre) x = far(rng);
      for (int k = 0; k < s.perCluster; ++k) {
        for (int x : centre) f << x + near(rng) << " ";
        f << birth(rng) << "\n";
      }
    }
    const std::string text = f.str();
    morsehom::Diagram<int> d;
    // Asked separately so that a file the fast path declines fails with its own message, even if
    // the answers would agree.
    EXPECT_TRUE(reftest::sparseFast(text)(d)) << "left to the explicit store\n" << text;
    reftest::checkAllEngines<int, int>(sparseBuilder(text), false, text, -1, reftest::sparseFast(text));
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Scatter, SparseClusters,
                         ::testing::Values(ClusterShape{1, 4, 6, 3, 4}, ClusterShape{2, 3, 10, 2, 5},
                                           ClusterShape{2, 6, 3, 1, 2}, ClusterShape{3, 3, 8, 1, 6},
                                           ClusterShape{4, 2, 6, 1, 3}));

// A cluster whose own box is mostly empty (a long diagonal in four axes)
// sends the file to the explicit store, which answers as before.
TEST(SparseClusters, ADiagonalClusterIsLeftToTheExplicitStore) {
  std::vector<reftest::Cube> cubes;
  // Neighbours touch at a corner, so the twelve cubes form one cluster, but its box has 12^4 =
  // 20736 places for them.
  for (int i = 0; i < 12; ++i) cubes.push_back({{i, i, i, i}, i % 3});
  // A second cluster far away, so the file as a whole is scattered too.
  cubes.push_back({{1000000, 0, 0, 0}, 1});
  const std::string text = reftest::cubesFile(4, cubes);
  morsehom::Diagram<int> d;
  EXPECT_FALSE(reftest::sparseFast(text)(d));
  reftest::checkAllEngines<int, int>(sparseBuilder(text), false, text, -1);
}

// A file rewritten between the two passes of the grid reader: records the
// first pass did not see (outside its box, or of another lattice dimension)
// are "the file changed while it was read", never a write outside the grid.
TEST(SparseGridReader, FileChangedBetweenPasses) {
  const std::string first = "2\n0 0 1\n1 1 2\n";
  // The first pass sees x and y from 0 to 1. The replacements go past the upper end (x = 5), below
  // the lower end (y = -7), and to three axes instead of two.
  const std::vector<std::string> seconds = {"2\n0 0 1\n5 1 2\n", "2\n0 -7 1\n", "3\n0 0 0 1\n"};
  for (const std::string& second : seconds) {
    SCOPED_TRACE(second);
    std::istringstream a(first);
    SparseCubeScan scan;
    ASSERT_EQ(scanSparseCubes(a, scan, false), GridRead::Ok);
    std::istringstream b(second);
    std::vector<GridValues<int>> grids;
    std::ostringstream progress;
    long cubes = 0;
    try {
      // Trusts the box and dimension in scan for the size of its grids, which is why each record
      // of this second pass has to be checked against them.
      fillSparseCubeGrids(b, scan, grids, progress, cubes);
      ADD_FAILURE() << "read as if unchanged";
    } catch (const std::runtime_error& e) {
      // The text is compared because other failures could also arrive as a runtime_error; an
      // exception of an unrelated type escapes and fails the test.
      EXPECT_STREQ(e.what(), "the file changed while it was read");
    }
  }
}
