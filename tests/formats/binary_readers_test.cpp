// The sparse, DIPHA, binary, Perseus and raw readers on random inputs
// against the reference reduction of the complex the file describes, with
// every engine letter and the default path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/volume_path.h"
#include "formats/binary_lower_distance.h"
#include "formats/dipha_distance.h"
#include "formats/dipha_image.h"
#include "formats/format_files.h"
#include "formats/perseus.h"
#include "formats/raw_volume.h"
#include "formats/reference_complexes.h"
#include "formats/sparse_distance.h"
#include "formats/text_lines.h"
#include "formats/tiff_image.h"

using namespace morsehom;
using namespace fmttest;

namespace {

// Few distinct values (ties between edges of one birth), all exact in a
// 32-bit float.
Matrix randomMatrix(std::mt19937& rng, int n, int spread) {
  std::uniform_int_distribution<int> pick(1, spread);
  Matrix d(n, std::vector<double>(n, 0));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) d[i][j] = d[j][i] = pick(rng) / 8.0;
  return d;
}

RipsOptions ripsOptions(long dim, double threshold) {
  RipsOptions o;
  o.dim = dim;
  o.threshold = threshold;
  return o;
}

}  // namespace

TEST(SparseDistanceReader, RandomGraphsAgreeWithTheReference) {
  std::mt19937 rng(11);
  constexpr double kAbsent = 1e9;  // a pair the file leaves out: beyond every threshold
  for (int round = 0; round < 30; ++round) {
    const int n = 2 + round % 7;
    Matrix d = randomMatrix(rng, n, round % 2 == 0 ? 4 : 1000);
    std::string text;
    std::bernoulli_distribution keep(0.7), twice(0.2);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < i; ++j) {
        if (!keep(rng) && !(i == n - 1 && j == 0)) {  // the last point named, so n points
          d[i][j] = d[j][i] = kAbsent;
          continue;
        }
        const char* sep = round % 3 == 0 ? ", " : " ";
        text += (round % 2 ? std::to_string(j) + sep + std::to_string(i) : std::to_string(i) + sep + std::to_string(j)) +
                sep + shortest(d[i][j]) + "\n";
        if (twice(rng)) text += std::to_string(j) + " " + std::to_string(i) + " " + shortest(d[i][j]) + "\n";
      }
    if (round % 4 == 1) text = "\n" + std::to_string(n / 2) + " " + std::to_string(n / 2) + " 0.5\n" + text;  // diagonal
    const long dim = round % 3;
    const double threshold = round % 4 == 3 ? 0.3 : HUGE_VAL;
    std::istringstream in(text);
    const FlagInput<double> f = readSparseDistance(in, ripsOptions(dim, threshold));
    ASSERT_EQ(f.vertexBirth.size(), static_cast<size_t>(n)) << text;
    checkFlag(f, ripsReference(d, dim, std::min(threshold, kAbsent / 2)), "sparse round " + std::to_string(round) + ":\n" + text);
  }
}

// Lines read a block at a time are the lines of the whole text, wherever
// a block ends.
TEST(TextLines, BlocksSplitLinesAnywhere) {
  const std::string text = "0 1 2\r\n\n12 345 6789\nlast line without end";
  std::vector<std::string> whole;
  formats::Lines lines(text);
  for (std::string_view l; lines.next(l);) whole.emplace_back(l);
  for (std::size_t block : {1, 2, 3, 5, 7, 64}) {
    std::istringstream in(text);
    std::vector<std::string> got;
    formats::forEachLine(
        in, [&](std::string_view l, long number) {
          got.emplace_back(l);
          EXPECT_EQ(number, static_cast<long>(got.size()));
        },
        block);
    EXPECT_EQ(got, whole) << "block " << block;
  }
}

// DIPHA's full matrix and the binary lower triangle hold the same distances.
TEST(BinaryDistanceReaders, RandomMatricesAgreeWithTheReference) {
  std::mt19937 rng(5);
  for (int round = 0; round < 20; ++round) {
    const int n = 2 + round % 7;
    const Matrix d = randomMatrix(rng, n, round % 2 == 0 ? 4 : 1000);
    const long dim = round % 3;
    const double threshold = round % 4 == 1 ? 2.5 : HUGE_VAL;
    const auto want = ripsReference(d, dim, threshold);
    std::istringstream dipha(diphaDistanceFile(d)), binary(binaryLowerFile(d));
    const std::string what = " round " + std::to_string(round);
    checkFlag(readDiphaDistance(dipha, ripsOptions(dim, threshold)), want, "dipha-distance" + what);
    checkFlag(readBinaryLowerDistance(binary, ripsOptions(dim, threshold)), want, "binary-lower-distance" + what);
  }
}

