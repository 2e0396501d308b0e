// --cycles on the inputs the grid path otherwise takes in parts: films and
// slab-ordered volumes (a window of slabs at a time), sparse cubes in
// clusters or too scattered for boxes; and on periodic grids. Each written
// cycle is checked on the lattice built again from the values, and the
// intervals (and locations) are those of the run without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/grid_values.h"
#include "support/cycle_check.h"
#include "support/run_program.h"

using reftest::runProgram;
using reftest::ScratchDir;

namespace {

struct Cube {
  std::vector<int> at;  // anchor
  int birth;
};

std::string cubesFile(std::size_t axes, const std::vector<Cube>& cubes) {
  std::ostringstream f;
  f << axes << "\n";
  for (const Cube& c : cubes) {
    for (int x : c.at) f << x << ' ';
    f << c.birth << '\n';
  }
  return f.str();
}

// The cubes' bounding box as a grid of values (absent: NaN), first axis
// fastest, and its least anchor.
reftest::LatticeCheck boxLattice(std::size_t axes, const std::vector<Cube>& cubes, std::vector<long>& lo) {
  lo.assign(axes, 0);
  std::vector<long> hi(axes, 0);
  for (std::size_t a = 0; a < axes; ++a) {
    lo[a] = cubes[0].at[a];
    hi[a] = cubes[0].at[a];
    for (const Cube& c : cubes) {
      lo[a] = std::min<long>(lo[a], c.at[a]);
      hi[a] = std::max<long>(hi[a], c.at[a]);
    }
  }
  morsehom::GridValues<double> g;
  std::size_t n = 1;
  for (std::size_t a = 0; a < axes; ++a) {
    g.extents.push_back(hi[a] - lo[a] + 1);
    n *= static_cast<std::size_t>(g.extents.back());
  }
  g.values.assign(n, NAN);
  for (const Cube& c : cubes) {
    std::size_t at = 0, m = 1;
    for (std::size_t a = 0; a < axes; ++a) {
      at += static_cast<std::size_t>(c.at[a] - lo[a]) * m;
      m *= static_cast<std::size_t>(g.extents[a]);
    }
    g.values[at] = c.birth;
  }
  return reftest::LatticeCheck(g);
}

struct WrittenCycle {
  double birth = 0, death = 0;
  std::vector<std::vector<std::int64_t>> cells;  // coordinates, then the coefficient over Z/p
};

std::vector<WrittenCycle> parseCycles(const std::string& text) {
  std::vector<WrittenCycle> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    WrittenCycle c;
    words >> c.birth >> c.death;
    std::string cell;
    while (words >> cell) {
      std::vector<std::int64_t> x;
      std::istringstream parts(cell);
      std::string part;
      while (std::getline(parts, part, ',')) x.push_back(std::stoll(part));
      c.cells.push_back(x);
    }
    out.push_back(c);
  }
  return out;
}

