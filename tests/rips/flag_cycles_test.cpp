#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/modulus.h"
#include "base/parallel.h"
#include "persistence/cycle_text.h"
#include "persistence/location_text.h"
#include "persistence/result_writer.h"
#include "rips/flag_persistence.h"
#include "support/thread_counts.h"

using namespace morsehom;

namespace {

using Simplex = std::vector<std::uint64_t>;

// The clique complex again from the input's vertices and edges alone (no
// neighbour lists, no names): each clique up to maxDim with its birth, its
// latest vertex or edge; boundaries by dropping a vertex; membership in the
// boundaries of the complex at a time by elimination over Z/2.
template <class BT>
class CliqueCheck {
 public:
  explicit CliqueCheck(const FlagInput<BT>& f) {
    const std::size_t n = f.vertexBirth.size();
    std::vector<std::vector<int>> has(n, std::vector<int>(n, 0));
    std::vector<std::vector<BT>> edge(n, std::vector<BT>(n, BT()));
    for (const auto& e : f.edges) {
      has[e.u][e.v] = has[e.v][e.u] = 1;
      edge[e.u][e.v] = edge[e.v][e.u] = e.birth;
    }
    std::vector<Simplex> level;
    for (std::uint64_t i = 0; i < n; ++i) {
      born[{i}] = f.vertexBirth[i];
      level.push_back({i});
    }
    for (long d = 1; d <= f.maxDim; ++d) {
      std::vector<Simplex> next;
      for (const Simplex& s : level)
        for (std::uint64_t w = s.back() + 1; w < n; ++w) {
          bool clique = true;
          for (std::uint64_t u : s) clique = clique && has[u][w];
          if (!clique) continue;
          Simplex t = s;
          t.push_back(w);
          BT b = f.vertexBirth[w];
          for (std::uint64_t u : s) b = std::max({b, born[s], edge[u][w]});
          born[t] = b;
          next.push_back(t);
        }
      level.swap(next);
    }
  }
  bool present(const Simplex& x) const { return born.count(x) != 0; }
  BT birth(const Simplex& x) const { return born.at(x); }

  // A chain over Z/p: each simplex (vertices ascending) with its coefficient.
  using Chain = std::vector<std::pair<Simplex, std::uint32_t>>;

  static Chain ones(const std::vector<Simplex>& z) {
    Chain c;
    for (const Simplex& x : z) c.emplace_back(x, 1);
    return c;
  }

  // The simplices of nonzero coefficient in the signed boundary (dropping
  // the vertex at place i: (-1)^i).
  static std::vector<Simplex> boundary(const Chain& chain, std::uint32_t p) {
    std::map<Simplex, std::uint32_t> sum;
    for (const auto& [x, c] : chain)
      for (std::size_t i = 0; i < x.size() && x.size() > 1; ++i) {
        Simplex f = x;
        f.erase(f.begin() + static_cast<std::ptrdiff_t>(i));
        sum[f] = (sum[f] + (i % 2 == 0 ? c : p - c)) % p;
      }
    std::vector<Simplex> out;
    for (const auto& [f, c] : sum)
      if (c != 0) out.push_back(f);
    return out;
  }
  static std::vector<Simplex> boundary(const std::vector<Simplex>& chain) { return boundary(ones(chain), 2); }

  // Whether z is the boundary of a chain of simplices one dimension up
  // born at most at t (strictly before t when `before`), over Z/p. In
  // dimension 0, the boundaries are those of edges.
  bool isBoundaryAt(const Chain& z, BT t, bool before, std::uint32_t p) const {
    const std::size_t k = z.front().first.size();
    std::map<Simplex, std::size_t> index;
    for (const auto& [x, b] : born)
      if (x.size() == k) index.emplace(x, index.size());
    using Row = std::vector<std::uint32_t>;
    std::map<std::size_t, Row> basis;  // by first nonzero place, scaled to 1 there
    const auto inverse = [p](std::uint32_t a) {
      for (std::uint32_t x = 1; x < p; ++x)
        if (a * x % p == 1) return x;
      return 0u;
    };
    const auto first = [](const Row& v) {
      return static_cast<std::size_t>(std::find_if(v.begin(), v.end(), [](std::uint32_t c) { return c != 0; }) - v.begin());
    };
    auto reduce = [&](Row& v) {
      for (;;) {
        const std::size_t at = first(v);
        if (at == v.size()) return;
        const auto b = basis.find(at);
        if (b == basis.end()) return;
        const std::uint32_t c = v[at];
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = (v[i] + (p - c) * b->second[i]) % p;
      }
    };
    for (const auto& [x, b] : born) {
      if (x.size() != k + 1 || (before ? !(b < t) : !(b <= t))) continue;
      Row v(index.size(), 0);
      for (std::size_t i = 0; i < x.size() && x.size() > 1; ++i) {
        Simplex f = x;
        f.erase(f.begin() + static_cast<std::ptrdiff_t>(i));
        v[index.at(f)] = (v[index.at(f)] + (i % 2 == 0 ? 1 : p - 1)) % p;
      }
      reduce(v);
      const std::size_t at = first(v);
      if (at == v.size()) continue;
      const std::uint32_t s = inverse(v[at]);
      for (std::uint32_t& c : v) c = c * s % p;
      basis.emplace(at, v);
    }
    Row v(index.size(), 0);
    for (const auto& [x, c] : z) v[index.at(x)] = (v[index.at(x)] + c) % p;
    reduce(v);
    return first(v) == v.size();
  }
  bool isBoundaryAt(const std::vector<Simplex>& z, BT t, bool before) const { return isBoundaryAt(ones(z), t, before, 2); }

