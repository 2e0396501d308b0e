// --cycles on the explicit store's engines (e, r, c, s) and on grids of
// more than 4 axes: every written chain is checked on the complex built
// again in the test from the input alone (grids: the doubled lattice of
// support/cycle_check.h; cliques and lower stars: their simplices with the
// alternating signs): no boundary over the field, every cell in by the
// birth, not a boundary before the death, one at it. The intervals with a
// cycle are the default engine's, and the other files are those of the run
// without --cycles. A cycle is not unique: the chains themselves may differ
// from one engine to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/grid_values.h"
#include "support/cycle_check.h"
#include "support/run_program.h"

using reftest::runProgram;
using reftest::ScratchDir;

namespace {

// A filtered complex as the test builds it: per cell its dimension, birth
// and signed faces, and each cell by the words the cycle files name it with.
struct Complex {
  struct Cell {
    int dim;
    double birth;
    std::vector<std::pair<std::size_t, int>> faces;
  };
  std::vector<Cell> cells;
  std::map<std::vector<std::int64_t>, std::size_t> byName;
  bool simplices = false;  // names are vertex sets, ascending: a written order other than that flips the sign

  std::size_t add(const std::vector<std::int64_t>& name, int dim, double birth,
                  std::vector<std::pair<std::size_t, int>> faces = {}) {
    byName.emplace(name, cells.size());
    cells.push_back({dim, birth, std::move(faces)});
    return cells.size() - 1;
  }

  using Terms = std::map<std::size_t, std::uint32_t>;

  Terms boundary(const Terms& z, std::uint32_t p) const {
    Terms b;
    for (const auto& [c, l] : z)
      for (const auto& [f, s] : cells[c].faces) b[f] = (b[f] + (s > 0 ? l : p - l)) % p;
    for (auto it = b.begin(); it != b.end();) it = it->second == 0 ? b.erase(it) : std::next(it);
    return b;
  }

  static std::uint32_t inverse(std::uint32_t a, std::uint32_t p) {
    std::uint32_t r = 1;
    for (std::uint32_t e = p - 2, b = a; e > 0; e >>= 1, b = static_cast<std::uint32_t>(1ull * b * b % p))
      if (e & 1) r = static_cast<std::uint32_t>(1ull * r * b % p);
    return r;
  }

  // z among the boundaries of the (k + 1)-cells born before t (or by t).
  bool isBoundaryAt(Terms z, int k, double t, bool before, std::uint32_t p) const {
    std::map<std::size_t, Terms> basis;  // by the greatest cell of each reduced boundary
    const auto reduce = [&](Terms& v) {
      while (!v.empty()) {
        auto top = std::prev(v.end());
        auto b = basis.find(top->first);
        if (b == basis.end()) return;
        const std::uint32_t m = static_cast<std::uint32_t>(1ull * top->second * inverse(b->second.rbegin()->second, p) % p);
        for (const auto& [c, l] : b->second) {
          std::uint32_t& x = v[c];
          x = static_cast<std::uint32_t>((x + 1ull * (p - m) * l) % p);
          if (x == 0) v.erase(c);
        }
      }
    };
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (cells[c].dim != k + 1 || (before ? !(cells[c].birth < t) : cells[c].birth > t)) continue;
      Terms b = boundary(Terms{{c, 1}}, p);
      reduce(b);
      if (!b.empty()) basis.emplace(std::prev(b.end())->first, b);
    }
    reduce(z);
    return z.empty();
  }
};

