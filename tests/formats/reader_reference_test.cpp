// Each file-format reader on random inputs against the reference reduction
// of the complex the file describes, built here straight from the numbers
// (all cliques of a point set, all faces of a grid) without the readers'
// or the stores' code; and every engine letter and the default path against
// each other, file by file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/fast_paths.h"
#include "formats/distance_matrix.h"
#include "formats/image.h"
#include "formats/lower_distance.h"
#include "formats/npy.h"
#include "formats/point_cloud.h"
#include "formats/format_files.h"
#include "support/grid_columns.h"
#include "support/pipeline.h"

using namespace morsehom;

namespace {

using Matrix = std::vector<std::vector<double>>;

// The flag complex of a distance matrix up to maxDim: every vertex set all
// of whose pairs are within the threshold, born at its largest distance.
std::vector<reftest::Column<double>> flagColumns(const Matrix& d, long maxDim, double threshold) {
  const int n = static_cast<int>(d.size());
  struct S {
    std::vector<int> v;
    double birth;
  };
  std::vector<S> all;
  // All 2^n - 1 nonempty vertex sets are tried, 511 for the nine points of the largest cloud here.
  // The int mask needs n below 31.
  for (int mask = 1; mask < (1 << n); ++mask) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i)
      if (mask >> i & 1) v.push_back(i);
    // A simplex has one vertex more than its dimension: maxDim 2 keeps sets of up to three points.
    if (static_cast<long>(v.size()) > maxDim + 1) continue;
    // A single point has no pairs to check and keeps this birth of 0.
    double b = 0;
    bool ok = true;
    for (size_t i = 0; i < v.size() && ok; ++i)
      for (size_t j = 0; j < i && ok; ++j) {
        const double x = d[v[i]][v[j]];
        ok = x <= threshold;
        b = std::max(b, x);
      }
    if (ok) all.push_back({v, b});
  }
  // Faces must come before the simplices they bound, because the loop below looks their indices up
  // with at(), which throws on a missing one. A triangle with sides 1, 2, 2 is born at 2 together
  // with two of its edges, and the size puts those edges first.
  std::stable_sort(all.begin(), all.end(), [](const S& a, const S& b) {
    return a.birth != b.birth ? a.birth < b.birth : a.v.size() < b.v.size();
  });
  std::map<std::vector<int>, long> index;
  std::vector<reftest::Column<double>> cols;
  for (const S& s : all) {
    reftest::Column<double> c{s.birth, static_cast<long>(s.v.size()) - 1, {}};
    if (s.v.size() > 1)
      for (size_t i = 0; i < s.v.size(); ++i) {
        // Leaving out one vertex at a time gives the boundary: {0, 2, 5} has the faces {2, 5}, {0,
        // 5} and {0, 2}.
        std::vector<int> f = s.v;
        f.erase(f.begin() + static_cast<long>(i));
        c.faces.push_back(index.at(f));
      }
    std::sort(c.faces.begin(), c.faces.end());
    index[s.v] = static_cast<long>(cols.size());
    cols.push_back(c);
  }
  return cols;
}

// The reference answer of a Rips run reporting H0 .. H(dim).
reftest::IntervalSets<double> ripsReference(const Matrix& d, long dim, double threshold) {
  // The complex goes one dimension above the reported ones, since a class of H(dim) can only end
  // at a cell of dimension dim + 1. Cycles of that top dimension have nothing above to fill them,
  // hence the dropInfinite call for it.
  reftest::Persistence<double> p = reftest::reduce(flagColumns(d, dim + 1, threshold));
  reftest::dropInfinite(p, dim + 1);
  return p.intervals;
}