 private:
  std::map<Simplex, BT> born;
};

// Points in the unit cube (distinct distances), on a small integer grid
// (many equal ones) or about a sphere (classes of H2), every vertex born at 0;
// edges past the threshold left out.
FlagInput<double> randomPoints(std::mt19937& rng, int shape, long maxDim, double threshold) {
  const std::uint32_t n = 3 + rng() % 9;
  std::vector<std::array<double, 3>> p(n);
  std::uniform_real_distribution<double> u(0, 1);
  for (std::uint32_t i = 0; i < n; ++i) {
    auto& q = p[i];
    if (shape == 2 && i < 6) {  // an octahedron, shaken: a class of H2
      q = {0, 0, 0};
      q[i / 2] = i % 2 == 0 ? 1 : -1;
      for (double& x : q) x += 0.2 * (u(rng) - 0.5);
    } else if (shape == 0) {
      q = {u(rng), u(rng), u(rng)};
    } else if (shape == 1) {
      q = {static_cast<double>(rng() % 4), static_cast<double>(rng() % 4), 0};
    } else {
      std::normal_distribution<double> g;
      q = {g(rng), g(rng), g(rng)};
      const double r = std::hypot(q[0], q[1], q[2]);
      for (double& x : q) x /= r;
    }
  }
  FlagInput<double> f;
  f.vertexBirth.assign(n, 0.0);
  for (std::uint32_t b = 1; b < n; ++b)
    for (std::uint32_t a = 0; a < b; ++a) {
      const double d = std::hypot(p[a][0] - p[b][0], p[a][1] - p[b][1], p[a][2] - p[b][2]);
      if (d <= threshold) f.edges.push_back({a, b, d});
    }
  f.maxDim = maxDim;
  return f;
}

// A distance matrix of few values (no triangle inequality), or a graph of
// births from few steps with vertices born late too, as the step-number
// types make them; some edges missing, as a threshold leaves them.
template <class BT>
FlagInput<BT> randomMatrix(std::mt19937& rng, bool vertexBirths, long maxDim) {
  const std::uint32_t n = 3 + rng() % 8;
  FlagInput<BT> f;
  for (std::uint32_t i = 0; i < n; ++i) f.vertexBirth.push_back(vertexBirths ? static_cast<BT>(rng() % 3) : BT(0));
  const bool sparse = rng() % 2 == 0;
  for (std::uint32_t b = 1; b < n; ++b)
    for (std::uint32_t a = 0; a < b; ++a) {
      if (sparse && rng() % 4 == 0) continue;
      const BT d = std::max({static_cast<BT>(1 + rng() % 5), f.vertexBirth[a], f.vertexBirth[b]});
      f.edges.push_back({b, a, d});
    }
  f.maxDim = maxDim;
  f.dropTopEssential = !vertexBirths || rng() % 2 == 0;
  return f;
}

template <class BT>
std::string cycleFiles(const Diagram<BT>& d) {
  std::string all;
  for (long k = 0; k <= d.topDim; ++k) all += "--\n" + cycleFileText(d, k, ResultForm(), "-1");
  return all;
}

template <class BT>
std::string intervalFiles(const Diagram<BT>& d) {
  std::string all;
  for (long k = 0; k <= d.topDim; ++k) all += "--\n" + intervalFileText(d, k);
  return all;
}

// Checks every cycle of one input; counts them per dimension in `checked`.
// `located`: locations order the intervals of one birth and death.
template <class BT>
void checkCycles(const FlagInput<BT>& f, const std::string& what, bool threads, bool located, std::size_t* checked) {
  std::ostringstream progress;
  const Diagram<BT> plain = flagPersistence(f, progress, located);
  const Diagram<BT> d = flagPersistence(f, progress, located, nullptr, SIZE_MAX);
  ASSERT_TRUE(d.withCycles) << what;
  ASSERT_FALSE(plain.withCycles) << what;
  EXPECT_EQ(intervalFiles(d), intervalFiles(plain)) << what;
  EXPECT_EQ(d.located, located) << what;
  if (located) {
    for (long k = 0; k <= d.topDim; ++k)
      EXPECT_EQ(locationFileText(d, k, ResultForm()), locationFileText(plain, k, ResultForm())) << what;
  }
  const CliqueCheck<BT> check(f);
  for (std::size_t k = 0; k < d.intervals.size(); ++k) {
    std::size_t finite = 0;
    for (const auto& iv : d.intervals[k]) finite += iv.finite;
    ASSERT_EQ(d.cycles[k].size(), finite) << "dim " << k << ' ' << what;
    for (const auto& c : d.cycles[k]) {
      const auto& iv = d.intervals[k][c.interval];
      ASSERT_TRUE(iv.finite) << what;
      std::vector<Simplex> z;
      for (std::size_t at = 0; at + k + 1 <= c.cells.size(); at += k + 1) {
        z.emplace_back(c.cells.begin() + static_cast<std::ptrdiff_t>(at),
                       c.cells.begin() + static_cast<std::ptrdiff_t>(at + k + 1));
        ASSERT_TRUE(check.present(z.back()) && !(iv.birth < check.birth(z.back())))
            << "dim " << k << " simplex born after " << iv.birth << ' ' << what;
      }
      ASSERT_FALSE(z.empty()) << what;
      EXPECT_TRUE(std::is_sorted(z.begin(), z.end()) && std::adjacent_find(z.begin(), z.end()) == z.end()) << what;
      if (k == 0) {
        EXPECT_EQ(z.size(), 2u) << what;  // a 0-cycle of reduced homology
      } else {
        EXPECT_TRUE(CliqueCheck<BT>::boundary(z).empty()) << "dim " << k << ' ' << what;
      }
      EXPECT_FALSE(check.isBoundaryAt(z, iv.death, true))
          << "dim " << k << " [" << iv.birth << ", " << iv.death << ") dies early " << what;
      EXPECT_TRUE(check.isBoundaryAt(z, iv.death, false))
          << "dim " << k << " [" << iv.birth << ", " << iv.death << ") lives on " << what;
      ++checked[std::min<std::size_t>(k, 2)];
    }
  }
  if (threads)
    for (unsigned n : reftest::kThreadCounts) {
      ThreadCountScope scope(n, reftest::kSmallGrain);
      EXPECT_EQ(cycleFiles(flagPersistence(f, progress, located, nullptr, SIZE_MAX)), cycleFiles(d))
          << n << " threads " << what;
    }
  // K: the lines of the run asking for all that K picks
  for (const std::size_t most : {std::size_t(1), std::size_t(2)}) {
    const Diagram<BT> few = flagPersistence(f, progress, located, nullptr, most);
    EXPECT_EQ(intervalFiles(few), intervalFiles(plain)) << what;
    for (std::size_t k = 0; k < d.intervals.size(); ++k) {
      std::string picked;
      for (const std::size_t i : mostPersistent(d.intervals[k], most))
        for (const auto& c : d.cycles[k])
          if (c.interval == i) {
            Diagram<BT> one = d;
            one.cycles[k] = {c};
            picked += cycleFileText(one, static_cast<long>(k), ResultForm(), "-1");
          }
      EXPECT_EQ(cycleFileText(few, static_cast<long>(k), ResultForm(), "-1"), picked) << most << ' ' << what;
    }
  }
}

template <class BT>
std::string describe(const FlagInput<BT>& f) {
  std::ostringstream s;
  s << "maxDim " << f.maxDim << (f.dropTopEssential ? "" : " keeping the top") << ", births";
  for (const BT& b : f.vertexBirth) s << ' ' << b;
  s << ", edges";
  for (const auto& e : f.edges) s << ' ' << e.u << '-' << e.v << ':' << e.birth;
  return s.str();
}

}  // namespace