// The doubled lattice of a grid, cells named by their coordinates, the
// first vertex at `origin` (doubled; none: 0).
Complex latticeOf(const morsehom::GridValues<double>& g, const std::vector<std::int64_t>& origin = {},
                  unsigned wrap = 0) {
  const reftest::LatticeCheck lat(g, wrap);
  Complex x;
  std::vector<std::size_t> id(lat.cellCount(), SIZE_MAX);
  for (std::size_t c = 0; c < lat.cellCount(); ++c) {
    if (!lat.present(c)) continue;
    std::vector<std::int64_t> name;
    for (std::uint64_t v : lat.coordinatesOf(c))
      name.push_back(static_cast<std::int64_t>(v) + (origin.empty() ? 0 : origin[name.size()]));
    id[c] = x.add(name, lat.dimOf(c), lat.birth(c));
  }
  // a face may lie after its coface in the lattice's order
  for (std::size_t c = 0; c < lat.cellCount(); ++c)
    if (lat.present(c))
      for (const auto& [f, s] : lat.signedFaces(c)) x.cells[id[c]].faces.emplace_back(id[f], s);
  return x;
}

// Simplices given by their vertices (sorted) with births; faces of a
// simplex come before it.
std::size_t addSimplex(Complex& x, const std::vector<std::int64_t>& v, double birth) {
  std::vector<std::pair<std::size_t, int>> faces;
  if (v.size() > 1)
    for (std::size_t i = 0; i < v.size(); ++i) {
      std::vector<std::int64_t> f = v;
      f.erase(f.begin() + static_cast<long>(i));
      faces.emplace_back(x.byName.at(f), i % 2 == 0 ? 1 : -1);
    }
  return x.add(v, static_cast<int>(v.size()) - 1, birth, faces);
}

struct Written {
  std::string line;  // "birth death", as the interval file has it
  double birth = 0, death = 0;
  std::vector<std::vector<std::int64_t>> cells;
};

std::vector<Written> parse(const std::string& text) {
  std::vector<Written> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    Written w;
    std::string b, d;
    words >> b >> d;
    w.line = b + " " + d;
    w.birth = std::stod(b);
    w.death = std::stod(d);
    for (std::string cell; words >> cell;) {
      std::vector<std::int64_t> x;
      std::istringstream parts(cell);
      for (std::string part; std::getline(parts, part, ',');) x.push_back(std::stoll(part));
      w.cells.push_back(x);
    }
    out.push_back(w);
  }
  return out;
}

::testing::AssertionResult holds(const Complex& x, const Written& w, int k, std::uint32_t p) {
  Complex::Terms z;
  for (std::vector<std::int64_t> cell : w.cells) {
    std::uint32_t coef = 1;
    if (p > 2) {
      coef = static_cast<std::uint32_t>(cell.back());
      cell.pop_back();
      if (coef == 0 || coef >= p) return ::testing::AssertionFailure() << "a coefficient " << coef;
    }
    if (x.simplices) {  // the sort's sign, by its inversions
      bool odd = false;
      for (std::size_t a = 0; a < cell.size(); ++a)
        for (std::size_t b = a + 1; b < cell.size(); ++b) odd = odd != (cell[b] < cell[a]);
      std::sort(cell.begin(), cell.end());
      if (odd) coef = p - coef;
    }
    auto at = x.byName.find(cell);
    if (at == x.byName.end()) return ::testing::AssertionFailure() << "a cell not in the complex";
    const Complex::Cell& c = x.cells[at->second];
    if (c.dim != k || c.birth > w.birth) return ::testing::AssertionFailure() << "a cell not of dimension k by the birth";
    if (!z.emplace(at->second, coef % p).second) return ::testing::AssertionFailure() << "a cell twice";
  }
  if (z.empty()) return ::testing::AssertionFailure() << "an empty cycle";
  if (k == 0) {  // the augmented boundary: over Z/p the coefficients sum to 0
    std::uint64_t sum = 0;
    for (const auto& t : z) sum += t.second;
    if (sum % p != 0) return ::testing::AssertionFailure() << "a 0-chain whose coefficients do not cancel";
  } else if (!x.boundary(z, p).empty()) {
    return ::testing::AssertionFailure() << "a boundary left";
  }
  if (x.isBoundaryAt(z, k, w.death, true, p)) return ::testing::AssertionFailure() << "a boundary before the death";
  if (!x.isBoundaryAt(z, k, w.death, false, p)) return ::testing::AssertionFailure() << "not a boundary at the death";
  return ::testing::AssertionSuccess();
}