// Every letter and the default path on the flag input: the reference's
// intervals, the same result files.
void checkFlag(const FlagInput<double>& f, const reftest::IntervalSets<double>& want, const std::string& what) {
  reftest::QuietCout quiet;
  std::ostringstream progress;
  // The default path's diagram is compared with the reference first and then serves as the model
  // for the files of the four engine letters.
  const Diagram<double> fast = fastFlagDiagram(f, progress);
  EXPECT_TRUE(reftest::sameIntervals(reftest::intervalSets(fast), want)) << what << " default path";
  for (EngineChoice c : {EngineChoice::Alternate, EngineChoice::Skip, EngineChoice::Reduce, EngineChoice::Coreduce}) {
    const Diagram<double> d = explicitFlagDiagram(f, c, progress);
    EXPECT_TRUE(reftest::sameIntervals(reftest::intervalSets(d), want)) << what << " engine " << int(c);
    EXPECT_TRUE(reftest::sameFiles(d, fast)) << what << " engine " << int(c) << " vs default";
  }
}

// Both points must have the same number of coordinates: the loop runs over those of a and indexes
// b alike.
double euclid(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0;
  for (size_t k = 0; k < a.size(); ++k) s += (a[k] - b[k]) * (a[k] - b[k]);
  return std::sqrt(s);
}

// Seventeen significant digits bring a double back unchanged from its text, so the readers work on
// the same numbers as the reference and births can be compared exactly.
std::string shortest(double v) {
  std::ostringstream s;
  s << std::setprecision(17) << v;
  return s.str();
}

}  // namespace

TEST(PointsReader, RandomCloudsAgreeWithTheReference) {
  std::mt19937 rng(18);
  for (int round = 0; round < 24; ++round) {
    // Four to nine points in one to three dimensions. The highest reported homology goes along
    // with the dimension: round 5 has nine points in space and asks for H0 to H2.
    const int n = 4 + round % 6, dims = 1 + round % 3;
    const long dim = round % 3;
    // coordinates on a coarse lattice now and then, so that lengths tie
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<std::vector<double>> pts(n, std::vector<double>(dims));
    // Even rounds round down to whole coordinates 0 to 3, where equal lengths and even coinciding
    // points are common.
    for (auto& p : pts)
      for (double& x : p) x = round % 2 == 0 ? std::floor(u(rng) * 4) : u(rng);
    Matrix d(n, std::vector<double>(n));
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) d[i][j] = euclid(pts[i], pts[j]);
    // The finite threshold falls on rounds 3, 7, 11 and so on, which are odd, so it cuts clouds in
    // the unit cube and not the lattice ones.
    const double threshold = round % 4 == 3 ? 0.7 : std::numeric_limits<double>::infinity();
    // the separators the format allows, and a header now and then
    const char* seps[] = {",", "\t", " ", " , "};
    // Header rounds are those with one coordinate per row, so the three names do not match the
    // width of the data.
    std::string text = round % 3 == 0 ? "x,y,z\n" : "";
    for (const auto& p : pts) {
      for (int k = 0; k < dims; ++k) text += (k ? seps[round % 4] : "") + shortest(p[k]);
      text += round % 5 == 0 ? "\r\n" : "\n";
    }
    std::istringstream in(text);
    RipsOptions opt;
    opt.dim = dim;
    opt.threshold = threshold;
    const FlagInput<double> f = readPoints(in, opt);
    // A header taken for a point, or a lost row, shows up here as a wrong count before any diagram
    // is computed.
    ASSERT_EQ(f.vertexBirth.size(), static_cast<size_t>(n)) << text;
    EXPECT_EQ(f.maxDim, dim + 1);
    checkFlag(f, ripsReference(d, dim, threshold), "points round " + std::to_string(round) + ":\n" + text);
  }
}

