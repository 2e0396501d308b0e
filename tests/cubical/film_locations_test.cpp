// Locations on sparse cubes and films: the cube at each reported place (in
// the file's own coordinates) holds the birth, the death; the intervals are
// those of a run without them; a film read a window of frames at a time
// names the same cubes as read whole; and none of it depends on the thread
// count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/volume_path.h"
#include "base/modulus.h"
#include "base/parallel.h"
#include "cubical/grid_persistence.h"
#include "cubical/grid_reader.h"
#include "cubical/slab_persistence.h"
#include "persistence/location_text.h"
#include "support/cubical_inputs.h"
#include "support/pipeline.h"
#include "support/thread_counts.h"

using namespace morsehom;
using reftest::Cube;

namespace {

// Every result file, the locations' included.
template <class BT>
std::map<std::string, std::string> locatedFiles(const Diagram<BT>& d) {
  std::map<std::string, std::string> files = reftest::resultTexts(d);
  ResultForm form;
  form.locations = true;
  for (long k = 0; k <= d.topDim; ++k) files[std::to_string(k) + "_locations"] = locationFileText(d, k, form);
  return files;
}

// A sparse cube file, as the scubtop row reads it: one box or a box per
// cluster, each where it lies in the file. grids: how many boxes.
Diagram<int> sparseDiagram(const std::string& text, bool located, std::size_t* grids = nullptr) {
  std::istringstream in(text);
  SparseCubeScan scan;
  EXPECT_EQ(scanSparseCubes(in, scan, false), GridRead::Ok);
  std::vector<GridValues<int>> g;
  std::vector<std::vector<long>> origins;
  std::ostringstream quiet;
  long cubes = 0;
  EXPECT_EQ(fillSparseCubeGrids(in, scan, g, quiet, cubes, located ? &origins : nullptr), GridRead::Ok);
  if (grids != nullptr) *grids = g.size();
  return gridsPersistence(g, quiet, -1, located, origins);
}

// A film read a window of frames at a time (0: the path's own choice), as
// the cubmov row reads it with locations.
Diagram<int> filmDiagram(const std::string& text, long perWindow) {
  std::istringstream in(text);
  SparseCubeScan scan;
  EXPECT_EQ(scanSparseCubes(in, scan, true), GridRead::Ok);
  EXPECT_EQ(slabAxisOf(scan), static_cast<int>(scan.axes) - 1);
  in.clear();
  in.seekg(0);
  std::ostringstream quiet;
  SparseCubeSlabs slabs(in, scan, static_cast<int>(scan.axes) - 1, quiet);
  const long w = perWindow > 0 ? perWindow : SlabMorseComplex<int>::defaultSlabsPerWindow(slabs.extents());
  SlabMorseComplex<int> mc(slabs.extents(), scan.births, w, true);
  mc.read(slabs);
  Diagram<int> d = mc.persistence(quiet);
  d.slotBoxes.push_back(Diagram<int>::SlotBox{0, scan.lo, slabs.extents()});
  return d;
}

// The value at a place in the file's coordinates (the first record of an
// anchor keeps its birth).
std::map<std::vector<std::int64_t>, int> valuesByPlace(const std::vector<Cube>& cubes) {
  std::map<std::vector<std::int64_t>, int> at;
  for (const Cube& c : cubes) at.emplace(std::vector<std::int64_t>(c.first.begin(), c.first.end()), c.second);
  return at;
}

// Each interval's cells hold its birth and death; the intervals are plain's.
::testing::AssertionResult cellsHoldTheValues(const Diagram<int>& d, const Diagram<int>& plain,
                                              const std::map<std::vector<std::int64_t>, int>& value) {
  if (d.intervals.size() != plain.intervals.size() || d.at.size() != d.intervals.size())
    return ::testing::AssertionFailure() << "dimensions differ";
  const std::size_t axes = d.slotExtents.size();
  const auto valueAt = [&](std::uint64_t slot, int& v) {
    std::vector<std::int64_t> x(axes);
    d.coordinatesOf(slot, x.data());
    const auto it = value.find(x);
    if (it == value.end()) return false;
    v = it->second;
    return true;
  };
  for (std::size_t k = 0; k < d.intervals.size(); ++k) {
    if (d.at[k].size() != 2 * d.intervals[k].size()) return ::testing::AssertionFailure() << "dim " << k;
    for (std::size_t i = 0; i < d.intervals[k].size(); ++i) {
      const auto& iv = d.intervals[k][i];
      const auto& p = plain.intervals[k][i];
      if (iv.birth != p.birth || iv.finite != p.finite || (iv.finite && iv.death != p.death))
        return ::testing::AssertionFailure() << "dim " << k << " interval " << i << " is not the plain run's";
      int b = 0, e = 0;
      if (!valueAt(d.at[k][2 * i], b) || b != iv.birth)
        return ::testing::AssertionFailure() << "dim " << k << " interval " << i << ": no cube of its birth there";
      if (!iv.finite) {
        if (d.at[k][2 * i + 1] != Diagram<int>::kNoSlot)
          return ::testing::AssertionFailure() << "dim " << k << ": a death for a class that never dies";
        continue;
      }
      if (!valueAt(d.at[k][2 * i + 1], e) || e != iv.death)
        return ::testing::AssertionFailure() << "dim " << k << " interval " << i << ": no cube of its death there";
    }
  }
  return ::testing::AssertionSuccess();
}

// Cubes around a few centres, anchors from negative to positive, few
// births (ties), duplicates; far-apart centres make clusters of their own.
std::vector<Cube> randomSparseCubes(std::mt19937& rng, int axes, bool scattered) {
  std::vector<Cube> cubes;
  const int centres = scattered ? 2 + static_cast<int>(rng() % 3) : 1;
  const int reach = axes >= 3 ? 3 : 5;
  for (int c = 0; c < centres; ++c) {
    const int far = scattered ? static_cast<int>(rng() % 4000) - 2000 : -2;
    const int count = 3 + static_cast<int>(rng() % (axes >= 3 ? 30 : 20));
    for (int i = 0; i < count; ++i) {
      std::vector<int> a(static_cast<std::size_t>(axes));
      for (int& x : a) x = far + static_cast<int>(rng() % static_cast<unsigned>(reach));
      cubes.push_back({a, static_cast<int>(rng() % 5)});
    }
  }
  if (rng() % 3 == 0) cubes.push_back({cubes.front().first, cubes.front().second + 1});  // a duplicate
  return cubes;
}

}  // namespace