struct Input {
  std::string type, file, text;
  Complex complex;
  long topDim;  // the last interval file written
  std::vector<std::string> options = {};
};

// Values with ties and absent cubes (-1), the first and last cube present
// so that the grid is not cropped. `bump`: the cubes at 1 along the first 3
// axes born at 5 or 6, a void that fills late, and the grid born at 0 only in
// its first and last cubes. `border`: the cubes at 0 along the first axis
// absent, so that the grid shrinks (its cells keep the file's coordinates).
Input cubtop(std::mt19937& rng, const std::vector<long>& extents, bool bump = false, unsigned wrap = 0,
             bool border = false) {
  morsehom::GridValues<double> g;
  g.extents = extents;
  std::size_t n = 1;
  for (long e : extents) n *= static_cast<std::size_t>(e);
  std::ostringstream f;
  f << extents.size() << "\n";
  for (long e : extents) f << e << "\n";
  for (std::size_t i = 0; i < n; ++i) {
    int v = static_cast<int>(rng() % 5);
    if (i != 0 && i + 1 != n && rng() % 7 == 0) v = -1;
    std::size_t r = i, inside = 0;
    for (std::size_t a = 0; a < 3 && a < extents.size(); ++a, r /= static_cast<std::size_t>(extents[a - 1]))
      inside += r % static_cast<std::size_t>(extents[a]) == 1;
    if (bump && inside == 3) v = 5 + static_cast<int>(rng() % 2);
    if (bump && (i == 0 || i + 1 == n)) v = 0;  // two components at opposite corners
    if (bump && v == 0 && i != 0 && i + 1 != n) v = 1;
    if (border && i % static_cast<std::size_t>(extents[0]) == 0) v = -1;
    g.values.push_back(v < 0 ? NAN : v);
    f << v << "\n";
  }
  std::vector<std::string> options;
  if (wrap != 0) {  // --periodic=1,0,..: the axes that wrap, in the file's order
    std::string axes;
    for (std::size_t a = 0; a < extents.size(); ++a) axes += std::string(a == 0 ? "" : ",") + (((wrap >> a) & 1) ? "1" : "0");
    options.push_back("--periodic=" + axes);
  }
  return {"cubtop", "g.txt", f.str(), latticeOf(g, {}, wrap), static_cast<long>(extents.size()) - 1, options};
}

// Sparse cubes in a box from `lo` (below 0) of at least 5 x 5, about 1 in 4
// left out, the first and last cube of the box present, a ring about a late
// cube and the last cube born at 0; records in random order.
Input sparseCubes(std::mt19937& rng, const std::vector<long>& extents, long lo) {
  morsehom::GridValues<double> g;
  g.extents = extents;
  std::size_t n = 1;
  for (long e : extents) n *= static_cast<std::size_t>(e);
  std::vector<std::string> records;
  for (std::size_t i = 0; i < n; ++i) {
    int v = static_cast<int>(rng() % 5);
    bool absent = i != 0 && i + 1 != n && rng() % 4 == 0;
    // a ring born at 0 about a cube born at 4, across the first two axes
    const long x = static_cast<long>(i % static_cast<std::size_t>(extents[0])),
               y = static_cast<long>(i / static_cast<std::size_t>(extents[0]) % static_cast<std::size_t>(extents[1]));
    if (x >= 1 && x <= 3 && y >= 1 && y <= 3) {
      v = x == 2 && y == 2 ? 4 : 0;
      absent = false;
    }
    if (x == 4) absent = false;  // the ring and the last cube, born at 0 apart, join
    if (i + 1 == n) v = 0;
    g.values.push_back(absent ? NAN : v);
    if (absent) continue;
    std::ostringstream r;
    std::size_t rest = i;
    for (long e : extents) {
      r << lo + static_cast<long>(rest % static_cast<std::size_t>(e)) << " ";
      rest /= static_cast<std::size_t>(e);
    }
    r << v << "\n";
    records.push_back(r.str());
  }
  std::shuffle(records.begin(), records.end(), rng);
  std::string text = std::to_string(extents.size()) + "\n";
  for (const std::string& r : records) text += r;
  const std::vector<std::int64_t> origin(extents.size(), 2 * lo);
  return {"scubtop", "s.txt", text, latticeOf(g, origin), static_cast<long>(extents.size()) - 1};
}

