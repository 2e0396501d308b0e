// The flag path over Z/p against the reference reduction with signed
// faces, at every thread count; the torsion of the projective plane and the
// Klein bottle as flag complexes (their barycentric subdivisions); and the
// cocycles of --cocycles, which must be cocycles where their intervals live.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/modulus.h"
#include "base/parallel.h"
#include "rips/flag_persistence.h"
#include "support/engine_agreement.h"
#include "support/pipeline.h"
#include "support/run_program.h"
#include "support/thread_counts.h"

using namespace morsehom;

namespace {

// Every clique up to maxDim as reference columns in filtration order, each
// facet with its sign (-1)^(the place of the vertex it drops) as a residue.
template <class BT>
std::vector<reftest::Column<BT>> signedCliqueColumns(const FlagInput<BT>& f, long p, long& topDim) {
  const std::size_t n = f.vertexBirth.size();
  // the first birth listed for each pair (a dense table: the inputs are small)
  std::vector<BT> edgeBirth(n * n);
  std::vector<char> isEdge(n * n, 0);
  for (const auto& e : f.edges) {
    const auto key = std::minmax(e.u, e.v);
    const std::size_t at = key.first * n + key.second;
    if (e.u != e.v && !isEdge[at]) {
      isEdge[at] = 1;
      edgeBirth[at] = e.birth;
    }
  }
  struct S {
    std::vector<std::uint32_t> v;
    BT b;
  };
  std::vector<S> all, level;
  for (std::uint32_t i = 0; i < n; ++i) level.push_back({{i}, f.vertexBirth[i]});
  all = level;
  for (long d = 1; d <= f.maxDim; ++d) {
    std::vector<S> next;
    for (const S& s : level)
      for (std::uint32_t w = s.v.back() + 1; w < n; ++w) {
        BT b = s.b;
        bool clique = true;
        for (std::uint32_t u : s.v) {
          if (!isEdge[u * n + w]) {
            clique = false;
            break;
          }
          b = std::max(b, edgeBirth[u * n + w]);
        }
        if (!clique) continue;
        S t{s.v, b};
        t.v.push_back(w);
        next.push_back(t);
      }
    all.insert(all.end(), next.begin(), next.end());
    level.swap(next);
  }
  std::stable_sort(all.begin(), all.end(),
                   [](const S& a, const S& b) { return a.b != b.b ? a.b < b.b : a.v.size() < b.v.size(); });
  // a clique by its vertices, as digits base n + 1 (the inputs are small
  // enough for one word)
  const auto keyOf = [n](const std::vector<std::uint32_t>& v) {
    std::uint64_t key = 0;
    for (std::uint32_t u : v) {
      if (key > (UINT64_MAX - u - 1) / (n + 1)) throw std::length_error("clique key past 64 bits");
      key = key * (n + 1) + u + 1;
    }
    return key;
  };
  std::unordered_map<std::uint64_t, long> at;
  at.reserve(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) at[keyOf(all[i].v)] = static_cast<long>(i);
  topDim = 0;
  std::vector<reftest::Column<BT>> cols;
  for (const S& s : all) {
    reftest::Column<BT> c{s.b, static_cast<long>(s.v.size()) - 1, {}};
    topDim = std::max(topDim, c.dim);
    std::vector<std::pair<long, long>> faces;
    for (std::size_t drop = 0; s.v.size() > 1 && drop < s.v.size(); ++drop) {
      auto facet = s.v;
      facet.erase(facet.begin() + static_cast<std::ptrdiff_t>(drop));
      faces.emplace_back(at[keyOf(facet)], drop % 2 == 0 ? 1 : p - 1);
    }
    std::sort(faces.begin(), faces.end());
    for (const auto& t : faces) {
      c.faces.push_back(t.first);
      c.coefs.push_back(t.second);
    }
    cols.push_back(std::move(c));
  }
  return cols;
}

template <class BT>
void checkOverZp(const FlagInput<BT>& f, long p, const std::string& what) {
  ModulusScope field(p);
  long topDim = 0;
  reftest::Persistence<BT> ref = reftest::reduce(signedCliqueColumns(f, p, topDim), p);
  if (f.dropTopEssential && topDim == f.maxDim) reftest::dropInfinite(ref, f.maxDim);
  std::ostringstream progress;
  const Diagram<BT> d = flagPersistence(f, progress);
  EXPECT_TRUE(reftest::sameIntervals(reftest::intervalSets(d), ref.intervals)) << what;
  EXPECT_EQ(d.topDim, topDim) << what;
  EXPECT_TRUE(reftest::sameFilesAtEveryThreadCount<BT>([&] { return flagPersistence(f, progress); })) << what;
  // Working columns that close their window at a few entries.
  ThreadCountScope scope(1, reftest::kSmallGrain);
  EXPECT_TRUE(reftest::sameFiles(flagPersistence(f, progress), d)) << what << ", small windows";
}

template <class BT>
FlagInput<BT> randomFlag(std::mt19937& rng, long maxDim, const std::vector<BT>& steps, double density, int most) {
  FlagInput<BT> f;
  const int n = std::uniform_int_distribution<int>(0, most)(rng);
  auto step = [&]() { return steps[std::uniform_int_distribution<std::size_t>(0, steps.size() - 1)(rng)]; };
  for (int i = 0; i < n; ++i) f.vertexBirth.push_back(step());
  for (int b = 0; b < n; ++b)
    for (int a = 0; a < b; ++a)
      if (std::uniform_real_distribution<double>(0, 1)(rng) < density)
        f.edges.push_back({static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(a),
                           std::max({step(), f.vertexBirth[a], f.vertexBirth[b]})});
  f.maxDim = maxDim;
  f.dropTopEssential = std::uniform_int_distribution<int>(0, 1)(rng) == 1;
  return f;
}

// Points in the cube, an edge below `radius`: many reductions that add
// earlier columns (and columns of earlier batches with small grains).
FlagInput<double> cloud(std::mt19937& rng, std::uint32_t n, long maxDim, double radius) {
  std::uniform_real_distribution<double> coord(0, 1);
  std::vector<std::array<double, 3>> q(n);
  for (auto& x : q)
    for (double& c : x) c = coord(rng);
  FlagInput<double> f;
  f.vertexBirth.assign(n, 0.0);
  f.maxDim = maxDim;
  f.dropTopEssential = true;
  for (std::uint32_t b = 1; b < n; ++b)
    for (std::uint32_t a = 0; a < b; ++a) {
      const double d = std::hypot(q[a][0] - q[b][0], q[a][1] - q[b][1], q[a][2] - q[b][2]);
      if (d < radius) f.edges.push_back({a, b, d});
    }
  return f;
}

struct ZpCase {
  long maxDim;
  double density;
  long p;
};

class FlagOverZp : public ::testing::TestWithParam<ZpCase> {};

// Ties everywhere with integer births; the odd primes where -1 != 1 (3) and
// where the inverses are not their own (5, 7).
TEST_P(FlagOverZp, MatchesTheSignedReference) {
  const ZpCase c = GetParam();
  std::mt19937 rng(static_cast<unsigned>(300 + 10 * c.maxDim + 100 * c.density + c.p));
  for (int trial = 0; trial < 25 && !HasFailure(); ++trial) {
    checkOverZp(randomFlag<int>(rng, c.maxDim, {-2, 0, 0, 1, 2}, c.density, 10), c.p, "int births");
    checkOverZp(randomFlag<double>(rng, c.maxDim, {-0.5, 0.0, 0.25, 1.5, 1.75, 3.0}, c.density, 10), c.p,
                "double births");
  }
}

INSTANTIATE_TEST_SUITE_P(Fields, FlagOverZp,
                         ::testing::Values(ZpCase{1, 0.5, 3}, ZpCase{2, 0.5, 3}, ZpCase{2, 1.0, 5}, ZpCase{3, 0.7, 3},
                                           ZpCase{3, 0.9, 7}, ZpCase{4, 0.9, 5}, ZpCase{3, 1.0, 65521}));

TEST(FlagOverZp, LargerCloudsMatchTheReference) {
  std::mt19937 rng(11);
  for (long p : {3L, 5L}) {
    checkOverZp(cloud(rng, 40, 2, 0.45), p, "40 points, dim 2, p " + std::to_string(p));
    checkOverZp(cloud(rng, 24, 3, 0.6), p, "24 points, dim 3, p " + std::to_string(p));
  }
}

// The barycentric subdivision of a triangulated surface is a flag complex:
// vertices the simplices, edges between a face and a coface, born at 1 (a
// face of a later triangle: 2); the rest of the pairs join at 3.
FlagInput<int> subdivisionOf(const std::string& fixtureName, long maxDim) {
  std::ifstream in(std::string(MORSEHOM_FIXTURES) + "/" + fixtureName);
  std::string header;
  std::getline(in, header);
  std::vector<std::array<int, 3>> triangles;
  for (std::array<int, 3> t; in >> t[0] >> t[1] >> t[2];) triangles.push_back(t);
  std::map<std::vector<int>, std::uint32_t> id;
  std::vector<std::vector<int>> simplex;
  const auto idOf = [&](std::vector<int> s) {
    std::sort(s.begin(), s.end());
    const auto it = id.find(s);
    if (it != id.end()) return it->second;
    simplex.push_back(s);
    return id[s] = static_cast<std::uint32_t>(simplex.size() - 1);
  };
  for (const auto& t : triangles)
    for (int mask = 1; mask < 8; ++mask) {
      std::vector<int> s;
      for (int k = 0; k < 3; ++k)
        if (mask & (1 << k)) s.push_back(t[static_cast<std::size_t>(k)]);
      idOf(s);
    }
  FlagInput<int> f;
  const std::uint32_t n = static_cast<std::uint32_t>(simplex.size());
  f.vertexBirth.assign(n, 0);
  f.maxDim = maxDim;
  for (std::uint32_t a = 0; a < n; ++a)
    for (std::uint32_t b = a + 1; b < n; ++b) {
      const auto& x = simplex[a];
      const auto& y = simplex[b];
      const bool faces = std::includes(y.begin(), y.end(), x.begin(), x.end()) ||
                         std::includes(x.begin(), x.end(), y.begin(), y.end());
      f.edges.push_back({a, b, faces ? 1 + static_cast<int>((a + b) % 2) : 3});
    }
  return f;
}

// H1 and H2 in [1, 3) over Z/p: Z/2 sees the surface's torsion, odd p not.
TEST(FlagOverZp, TorsionOfTheProjectivePlaneAndTheKleinBottle) {
  struct Row {
    const char* fixture;
    long p, h1, h2;
  } rows[] = {{"projective_plane.txt", 2, 1, 1}, {"projective_plane.txt", 3, 0, 0}, {"projective_plane.txt", 5, 0, 0},
              {"klein_bottle.txt", 2, 2, 1},     {"klein_bottle.txt", 3, 1, 0},     {"klein_bottle.txt", 5, 1, 0}};
  for (const Row& r : rows) {
    const FlagInput<int> f = subdivisionOf(r.fixture, 3);
    const std::string what = std::string(r.fixture) + " mod " + std::to_string(r.p);
    checkOverZp(f, r.p, what);
    ModulusScope field(r.p);
    std::ostringstream progress;
    const Diagram<int> d = flagPersistence(f, progress);
    long h[3] = {0, 0, 0};
    for (long k = 1; k <= 2; ++k)
      for (const auto& iv : d.intervals[static_cast<std::size_t>(k)]) h[k] += iv.birth <= 2 && (!iv.finite || iv.death == 3);
    EXPECT_EQ(h[1], r.h1) << what;
    EXPECT_EQ(h[2], r.h2) << what;
  }
}

// On the program, the flag path at an odd modulus writes the explicit
// store's bytes (engine e), the Betti table too.
TEST(FlagOverZp, ProgramWritesTheExplicitStoresFiles) {
  std::mt19937 rng(8);
  std::uniform_real_distribution<double> coord(-5, 5);
  for (int trial = 0; trial < 4; ++trial) {
    reftest::ScratchDir dir;
    std::ostringstream points;
    for (int i = 0; i < 12; ++i) points << coord(rng) << "," << coord(rng) << "," << coord(rng) << "\n";
    dir.write("points.txt", points.str());
    for (const char* p : {"3", "5"}) {
      const std::string what = "trial " + std::to_string(trial) + " mod " + p;
      const reftest::ProgramRun run =
          reftest::runProgram(dir, {"points", "points.txt", "fast", "--dim", "2", "--modulus", p});
      ASSERT_EQ(run.status, 0) << what;
      EXPECT_NE(run.out.find("never stored"), std::string::npos) << what << ": not the flag path";
      ASSERT_EQ(reftest::runProgram(dir, {"points", "points.txt", "slow", "e", "--dim", "2", "--modulus", p}).status, 0);
      const std::set<std::string> fast = reftest::resultFiles(dir, "fast_");
      EXPECT_EQ(fast, reftest::resultFiles(dir, "slow_")) << what;
      for (const std::string& f : fast) EXPECT_EQ(dir.read("fast_" + f), dir.read("slow_" + f)) << what << " " << f;
    }
  }
}

// ---- --cocycles

// The edges of f by their ends, and its triangles with their births.
template <class BT>
struct Graph {
  std::map<std::pair<std::uint32_t, std::uint32_t>, BT> edge;
  explicit Graph(const FlagInput<BT>& f) {
    for (const auto& e : f.edges) edge.emplace(std::minmax(e.u, e.v), e.birth);
  }
};

// Each cocycle: nonzero coefficients in [1, p) on edges of the complex born
// no earlier than its interval, one of them born with it, and a zero
// coboundary on every triangle born before its death.
template <class BT>
::testing::AssertionResult cocyclesHold(const FlagInput<BT>& f, const Diagram<BT>& d, const FlagCocycles<BT>& c,
                                        long p) {
  const Graph<BT> g(f);
  const auto& h1 = d.intervals.size() > 1 ? d.intervals[1] : std::vector<typename Diagram<BT>::Interval>();
  if (c.cocycles.size() != h1.size())
    return ::testing::AssertionFailure() << c.cocycles.size() << " cocycles for " << h1.size() << " intervals";
  for (std::size_t i = 0; i < h1.size(); ++i) {
    const auto& k = c.cocycles[i];
    if (k.birth != h1[i].birth || k.finite != h1[i].finite || (k.finite && k.death != h1[i].death))
      return ::testing::AssertionFailure() << "cocycle " << i << " is not in the order of the intervals";
    if (k.begin == k.end) return ::testing::AssertionFailure() << "cocycle " << i << " is empty";
    std::map<std::pair<std::uint32_t, std::uint32_t>, long> value;
    bool bornWith = false;
    for (std::size_t t = k.begin; t < k.end; ++t) {
      const auto& e = c.terms[t];
      const auto it = g.edge.find({e.u, e.v});
      if (e.u >= e.v || it == g.edge.end() || it->second < k.birth || e.coef == 0 || e.coef >= p ||
          value.count({e.u, e.v}))
        return ::testing::AssertionFailure() << "cocycle " << i << ": term " << e.u << " " << e.v << " " << e.coef;
      if (p == 2 && e.coef != 1) return ::testing::AssertionFailure() << "a coefficient " << e.coef << " mod 2";
      bornWith = bornWith || it->second == k.birth;
      value[{e.u, e.v}] = e.coef;
    }
    if (!bornWith) return ::testing::AssertionFailure() << "cocycle " << i << " has no edge born with it";
    const auto at = [&](std::uint32_t a, std::uint32_t b) {
      const auto it = value.find({a, b});
      return it == value.end() ? 0L : it->second;
    };
    const std::uint32_t n = f.maxDim >= 2 ? static_cast<std::uint32_t>(f.vertexBirth.size()) : 0;
    for (std::uint32_t a = 0; a < n; ++a)
      for (std::uint32_t b = a + 1; b < n; ++b)
        for (std::uint32_t x = b + 1; x < n; ++x) {
          const auto ab = g.edge.find({a, b}), ax = g.edge.find({a, x}), bx = g.edge.find({b, x});
          if (ab == g.edge.end() || ax == g.edge.end() || bx == g.edge.end()) continue;
          const BT born = std::max({ab->second, ax->second, bx->second});
          if (k.finite && !(born < k.death)) continue;
          if (((at(b, x) - at(a, x) + at(a, b)) % p + p) % p != 0)
            return ::testing::AssertionFailure() << "cocycle " << i << " has coboundary on " << a << " " << b << " " << x;
        }
  }
  return ::testing::AssertionSuccess();
}

template <class BT>
std::string cocycleText(const FlagInput<BT>& f, Diagram<BT>& d) {
  FlagCocycles<BT> c;
  std::ostringstream progress, text;
  d = flagPersistence(f, progress, false, &c);
  c.write(text);
  return text.str();
}

TEST(FlagCocycles, AreCocyclesAtEveryThreadCount) {
  std::mt19937 rng(21);
  for (long p : {2L, 3L, 5L}) {
    ModulusScope field(p);
    std::vector<FlagInput<double>> inputs{cloud(rng, 40, 2, 0.45), cloud(rng, 30, 2, 0.7)};
    for (int k = 0; k < 30; ++k) inputs.push_back(randomFlag<double>(rng, 2, {0.0, 0.5, 1.0, 1.5, 2.0}, 0.6, 9));
    inputs.push_back(randomFlag<double>(rng, 1, {0.0, 1.0}, 0.5, 8));  // a graph: essential edges
    inputs.back().dropTopEssential = false;
    for (std::size_t i = 0; i < inputs.size() && !HasFailure(); ++i) {
      const std::string what = "p " + std::to_string(p) + " input " + std::to_string(i);
      FlagCocycles<double> c;
      std::ostringstream progress;
      const Diagram<double> d = flagPersistence(inputs[i], progress, false, &c);
      EXPECT_TRUE(cocyclesHold(inputs[i], d, c, p)) << what;
      std::string first;
      for (unsigned n : reftest::kThreadCounts) {
        ThreadCountScope scope(n, reftest::kSmallGrain);
        Diagram<double> again;
        const std::string text = cocycleText(inputs[i], again);
        if (n == reftest::kThreadCounts[0])
          first = text;
        else
          EXPECT_EQ(text, first) << what << ", " << n << " threads";
        EXPECT_TRUE(reftest::sameFiles(again, d)) << what << ", " << n << " threads";
      }
    }
  }
}

// On the program: the file beside NAME_1.txt, a line per interval; and the
// runs that cannot give one refused with the usage status.
TEST(FlagCocycles, ProgramWritesTheFileAndRefusesOtherRuns) {
  reftest::ScratchDir dir;
  // A unit square: one H1 interval [1, sqrt 2), born with the edge 2 3 that
  // closes it (the latest of the sides by name), a cocycle alone.
  dir.write("square.txt", "0 0\n1 0\n1 1\n0 1\n");
  for (const char* p : {"2", "3"}) {
    const reftest::ProgramRun r =
        reftest::runProgram(dir, {"points", "square.txt", "sq", "--modulus", p, "--cocycles", "--quiet"});
    ASSERT_EQ(r.status, 0) << p;
    EXPECT_EQ(dir.read("sq_1.txt"), "1 1.4142135623730951\n") << p;
    EXPECT_EQ(dir.read("sq_1_cocycles.txt"), "2 3 1\n") << p;
  }
  struct Refused {
    std::vector<std::string> args;
    const char* why;
  } refused[] = {
      {{"cubtop", "grid.txt", "g", "--cocycles"}, "a grid"},
      {{"points", "square.txt", "e", "e", "--cocycles"}, "engine e"},
      {{"points", "square.txt", "-", "--cocycles"}, "standard output"},
  };
  dir.write("grid.txt", "2\n2 2\n0 1 2 3\n");
  for (const Refused& r : refused) {
    EXPECT_EQ(reftest::runProgram(dir, r.args).status, 255) << r.why;
    EXPECT_NE(reftest::runProgramErr(dir, r.args).out.find("--cocycles"), std::string::npos) << r.why;
  }
  EXPECT_FALSE(dir.exists("g_1_cocycles.txt"));
  // With --locations too: four squares of one birth and death, the lines
  // in the order of the locations, each cocycle its interval's birth edge.
  dir.write("lattice.txt", "0 0\n1 0\n2 0\n0 1\n1 1\n2 1\n0 2\n1 2\n2 2\n");
  ASSERT_EQ(reftest::runProgram(dir, {"points", "lattice.txt", "gl", "--cocycles", "--locations", "--quiet"}).status, 0);
  EXPECT_EQ(dir.read("gl_1_locations.txt"), "3 4 ; 0 3 4\n4 5 ; 1 4 5\n6 7 ; 3 6 7\n7 8 ; 4 7 8\n");
  EXPECT_EQ(dir.read("gl_1_cocycles.txt"), "3 4 1\n4 5 1\n6 7 1\n7 8 1\n");
  // Over Z/3 the locations of the flag path are there too, its own pairs'.
  ASSERT_EQ(reftest::runProgram(dir, {"points", "lattice.txt", "gl3", "--cocycles", "--locations", "--modulus", "3",
                                      "--quiet"})
                .status,
            0);
  EXPECT_EQ(dir.read("gl3_1_locations.txt"), dir.read("gl_1_locations.txt"));
  EXPECT_EQ(dir.read("gl3_1_cocycles.txt"), dir.read("gl_1_cocycles.txt"));
  // Without --cocycles no such file.
  ASSERT_EQ(reftest::runProgram(dir, {"points", "square.txt", "plain", "--quiet"}).status, 0);
  EXPECT_FALSE(dir.exists("plain_1_cocycles.txt"));
}

}  // namespace