TEST(SparseCubeLocations, ReportedCubesHoldTheBirthAndDeath) {
  std::mt19937 rng(31);
  int clustered = 0;
  for (int axes = 1; axes <= 4; ++axes)
    for (int trial = 0; trial < 40; ++trial) {
      const std::vector<Cube> cubes = randomSparseCubes(rng, axes, trial % 3 == 2);
      const std::string text = reftest::cubesFile(axes, cubes);
      std::size_t grids = 0;
      const Diagram<int> plain = sparseDiagram(text, false);
      const Diagram<int> d = sparseDiagram(text, true, &grids);
      clustered += grids > 1;
      EXPECT_TRUE(cellsHoldTheValues(d, plain, valuesByPlace(cubes))) << text;
      EXPECT_EQ(reftest::resultTexts(d), reftest::resultTexts(plain)) << text;
      if (trial % 4 == 0)
        for (unsigned n : reftest::kThreadCounts) {
          ThreadCountScope scope(n, reftest::kSmallGrain);
          EXPECT_EQ(locatedFiles(sparseDiagram(text, true)), locatedFiles(d)) << n << " threads\n" << text;
        }
    }
  EXPECT_GT(clustered, 10);  // the clusters' own boxes were taken
}

// Two clusters far apart, one at negative coordinates: each names its cubes
// where the file puts them. The cube born at 1 joins the one born at 0
// through the cube at (1001, 6); the pair at -5, both born at 3, is named by
// its earlier cube.
TEST(SparseCubeLocations, ClustersKeepTheFilesCoordinates) {
  const std::vector<Cube> cubes = {{{-5, -3}, 3}, {{-4, -3}, 3}, {{1000, 5}, 0}, {{1002, 5}, 1}, {{1001, 6}, 4}};
  std::size_t grids = 0;
  const Diagram<int> d = sparseDiagram(reftest::cubesFile(2, cubes), true, &grids);
  ASSERT_EQ(grids, 2u);
  ResultForm form;
  form.locations = true;
  EXPECT_EQ(locationFileText(d, 0, form), "1002 5 1001 6\n1000 5\n-5 -3\n");
}