// Every written chain, checked on the clique complex built again from the
// edges: k-simplices all in the complex at the birth, zero boundary, not a
// boundary just before the death and one at the death; the intervals (and
// locations) those of a run without cycles; the same bytes at every thread
// count; --cycles K the lines of a run asking for all that K picks.
TEST(FlagCycles, EveryCycleIsBornAndDiesWithItsInterval) {
  std::mt19937 rng(4099);
  std::size_t checked[3] = {0, 0, 0};
  for (int trial = 0; trial < 300; ++trial) {
    const int shape = trial % 3;
    const long maxDim = shape == 2 ? 3 : 2 + trial % 2;
    const double threshold = trial % 4 == 3 ? (shape == 1 ? 2.0 : 0.8) : INFINITY;
    const FlagInput<double> f = randomPoints(rng, shape, maxDim, threshold);
    checkCycles(f, "points " + describe(f), trial % 5 == 0, trial % 7 == 1, checked);
  }
  for (int trial = 0; trial < 200; ++trial) {
    const long maxDim = 2 + trial % 2;
    if (trial % 2 == 0) {
      const FlagInput<double> f = randomMatrix<double>(rng, false, maxDim);
      checkCycles(f, "distances " + describe(f), trial % 5 == 0, trial % 3 == 2, checked);
    } else {
      const FlagInput<int> f = randomMatrix<int>(rng, true, maxDim);
      checkCycles(f, "steps " + describe(f), trial % 5 == 1, trial % 3 == 0, checked);
    }
  }
  for (int k = 0; k <= 2; ++k) EXPECT_GE(checked[k], 20u) << "too few cycles of dimension " << k;
}