// ---- Grids ----

namespace {

std::string perseusFile(const Grid& g) {
  std::string out = std::to_string(g.extents.size()) + "\n";
  for (long e : g.extents) out += std::to_string(e) + "\n";
  for (double v : g.values) out += (std::isnan(v) ? std::string("-1") : shortest(v)) + "\n";
  return out;
}

}  // namespace

class GridReaders : public ::testing::TestWithParam<const char*> {};

namespace {

// The reader of a format by name ("raw-" and a NumPy type such as ">u2"),
// on a grid of these extents.
GridValues<double> readGridFile(const std::string& format, const Grid& g, const std::string& file, bool vertices) {
  std::istringstream in(file);
  GridOptions opt;
  opt.onVertices = vertices;
  if (format == "dipha-image") return readDiphaImage(in, opt);
  if (format == "perseus") return readPerseus(in, opt);
  RawOptions raw;
  raw.shape.assign(g.extents.rbegin(), g.extents.rend());
  const std::string descr = format.substr(4);
  raw.bigEndian = descr[0] == '>';
  raw.kind = descr[1];
  raw.size = std::stoi(descr.substr(2));
  return readRawVolume(in, raw, opt);
}

std::string gridFile(const std::string& format, const Grid& g) {
  if (format == "dipha-image") return diphaImageFile(g.extents, g.values);
  if (format == "perseus") return perseusFile(g);
  std::string out;
  for (double v : g.values) putValue(out, format.substr(4), v);
  return out;
}

}  // namespace