// Every cycle of NAME_k_cycles.txt: k-cells present by the birth, no
// boundary, not a boundary before the death, one at it (over Z/p when p > 2,
// with the coefficients). `origin`: the doubled lattice coordinate of the
// box's first vertex, per axis as written; `reversed`: written slowest axis
// first; `negated`: the lattice holds the values negated (a superlevel
// run, which writes them as they were). The count: every finite interval
// of NAME_k.txt.
::testing::AssertionResult cyclesHold(const ScratchDir& dir, const std::string& name, long topDim,
                                      const reftest::LatticeCheck& lat, const std::vector<std::int64_t>& origin,
                                      bool reversed, std::uint32_t p, std::size_t* checked, bool negated = false) {
  const std::size_t axes = origin.size();
  for (long k = 0; k <= topDim; ++k) {
    const std::string file = name + "_" + std::to_string(k);
    std::size_t finite = 0;
    std::istringstream intervals(dir.read(file + ".txt"));
    std::string birth, death;
    while (intervals >> birth >> death) finite += death != "-1" && death != "inf";
    std::vector<WrittenCycle> cycles = parseCycles(dir.read(file + "_cycles.txt"));
    if (cycles.size() != finite)
      return ::testing::AssertionFailure() << file << ": " << cycles.size() << " cycles, " << finite << " finite";
    for (WrittenCycle& c : cycles) {
      if (negated) {
        c.birth = -c.birth;
        c.death = -c.death;
      }
      std::vector<std::size_t> z;
      reftest::LatticeCheck::Terms t;
      for (const std::vector<std::int64_t>& w : c.cells) {
        if (w.size() != axes + (p > 2 ? 1 : 0)) return ::testing::AssertionFailure() << file << ": a cell's fields";
        std::vector<std::uint64_t> x(axes);
        for (std::size_t a = 0; a < axes; ++a) {
          const std::size_t from = reversed ? axes - 1 - a : a;
          const std::int64_t v = w[from] - origin[from];
          if (v < 0) return ::testing::AssertionFailure() << file << ": a cell before the box";
          x[a] = static_cast<std::uint64_t>(v);
        }
        if (!lat.inside(x)) return ::testing::AssertionFailure() << file << ": a cell past the box";
        const std::size_t cell = lat.cellAt(x);
        if (lat.dimOf(cell) != k || !lat.present(cell) || lat.birth(cell) > c.birth)
          return ::testing::AssertionFailure() << file << ": a cell not of dimension " << k << " by " << c.birth;
        z.push_back(cell);
        if (p > 2) t.emplace_back(cell, static_cast<std::uint32_t>(w[axes]));
      }
      if (z.empty()) return ::testing::AssertionFailure() << file << ": an empty cycle";
      const int dim = static_cast<int>(k);
      std::uint64_t sum = 0;
      for (const auto& term : t) sum += term.second;
      const bool zero = p == 2 ? lat.boundary(z).empty() : k == 0 ? sum % p == 0 : lat.boundary(t, p).empty();
      const bool early = p == 2 ? lat.isBoundaryAt(z, dim, c.death, true) : lat.isBoundaryAt(t, dim, c.death, true, p);
      const bool dies = p == 2 ? lat.isBoundaryAt(z, dim, c.death, false) : lat.isBoundaryAt(t, dim, c.death, false, p);
      if (!zero || early || !dies)
        return ::testing::AssertionFailure() << file << " [" << c.birth << ", " << c.death << "): boundary "
                                             << !zero << ", dies early " << early << ", lives on " << !dies;
      ++checked[k];
    }
  }
  return ::testing::AssertionSuccess();
}

// The lines of a run's NAME_k_cycles.txt for every interval that --cycles K
// keeps: the K longest finite intervals of NAME_k.txt, the first in the file
// among those of one length, in the file's order.
std::string keptLines(const std::string& intervals, const std::string& everyCycle, std::size_t most) {
  std::vector<double> length;
  std::istringstream in(intervals);
  std::string birth, death;
  while (in >> birth >> death)
    if (death != "-1" && death != "inf") length.push_back(std::stod(death) - std::stod(birth));
  std::vector<std::size_t> order(length.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return length[a] > length[b]; });
  if (order.size() > most) order.resize(most);
  std::sort(order.begin(), order.end());
  std::vector<std::string> lines;
  std::istringstream all(everyCycle);
  for (std::string line; std::getline(all, line);) lines.push_back(line + "\n");
  std::string kept;
  for (std::size_t i : order) kept += i < lines.size() ? lines[i] : "<missing>\n";
  return kept;
}

// The files a run without --cycles writes, read from both runs' names.
void expectSameFiles(const ScratchDir& dir, const std::string& plain, const std::string& with, long topDim,
                     bool located, const std::string& why) {
  for (long k = 0; k <= topDim; ++k) {
    const std::string n = "_" + std::to_string(k);
    EXPECT_EQ(dir.read(with + n + ".txt"), dir.read(plain + n + ".txt")) << why << n;
    if (located) {
      EXPECT_EQ(dir.read(with + n + "_locations.txt"), dir.read(plain + n + "_locations.txt")) << why << n;
    }
  }
  EXPECT_FALSE(dir.exists(with + "_" + std::to_string(topDim + 1) + ".txt")) << why;
  EXPECT_EQ(dir.read(with + "_betti.txt"), dir.read(plain + "_betti.txt")) << why;
}

std::vector<std::int64_t> doubled(const std::vector<long>& lo) {
  std::vector<std::int64_t> o;
  for (long x : lo) o.push_back(2 * static_cast<std::int64_t>(x));
  return o;
}

}  // namespace

