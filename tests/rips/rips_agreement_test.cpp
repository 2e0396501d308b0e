/*
 * Writes small Rips inputs as text and checks that the engines on the explicit complex and the
 * flag path agree with the reference. A Reader parses the text into a Rips object; from there
 * builder writes out the complex, while fastPath stops before the cliques and passes the flag
 * input to flagPersistence. checkText joins the two with the dimension from dropDimFor and hands
 * them to checkAllEngines. Each of these parses the text afresh, so no parsed state passes between
 * them. The random tests use fixed seeds and stop at the first text that fails.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <utility>

#include "rips/flag_from_rips.h"
#include "rips/flag_persistence.h"
#include "rips/matrix_readers.h"
#include "rips/rips_complex.h"
#include "support/pipeline.h"

using namespace morsehom;

namespace {

using Rips = RIPS<int, double, int>;
using Reader = std::function<std::pair<long, bool>(Rips&, std::istream&)>;

reftest::Builder<int, int> builder(const Reader& read, const std::string& text) {
  // The reader and the text are captured by value because the returned function outlives this
  // call. Each run makes its own stream and Rips object, so the builder can be used once per
  // engine; it returns false when the reader rejects the text.
  return [read, text](MComplex<int, int>& mc) {
    std::istringstream in(text);
    Rips r;
    if (!read(r, in).second) return false;
    r.writeComplex(mc);
    return true;
  };
}

// The cut-off dimension when the built complex reaches it, else -1: only
// then are its never-dying classes artefacts of the cut.
long dropDimFor(const Reader& read, const std::string& text) {
  reftest::QuietCout quiet;
  std::istringstream in(text);
  Rips r;
  MComplex<int, int> mc;
  if (!read(r, in).second) return -1;
  r.writeComplex(mc);
  if (mc.totalSize() == 0 || r.maxDimUsed < 1) return -1;  // as the program decides it
  // In the square test below the cut is 2 but the complex has only edges, so the result is -1 and
  // its loop is kept. The tetrahedron reaches its cut of 3, so the result is 3.
  return mc.getTopDim().first >= r.maxDimUsed ? r.maxDimUsed : -1;
}

// The flag fast path on the same text: the reader stopped at its neighbour
// matrix, the vertex births as its explicit builder gives them.
reftest::FastPath<int> fastPath(const Reader& read, const std::string& text, RipsVertexBirths births) {
  return [read, text, births](Diagram<int>& d) {
    reftest::QuietCout quiet;
    std::istringstream in(text);
    Rips r;
    // Must be set before the read, since the reader is what would otherwise store the cliques.
    r.storeCliques = false;
    if (!read(r, in).second) return false;
    std::ostringstream progress;
    d = flagPersistence(flagInputOf(r, births), progress);
    return true;
  };
}

// The births argument must match what the explicit builder gives the vertices, or the fast path
// would disagree with the engines for no fault of its own. The tests pass One for growing balls
// and time series and keep Read for balls and matrices.
void checkText(const Reader& read, const std::string& text, RipsVertexBirths births = RipsVertexBirths::Read) {
  reftest::checkAllEngines<int, int>(builder(read, text), false, text, dropDimFor(read, text),
                                     fastPath(read, text, births));
}

double uniform(std::mt19937& rng, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(rng);
}
int pick(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// Coordinates on a coarse grid now and then, so that equal positions and
// exactly touching balls occur.
double coord(std::mt19937& rng) { return pick(rng, 0, 3) == 0 ? pick(rng, 0, 3) * 0.5 : uniform(rng, 0, 2.5); }

// The text is the dimension D, then a line per ball with its D coordinates, its radius and its
// birth. One radius in ten, on average, is negative.
std::string randomRips(std::mt19937& rng, int D) {
  std::ostringstream f;
  f << D << "\n";
  const int n = pick(rng, 4, 9);
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < D; ++k) f << coord(rng) << " ";
    const double radius = pick(rng, 0, 9) == 0 ? -0.5 : uniform(rng, 0.2, 1.0);
    f << radius << " " << pick(rng, -3, 4) << "\n";  // -1 drops, negatives are real births
  }
  return f.str();
}

// The flags shape the text in randomGrow and are also passed to the reader, so both must be given
// the same ones: a common radius moves from the ball lines into the header, and a cap adds one
// more header number.
struct GrowFlags {
  bool common, capped, witness;
};

std::string randomGrow(std::mt19937& rng, int D, GrowFlags g) {
  std::ostringstream f;
  const double steps[] = {0.1, 0.25, 0.5, 1};
  f << D << "\n" << (pick(rng, 0, 2) == 0 ? 2.0 : 1.0) << " " << steps[pick(rng, 0, 3)] << " "
    << (pick(rng, 0, 5) == 0 ? 0 : pick(rng, 2, 10));
  // The optional header numbers have a fixed order, the common radius before the cap. A cap of -1
  // turns up about once in eight texts, otherwise it lies between 1 and D.
  if (g.common) f << " " << uniform(rng, 0, 0.5);
  if (g.capped) f << " " << (pick(rng, 0, 7) == 0 ? -1 : pick(rng, 1, D));
  f << "\n";
  const int n = pick(rng, 4, g.witness ? 14 : 9);
  for (int i = 0; i < n; ++i) {
    // Witness inputs may have up to 14 points instead of 9 and are spread three times as wide, up
    // to 7.5 on each axis.
    for (int k = 0; k < D; ++k) f << coord(rng) * (g.witness ? 3 : 1) << " ";
    if (!g.common) f << (pick(rng, 0, 9) == 0 ? -1.0 : uniform(rng, 0, 0.6));
    f << "\n";
  }
  return f.str();
}

// Every entry is drawn on its own, the diagonal included, so the matrix is in general neither
// symmetric nor zero on its diagonal. tieHeavyMatrix covers the symmetric case.
std::string randomMatrix(std::mt19937& rng, bool corr, int maxDim) {
  std::ostringstream f;
  const int n = pick(rng, 3, 9);
  f << n << "\n" << (corr ? 0.3 : 1.0) << " " << (corr ? 0.2 : 0.5) << " " << pick(rng, 0, 6) << " "
    << maxDim << "\n";
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) f << (corr ? uniform(rng, -1, 1) : uniform(rng, 0, 3.5)) << " ";
    f << "\n";
  }
  return f.str();
}

std::string randomSeries(std::mt19937& rng, int b) {
  std::ostringstream f;
  f << b << "\n" << (pick(rng, 0, 1) ? 0.5 : 1.0) << " " << pick(rng, 1, 6) << " " << uniform(rng, 0, 0.6)
    << " " << (pick(rng, 0, 7) == 0 ? 0 : pick(rng, 1, 3)) << "\n";
  // The series is never shorter than b. About half of its values come from 0, 1 and 2, so repeats
  // are common.
  const int len = pick(rng, b, 14);
  for (int i = 0; i < len; ++i) f << (pick(rng, 0, 1) ? pick(rng, 0, 2) : uniform(rng, 0, 3)) << " ";
  return f.str();
}

const Reader kRips = [](Rips& r, std::istream& in) { return r.makeFromFile(in); };

}  // namespace

// Neighbouring balls touch because 0.6 + 0.6 = 1.2 exceeds the side 1, but not the diagonal of
// about 1.41. That leaves four edges and no triangle. In the expected intervals a death of -1
// stands for never.
TEST(RipsAgreement, SquareWithoutDiagonalsKeepsItsLoop) {
  // D = 2 is never reached, so nothing is dropped: the loop lives for ever,
  // whatever the engine.
  const std::string text = "2\n0 0 0.6 1\n1 0 0.6 1\n1 1 0.6 1\n0 1 0.6 1\n";
  ASSERT_EQ(dropDimFor(kRips, text), -1);
  for (const char* letter : {"s", "a", "r", "c"}) {
    const auto res = reftest::runPipeline<int, int>(builder(kRips, text), letter, false, -1);
    ASSERT_TRUE(res.built);
    EXPECT_EQ(res.intervals.at(1), (std::vector<std::pair<int, int>>{{1, -1}})) << letter;
    EXPECT_EQ(res.intervals.at(0), (std::vector<std::pair<int, int>>{{1, -1}})) << letter;
  }
  checkText(kRips, text);
}

// The longest distance is about 1.41, below the radius sum 2, so all four balls join. The balls
// born at 2, 3 and 4 meet an older one at their own birth, so their components have no length and
// only the first, born at 1, is listed.
TEST(RipsAgreement, FilledTetrahedronAtTheCutDropsNothingReal) {
  // Four mutually overlapping balls in 3-space: a solid tetrahedron; the cut
  // at 3 is reached, and only the one component survives.
  const std::string text = "3\n0 0 0 1 1\n1 0 0 1 2\n0 1 0 1 3\n0 0 1 1 4\n";
  ASSERT_EQ(dropDimFor(kRips, text), 3);
  const auto res = reftest::runPipeline<int, int>(builder(kRips, text), "a", false, 3);
  EXPECT_EQ(res.intervals.at(0), (std::vector<std::pair<int, int>>{{1, -1}}));
  checkText(kRips, text);
}

class RipsRandom : public ::testing::TestWithParam<int> {};

TEST_P(RipsRandom, EveryEngineMatchesTheReference) {
  const int D = GetParam();
  std::mt19937 rng(100 + D);
  for (int trial = 0; trial < 12 && !HasFailure(); ++trial) checkText(kRips, randomRips(rng, D));
}

INSTANTIATE_TEST_SUITE_P(Dims, RipsRandom, ::testing::Values(1, 2, 3));

struct GrowCase {
  GrowFlags flags;
  int D;
};

class GrowRandom : public ::testing::TestWithParam<GrowCase> {};

TEST_P(GrowRandom, EveryEngineMatchesTheReference) {
  const GrowCase c = GetParam();
  const GrowFlags g = c.flags;
  const Reader read = [g](Rips& r, std::istream& in) {
    return r.makeFromFile_GrowBalls(in, g.common, g.capped, g.witness);
  };
  // The seed gives each parameter set its own texts: D = 3 with a common radius and a cap, but no
  // witness, starts from 3110.
  std::mt19937 rng(1000 * c.D + 100 * g.common + 10 * g.capped + g.witness);
  for (int trial = 0; trial < 10 && !HasFailure(); ++trial)
    checkText(read, randomGrow(rng, c.D, g), RipsVertexBirths::One);
}

// A common radius comes only together with a cap here, and witness only with both.
INSTANTIATE_TEST_SUITE_P(
    Flags, GrowRandom,
    ::testing::Values(GrowCase{{false, false, false}, 1}, GrowCase{{false, false, false}, 2},
                      GrowCase{{false, true, false}, 2}, GrowCase{{false, true, false}, 3},
                      GrowCase{{true, true, false}, 1}, GrowCase{{true, true, false}, 3},
                      GrowCase{{true, true, true}, 1}, GrowCase{{true, true, true}, 2}));

struct MatrixCase {
  bool corr;
  int maxDim;
};

class MatrixRandom : public ::testing::TestWithParam<MatrixCase> {};

TEST_P(MatrixRandom, EveryEngineMatchesTheReference) {
  const MatrixCase c = GetParam();
  const Reader read = [c](Rips& r, std::istream& in) { return r.makeFromDistMatrixFile(in, c.corr); };
  std::mt19937 rng(500 + 10 * c.corr + c.maxDim);
  for (int trial = 0; trial < 10 && !HasFailure(); ++trial) checkText(read, randomMatrix(rng, c.corr, c.maxDim));
}

INSTANTIATE_TEST_SUITE_P(Kinds, MatrixRandom,
                         ::testing::Values(MatrixCase{false, 1}, MatrixCase{false, 2}, MatrixCase{false, 3},
                                           MatrixCase{true, 2}, MatrixCase{true, 3}));

class SeriesRandom : public ::testing::TestWithParam<int> {};

// The reader takes no window argument: b reaches it as the first line of the text.
TEST_P(SeriesRandom, EveryEngineMatchesTheReference) {
  const int b = GetParam();
  const Reader read = [](Rips& r, std::istream& in) { return r.makeFromTimeSeriesFile(in); };
  std::mt19937 rng(700 + b);
  for (int trial = 0; trial < 10 && !HasFailure(); ++trial) checkText(read, randomSeries(rng, b), RipsVertexBirths::One);
}

INSTANTIATE_TEST_SUITE_P(Windows, SeriesRandom, ::testing::Values(1, 2, 3));

TEST(RipsAgreement, LongChainHandlingMatchesTheReference) {
  for (const ChainLengths& lengths : reftest::longChainSettings()) {
    reftest::ShortChainLengths shortChains(lengths);
    const Reader matrix = [](Rips& r, std::istream& in) { return r.makeFromDistMatrixFile(in, false); };
    // Seeded again for each setting, so that all chain lengths are tried on the same sequence of
    // texts and a difference points to the setting.
    std::mt19937 rng(900);
    for (int trial = 0; trial < 15 && !HasFailure(); ++trial) checkText(matrix, randomMatrix(rng, false, 3));
    for (int trial = 0; trial < 15 && !HasFailure(); ++trial) checkText(kRips, randomRips(rng, 2));
  }
}

// Few distinct steps: many simplices share a birth, so the order within a
// birth (and the apparent pairs it makes) decides most pairs.
std::string tieHeavyMatrix(std::mt19937& rng, int maxDim) {
  std::ostringstream f;
  const int n = pick(rng, 4, 10);
  f << n << "\n1 1 " << pick(rng, 1, 3) << " " << maxDim << "\n";
  // Filled completely before printing, because row i also needs the entries that later rows set.
  // Distances take the eight values 0.5 to 4, while ten points have 45 pairs, so ties are certain
  // at that size. The diagonal stays 0.
  std::vector<std::vector<double>> m(n, std::vector<double>(n, 0));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) m[i][j] = m[j][i] = 0.5 * pick(rng, 1, 8);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) f << m[i][j] << " ";
    f << "\n";
  }
  return f.str();
}

class TieHeavyMatrix : public ::testing::TestWithParam<int> {};

TEST_P(TieHeavyMatrix, FastPathAndEveryEngineMatchTheReference) {
  const int maxDim = GetParam();
  const Reader read = [](Rips& r, std::istream& in) { return r.makeFromDistMatrixFile(in, false); };
  std::mt19937 rng(1300 + maxDim);
  for (int trial = 0; trial < 15 && !HasFailure(); ++trial) checkText(read, tieHeavyMatrix(rng, maxDim));
}

// The value 0 also covers the branch of dropDimFor that drops nothing when maxDimUsed is below 1.
INSTANTIATE_TEST_SUITE_P(MaxDims, TieHeavyMatrix, ::testing::Values(0, 1, 2, 3));

// Vertices born at 0 and before it: an edge stored without a birth of its
// own takes its later vertex's, negative or not.
std::string ripsAroundZero(std::mt19937& rng, int D) {
  std::ostringstream f;
  f << D << "\n";
  const int n = pick(rng, 4, 9);
  // -1 is left out because it would drop the ball instead of giving it a birth. 0 is listed twice,
  // so that about two balls in five are born there.
  const int births[] = {-3, -2, 0, 0, 2};
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < D; ++k) f << pick(rng, 0, 4) * 0.5 << " ";
    f << 0.4 + 0.1 * pick(rng, 0, 4) << " " << births[pick(rng, 0, 4)] << "\n";
  }
  return f.str();
}

class RipsAroundZero : public ::testing::TestWithParam<int> {};

TEST_P(RipsAroundZero, FastPathAndEveryEngineMatchTheReference) {
  const int D = GetParam();
  std::mt19937 rng(1400 + D);
  for (int trial = 0; trial < 15 && !HasFailure(); ++trial) checkText(kRips, ripsAroundZero(rng, D));
}

INSTANTIATE_TEST_SUITE_P(Dims, RipsAroundZero, ::testing::Values(1, 2, 3));