// Points in the plane (n of them, at least 6): the clique complex up to
// triangles, births the distances.
Input points(std::mt19937& rng, std::size_t n) {
  // a hexagon, whose loop dies late, then points anywhere
  std::vector<std::pair<double, double>> at = {{10, 2}, {17, 6}, {17, 14}, {10, 18}, {3, 14}, {3, 6}};
  std::ostringstream f;
  for (const auto& xy : at) f << xy.first << "," << xy.second << "\n";
  for (std::size_t i = at.size(); i < n; ++i) {
    // whole coordinates: every distance the square root of a whole number, as the program finds it
    at.push_back({static_cast<double>(rng() % 20), static_cast<double>(rng() % 20)});
    f << at.back().first << "," << at.back().second << "\n";
  }
  Input in{"points", "p.csv", f.str(), {}, 1};
  in.complex.simplices = true;
  const auto d = [&](std::size_t a, std::size_t b) {
    const double x = at[a].first - at[b].first, y = at[a].second - at[b].second;
    return std::sqrt(x * x + y * y);
  };
  using V = std::int64_t;
  for (std::size_t a = 0; a < n; ++a) addSimplex(in.complex, {V(a)}, 0);
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = a + 1; b < n; ++b) addSimplex(in.complex, {V(a), V(b)}, d(a, b));
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = a + 1; b < n; ++b)
      for (std::size_t c = b + 1; c < n; ++c)
        addSimplex(in.complex, {V(a), V(b), V(c)}, std::max({d(a, b), d(a, c), d(b, c)}));
  return in;
}

// A mesh of a w x h grid of vertices (w >= 6, h >= 4), two triangles a
// square, some squares left out, random values with ties: the lower star,
// each simplex born with its latest vertex.
Input mesh(std::mt19937& rng, long w, long h) {
  std::vector<int> value;
  std::vector<std::vector<std::int64_t>> tris;
  for (long i = 0; i < w * h; ++i) value.push_back(static_cast<int>(rng() % 4));
  value[static_cast<std::size_t>(2 * w + 4)] = 5;  // a peak: the loops about it die late
  for (long y = 0; y + 1 < h; ++y)
    for (long x = 0; x + 1 < w; ++x) {
      const std::int64_t a = y * w + x, b = a + 1, c = a + w, d = c + 1;
      if ((3 * x + y) % 7 == 2) continue;  // holes
      tris.push_back({a, b, d});
      tris.push_back({a, c, d});
    }
  std::ostringstream f;
  f << "OFF\n" << w * h << " " << tris.size() << " 0\n";
  for (long i = 0; i < w * h; ++i) f << i % w << " " << i / w << " 0 " << value[static_cast<std::size_t>(i)] << "\n";
  for (const auto& t : tris) f << "3 " << t[0] << " " << t[1] << " " << t[2] << "\n";
  Input in{"off", "m.off", f.str(), {}, 2};
  in.complex.simplices = true;
  const auto born = [&](const std::vector<std::int64_t>& s) {
    int b = 0;
    for (std::int64_t v : s) b = std::max(b, value[static_cast<std::size_t>(v)]);
    return static_cast<double>(b);
  };
  for (std::int64_t v = 0; v < w * h; ++v) addSimplex(in.complex, {v}, born({v}));
  std::map<std::vector<std::int64_t>, int> edges;
  for (const auto& t : tris)
    for (const auto& e : {std::vector<std::int64_t>{t[0], t[1]}, {t[0], t[2]}, {t[1], t[2]}}) edges[e] = 1;
  for (const auto& e : edges) addSimplex(in.complex, e.first, born(e.first));
  for (const auto& t : tris) addSimplex(in.complex, t, born(t));
  return in;
}