// Random small films of 2- and 3-axis frames (3- and 4-axis files), frame by
// frame so that without --cycles they take the window path: pixels absent,
// births tied within a frame, anchors below 0. Over Z/2 and Z/3, with and
// without locations; 1 and 4 threads write the same cycles.
TEST(FilmCycles, EveryCycleOfAFilmHoldsAndTheIntervalsAreTheWindowPaths) {
  std::mt19937 rng(2026);
  std::size_t checked[5] = {0, 0, 0, 0, 0};
  for (std::size_t frameAxes = 2; frameAxes <= 3; ++frameAxes)
    for (int trial = 0; trial < (frameAxes == 2 ? 18 : 12); ++trial) {
      const std::size_t axes = frameAxes + 1;
      std::vector<long> side(frameAxes);
      for (long& s : side) s = 2 + static_cast<long>(rng() % (frameAxes == 2 ? 4 : 3));
      const int frames = 3 + static_cast<int>(rng() % 5);
      const int shift = static_cast<int>(rng() % 7) - 3;
      std::vector<Cube> cubes;
      for (int f = 0; f < frames; ++f) {
        std::vector<int> x(frameAxes, 0);
        for (;;) {
          if (rng() % 6 != 0) {
            Cube c;
            for (std::size_t a = 0; a < frameAxes; ++a) c.at.push_back(x[a] + shift);
            c.at.push_back(f - 2);
            // a frame's births tie; some films are their frame numbers
            // alone; some come in no order of frames (read whole either way)
            const int kind = trial % 3;
            c.birth = kind == 0 ? f : kind == 1 ? 4 * f + static_cast<int>(rng() % 4) : static_cast<int>(rng() % 6);
            cubes.push_back(c);
          }
          std::size_t a = 0;
          while (a < frameAxes && ++x[a] == side[a]) x[a++] = 0;
          if (a == frameAxes) break;
        }
      }
      if (cubes.empty()) continue;
      ScratchDir dir;
      dir.write("film.txt", cubesFile(axes, cubes));
      std::vector<long> lo;
      const reftest::LatticeCheck lat = boxLattice(axes, cubes, lo);
      const bool located = trial % 2 == 1;
      const long topDim = static_cast<long>(axes);
      for (const char* p : {"2", "3"}) {
        std::vector<std::string> plain = {"cubmov", "film.txt", "plain", "--modulus", p};
        if (located) plain.push_back("--locations");
        const auto a = runProgram(dir, plain);
        ASSERT_EQ(a.status, 0) << a.out;
        if (trial % 3 != 2) {
          ASSERT_NE(a.out.find(" windows of "), std::string::npos) << "the window path, without --cycles: " << a.out;
        }
        std::vector<std::string> with = plain;
        with[2] = "with";
        with.push_back("--cycles");
        const auto b = runProgram(dir, with);
        ASSERT_EQ(b.status, 0) << b.out;
        const std::string why = std::string("mod ") + p + " film " + dir.read("film.txt");
        expectSameFiles(dir, "plain", "with", topDim, located, why);
        EXPECT_TRUE(cyclesHold(dir, "with", topDim, lat, doubled(lo), false, static_cast<std::uint32_t>(*p - '0'),
                               checked))
            << why;
        with[2] = "four";
        with.push_back("--threads");
        with.push_back("4");
        ASSERT_EQ(runProgram(dir, with).status, 0);
        for (long k = 0; k <= topDim; ++k) {
          const std::string n = "_" + std::to_string(k) + "_cycles.txt";
          EXPECT_EQ(dir.read("four" + n), dir.read("with" + n)) << "4 threads " << why;
        }
      }
    }
  // a film that comes frame by frame encloses nothing its own frames do not fill: the top
  // dimensions' finite classes come from the films in no order of frames
  for (int k = 0; k <= 2; ++k) EXPECT_GE(checked[k], k == 2 ? 2u : 20u) << "too few cycles of dimension " << k;
}

namespace {

// A raw float32 volume, slowest axis first as --shape names it.
std::string rawFloats(const std::vector<float>& v) {
  std::string s(v.size() * 4, '\0');
  std::memcpy(&s[0], v.data(), s.size());
  return s;
}

}  // namespace

