// Movies read a window of slabs at a time: the same files as the reference,
// every engine and the whole grid, whatever the window; and the scan that
// decides which files may be read so.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/modulus.h"
#include "cubical/grid_reader.h"
#include "support/cubical_inputs.h"
#include "support/pipeline.h"

namespace {

using reftest::Cube;
using reftest::cubesFile;

struct FilmShape {
  const char* name;
  std::vector<int> extents;  // cubes per axis
  int slabAxis;              // the records come in order along this axis
  double absent;             // chance that a cube is left out
  int maxStep;               // births of slab s lie in [cut s, cut s+1], cuts rising by 0..maxStep
  int firstBirth;
  int seeds;
};

void PrintTo(const FilmShape& s, std::ostream* os) { *os << s.name; }

// Slab s along slabAxis draws its births from [cut_s, cut_s+1], so no cube
// is born after a cube of a later slab; ties within and across slabs. The
// records come slab by slab, in a random order inside each.
std::string randomFilm(const FilmShape& s, std::mt19937& rng) {
  const int n = static_cast<int>(s.extents.size());
  const int slabs = s.extents[s.slabAxis];
  std::uniform_int_distribution<int> step(0, s.maxStep);
  std::vector<int> cut(slabs + 1, s.firstBirth);
  for (int k = 1; k <= slabs; ++k) cut[k] = cut[k - 1] + step(rng);
  std::bernoulli_distribution leaveOut(s.absent);
  std::vector<std::vector<Cube>> bySlab(slabs);
  long total = 1;
  for (int e : s.extents) total *= e;
  for (long i = 0; i < total; ++i) {
    std::vector<int> a(n);
    long r = i;
    for (int k = 0; k < n; ++k) {
      a[k] = static_cast<int>(r % s.extents[k]) - 1;  // anchors from -1
      r /= s.extents[k];
    }
    if (leaveOut(rng)) continue;
    const int slab = a[s.slabAxis] + 1;
    std::uniform_int_distribution<int> b(cut[slab], cut[slab + 1]);
    int birth = b(rng);
    if (birth == -1) birth = cut[slab + 1] == -1 ? -1 : cut[slab + 1];
    if (birth == -1) continue;  // -1 would skip the record
    bySlab[slab].push_back({a, birth});
  }
  std::vector<Cube> cubes;
  for (auto& v : bySlab) {
    std::shuffle(v.begin(), v.end(), rng);
    cubes.insert(cubes.end(), v.begin(), v.end());
  }
  if (!cubes.empty() && std::bernoulli_distribution(0.3)(rng)) cubes.insert(cubes.begin() + 1, cubes.front());
  return cubesFile(n, cubes);
}

class SlabPath : public ::testing::TestWithParam<FilmShape> {};

// The reference and every letter on the smallest window; the whole grid on
// the others (windows of 2, 3 and the program's own choice).
TEST_P(SlabPath, EveryWindowGivesTheWholeGridsFiles) {
  const FilmShape s = GetParam();
  std::mt19937 rng(20261222u + static_cast<unsigned>(s.extents.size()));
  for (int seed = 0; seed < s.seeds; ++seed) {
    const std::string text = randomFilm(s, rng);
    morsehom::Diagram<int> whole, windowed;
    ASSERT_TRUE(reftest::sparseFast(text)(whole)) << text;
    for (long w : {1L, 2L, 3L, 0L}) {
      ASSERT_TRUE(reftest::slabFast(text, w)(windowed)) << "not read by slabs\n" << text;
      EXPECT_TRUE(reftest::sameFiles(windowed, whole)) << "window " << w << "\n" << text;
    }
    if (seed < 3)
      reftest::checkAllEngines<int, int>(reftest::sparseBuilder(text), false, text, -1, reftest::slabFast(text, 1));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Films, SlabPath,
    ::testing::Values(
        FilmShape{"line_of_frames", {9}, 0, 0.3, 2, 1, 20},
        FilmShape{"one_axis_images", {5, 8}, 1, 0.3, 1, 1, 20},
        FilmShape{"images", {4, 4, 7}, 2, 0.35, 1, 1, 15},
        FilmShape{"images_many_births", {4, 3, 6}, 2, 0.3, 6, -4, 15},
        FilmShape{"images_all_one_birth", {4, 4, 5}, 2, 0.4, 0, 0, 8},
        FilmShape{"images_full", {3, 4, 6}, 2, 0.0, 1, 1, 5},
        FilmShape{"images_sparse", {5, 5, 6}, 2, 0.7, 1, 1, 15},
        FilmShape{"slabs_along_the_first_axis", {7, 3, 4}, 0, 0.3, 1, 2, 15},
        FilmShape{"slabs_along_the_middle_axis", {3, 6, 3}, 1, 0.3, 2, 1, 10},
        FilmShape{"volumes", {3, 3, 3, 5}, 3, 0.3, 1, 1, 8},
        FilmShape{"images_with_voids", {4, 4, 8}, 2, 0.15, 1, 1, 15},
        FilmShape{"volumes_along_the_first_axis", {5, 2, 3, 3}, 0, 0.35, 2, -1, 6}),
    [](const ::testing::TestParamInfo<FilmShape>& i) { return std::string(i.param.name); });

// A window remembers the flows its walks pass; where the room for them runs
// out (none, a few entries) the walks go on through what is remembered and
// the carried plane: the same stored chains, residues and files as with all
// the room, over Z/2 and with signs over Z/3.
TEST(SlabPath, WalksPastTheRememberedFlowsGiveTheSameChains) {
  struct Read {
    std::vector<std::vector<std::uint32_t>> chains;  // per dimension: starts, faces, residues
    morsehom::Diagram<int> diagram;
  };
  const auto readSlabs = [](const std::string& text, long w, std::size_t room) {
    std::istringstream in(text);
    morsehom::SparseCubeScan scan;
    EXPECT_EQ(morsehom::scanSparseCubes(in, scan, true), morsehom::GridRead::Ok);
    in.clear();
    in.seekg(0);
    std::ostringstream quiet;
    morsehom::SparseCubeSlabs slabs(in, scan, morsehom::slabAxisOf(scan), quiet);
    morsehom::SlabMorseComplex<int> mc(slabs.extents(), scan.births, w);
    mc.rememberFlowsUpTo(room);
    mc.read(slabs);
    Read r;
    const morsehom::CriticalCells& cc = mc.record();
    for (int k = 2; k <= cc.axes - 1; ++k) {
      r.chains.push_back(cc.chainStart[static_cast<std::size_t>(k)]);
      r.chains.push_back(cc.chain[static_cast<std::size_t>(k)]);
      r.chains.push_back(mc.chainResidues(k));
    }
    r.diagram = mc.persistence(quiet);
    return r;
  };
  const FilmShape shapes[] = {{"images", {5, 5, 8}, 2, 0.3, 1, 1, 8},
                              {"images_full", {4, 4, 9}, 2, 0.0, 2, 1, 4},
                              {"volumes", {3, 3, 3, 6}, 3, 0.3, 1, 1, 6}};
  std::mt19937 rng(4242);
  for (long p : {2L, 3L}) {
    morsehom::ModulusScope field(p);
    for (const FilmShape& s : shapes)
      for (int seed = 0; seed < s.seeds; ++seed) {
        const std::string text = randomFilm(s, rng);
        morsehom::Diagram<int> whole;
        ASSERT_TRUE(reftest::sparseFast(text)(whole)) << text;
        for (long w : {1L, 2L}) {
          const Read all = readSlabs(text, w, SIZE_MAX);
          EXPECT_TRUE(reftest::sameFiles(all.diagram, whole)) << s.name << " mod " << p << " window " << w;
          for (std::size_t room : {std::size_t(0), std::size_t(5)}) {
            const Read some = readSlabs(text, w, room);
            EXPECT_EQ(some.chains, all.chains) << s.name << " mod " << p << " window " << w << " room " << room;
            EXPECT_TRUE(reftest::sameFiles(some.diagram, whole))
                << s.name << " mod " << p << " window " << w << " room " << room << "\n" << text;
          }
        }
      }
  }
}

// Over Z/p the windows carry the signed flows across their planes: every
// window gives the whole grid's files, and the smallest the Z/p reference's
// intervals and engine s's files.
TEST(SlabPath, OverZpEveryWindowGivesTheWholeGridsFiles) {
  const FilmShape shapes[] = {{"line_of_frames", {9}, 0, 0.3, 2, 1, 6},
                              {"images", {4, 4, 7}, 2, 0.35, 1, 1, 6},
                              {"images_many_births", {4, 3, 6}, 2, 0.3, 6, -4, 6},
                              {"slabs_along_the_first_axis", {7, 3, 4}, 0, 0.3, 1, 2, 6},
                              {"volumes", {3, 3, 3, 5}, 3, 0.3, 1, 1, 4},
                              {"volumes_along_the_first_axis", {5, 2, 3, 3}, 0, 0.35, 2, -1, 4}};
  for (long p : {3L, 5L, 7L}) {
    morsehom::ModulusScope field(p);
    std::mt19937 rng(static_cast<unsigned>(77 + p));
    for (const FilmShape& s : shapes)
      for (int seed = 0; seed < s.seeds && !HasFailure(); ++seed) {
        const std::string text = randomFilm(s, rng);
        const std::string what = std::string(s.name) + " mod " + std::to_string(p) + "\n" + text;
        morsehom::Diagram<int> whole, windowed;
        ASSERT_TRUE(reftest::sparseFast(text)(whole)) << what;
        for (long w : {1L, 2L, 0L}) {
          ASSERT_TRUE(reftest::slabFast(text, w)(windowed)) << "not read by slabs\n" << what;
          EXPECT_TRUE(reftest::sameFiles(windowed, whole)) << "window " << w << " " << what;
        }
        if (seed < 2)
          reftest::checkAllEngines<int, int>(reftest::sparseBuilder(text), false, what, -1, reftest::slabFast(text, 1));
      }
  }
}

// The signed chains the windows store make a chain complex, whatever the
// window: the boundary of a boundary is zero (an edge's boundary is its
// upper end's critical vertex less its lower end's), modulo a prime large
// enough that these coefficients are integers.
TEST(SlabPath, OverZpStoredChainsHaveZeroBoundaryOfBoundary) {
  const morsehom::PrimeField f{65521};
  morsehom::ModulusScope field(f.p);
  const FilmShape shapes[] = {{"images", {5, 5, 8}, 2, 0.3, 1, 1, 12}, {"images_full", {4, 4, 9}, 2, 0.0, 2, 1, 8},
                              {"volumes", {3, 3, 3, 6}, 3, 0.3, 1, 1, 8}, {"volumes_full", {3, 3, 3, 5}, 3, 0.0, 3, 1, 6}};
  std::mt19937 rng(515);
  long checked = 0;
  for (const FilmShape& s : shapes)
    for (int seed = 0; seed < s.seeds; ++seed) {
      const std::string text = randomFilm(s, rng);
      for (long w : {1L, 2L}) {
        std::istringstream in(text);
        morsehom::SparseCubeScan scan;
        ASSERT_EQ(morsehom::scanSparseCubes(in, scan, true), morsehom::GridRead::Ok);
        const int axis = morsehom::slabAxisOf(scan);
        ASSERT_GE(axis, 0);
        in.clear();
        in.seekg(0);
        std::ostringstream quiet;
        morsehom::SparseCubeSlabs slabs(in, scan, axis, quiet);
        morsehom::SlabMorseComplex<int> mc(slabs.extents(), scan.births, w);
        mc.read(slabs);
        const morsehom::CriticalCells& cc = mc.record();
        const int d = cc.axes;
        for (int k = 2; k <= d - 1; ++k) {
          const auto& st = cc.chainStart[static_cast<std::size_t>(k)];
          const auto& ch = cc.chain[static_cast<std::size_t>(k)];
          const auto& co = mc.chainResidues(k);
          ASSERT_EQ(co.size(), ch.size());
          for (std::size_t i = 0; i + 1 < st.size(); ++i) {
            std::vector<morsehom::ZpTerm<std::uint32_t>> twice;
            for (std::uint32_t e = st[i]; e < st[i + 1]; ++e) {
              const std::uint32_t face = ch[e];
              if (k == 2) {
                twice.push_back({cc.edgeEnds[2 * face + 1], co[e]});
                twice.push_back({cc.edgeEnds[2 * face], f.neg(co[e])});
                continue;
              }
              const auto& st1 = cc.chainStart[static_cast<std::size_t>(k - 1)];
              for (std::uint32_t e1 = st1[face]; e1 < st1[face + 1]; ++e1)
                twice.push_back({cc.chain[static_cast<std::size_t>(k - 1)][e1], f.mul(co[e], mc.chainResidues(k - 1)[e1])});
            }
            morsehom::combineTerms(twice, f);
            EXPECT_TRUE(twice.empty()) << "dimension " << k << " window " << w << "\n" << text;
            checked += st[i + 1] > st[i];
          }
        }
      }
    }
  EXPECT_GT(checked, 100);
}

// Hand-made films where a window boundary falls on what matters: a hole
// that is closed a frame later, a tunnel through many windows, a component
// that joins the rest only at the last frame, cubes that touch across a
// window boundary only at a vertex, voids that a lid closes.
TEST(SlabPath, ShapesAcrossWindowBoundaries) {
  const std::vector<std::pair<const char*, std::vector<Cube>>> films = {
      {"ring closed by the next frame",
       {{{0, 0, 1}, 1}, {{1, 0, 1}, 1}, {{2, 0, 1}, 1}, {{0, 1, 1}, 1}, {{2, 1, 1}, 1}, {{0, 2, 1}, 1},
        {{1, 2, 1}, 1}, {{2, 2, 1}, 1}, {{1, 1, 2}, 2}}},
      {"tunnel through every frame",
       {{{0, 0, 1}, 1}, {{1, 0, 1}, 1}, {{0, 1, 1}, 1}, {{0, 0, 2}, 2}, {{1, 0, 2}, 2}, {{0, 1, 2}, 2},
        {{0, 0, 3}, 3}, {{1, 0, 3}, 3}, {{0, 1, 3}, 3}, {{0, 0, 4}, 4}, {{1, 1, 4}, 4}, {{1, 0, 4}, 4}}},
      {"two pieces joined at the end",
       {{{0, 0, 1}, 1}, {{3, 0, 1}, 1}, {{0, 0, 2}, 2}, {{3, 0, 2}, 2}, {{0, 0, 3}, 3}, {{1, 0, 3}, 3},
        {{2, 0, 3}, 3}, {{3, 0, 3}, 3}}},
      {"corners only", {{{0, 0, 1}, 1}, {{1, 1, 2}, 2}, {{0, 0, 3}, 3}, {{1, 1, 4}, 5}, {{2, 2, 5}, 5}}},
      {"a void closed by a later lid",
       {{{0, 0, 0}, 0}, {{1, 0, 0}, 0}, {{2, 0, 0}, 0}, {{0, 1, 0}, 0}, {{1, 1, 0}, 0}, {{2, 1, 0}, 0},
        {{0, 2, 0}, 0}, {{1, 2, 0}, 0}, {{2, 2, 0}, 0}, {{0, 0, 1}, 1}, {{1, 0, 1}, 1}, {{2, 0, 1}, 1},
        {{0, 1, 1}, 1}, {{2, 1, 1}, 1}, {{0, 2, 1}, 1}, {{1, 2, 1}, 1}, {{2, 2, 1}, 1}, {{0, 0, 2}, 2},
        {{1, 0, 2}, 2}, {{2, 0, 2}, 2}, {{0, 1, 2}, 2}, {{1, 1, 2}, 7}, {{2, 1, 2}, 7}, {{0, 2, 2}, 7},
        {{1, 2, 2}, 7}, {{2, 2, 2}, 7}}},
      {"a void straight above a plate, lid next frame",
       {{{0, 0, 0}, 0}, {{1, 0, 0}, 0}, {{2, 0, 0}, 0}, {{0, 1, 0}, 0}, {{1, 1, 0}, 0}, {{2, 1, 0}, 0},
        {{0, 2, 0}, 0}, {{1, 2, 0}, 0}, {{2, 2, 0}, 0}, {{0, 0, 1}, 1}, {{1, 0, 1}, 1}, {{2, 0, 1}, 1},
        {{0, 1, 1}, 1}, {{2, 1, 1}, 1}, {{0, 2, 1}, 1}, {{1, 2, 1}, 1}, {{2, 2, 1}, 1}, {{0, 0, 2}, 2},
        {{1, 0, 2}, 2}, {{2, 0, 2}, 2}, {{0, 1, 2}, 2}, {{1, 1, 2}, 2}, {{2, 1, 2}, 2}, {{0, 2, 2}, 2},
        {{1, 2, 2}, 2}, {{2, 2, 2}, 2}}},
      {"two voids one above the other",
       {{{0, 0, 0}, 0}, {{1, 0, 0}, 0}, {{2, 0, 0}, 0}, {{0, 1, 0}, 0}, {{1, 1, 0}, 0}, {{2, 1, 0}, 0},
        {{0, 2, 0}, 0}, {{1, 2, 0}, 0}, {{2, 2, 0}, 0}, {{0, 0, 1}, 1}, {{1, 0, 1}, 1}, {{2, 0, 1}, 1},
        {{0, 1, 1}, 1}, {{2, 1, 1}, 1}, {{0, 2, 1}, 1}, {{1, 2, 1}, 1}, {{2, 2, 1}, 1}, {{0, 0, 2}, 2},
        {{1, 0, 2}, 2}, {{2, 0, 2}, 2}, {{0, 1, 2}, 2}, {{1, 1, 2}, 2}, {{2, 1, 2}, 2}, {{0, 2, 2}, 2},
        {{1, 2, 2}, 2}, {{2, 2, 2}, 2}, {{0, 0, 3}, 3}, {{1, 0, 3}, 3}, {{2, 0, 3}, 3}, {{0, 1, 3}, 3},
        {{2, 1, 3}, 3}, {{0, 2, 3}, 3}, {{1, 2, 3}, 3}, {{2, 2, 3}, 3}, {{0, 0, 4}, 4}, {{1, 0, 4}, 4},
        {{2, 0, 4}, 4}, {{0, 1, 4}, 4}, {{1, 1, 4}, 4}, {{2, 1, 4}, 4}, {{0, 2, 4}, 4}, {{1, 2, 4}, 4},
        {{2, 2, 4}, 4}}},
      {"empty frames between", {{{0, 0, 1}, 1}, {{1, 0, 1}, 1}, {{0, 0, 5}, 5}, {{1, 0, 5}, 5}}},
  };
  for (const auto& f : films) {
    const std::string text = cubesFile(3, f.second);
    morsehom::Diagram<int> windowed;
    for (long w : {1L, 2L, 3L}) {
      ASSERT_TRUE(reftest::slabFast(text, w)(windowed)) << f.first;
      reftest::checkAllEngines<int, int>(reftest::sparseBuilder(text), false, f.first, -1,
                                         reftest::slabFast(text, w));
    }
  }
}

struct ScanCase {
  const char* name;
  std::string text;
  int axis;  // the slab axis chosen, -1 for none
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class SlabScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(SlabScan, FindsTheAxisTheRecordsComeAlong) {
  const ScanCase c = GetParam();
  std::istringstream in(c.text);
  morsehom::SparseCubeScan scan;
  ASSERT_EQ(morsehom::scanSparseCubes(in, scan, true), morsehom::GridRead::Ok);
  EXPECT_EQ(morsehom::slabAxisOf(scan), c.axis);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SlabScan,
    ::testing::Values(
        ScanCase{"frames_in_order", "3\n0 0 1 1\n1 0 1 1\n0 0 2 2\n1 1 2 2\n0 1 3 3\n", 2},
        ScanCase{"frames_out_of_order", "3\n0 0 1 1\n0 0 3 3\n1 1 2 2\n", -1},
        ScanCase{"a_later_slab_born_earlier", "2\n0 0 2\n1 0 2\n0 1 1\n", -1},
        ScanCase{"ties_across_slabs", "2\n0 0 1\n1 0 2\n0 1 2\n1 1 2\n0 2 2\n", 1},
        ScanCase{"skipped_records_do_not_count", "2\n0 0 1\n5 -7 -1\n0 1 2\n", 1},
        ScanCase{"along_the_first_axis", "2\n0 3 1\n0 1 1\n1 0 2\n1 5 2\n2 2 3\n", 0},
        // both axes qualify: the longer one
        ScanCase{"diagonal", "2\n0 0 1\n1 1 2\n2 2 3\n3 4 4\n", 1},
        ScanCase{"too_scattered_for_a_box", "2\n0 0 1\n0 100000 2\n0 200000 3\n", -1},
        ScanCase{"no_cubes", "2\n", -1}),
    [](const ::testing::TestParamInfo<ScanCase>& i) { return std::string(i.param.name); });

// The first record of an anchor keeps its birth, and the others are
// reported as the whole-grid reader reports them.
TEST(SlabScan, DuplicatesAreReportedAndKeepTheFirstBirth) {
  const std::string text = "2\n0 0 1\n1 0 1\n0 0 2\n0 1 2\n";
  std::istringstream in(text);
  morsehom::SparseCubeScan scan;
  ASSERT_EQ(morsehom::scanSparseCubes(in, scan, true), morsehom::GridRead::Ok);
  ASSERT_EQ(morsehom::slabAxisOf(scan), 1);
  in.clear();
  in.seekg(0);
  std::ostringstream said;
  morsehom::SparseCubeSlabs slabs(in, scan, 1, said);
  morsehom::SlabMorseComplex<int> mc(slabs.extents(), scan.births, 1);
  mc.read(slabs);
  EXPECT_EQ(slabs.cubes(), 3);
  EXPECT_EQ(said.str(), "\nignoring duplicated point...( 0 0 )");
  morsehom::Diagram<int> whole;
  ASSERT_TRUE(reftest::sparseFast(text)(whole));
  std::ostringstream quiet;
  EXPECT_TRUE(reftest::sameFiles(mc.persistence(quiet), whole));
}

// A file that changed between the passes (records out of the order the
// scan saw, a birth it never saw) is an error, not a wrong answer.
TEST(SlabScan, AFileChangedSinceTheScanIsRefused) {
  std::istringstream first("2\n0 0 1\n0 1 2\n");
  morsehom::SparseCubeScan scan;
  ASSERT_EQ(morsehom::scanSparseCubes(first, scan, true), morsehom::GridRead::Ok);
  ASSERT_EQ(morsehom::slabAxisOf(scan), 1);
  for (const char* now : {"2\n0 1 2\n0 0 1\n", "2\n0 0 1\n0 1 5\n"}) {
    std::istringstream in(now);
    std::ostringstream quiet;
    morsehom::SparseCubeSlabs slabs(in, scan, 1, quiet);
    morsehom::SlabMorseComplex<int> mc(slabs.extents(), scan.births, 1);
    EXPECT_THROW(mc.read(slabs), std::runtime_error) << now;
  }
}

}  // namespace