namespace {

// A film of frames along the last axis: frame f's cubes are born in
// [cut f, cut f + 1] (ties within and across frames, as a film's frame
// numbers have), some cubes absent, the records frame by frame in a random
// order inside each.
std::vector<Cube> randomFilm(std::mt19937& rng, const std::vector<int>& extents, double absent, int maxStep) {
  const std::size_t n = extents.size();
  const int frames = extents.back();
  std::vector<int> cut(static_cast<std::size_t>(frames) + 1, 0);
  for (int f = 1; f <= frames; ++f) cut[f] = cut[f - 1] + static_cast<int>(rng() % static_cast<unsigned>(maxStep + 1));
  std::bernoulli_distribution leaveOut(absent);
  std::vector<std::vector<Cube>> byFrame(static_cast<std::size_t>(frames));
  long total = 1;
  for (int e : extents) total *= e;
  for (long i = 0; i < total; ++i) {
    std::vector<int> a(n);
    long r = i;
    for (std::size_t k = 0; k < n; ++k) {
      a[k] = static_cast<int>(r % extents[k]) + (k + 1 == n ? 1 : -2);  // not from 0
      r /= extents[k];
    }
    if (leaveOut(rng)) continue;
    const int f = a[n - 1] - 1;
    byFrame[f].push_back({a, cut[f] + static_cast<int>(rng() % static_cast<unsigned>(cut[f + 1] - cut[f] + 1))});
  }
  std::vector<Cube> cubes;
  for (auto& v : byFrame) {
    std::shuffle(v.begin(), v.end(), rng);
    cubes.insert(cubes.end(), v.begin(), v.end());
  }
  return cubes;
}

struct FilmCase {
  const char* name;
  std::vector<int> extents;  // cubes per axis, frames last
  double absent;
  int maxStep;
  int seeds;
};

void PrintTo(const FilmCase& c, std::ostream* os) { *os << c.name; }

class FilmLocations : public ::testing::TestWithParam<FilmCase> {};

}  // namespace