// A raw volume whose slabs come in order of their values takes the slab
// path without --cycles; with it the volume is read whole, on cubes and on
// vertices (which the slab path never takes), with NaN absent and ties.
// Some volumes in no order, read whole either way, give the classes a
// volume in slab order cannot (voids filled later).
TEST(FilmCycles, SlabOrderedVolumesReadWhole) {
  std::mt19937 rng(7);
  std::size_t checked[5] = {0, 0, 0, 0, 0};
  for (int trial = 0; trial < 18; ++trial) {
    const bool onVertices = trial % 3 == 2;
    const bool ordered = trial % 2 == 0;  // else read whole with or without --cycles
    const long slabs = 3 + static_cast<long>(rng() % 3), rows = 3 + static_cast<long>(rng() % 4),
               cols = 3 + static_cast<long>(rng() % 4);
    std::vector<float> v;
    for (long s = 0; s < slabs; ++s)
      for (long i = 0; i < rows * cols; ++i)
        v.push_back(!onVertices && rng() % 7 == 0 ? NAN
                                                   : static_cast<float>((ordered ? 9 * s : 0) + static_cast<long>(rng() % 9)));
    ScratchDir dir;
    std::ofstream(dir.file("v.raw"), std::ios::binary) << rawFloats(v);
    const std::string shape = std::to_string(slabs) + "," + std::to_string(rows) + "," + std::to_string(cols);
    morsehom::GridValues<double> g;
    g.onVertices = onVertices;
    g.extents = {cols, rows, slabs};
    for (float x : v) g.values.push_back(x);
    const reftest::LatticeCheck lat(g);
    for (const char* p : {"2", "3"}) {
      std::vector<std::string> plain = {"raw", "v.raw", "plain", "--shape", shape, "--dtype", "float32", "--modulus", p};
      if (onVertices) plain.push_back("--vertices");
      const auto a = runProgram(dir, plain);
      ASSERT_EQ(a.status, 0) << a.out;
      if (!onVertices && ordered) {
        ASSERT_NE(a.out.find("a window of slabs at a time"), std::string::npos) << a.out;
      }
      std::vector<std::string> with = plain;
      with[2] = "with";
      with.push_back("--cycles");
      const auto b = runProgram(dir, with);
      ASSERT_EQ(b.status, 0) << b.out;
      EXPECT_EQ(b.out.find("a window of slabs at a time"), std::string::npos) << b.out;
      const std::string why = "mod " + std::string(p) + " shape " + shape + (onVertices ? " on vertices" : "");
      expectSameFiles(dir, "plain", "with", 3, false, why);
      EXPECT_TRUE(cyclesHold(dir, "with", 3, lat, {0, 0, 0}, true, static_cast<std::uint32_t>(*p - '0'), checked))
          << why;
    }
  }
  for (int k = 0; k <= 2; ++k) EXPECT_GE(checked[k], k == 2 ? 2u : 10u) << "too few cycles of dimension " << k;
}

// Sparse cubes in clusters far apart take a box per cluster, their cycles
// the union's; cubes too scattered even for boxes of their own (a diagonal),
// which without --cycles take the explicit store, one grid of their
// bounding box. --cycles 3 keeps the lines of the three longest intervals
// of each dimension of the whole file, not of each cluster.
TEST(FilmCycles, ScatteredSparseCubesByClusterOrBoundingBox) {
  std::mt19937 rng(11);
  std::size_t checked[5] = {0, 0, 0, 0, 0};
  int clustered = 0;
  for (int trial = 0; trial < 16; ++trial) {
    const std::size_t axes = 2 + static_cast<std::size_t>(trial % 2);
    std::vector<Cube> cubes;
    const bool diagonal = trial % 4 == 2;
    if (diagonal)  // cubes meeting at corners: one cluster, its box mostly empty
      for (int i = -40; i < 40; ++i) cubes.push_back(Cube{{i, i}, static_cast<int>(rng() % 4)});
    for (int centre = 0; centre < 2 + trial % 2; ++centre) {
      std::vector<int> far(axes);
      for (int& x : far) x = static_cast<int>(rng() % (axes == 2 ? 120 : 16)) - (axes == 2 ? 60 : 8);
      for (int i = 0; i < (axes == 2 ? 30 : 40); ++i) {
        Cube c;
        for (std::size_t a = 0; a < axes; ++a) c.at.push_back(far[a] + static_cast<int>(rng() % (axes == 2 ? 7 : 4)));
        c.birth = static_cast<int>(rng() % 5);
        bool again = false;
        for (const Cube& o : cubes) again = again || o.at == c.at;
        if (!again) cubes.push_back(c);
      }
    }
    ScratchDir dir;
    dir.write("s.txt", cubesFile(axes, cubes));
    std::vector<long> lo;
    const reftest::LatticeCheck lat = boxLattice(axes, cubes, lo);
    // the explicit store takes no locations: only the clusters are compared with them
    const bool located = !diagonal;
    std::vector<std::string> plain = {"scubtop", "s.txt", "plain"};
    if (located) plain.push_back("--locations");
    const auto a = runProgram(dir, plain);
    ASSERT_EQ(a.status, 0) << a.out;
    clustered += a.out.find("clusters of cubes") != std::string::npos;
    std::vector<std::string> with = plain;
    with[2] = "with";
    with.push_back("--cycles");
    const auto b = runProgram(dir, with);
    ASSERT_EQ(b.status, 0) << b.out;
    const std::string why = "cubes " + dir.read("s.txt");
    expectSameFiles(dir, "plain", "with", static_cast<long>(axes), located, why);
    // the K of the file, from each cluster's K
    with[2] = "most";
    with.push_back("3");
    ASSERT_EQ(runProgram(dir, with).status, 0);
    for (long k = 0; k <= static_cast<long>(axes); ++k) {
      const std::string n = "_" + std::to_string(k);
      EXPECT_EQ(dir.read("most" + n + "_cycles.txt"),
                keptLines(dir.read("with" + n + ".txt"), dir.read("with" + n + "_cycles.txt"), 3))
          << n << ' ' << why;
    }
    EXPECT_TRUE(cyclesHold(dir, "with", static_cast<long>(axes), lat, doubled(lo), false, 2, checked)) << why;
  }
  for (int k = 0; k <= 1; ++k) EXPECT_GE(checked[k], 10u) << "too few cycles of dimension " << k;
  EXPECT_GE(clustered, 3) << "too few files in clusters";
}