TEST_P(GridReaders, RandomGridsAgreeWithTheReference) {
  const std::string format = GetParam();
  const bool real = format == "dipha-image" || format == "perseus" || format.find('f') != std::string::npos;
  const bool unsignedKind = format.find('u') == 5;
  std::mt19937 rng(static_cast<unsigned>(std::hash<std::string>()(format)));
  for (int round = 0; round < 8; ++round) {
    Grid g;
    const int axes = 1 + round % 4;
    const int maxExtent = axes == 1 ? 7 : axes == 2 ? 5 : axes == 3 ? 3 : 2;
    long count = 1;
    for (int i = 0; i < axes; ++i) {
      g.extents.push_back(std::uniform_int_distribution<int>(1, maxExtent)(rng));
      count *= g.extents.back();
    }
    std::uniform_int_distribution<int> pick(unsignedKind ? 0 : -3, 5);
    for (long p = 0; p < count; ++p) {
      double v = pick(rng);
      if (real) {
        v /= 4.0;
        if (round % 2 == 1 && pick(rng) == 0) v = std::nan("");
      }
      if (format == "perseus" && v == -1) v = -0.75;  // -1 is Perseus's mark of an absent cube
      g.values.push_back(v);
    }
    const std::string file = gridFile(format, g);
    for (bool vertices : {false, true}) {
      const GridValues<double> read = readGridFile(format, g, file, vertices);
      std::ostringstream what;
      what << format << (vertices ? " vertices" : " top cubes") << " extents";
      for (long e : g.extents) what << " " << e;
      ASSERT_EQ(read.extents, g.extents) << what.str();
      reftest::Persistence<double> ref = reftest::reduce(gridColumns(g, vertices));
      checkGrid(read, ref.intervals, what.str());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, GridReaders,
                         ::testing::Values("dipha-image", "perseus", "raw-|u1", "raw-<u2", "raw->u2", "raw-<i4",
                                           "raw->i8", "raw-|i1", "raw-<f4", "raw->f8"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           std::string n = i.param;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n + "_" + std::to_string(i.index);
                         });

// Perseus's -1 and the value count its extents announce.
TEST(PerseusReader, MinusOneIsAbsent) {
  std::istringstream in("2\n2\n2\n1\n-1\n3\n2\n");
  const GridValues<double> g = readPerseus(in, GridOptions());
  ASSERT_EQ(g.present.size(), 4u);
  EXPECT_EQ(g.present[1], 0);
  EXPECT_EQ(g.values[2], 3);
}

// ---- TIFF ----

struct TiffCase {
  const char* name;
  fmttest::TiffKind kind;
};

class TiffReader : public ::testing::TestWithParam<TiffCase> {};

TEST_P(TiffReader, RandomImagesAndVolumesAgreeWithTheReference) {
  const TiffCase& c = GetParam();
  const bool real = c.kind.format == SAMPLEFORMAT_IEEEFP, isSigned = c.kind.format == SAMPLEFORMAT_INT;
  std::mt19937 rng(static_cast<unsigned>(c.kind.bits * 7 + c.kind.format + c.kind.compression + c.kind.tiled));
  for (int round = 0; round < 6; ++round) {
    // past a tile of 16 now and then, so that edge tiles are partly filled
    const std::uint32_t w = 1 + rng() % (round == 5 ? 20 : 5), h = 1 + rng() % (round == 5 ? 18 : 5);
    const std::uint32_t pages = round % 3 == 0 ? 1 : 1 + rng() % 3;
    Grid g;
    g.extents = {long(w), long(h)};
    if (pages > 1) g.extents.push_back(pages);
    std::uniform_int_distribution<int> pick(isSigned ? -3 : 0, 5);
    for (std::size_t k = 0; k < std::size_t(w) * h * pages; ++k) {
      double v = pick(rng);
      if (real) v = round % 2 == 1 && pick(rng) == 0 ? std::nan("") : v / 4.0;
      g.values.push_back(v);
    }
    const std::string file = tiffFile(w, h, pages, c.kind, g.values);
    ASSERT_FALSE(file.empty());
    for (bool vertices : {false, true}) {
      std::istringstream in(file);
      GridOptions opt;
      opt.onVertices = vertices;
      const GridValues<double> read = readTiff(in, opt);
      const std::string what = std::string(c.name) + " " + std::to_string(w) + " x " + std::to_string(h) + " x " +
                               std::to_string(pages) + (vertices ? " vertices" : " top cubes");
      ASSERT_EQ(read.extents, g.extents) << what;
      checkGrid(read, reftest::reduce(gridColumns(g, vertices)).intervals, what);
    }
  }
}

TiffCase tiffCase(const char* name, int bits, int format, int compression = COMPRESSION_NONE, bool tiled = false) {
  fmttest::TiffKind k;
  k.bits = bits;
  k.format = format;
  k.compression = compression;
  k.tiled = tiled;
  return {name, k};
}

INSTANTIATE_TEST_SUITE_P(Kinds, TiffReader,
                         ::testing::Values(tiffCase("uint8", 8, SAMPLEFORMAT_UINT),
                                           tiffCase("int8_lzw", 8, SAMPLEFORMAT_INT, COMPRESSION_LZW),
                                           tiffCase("uint16_tiled", 16, SAMPLEFORMAT_UINT, COMPRESSION_NONE, true),
                                           tiffCase("int16_deflate", 16, SAMPLEFORMAT_INT, COMPRESSION_ADOBE_DEFLATE),
                                           tiffCase("uint32", 32, SAMPLEFORMAT_UINT),
                                           tiffCase("int32_tiled_lzw", 32, SAMPLEFORMAT_INT, COMPRESSION_LZW, true),
                                           tiffCase("float32_packbits", 32, SAMPLEFORMAT_IEEEFP, COMPRESSION_PACKBITS),
                                           tiffCase("float64_tiled", 64, SAMPLEFORMAT_IEEEFP, COMPRESSION_NONE, true)),
                         [](const ::testing::TestParamInfo<TiffCase>& i) { return std::string(i.param.name); });

// ---- Volumes a window of slabs at a time ----

// A volume whose values rise slab by slab (ties across slabs too) takes the
// slab path: the reference's intervals, the grid path's files. One that
// falls back is left for the grid path at its first value.
TEST(SlabVolumes, OrderedVolumesAgreeWithTheGridPath) {
  std::mt19937 rng(41);
  for (int round = 0; round < 24; ++round) {
    const int axes = 1 + round % 4;
    Grid g;
    long perSlab = 1;
    for (int i = 0; i < axes; ++i) {
      g.extents.push_back(std::uniform_int_distribution<int>(1, axes == 1 ? 7 : axes == 2 ? 5 : 3)(rng));
      if (i + 1 < axes) perSlab *= g.extents.back();
    }
    const bool falls = round % 6 == 5 && g.extents.back() > 1;
    for (long s = 0; s < g.extents.back(); ++s)
      for (long k = 0; k < perSlab; ++k) {
        double v = s * 2 + std::uniform_int_distribution<int>(0, 2)(rng);  // slab s: 2s .. 2s+2
        if (falls && s == 1 && k == 0) v = -5;
        if (round % 4 == 1 && rng() % 5 == 0) v = std::nan("");
        g.values.push_back(v);
      }
    formats::NpyHeader h;
    h.kind = 'f';
    h.size = 8;
    h.shape.assign(g.extents.rbegin(), g.extents.rend());
    std::string file = "head";
    for (double v : g.values) putValue(file, "<f8", v);
    std::istringstream in(file);
    in.seekg(4);
    reftest::QuietCout quiet;
    std::ostringstream progress;
    Diagram<double> slab;
    // windows of one slab, two, and the path's own choice
    const long perWindow = round % 3;
    const bool took = slabVolumeDiagram(in, h, "the test announces", "volume", slab, progress, perWindow);
    std::ostringstream what;
    what << "round " << round << ", " << perWindow << " slabs a window, extents";
    for (long e : g.extents) what << " " << e;
    bool anyPresent = false;
    for (double v : g.values) anyPresent = anyPresent || !std::isnan(v);
    ASSERT_EQ(took, !falls && anyPresent) << what.str();
    if (took) {  // read to its end: back to the first value for the grid path
      in.clear();
      in.seekg(4);
    }
    GridValues<double> whole = formats::readGridValues(in, h, GridOptions(), "the test announces", "volume");
    ASSERT_EQ(whole.extents, g.extents) << what.str();
    if (!took) continue;
    EXPECT_TRUE(reftest::sameIntervals(reftest::intervalSets(slab), reftest::reduce(gridColumns(g, false)).intervals))
        << what.str();
    EXPECT_TRUE(reftest::sameFiles(slab, arrayDiagram(whole, EngineChoice::Fast, progress))) << what.str();
  }
}

// The .npy reader converts its values a block at a time on the threads: the
// values, their presence and the first fault must be those of adding them
// one at a time (GridFiller::add). Absent cells first met late, -0, -inf
// at the end of a task's run, and cuts that fall after a whole step of 8192
// values (a -inf before the cut is told first) or inside the first one
// (the cut is told).
TEST(NpyReader, ValuesConvertedOnTheThreadsAsOneAtATime) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  struct Case {
    const char* what;
    std::vector<double> values;
    std::size_t cutAt;  // bytes of values kept; SIZE_MAX: the whole file
  };
  std::vector<double> longRun(9000, 1.5), lateInf = longRun;
  longRun[100] = -inf;
  lateInf[8300] = -inf;
  const std::vector<Case> cases = {
      {"plain, with -0", {1, -0.0, 2, 3, -0.0, 4}, SIZE_MAX},
      {"absent first met late", {1, 2, 3, 4, 5, 6, 7, 8, 9, nan, 11, inf}, SIZE_MAX},
      {"absent first", {nan, 2, 3, 4, 5, 6, 7, 8, 9, 10}, SIZE_MAX},
      {"-inf after an absent cell", {1, nan, 3, 4, 5, 6, 7, 8, -inf, 10, -inf}, SIZE_MAX},
      {"-inf last", {1, 2, 3, 4, 5, 6, 7, 8, -inf}, SIZE_MAX},
      {"cut inside the first step", {1, 2, -inf, 4, 5, 6}, 8 * 4},
      {"-inf before a cut past a whole step", longRun, 8 * 8500},
      {"-inf past the last whole step before a cut", lateInf, 8 * 8500},
  };
  for (const Case& c : cases) {
    std::string file = npyFile("<f8", {static_cast<long>(c.values.size())}, false, c.values);
    if (c.cutAt != SIZE_MAX) file.resize(file.size() - 8 * c.values.size() + c.cutAt);
    // one value at a time: what the serial reader stored, or its message
    GridValues<double> want;
    std::string wantError;
    try {
      const std::size_t firstMinusInf =
          static_cast<std::size_t>(std::find(c.values.begin(), c.values.end(), -inf) - c.values.begin());
      if (c.cutAt != SIZE_MAX && c.cutAt / 8 / 8192 * 8192 <= firstMinusInf)
        throw FormatError("the header declares " + std::to_string(c.values.size()) + " values, the file holds " +
                                   std::to_string(c.cutAt / 8) + " (the data is cut short)");
      formats::GridFiller fill(want, c.values.size());
      for (double v : c.values) fill.add(v);
    } catch (const FormatError& e) {
      wantError = e.what();
    }
    for (unsigned threads : {1u, 2u, 4u}) {
      ThreadCountScope scope(threads, 3);
      std::istringstream in(file);
      std::string error;
      GridValues<double> got;
      try {
        got = readNpy(in, GridOptions());
      } catch (const FormatError& e) {
        error = e.what();
      }
      EXPECT_EQ(error, wantError) << c.what << ", " << threads << " threads";
      if (!wantError.empty()) continue;
      EXPECT_EQ(got.present, want.present) << c.what << ", " << threads << " threads";
      ASSERT_EQ(got.values.size(), want.values.size()) << c.what;
      for (std::size_t i = 0; i < want.values.size(); ++i)  // bit for bit: -0 stored as 0
        EXPECT_EQ(std::signbit(got.values[i]), std::signbit(want.values[i])) << c.what << ", value " << i;
      EXPECT_EQ(got.values, want.values) << c.what << ", " << threads << " threads";
    }
  }
}
