#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "base/parallel.h"
#include "persistence/location_text.h"
#include "rips/flag_persistence.h"
#include "support/reference_persistence.h"
#include "support/run_program.h"
#include "support/thread_counts.h"

using namespace morsehom;

namespace {

using Vertices = std::vector<std::uint64_t>;

// One interval with the vertices of its birth and death simplices (death
// empty: it never dies).
template <class BT>
using Located = std::tuple<long, BT, BT, Vertices, Vertices>;

// Every clique up to maxDim with its value (its latest vertex or edge), in
// the order the flag path pairs by: value, dimension, then colexicographic
// (the order of the simplices' names).
template <class BT>
struct Cliques {
  std::vector<Vertices> v;
  std::vector<reftest::Column<BT>> cols;
};

template <class BT>
Cliques<BT> cliquesOf(const FlagInput<BT>& f) {
  const std::size_t n = f.vertexBirth.size();
  std::vector<std::vector<int>> has(n, std::vector<int>(n, 0));
  std::vector<std::vector<BT>> edge(n, std::vector<BT>(n, BT()));
  for (const auto& e : f.edges) {
    has[e.u][e.v] = has[e.v][e.u] = 1;
    edge[e.u][e.v] = edge[e.v][e.u] = e.birth;
  }
  std::vector<std::pair<Vertices, BT>> all;
  std::vector<Vertices> level;
  for (std::uint64_t i = 0; i < n; ++i) {
    all.push_back({{i}, f.vertexBirth[i]});
    level.push_back({i});
  }
  for (long d = 1; d <= f.maxDim; ++d) {
    std::vector<Vertices> next;
    for (const Vertices& s : level)
      for (std::uint64_t w = s.back() + 1; w < n; ++w) {
        bool clique = true;
        for (std::uint64_t u : s) clique = clique && has[u][w];
        if (!clique) continue;
        Vertices t = s;
        t.push_back(w);
        BT b = f.vertexBirth[t[0]];
        for (std::size_t i = 0; i < t.size(); ++i) {
          b = std::max(b, f.vertexBirth[t[i]]);
          for (std::size_t j = i + 1; j < t.size(); ++j) b = std::max(b, edge[t[i]][t[j]]);
        }
        all.push_back({t, b});
        next.push_back(t);
      }
    level.swap(next);
  }
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second < b.second;
    if (a.first.size() != b.first.size()) return a.first.size() < b.first.size();
    return std::lexicographical_compare(a.first.rbegin(), a.first.rend(), b.first.rbegin(), b.first.rend());
  });
  Cliques<BT> c;
  std::map<Vertices, long> index;
  for (const auto& s : all) {
    reftest::Column<BT> col{s.second, static_cast<long>(s.first.size()) - 1, {}};
    if (s.first.size() > 1)
      for (std::size_t drop = 0; drop < s.first.size(); ++drop) {
        Vertices facet = s.first;
        facet.erase(facet.begin() + static_cast<std::ptrdiff_t>(drop));
        col.faces.push_back(index.at(facet));
      }
    std::sort(col.faces.begin(), col.faces.end());
    index[s.first] = static_cast<long>(c.v.size());
    c.v.push_back(s.first);
    c.cols.push_back(std::move(col));
  }
  return c;
}

// The reference's pairs as located intervals, sorted; the never-dying
// classes of the top dimension left out as the flag path leaves them.
template <class BT>
std::vector<Located<BT>> referenceLocated(const FlagInput<BT>& f) {
  const Cliques<BT> c = cliquesOf(f);
  const reftest::ReferencePairs p = reftest::referencePairs(c.cols);
  std::vector<Located<BT>> out;
  for (const auto& pr : p.finite)
    out.emplace_back(c.cols[pr.first].dim, c.cols[pr.first].birth, c.cols[pr.second].birth, c.v[pr.first],
                     c.v[pr.second]);
  for (long i : p.essential)
    if (!(f.dropTopEssential && c.cols[i].dim == f.maxDim))
      out.emplace_back(c.cols[i].dim, c.cols[i].birth, BT(), c.v[i], Vertices());
  std::sort(out.begin(), out.end());
  return out;
}