// Periodic cubtop grids through the program: --periodic alone or with a
// list, --threshold and --superlevel, Z/2 and Z/3, with and without
// locations. Each cycle is checked on the wrapped lattice of the values the
// limits leave; the other files are those of the run without --cycles, and
// 1 and 4 threads write the same cycles.
TEST(FilmCycles, PeriodicGridsThroughTheProgram) {
  std::mt19937 rng(23);
  std::size_t checked[5] = {0, 0, 0, 0, 0};
  for (int trial = 0; trial < 16; ++trial) {
    const std::size_t axes = 2 + static_cast<std::size_t>(trial % 2);
    morsehom::GridValues<double> g;
    std::ostringstream file;
    file << axes << "\n";
    std::size_t n = 1;
    for (std::size_t a = 0; a < axes; ++a) {
      g.extents.push_back(1 + static_cast<long>(rng() % (axes == 2 ? 6 : 4)));
      n *= static_cast<std::size_t>(g.extents.back());
      file << g.extents.back() << (a + 1 < axes ? ' ' : '\n');
    }
    const bool superlevel = trial % 3 == 1, threshold = trial % 4 == 2, located = trial % 2 == 0;
    for (std::size_t i = 0; i < n; ++i) {
      const int v = rng() % 9 == 0 ? -1 : static_cast<int>(rng() % 6);
      file << v << (i + 1 < n ? ' ' : '\n');
      const bool cut = threshold && (superlevel ? v < 3 : v > 3);
      g.values.push_back(v < 0 || cut ? NAN : superlevel ? -v : v);
    }
    const unsigned wrap = 1 + static_cast<unsigned>(rng() % ((1u << axes) - 1));
    std::string list;
    for (std::size_t a = 0; a < axes; ++a) list += std::string(a > 0 ? "," : "") + (((wrap >> a) & 1) ? "1" : "0");
    ScratchDir dir;
    dir.write("g.txt", file.str());
    const reftest::LatticeCheck lat(g, wrap);
    for (const char* p : {"2", "3"}) {
      std::vector<std::string> plain = {"cubtop", "g.txt", "plain", "--modulus", p, "--periodic"};
      if (wrap + 1 != 1u << axes || trial % 4 == 1) plain.push_back(list);
      if (superlevel) plain.push_back("--superlevel");
      if (threshold) plain.insert(plain.end(), {"--threshold", "3"});
      if (located) plain.push_back("--locations");
      ASSERT_EQ(runProgram(dir, plain).status, 0);
      long topDim = 0;
      while (dir.exists("plain_" + std::to_string(topDim + 1) + ".txt")) ++topDim;
      std::vector<std::string> with = plain;
      with[2] = "with";
      with.insert(with.end(), {"--cycles", "--threads", "4"});
      ASSERT_EQ(runProgram(dir, with).status, 0);
      with[2] = "one";
      with.back() = "1";
      ASSERT_EQ(runProgram(dir, with).status, 0);
      const std::string why = "mod " + std::string(p) + " --periodic " + list + (superlevel ? " superlevel" : "") +
                              (threshold ? " threshold 3" : "") + " grid " + file.str();
      expectSameFiles(dir, "plain", "with", topDim, located, why);
      for (long k = 0; k <= topDim; ++k) {
        const std::string c = "_" + std::to_string(k) + "_cycles.txt";
        EXPECT_EQ(dir.read("one" + c), dir.read("with" + c)) << why;
      }
      EXPECT_TRUE(cyclesHold(dir, "with", topDim, lat, std::vector<std::int64_t>(axes, 0), false,
                             static_cast<std::uint32_t>(*p - '0'), checked, superlevel))
          << why;
    }
  }
  for (int k = 0; k <= 2; ++k) EXPECT_GE(checked[k], k == 2 ? 2u : 10u) << "too few cycles of dimension " << k;
}