// Over Z/p each simplex carries its coefficient, the simplex oriented by
// its vertices ascending: the signed boundary is zero, the chain is born by
// the birth and is a boundary at the death, not before (over Z/p); the
// intervals those of a run without cycles; every thread count the same
// bytes. H0: the class's vertex less the elder root.
TEST(FlagCycles, OverZpEachCycleCarriesItsCoefficients) {
  std::mt19937 rng(6007);
  std::size_t checked[3] = {0, 0, 0};
  for (const std::uint32_t p : {3u, 5u}) {
    ModulusScope field(p);
    for (int trial = 0; trial < 120; ++trial) {
      const int shape = trial % 3;
      const FlagInput<double> f = trial % 4 == 3 ? randomMatrix<double>(rng, false, 2 + trial % 2)
                                                 : randomPoints(rng, shape, shape == 2 ? 3 : 2, INFINITY);
      const std::string what = "p " + std::to_string(p) + ' ' + describe(f);
      std::ostringstream progress;
      const Diagram<double> plain = flagPersistence(f, progress);
      const Diagram<double> d = flagPersistence(f, progress, false, nullptr, SIZE_MAX);
      EXPECT_EQ(intervalFiles(d), intervalFiles(plain)) << what;
      ASSERT_EQ(d.cycleModulus, p) << what;
      const CliqueCheck<double> check(f);
      for (std::size_t k = 0; k < d.cycles.size(); ++k)
        for (const auto& c : d.cycles[k]) {
          const auto& iv = d.intervals[k][c.interval];
          ASSERT_EQ(c.coefs.size() * (k + 1), c.cells.size()) << what;
          CliqueCheck<double>::Chain z;
          std::uint32_t sum = 0;
          for (std::size_t j = 0; j < c.coefs.size(); ++j) {
            z.emplace_back(Simplex(c.cells.begin() + static_cast<std::ptrdiff_t>(j * (k + 1)),
                                   c.cells.begin() + static_cast<std::ptrdiff_t>((j + 1) * (k + 1))),
                           c.coefs[j]);
            ASSERT_TRUE(c.coefs[j] >= 1 && c.coefs[j] < p) << what;
            ASSERT_TRUE(check.present(z.back().first) && !(iv.birth < check.birth(z.back().first))) << what;
            sum = (sum + c.coefs[j]) % p;
          }
          ASSERT_FALSE(z.empty()) << what;
          if (k == 0) {
            EXPECT_EQ(sum, 0u) << what;
          } else {
            EXPECT_TRUE(CliqueCheck<double>::boundary(z, p).empty()) << "dim " << k << ' ' << what;
          }
          EXPECT_FALSE(check.isBoundaryAt(z, iv.death, true, p)) << "dim " << k << " dies early " << what;
          EXPECT_TRUE(check.isBoundaryAt(z, iv.death, false, p)) << "dim " << k << " lives on " << what;
          ++checked[std::min<std::size_t>(k, 2)];
        }
      if (trial % 6 == 0)
        for (unsigned n : reftest::kThreadCounts) {
          ThreadCountScope scope(n, reftest::kSmallGrain);
          EXPECT_EQ(cycleFiles(flagPersistence(f, progress, false, nullptr, SIZE_MAX)), cycleFiles(d))
              << n << " threads " << what;
        }
    }
  }
  for (int k = 0; k <= 2; ++k) EXPECT_GE(checked[k], 20u) << "too few cycles of dimension " << k;
}