TEST(DistanceReaders, RandomMatricesAgreeWithTheReference) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    const int n = 2 + round % 7;
    // few distinct values: ties between edges of one birth
    std::uniform_int_distribution<int> pick(1, round % 2 == 0 ? 4 : 1000);
    Matrix d(n, std::vector<double>(n, 0));
    // Eighths are exact in binary, so distances that tie in the matrix still tie after the trip
    // through text. Even rounds have just the four values 0.125 to 0.5.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < i; ++j) d[i][j] = d[j][i] = pick(rng) / 8.0;
    if (round % 5 == 4) d[n - 1][0] = d[0][n - 1] = HUGE_VAL;  // "inf": no edge
    const long dim = round % 3;
    // This threshold comes in odd rounds, where distances reach 125. An edge of exactly 2.5 stays,
    // as the comparison in flagColumns is inclusive.
    const double threshold = round % 4 == 1 ? 2.5 : HUGE_VAL;
    std::string lower, full;
    for (int i = 0; i < n; ++i) {
      // Row i holds the i distances to earlier points, so the first line is empty; for three
      // points the rows have 0, 1 and 2 numbers.
      for (int j = 0; j < i; ++j) lower += (j ? (round % 2 ? ", " : " ") : "") + shortest(d[i][j]);
      lower += "\n";
      for (int j = 0; j < n; ++j) full += (j ? "\t" : "") + (std::isinf(d[i][j]) ? std::string("inf") : shortest(d[i][j]));
      full += "\n";
    }
    RipsOptions opt;
    opt.dim = dim;
    opt.threshold = threshold;
    std::istringstream lin(lower), fin(full);
    const FlagInput<double> a = readLowerDistance(lin, opt), b = readDistanceMatrix(fin, opt);
    // The sizes must agree before the loop indexes both lists. The edges are then compared place
    // by place, so both readers have to give them in the same order too.
    ASSERT_EQ(a.edges.size(), b.edges.size());
    for (size_t k = 0; k < a.edges.size(); ++k) {
      EXPECT_EQ(a.edges[k].u, b.edges[k].u);
      EXPECT_EQ(a.edges[k].v, b.edges[k].v);
      EXPECT_EQ(a.edges[k].birth, b.edges[k].birth);
    }
    const auto want = ripsReference(d, dim, threshold);
    checkFlag(a, want, "lower-distance round " + std::to_string(round) + ":\n" + lower);
    checkFlag(b, want, "distance round " + std::to_string(round) + ":\n" + full);
  }
}

// The store the engine letters run on, through the shared pipeline check:
// the reference on its own cells, all letters file by file, the default path.
TEST(FlagStore, AllEnginesOnPointClouds) {
  std::mt19937 rng(3);
  for (int round = 0; round < 6; ++round) {
    std::string text;
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 0; i < 7; ++i) text += shortest(u(rng)) + " " + shortest(u(rng)) + "\n";
    std::istringstream in(text);
    RipsOptions opt;
    opt.dim = 1 + round % 2;
    const FlagInput<double> f = readPoints(in, opt);
    // The builder sets this as a side effect, from the input and the store it has just filled.
    long drop = -1;
    reftest::Builder<int, double> build = [&](MComplex<int, double>& mc) {
      buildFlagStore(f, mc);
      drop = flagDropDim(f, mc);
      return true;
    };
    {
      // One build ahead of the check, because drop is an argument of the call below and would
      // still be -1 there.
      MComplex<int, double> probe;
      build(probe);
    }
    reftest::checkAllEngines<int, double>(build, false, text, drop, [&](Diagram<double>& d) {
      reftest::QuietCout quiet;
      std::ostringstream progress;
      d = fastFlagDiagram(f, progress);
      return true;
    });
  }
}

// ---- Grids ----

namespace {

// The text identifies a failing case completely: type, axis order, placement of the values,
// extents and the values themselves.
std::string describe(const reftest::Grid& g, const std::string& descr, bool fortran, bool vertices) {
  std::ostringstream s;
  s << descr << (fortran ? " F" : " C") << (vertices ? " vertices" : " top cubes") << " extents";
  for (long e : g.extents) s << " " << e;
  s << " values";
  for (double v : g.values) s << " " << v;
  return s.str();
}

}  // namespace

// One array layout to test: the numpy type string, the number of axes, the axis order and the
// version of the file's header.
struct NpyCase {
  const char* descr;
  int axes;
  bool fortran;
  int version;
};

class NpyReader : public ::testing::TestWithParam<NpyCase> {};