template <class BT>
std::vector<Located<BT>> locatedOf(const Diagram<BT>& d) {
  std::vector<Located<BT>> out;
  for (std::size_t k = 0; k < d.intervals.size(); ++k) {
    const std::size_t stride = d.locationStride(k);
    for (std::size_t i = 0; i < d.intervals[k].size(); ++i) {
      const auto& iv = d.intervals[k][i];
      const std::uint64_t* w = d.at[k].data() + i * stride;
      out.emplace_back(static_cast<long>(k), iv.birth, iv.finite ? iv.death : BT(), Vertices(w, w + k + 1),
                       iv.finite ? Vertices(w + k + 1, w + 2 * k + 3) : Vertices());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

template <class BT>
std::string locationTexts(const Diagram<BT>& d) {
  std::string all;
  for (long k = 0; k <= d.topDim; ++k) all += locationFileText(d, k, ResultForm()) + "|";
  return all;
}

// The reported simplices are the pairs of the reference reduction over the
// same order (homology and cohomology pair alike), so the values at them
// are the birth and death exactly; the intervals and their order are those
// of a run without locations; every thread count writes the same bytes.
template <class BT>
void checkLocations(const FlagInput<BT>& f, const std::string& what) {
  std::ostringstream progress;
  const Diagram<BT> plain = flagPersistence(f, progress);
  const Diagram<BT> d = flagPersistence(f, progress, true);
  ASSERT_TRUE(d.simplexLocated) << what;
  ASSERT_EQ(d.intervals.size(), plain.intervals.size()) << what;
  for (std::size_t k = 0; k < d.intervals.size(); ++k) {
    ASSERT_EQ(d.intervals[k].size(), plain.intervals[k].size()) << what;
    for (std::size_t i = 0; i < d.intervals[k].size(); ++i) {
      EXPECT_EQ(d.intervals[k][i].birth, plain.intervals[k][i].birth) << what;
      EXPECT_EQ(d.intervals[k][i].finite, plain.intervals[k][i].finite) << what;
      if (d.intervals[k][i].finite) {
        EXPECT_EQ(d.intervals[k][i].death, plain.intervals[k][i].death) << what;
      }
    }
  }
  EXPECT_EQ(locatedOf(d), referenceLocated(f)) << what;
  const std::string first = locationTexts(d);
  for (unsigned n : reftest::kThreadCounts) {
    ThreadCountScope scope(n, reftest::kSmallGrain);
    EXPECT_EQ(locationTexts(flagPersistence(f, progress, true)), first) << what << ", " << n << " threads";
  }
}

// Births from few steps: ties among vertices, edges and higher simplices.
template <class BT>
FlagInput<BT> randomGraph(std::mt19937& rng, long maxDim, const std::vector<BT>& steps, double density) {
  FlagInput<BT> f;
  const int n = std::uniform_int_distribution<int>(0, 9)(rng);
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

// Points on a small integer grid, as the point readers give them: every
// vertex at 0, many equal distances, the cut at the enclosing radius, and
// edges past `threshold` left out.
FlagInput<double> gridPoints(std::mt19937& rng, long maxDim, double threshold) {
  FlagInput<double> f;
  const std::uint32_t n = std::uniform_int_distribution<std::uint32_t>(1, 9)(rng);
  std::vector<std::pair<int, int>> p(n);
  for (auto& q : p) q = {static_cast<int>(rng() % 4), static_cast<int>(rng() % 4)};
  f.vertexBirth.assign(n, 0.0);
  for (std::uint32_t b = 1; b < n; ++b)
    for (std::uint32_t a = 0; a < b; ++a) {
      const double d = std::hypot(p[a].first - p[b].first, p[a].second - p[b].second);
      if (d <= threshold) f.edges.push_back({a, b, d});
    }
  f.maxDim = maxDim;
  f.dropTopEssential = true;
  return f;
}

}  // namespace

TEST(FlagLocations, AreTheReferencePairs) {
  struct Case {
    long maxDim;
    double density;
  } cases[] = {{0, 0.5}, {1, 0.4}, {1, 0.9}, {2, 0.6}, {2, 1.0}, {3, 0.8}, {3, 1.0}, {4, 1.0}};
  std::mt19937 rng(4242);
  for (const Case& c : cases)
    for (int trial = 0; trial < 25 && !HasFailure(); ++trial) {
      const std::string what = "maxDim " + std::to_string(c.maxDim) + " trial " + std::to_string(trial);
      checkLocations(randomGraph<int>(rng, c.maxDim, {-2, 0, 0, 1, 2}, c.density), what + " int births");
      checkLocations(randomGraph<double>(rng, c.maxDim, {0.0, 0.25, 1.5, 3.0}, c.density), what + " real births");
    }
}

TEST(FlagLocations, PointsCutAtTheEnclosingRadiusAndAThreshold) {
  std::mt19937 rng(77);
  for (long maxDim : {1, 2, 3})
    for (double threshold : {HUGE_VAL, 2.0, 1.0})
      for (int trial = 0; trial < 25 && !HasFailure(); ++trial)
        checkLocations(gridPoints(rng, maxDim, threshold), "maxDim " + std::to_string(maxDim) + " threshold " +
                                                               std::to_string(threshold) + " trial " +
                                                               std::to_string(trial));
}

// Without the option nothing is located or stored.
TEST(FlagLocations, NoneUnlessAsked) {
  std::mt19937 rng(3);
  std::ostringstream progress;
  const Diagram<double> d = flagPersistence(gridPoints(rng, 2, HUGE_VAL), progress);
  EXPECT_FALSE(d.located);
  EXPECT_FALSE(d.simplexLocated);
  EXPECT_TRUE(d.at.empty());
}

namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// "v0 v1 .. ; w0 w1 .." as the two vertex lists.
std::pair<Vertices, Vertices> parseLocation(const std::string& line) {
  std::pair<Vertices, Vertices> out;
  std::istringstream in(line);
  Vertices* into = &out.first;
  for (std::string token; in >> token;) {
    if (token == ";")
      into = &out.second;
    else
      into->push_back(std::stoull(token));
  }
  return out;
}

}  // namespace

// The square of side 1: three components die with the sides 0 1, 1 2, 0 3
// taken in the order of their names (the last side, 2 3, closes the loop),
// the younger corner dying each time; the loop dies with the first triangle
// the diagonal 0 2 does not already fill, 0 2 3.
TEST(FlagLocationsProgram, SquareOfFourPoints) {
  reftest::ScratchDir dir;
  dir.write("sq.csv", "0 0\n1 0\n1 1\n0 1\n");
  ASSERT_EQ(reftest::runProgram(dir, {"points", "sq.csv", "o", "--locations"}).status, 0);
  EXPECT_EQ(dir.read("o_0_locations.txt"), "1 ; 0 1\n2 ; 1 2\n3 ; 0 3\n0\n");
  EXPECT_EQ(dir.read("o_1_locations.txt"), "2 3 ; 0 2 3\n");
  EXPECT_EQ(reftest::runProgram(dir, {"points", "sq.csv", "-", "--locations", "--format", "csv", "--quiet"}).out,
            "dim,birth,death,birth_vertices,death_vertices\n0,0,1,1,0 1\n0,0,1,2,1 2\n0,0,1,3,0 3\n0,0,inf,0,\n"
            "1,1,1.4142135623730951,2 3,0 2 3\n");
  EXPECT_EQ(reftest::runProgram(dir, {"points", "sq.csv", "-", "--locations", "--quiet"}).out,
            "0 0 1 1 ; 0 1\n0 0 1 2 ; 1 2\n0 0 1 3 ; 0 3\n0 0 inf 0\n1 1 1.4142135623730951 2 3 ; 0 2 3\n");
}

// Distance matrices of small integers (ties everywhere), full and lower,
// with and without a threshold: the diameter of each reported simplex is
// the birth (the death) as written, and the interval files are those of a
// run without locations; at every thread count.
TEST(FlagLocationsProgram, DiametersAreTheBirthsAndDeathsWritten) {
  std::mt19937 rng(99);
  for (int trial = 0; trial < 12 && !HasFailure(); ++trial) {
    const std::size_t n = 3 + trial % 6;
    std::vector<std::vector<int>> m(n, std::vector<int>(n, 0));
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < i; ++j) m[i][j] = m[j][i] = 1 + static_cast<int>(rng() % 4);
    std::ostringstream full, lower;
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) full << (j ? " " : "") << m[i][j];
      for (std::size_t j = 0; j < i; ++j) lower << (j ? " " : "") << m[i][j];
      full << "\n";
      lower << "\n";
    }
    reftest::ScratchDir dir;
    dir.write("full.txt", full.str());
    dir.write("lower.txt", lower.str());
    for (const auto& run : std::vector<std::vector<std::string>>{{"distance", "full.txt", "o", "--dim", "2"},
                                                                 {"lower-distance", "lower.txt", "o", "--threshold", "3"}}) {
      ASSERT_EQ(reftest::runProgram(dir, run).status, 0);
      std::vector<std::string> plain;
      for (long k = 0; dir.exists("o_" + std::to_string(k) + ".txt"); ++k)
        plain.push_back(dir.read("o_" + std::to_string(k) + ".txt"));
      std::vector<std::string> first;
      for (const char* threads : {"1", "2", "4"}) {
        std::vector<std::string> args = run;
        args.insert(args.end(), {"--locations", "--threads", threads});
        ASSERT_EQ(reftest::runProgram(dir, args).status, 0);
        std::vector<std::string> got;
        for (std::size_t k = 0; k < plain.size(); ++k) {
          const std::string stem = "o_" + std::to_string(k);
          EXPECT_EQ(dir.read(stem + ".txt"), plain[k]) << run[0] << " dimension " << k;
          got.push_back(dir.read(stem + "_locations.txt"));
          const std::vector<std::string> intervals = linesOf(plain[k]), places = linesOf(got.back());
          ASSERT_EQ(places.size(), intervals.size()) << run[0] << " dimension " << k;
          for (std::size_t i = 0; i < intervals.size(); ++i) {
            std::istringstream iv(intervals[i]);
            std::string birth, death;
            iv >> birth >> death;
            const auto where = parseLocation(places[i]);
            auto diameter = [&](const Vertices& v) {
              int d = 0;
              for (std::uint64_t a : v)
                for (std::uint64_t b : v) d = std::max(d, m[a][b]);
              return std::to_string(d);
            };
            ASSERT_EQ(where.first.size(), k + 1) << places[i];
            EXPECT_EQ(diameter(where.first), birth) << run[0] << " " << places[i];
            if (death == "inf") {
              EXPECT_TRUE(where.second.empty()) << places[i];
              continue;
            }
            ASSERT_EQ(where.second.size(), k + 2) << places[i];
            EXPECT_EQ(diameter(where.second), death) << run[0] << " " << places[i];
          }
        }
        if (first.empty())
          first = got;
        else
          EXPECT_EQ(got, first) << run[0] << " " << threads << " threads";
      }
    }
  }
}