// Where the whole grid would not fit the memory budget, or the file is not
// one the grid path takes, --cycles is refused (255, one line, no result
// file), and the same run without it still runs.
TEST(FilmCycles, RefusedWhereTheWholeGridCannotBeRead) {
  ScratchDir dir;
  std::string film = "3\n";
  for (int t = 1; t <= 600; ++t)
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x)
        if ((x * 7 + y * 3 + t) % 11 != 0)
          film += std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(t) + " " + std::to_string(t) + "\n";
  dir.write("film.txt", film);
  {
    std::vector<float> v(60 * 60 * 60);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i / 3600);
    std::ofstream(dir.file("v.raw"), std::ios::binary) << rawFloats(v);
  }
  dir.write("five.txt", "5\n0 0 0 0 0 1\n1 0 0 0 0 2\n");
  std::string diagonal = "3\n";  // one cluster, its box mostly empty
  for (int i = 0; i < 3000; ++i) diagonal += std::to_string(i) + " " + std::to_string(i) + " " + std::to_string(i) + " 1\n";
  dir.write("diagonal.txt", diagonal);
  dir.write("real.txt", "2\n0.5 0 1\n1.5 0 2\n");
  const std::string budget = "MORSEHOM_MEMORY_BUDGET=4194304";
  const struct {
    std::vector<std::string> args;  // after the program, then --cycles
    const char* says;
    bool inBudget;  // run under the lowered budget
  } cases[] = {
      {{"cubmov", "film.txt", "o"}, "--cycles reads the film whole onto the grid path (about ", true},
      {{"scubtop", "diagonal.txt", "o"},
       "--cycles reads the bounding box of cubes too scattered for boxes of their own whole onto the grid path", false},
      {{"raw", "v.raw", "o", "--shape", "60,60,60", "--dtype", "float32"},
       "--cycles reads the volume whole onto the grid path", true},
      {{"cubmov", "five.txt", "o"}, "--cycles takes films of at most 4 axes", false},
      {{"cubmov", "real.txt", "o"}, "--cycles takes films of at most 4 axes, their anchors whole numbers", false},
      {{"scubtop", "five.txt", "o"}, "--cycles takes sparse cubes of at most 4 axes", false},
  };
  for (const auto& c : cases) {
    const auto run = [&](std::vector<std::string> a, const char* redirect) {
      if (!c.inBudget) return reftest::runCommand(dir, MORSEHOM_BIN, a, redirect);
      a.insert(a.begin(), {budget, MORSEHOM_BIN});
      return reftest::runCommand(dir, "/usr/bin/env", a, redirect);
    };
    std::vector<std::string> args = c.args;
    args.push_back("--cycles");
    const auto r = run(args, "2>&1 >/dev/null");
    EXPECT_EQ(r.status, 255) << c.says << ' ' << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << "one line: " << r.out;
    EXPECT_FALSE(dir.exists("o_betti.txt") || dir.exists("o_0.txt")) << c.says;
    const auto without = run(c.args, "2>&1");
    EXPECT_EQ(without.status, 0) << c.says << ": without --cycles " << without.out;
    std::system(("rm -f '" + dir.path + "'/o_*").c_str());
  }
}