const char* const kEngines[] = {"a", "e", "r", "c", "s"};

std::string intervalFiles(const ScratchDir& dir, const std::string& name, long topDim) {
  std::string all;
  for (long k = 0; k <= topDim; ++k) all += dir.read(name + "_" + std::to_string(k) + ".txt") + "|";
  return all + dir.read(name + "_betti.txt");
}

// The lines a cycle file holds, without their cells.
std::string linesOf(const std::vector<Written>& v) {
  std::string s;
  for (const Written& w : v) s += w.line + "\n";
  return s;
}

}  // namespace

// Random small inputs of each kind the explicit store names cells of, every
// engine letter, Z/2 and Z/3, every interval and the 2 longest.
TEST(StoreCycles, EveryEngineWritesValidCyclesOfTheDefaultEnginesIntervals) {
  std::mt19937 rng(7);
  std::vector<Input> inputs;
  for (int round = 0; round < 3; ++round) {
    inputs.push_back(cubtop(rng, {8, 7}));
    inputs.push_back(cubtop(rng, {5, 5, 4}));
    inputs.push_back(cubtop(rng, {3, 3, 3, 2, 2}, true));  // 5 axes: the explicit store even on engine a
    inputs.push_back(sparseCubes(rng, {6, 5}, -2));
    inputs.push_back(cubtop(rng, {6, 5}, false, 0, true));
    inputs.push_back(cubtop(rng, {5, 4}, false, 3));  // a torus
    inputs.push_back(cubtop(rng, {4, 3, 1}, false, 5));  // a wrapped axis of one cube: times a circle
    inputs.push_back(points(rng, 8));
    inputs.push_back(mesh(rng, 7, 6));
  }
  std::map<std::string, std::size_t> checked;  // by input type, axes and dimension
  for (const Input& in : inputs) {
    ScratchDir dir;
    dir.write(in.file, in.text);
    for (const char* p : {"2", "3"}) {
      const std::uint32_t prime = static_cast<std::uint32_t>(std::stoul(p));
      std::map<std::string, std::string> defaultLines;  // by K and dimension
      for (const char* e : kEngines) {
        const std::string why = in.type + " " + in.text.substr(0, 12) + " engine " + e + " modulus " + p +
                                (in.options.empty() ? "" : " " + in.options[0]);
        std::vector<std::string> plain{in.type, in.file, "plain", e, "--modulus", p};
        plain.insert(plain.end(), in.options.begin(), in.options.end());
        ASSERT_EQ(runProgram(dir, plain).status, 0) << why;
        for (const char* most : {"", "2"}) {
          std::vector<std::string> args{in.type, in.file, "with", e, "--modulus", p, "--cycles"};
          if (*most != '\0') args.push_back(most);
          args.insert(args.end(), in.options.begin(), in.options.end());
          ASSERT_EQ(runProgram(dir, args).status, 0) << why;
          EXPECT_EQ(intervalFiles(dir, "with", in.topDim), intervalFiles(dir, "plain", in.topDim)) << why;
          for (long k = 0; k <= in.topDim; ++k) {
            const std::string n = "_" + std::to_string(k);
            const std::vector<Written> cycles = parse(dir.read("with" + n + "_cycles.txt"));
            const std::string key = std::string(most) + n;
            if (std::string(e) == "a")
              defaultLines[key] = linesOf(cycles);
            else
              EXPECT_EQ(linesOf(cycles), defaultLines[key]) << why << " dimension " << k;
            std::size_t finite = 0;
            std::istringstream intervals(dir.read("with" + n + ".txt"));
            for (std::string b, d; intervals >> b >> d;) finite += d != "-1" && d != "inf";
            EXPECT_EQ(cycles.size(), *most == '\0' ? finite : std::min<std::size_t>(finite, 2)) << why << n;
            for (const Written& w : cycles) {
              EXPECT_TRUE(holds(in.complex, w, static_cast<int>(k), prime)) << why << " [" << w.line << "]";
              ++checked[in.type + std::to_string(in.topDim) + " H" + std::to_string(k)];
            }
          }
        }
      }
    }
  }
  // the inputs are large enough to give cycles of every kind asked
  for (const char* kind : {"cubtop1 H0", "cubtop1 H1", "cubtop2 H1", "cubtop2 H2", "cubtop4 H0", "cubtop4 H1", "cubtop4 H2", "scubtop1 H0", "scubtop1 H1", "points1 H0",
                           "points1 H1", "off2 H0", "off2 H1"})
    EXPECT_GT(checked[kind], 0u) << kind;
}