// Windows of one frame, two and the path's own choice name the cubes the
// whole film names, at every thread count.
TEST_P(FilmLocations, WindowedEqualsWhole) {
  const FilmCase c = GetParam();
  std::mt19937 rng(4242u + static_cast<unsigned>(c.extents.size()));
  for (int seed = 0; seed < c.seeds; ++seed) {
    const std::vector<Cube> cubes = randomFilm(rng, c.extents, c.absent, c.maxStep);
    if (cubes.empty()) continue;
    const std::string text = reftest::cubesFile(static_cast<long>(c.extents.size()), cubes);
    const Diagram<int> plain = sparseDiagram(text, false);
    const Diagram<int> whole = sparseDiagram(text, true);
    ASSERT_TRUE(cellsHoldTheValues(whole, plain, valuesByPlace(cubes))) << text;
    const auto files = locatedFiles(whole);
    for (long w : {1L, 2L, 0L}) {
      const Diagram<int> windowed = filmDiagram(text, w);
      EXPECT_EQ(locatedFiles(windowed), files) << "window " << w << "\n" << text;
      if (seed % 3 == 0)
        for (unsigned n : reftest::kThreadCounts) {
          ThreadCountScope scope(n, reftest::kSmallGrain);
          EXPECT_EQ(locatedFiles(filmDiagram(text, w)), files) << n << " threads, window " << w << "\n" << text;
        }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Films, FilmLocations,
    ::testing::Values(FilmCase{"line_of_frames", {12}, 0.25, 2, 20}, FilmCase{"rows", {5, 9}, 0.3, 1, 20},
                      FilmCase{"images", {4, 4, 8}, 0.3, 1, 15}, FilmCase{"images_one_birth_a_frame", {4, 5, 7}, 0.2, 0, 15},
                      FilmCase{"images_with_voids", {5, 4, 8}, 0.1, 2, 10},
                      FilmCase{"volumes", {3, 3, 3, 6}, 0.3, 1, 8}),
    [](const ::testing::TestParamInfo<FilmCase>& i) { return std::string(i.param.name); });

// Over Z/p the windows name the cubes the whole film names too.
TEST(FilmLocations, OverZpWindowedEqualsWhole) {
  const FilmCase cases[] = {{"images", {4, 4, 8}, 0.3, 1, 8}, {"volumes", {3, 3, 3, 6}, 0.3, 1, 5}};
  for (long p : {3L, 5L}) {
    ModulusScope field(p);
    std::mt19937 rng(static_cast<unsigned>(31 * p));
    for (const FilmCase& c : cases)
      for (int seed = 0; seed < c.seeds; ++seed) {
        const std::vector<Cube> cubes = randomFilm(rng, c.extents, c.absent, c.maxStep);
        if (cubes.empty()) continue;
        const std::string text = reftest::cubesFile(static_cast<long>(c.extents.size()), cubes);
        const auto files = locatedFiles(sparseDiagram(text, true));
        for (long w : {1L, 2L}) {
          EXPECT_EQ(locatedFiles(filmDiagram(text, w)), files) << "mod " << p << ", window " << w << "\n" << text;
          ThreadCountScope scope(4, reftest::kSmallGrain);
          EXPECT_EQ(locatedFiles(filmDiagram(text, w)), files) << "mod " << p << ", 4 threads\n" << text;
        }
      }
  }
}

// A raw volume whose slabs come in order of their values: the slab path
// names the values the whole volume's grid path names.
TEST(VolumeLocations, SlabPathEqualsTheWholeVolume) {
  std::mt19937 rng(808);
  for (int round = 0; round < 36; ++round) {
    const int axes = 1 + round % 4;
    GridValues<double> g;
    std::uint64_t count = 1;
    for (int a = 0; a < axes; ++a) {
      g.extents.push_back(1 + static_cast<long>(rng() % (axes >= 3 ? 4 : 6)) + (a + 1 == axes ? 2 : 0));
      count *= static_cast<std::uint64_t>(g.extents.back());
    }
    const std::uint64_t perSlab = count / static_cast<std::uint64_t>(g.extents.back());
    for (std::uint64_t i = 0; i < count; ++i) {
      const double v = static_cast<double>(2 * (i / perSlab) + rng() % 3);  // slab s: 2s .. 2s+2
      g.values.push_back(rng() % 7 == 0 ? std::nan("") : v);
    }
    std::string file;
    for (double v : g.values) {
      char b[8];
      std::memcpy(b, &v, 8);
      file.append(b, 8);
    }
    formats::NpyHeader h;
    h.kind = 'f';
    h.size = 8;
    h.shape.assign(g.extents.rbegin(), g.extents.rend());
    std::ostringstream quiet;
    const Diagram<double> whole = gridPersistence(g, quiet, -1, true);
    for (long w : {1L, 2L, 0L}) {
      std::istringstream in(file);
      Diagram<double> slab;
      ASSERT_TRUE(slabVolumeDiagram(in, h, "the test announces", "volume", slab, quiet, w, true));
      EXPECT_EQ(locatedFiles(slab), locatedFiles(whole)) << "round " << round << ", window " << w;
    }
    if (round % 6 == 0)
      for (unsigned n : reftest::kThreadCounts) {
        ThreadCountScope scope(n, reftest::kSmallGrain);
        std::istringstream in(file);
        Diagram<double> slab;
        ASSERT_TRUE(slabVolumeDiagram(in, h, "the test announces", "volume", slab, quiet, 1, true));
        EXPECT_EQ(locatedFiles(slab), locatedFiles(whole)) << n << " threads, round " << round;
      }
  }
}