TEST_P(NpyReader, RandomArraysAgreeWithTheReference) {
  const NpyCase& c = GetParam();
  // The seed depends on the case alone, so a failure repeats on every run. Cases that differ only
  // in their type string share a seed.
  std::mt19937 rng(static_cast<unsigned>(c.axes * 31 + c.version + (c.fortran ? 7 : 0)));
  // The first character of the type string is the byte order, the second the kind: 'f', 'i', 'u'
  // or 'b'.
  const char kind = c.descr[1];
  for (int round = 0; round < 6; ++round) {
    reftest::Grid g;
    // The extents shrink as axes are added, which keeps the reference reduction small: at most 7,
    // 25, 27 and 16 values for one to four axes.
    const int maxExtent = c.axes == 1 ? 7 : c.axes == 2 ? 5 : c.axes == 3 ? 3 : 2;
    long count = 1;
    for (int i = 0; i < c.axes; ++i) {
      g.extents.push_back(std::uniform_int_distribution<int>(1, maxExtent)(rng));
      count *= g.extents.back();
    }
    // Unsigned types get no negative values and booleans just 0 and 1, so each number fits the
    // type it is written in.
    std::uniform_int_distribution<int> pick(kind == 'u' || kind == 'b' ? 0 : -3, kind == 'b' ? 1 : 5);
    for (long p = 0; p < count; ++p) {
      double v = pick(rng);
      // Quarters are exact in four-byte floats as well, so the values can be compared for equality
      // below. Odd rounds mix in NaN, and rounds 2 and 5 infinity.
      if (kind == 'f') {
        v = v / 4.0;
        if (round % 2 == 1 && pick(rng) == 0) v = std::nan("");
        if (round % 3 == 2 && pick(rng) == 1) v = HUGE_VAL;  // absent too
      }
      g.values.push_back(v);
    }
    // the file's order: C order has the last numpy axis fastest, which is
    // the first axis of the grid once the axes are reversed
    std::vector<long> shape(g.extents.begin(), g.extents.end());
    // Only the shape is turned round, the values stay as they are: extents {3, 2} become the shape
    // {2, 3} in C order, and the first grid axis still runs fastest.
    if (!c.fortran) std::reverse(shape.begin(), shape.end());
    const std::string file = fmttest::npyFile(c.descr, shape, c.fortran, g.values, c.version);
    // In the reference an absent value is NaN, so the infinities are changed in this copy, while g
    // keeps what was written to the file.
    reftest::Grid want = g;
    for (double& v : want.values)
      if (std::isinf(v)) v = std::nan("");
    // The same bytes are read twice, with the values on the top cubes and then on the vertices,
    // which gives two different complexes.
    for (bool vertices : {false, true}) {
      std::istringstream in(file);
      GridOptions opt;
      opt.onVertices = vertices;
      const GridValues<double> read = readNpy(in, opt);
      const std::string what = describe(g, c.descr, c.fortran, vertices);
      ASSERT_EQ(read.extents, g.extents) << what;
      ASSERT_EQ(read.values.size(), g.values.size()) << what;
      for (size_t k = 0; k < g.values.size(); ++k) {
        // An empty present list means that no value is missing.
        const bool present = read.present.empty() || read.present[k] != 0;
        EXPECT_EQ(present, !std::isnan(want.values[k])) << what << " value " << k;
        // Absent places are left out of the comparison, since NaN is unequal even to itself.
        if (present) {
          EXPECT_EQ(read.values[k], g.values[k]) << what << " value " << k;
        }
      }
      reftest::Persistence<double> ref = reftest::reduce(reftest::gridColumns(want, vertices));
      reftest::checkGridPaths(read, ref.intervals, what);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Types, NpyReader,
    ::testing::Values(NpyCase{"<f8", 2, false, 1}, NpyCase{">f8", 2, true, 2}, NpyCase{"<f4", 3, false, 3},
                      NpyCase{">f4", 1, false, 1}, NpyCase{"<i8", 2, true, 1}, NpyCase{">i4", 2, false, 1},
                      NpyCase{"<i2", 1, false, 2}, NpyCase{"|i1", 3, true, 1}, NpyCase{"|u1", 2, false, 1},
                      NpyCase{">u2", 2, false, 1}, NpyCase{"<u4", 1, true, 1}, NpyCase{"<u8", 2, false, 1},
                      NpyCase{"|b1", 2, false, 1}, NpyCase{"<f8", 4, false, 1}, NpyCase{"<f8", 4, true, 1}));

// Extreme values of every integer width read exactly as they are.
TEST(NpyReaderValues, IntegerLimits) {
  struct Case {
    const char* descr;
    std::vector<double> values;
  };
  // Each number is exact as a double. For "<i8" they are plus and minus 2^53, the bounds of the
  // range where every integer has its own double; for "<u8" the upper one is 2^64 - 2048, the
  // largest double below 2^64.
  const Case cases[] = {
      {"|i1", {-128, 127}}, {"<i2", {-32768, 32767}}, {">i4", {-2147483648.0, 2147483647.0}},
      {"<i8", {-9007199254740992.0, 9007199254740992.0}}, {"|u1", {0, 255}}, {">u2", {0, 65535}},
      {"<u4", {0, 4294967295.0}}, {"<u8", {0, 18446744073709549568.0}},
  };
  for (const Case& c : cases) {
    std::istringstream in(fmttest::npyFile(c.descr, {2}, false, c.values));
    const GridValues<double> g = readNpy(in, GridOptions());
    EXPECT_EQ(g.values, c.values) << c.descr;
  }
}

// PNG and PGM pixels reach the grid as they are stored, x fastest; the same
// pixels as .npy give the same grid.
TEST(ImageReader, PixelsAsStored) {
  std::mt19937 rng(5);
  for (int depth : {8, 16}) {
    // Width and height differ, so swapped axes would show in the extents.
    const long w = 5, h = 3, maxval = depth == 8 ? 255 : 65535;
    std::vector<long> px;
    for (long k = 0; k < w * h; ++k) px.push_back(std::uniform_int_distribution<long>(0, maxval)(rng));
    const std::string files[] = {fmttest::pngFile(w, h, depth, PNG_COLOR_TYPE_GRAY, px),
                                 fmttest::pgmFile(w, h, maxval, px, false), fmttest::pgmFile(w, h, maxval, px, true)};
    std::vector<double> values(px.begin(), px.end());
    // Numpy's C order puts the row axis first, so the shape is {3, 5} and the reader gives the
    // extents {5, 3}, the same as for the images.
    std::istringstream npy(fmttest::npyFile("<u2", {h, w}, false, values));
    const GridValues<double> want = readNpy(npy, GridOptions());
    for (const std::string& f : files) {
      ASSERT_FALSE(f.empty());
      std::istringstream in(f);
      const GridValues<double> g = readImage(in, GridOptions());
      EXPECT_EQ(g.extents, (std::vector<long>{w, h})) << depth << " " << f.substr(0, 2);
      EXPECT_EQ(g.values, want.values) << depth << " " << f.substr(0, 2);
      // Every pixel has a value, whatever its number, so no list of present ones is expected.
      EXPECT_TRUE(g.present.empty());
    }
  }
}

// -0 reads as 0, so that no result file says "-0".
TEST(NpyReaderValues, NegativeZeroIsZero) {
  std::istringstream in(fmttest::npyFile("<f8", {2}, false, {-0.0, 1.0}));
  const GridValues<double> g = readNpy(in, GridOptions());
  // The sign bit has to be looked at, since -0.0 == 0.0 holds and an equality check would pass
  // either way.
  EXPECT_FALSE(std::signbit(g.values[0]));
  // A single number is the distance between two points, so one edge is expected, and its birth
  // must have lost the sign as well.
  std::istringstream lower("-0\n");
  const FlagInput<double> f = readLowerDistance(lower, RipsOptions());
  ASSERT_EQ(f.edges.size(), 1u);
  EXPECT_FALSE(std::signbit(f.edges[0].birth));
}