// Without --cycles the letters write what they always wrote: the grid of 5
// axes on engine a still goes to the toplex's store, and gives the same files
// as the store of the grid read whole.
TEST(StoreCycles, FiveAxesWithAndWithoutCycles) {
  ScratchDir dir;
  dir.write("five.txt", "5\n1 1 1 1 2\n0 1\n");
  ASSERT_EQ(runProgram(dir, {"cubtop", "five.txt", "plain"}).status, 0);
  ASSERT_EQ(runProgram(dir, {"cubtop", "five.txt", "with", "--cycles"}).status, 0);
  EXPECT_EQ(intervalFiles(dir, "with", 4), intervalFiles(dir, "plain", 4));
  for (int k = 0; k <= 4; ++k) EXPECT_EQ(dir.read("with_" + std::to_string(k) + "_cycles.txt"), "") << k;
  // a 5-axis grid takes neither --threshold nor --locations, with cycles or not
  const reftest::ProgramRun r = reftest::runProgramErr(dir, {"cubtop", "five.txt", "t", "--cycles", "--threshold", "0"});
  EXPECT_EQ(r.status, 253);
  EXPECT_NE(r.out.find("take grids of at most 4 axes"), std::string::npos) << r.out;
  EXPECT_EQ(reftest::runProgramErr(dir, {"cubtop", "five.txt", "l", "--cycles", "--locations"}).status, 255);
}

// The rows whose explicit store is built from another reader with --cycles
// (the Rips family's clique complex, the simplex lists' flat store, a film's
// grid): the files of the run without it, and the default engine's intervals.
TEST(StoreCycles, OtherReadersGiveTheSameFiles) {
  struct Case {
    const char* type;
    const char* file;
    long topDim;
  };
  const Case cases[] = {
      {"distmat", "distmat_3.txt", 2},          {"rips", "rips_square.txt", 2},
      {"brips", "brips_points.txt", 2},         {"timeser", "timeser_wave.txt", 2},
      {"simtop", "simtop_triangles.txt", 2},     {"nmfsimtop", "nmfsimtop_mixed.txt", 2},
      {"simtop_static", "simtop_static_triangles.txt", 2}, {"cubmov", "cubmov_frames.txt", 3},
      {"scubtop", "scubtop_squares.txt", 2},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    const std::string file = std::string(MORSEHOM_EXAMPLES) + "/" + c.file;
    for (const char* p : {"2", "3"}) {
      ASSERT_EQ(runProgram(dir, {c.type, file, "a", "--modulus", p, "--cycles"}).status, 0) << c.type;
      for (const char* e : {"e", "r", "c", "s"}) {
        const std::string why = std::string(c.type) + " engine " + e + " modulus " + p;
        ASSERT_EQ(runProgram(dir, {c.type, file, "plain", e, "--modulus", p}).status, 0) << why;
        ASSERT_EQ(runProgram(dir, {c.type, file, "with", e, "--modulus", p, "--cycles"}).status, 0) << why;
        EXPECT_EQ(intervalFiles(dir, "with", c.topDim), intervalFiles(dir, "plain", c.topDim)) << why;
        for (long k = 0; k <= c.topDim; ++k) {
          const std::string n = "_" + std::to_string(k) + "_cycles.txt";
          EXPECT_EQ(linesOf(parse(dir.read("with" + n))), linesOf(parse(dir.read("a" + n)))) << why << n;
        }
      }
    }
  }
}
