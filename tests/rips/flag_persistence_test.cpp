#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/memory_budget.h"
#include "base/memory_error.h"
#include "rips/binomial_index.h"
#include "rips/flag_persistence.h"
#include "support/pipeline.h"

using namespace morsehom;

namespace {

// Every clique of the input up to maxDim as reference columns, in
// filtration order; each simplex is born with its latest edge.
template <class BT>
std::vector<reftest::Column<BT>> cliqueColumns(const FlagInput<BT>& f, long& topDim) {
  const std::size_t n = f.vertexBirth.size();
  std::vector<std::vector<int>> has(n, std::vector<int>(n, 0));
  std::vector<std::vector<BT>> birth(n, std::vector<BT>(n, BT()));
  for (const auto& e : f.edges) {
    has[e.u][e.v] = has[e.v][e.u] = 1;
    birth[e.u][e.v] = birth[e.v][e.u] = e.birth;
  }
  struct S {
    std::vector<std::uint32_t> v;
    BT b;
  };
  std::vector<S> all;
  std::vector<std::vector<std::uint32_t>> level;
  for (std::uint32_t i = 0; i < n; ++i) {
    all.push_back({{i}, f.vertexBirth[i]});
    level.push_back({i});
  }
  for (long d = 1; d <= f.maxDim; ++d) {
    std::vector<std::vector<std::uint32_t>> next;
    for (const auto& s : level)
      for (std::uint32_t w = s.back() + 1; w < n; ++w) {
        bool clique = true;
        for (std::uint32_t u : s) clique = clique && has[u][w];
        if (!clique) continue;
        auto t = s;
        t.push_back(w);
        BT b = birth[t[0]][t[1]];
        for (std::size_t i = 0; i < t.size(); ++i)
          for (std::size_t j = i + 1; j < t.size(); ++j) b = std::max(b, birth[t[i]][t[j]]);
        all.push_back({t, b});
        next.push_back(t);
      }
    level.swap(next);
  }
  std::stable_sort(all.begin(), all.end(), [](const S& a, const S& b) {
    if (a.b != b.b) return a.b < b.b;
    return a.v.size() < b.v.size();
  });
  topDim = 0;
  std::vector<reftest::Column<BT>> cols;
  for (const S& s : all) {
    reftest::Column<BT> c{s.b, static_cast<long>(s.v.size()) - 1, {}};
    topDim = std::max(topDim, c.dim);
    cols.push_back(std::move(c));
  }
  // Faces by position in the sorted order.
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].v.size() < 2) continue;
    for (std::size_t drop = 0; drop < all[i].v.size(); ++drop) {
      auto facet = all[i].v;
      facet.erase(facet.begin() + static_cast<std::ptrdiff_t>(drop));
      for (std::size_t k = 0; k < i; ++k)
        if (all[k].v == facet) cols[i].faces.push_back(static_cast<long>(k));
    }
    std::sort(cols[i].faces.begin(), cols[i].faces.end());
  }
  return cols;
}

template <class BT>
void checkAgainstReference(const FlagInput<BT>& f, const std::string& what) {
  long topDim = 0;
  const auto cols = cliqueColumns(f, topDim);
  reftest::Persistence<BT> ref = reftest::reduce(cols);
  if (f.dropTopEssential && topDim == f.maxDim) reftest::dropInfinite(ref, f.maxDim);
  std::ostringstream progress;
  const Diagram<BT> d = flagPersistence(f, progress);
  EXPECT_TRUE(reftest::sameIntervals(reftest::intervalSets(d), ref.intervals)) << what;
  EXPECT_EQ(d.topDim, topDim) << what;
  EXPECT_EQ(d.births, ref.births) << what;
}

template <class BT>
FlagInput<BT> randomFlag(std::mt19937& rng, long maxDim, const std::vector<BT>& steps, double density) {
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

struct FlagCase {
  long maxDim;
  double density;
};

class FlagRandom : public ::testing::TestWithParam<FlagCase> {};

// Integer births from few steps (ties everywhere, vertices at 0 and below)
// and real births, either way round the drop rule.
TEST_P(FlagRandom, MatchesTheReference) {
  const FlagCase c = GetParam();
  std::mt19937 rng(static_cast<unsigned>(77 + 10 * c.maxDim + 100 * c.density));
  for (int trial = 0; trial < 30 && !HasFailure(); ++trial) {
    checkAgainstReference(randomFlag<int>(rng, c.maxDim, {-2, 0, 0, 1, 2}, c.density), "int births");
    checkAgainstReference(randomFlag<double>(rng, c.maxDim, {-0.5, 0.0, 0.25, 1.5, 1.75, 3.0}, c.density),
                          "double births");
  }
}

INSTANTIATE_TEST_SUITE_P(Dims, FlagRandom,
                         ::testing::Values(FlagCase{0, 0.5}, FlagCase{1, 0.3}, FlagCase{1, 0.9}, FlagCase{2, 0.5},
                                           FlagCase{2, 1.0}, FlagCase{3, 0.7}, FlagCase{3, 1.0}, FlagCase{4, 0.9}));

TEST(FlagPersistence, EmptyAndEdgeless) {
  std::ostringstream progress;
  FlagInput<int> none;
  none.maxDim = 2;
  const Diagram<int> d = flagPersistence(none, progress);
  EXPECT_EQ(d.topDim, 0);
  EXPECT_TRUE(d.births.empty());
  FlagInput<int> dots;
  dots.vertexBirth = {3, 1, 3};
  dots.maxDim = 2;
  checkAgainstReference(dots, "three vertices, no edge");
}

TEST(FlagPersistence, RepeatedPairKeepsItsFirstListing) {
  FlagInput<int> f;
  f.vertexBirth = {0, 0, 0};
  f.edges = {{0, 1, 1}, {1, 2, 2}, {0, 2, 5}, {2, 0, 3}, {1, 0, 4}};
  f.maxDim = 1;
  f.dropTopEssential = false;
  FlagInput<int> once = f;
  once.edges.resize(3);
  std::ostringstream progress;
  EXPECT_TRUE(reftest::sameFiles(flagPersistence(f, progress), flagPersistence(once, progress)));
}

TEST(FlagPersistence, MessageCountsWhatIsListed) {
  FlagInput<int> f;
  f.vertexBirth = {0, 0, 0, 0};
  for (std::uint32_t b = 0; b < 4; ++b)
    for (std::uint32_t a = 0; a < b; ++a) f.edges.push_back({a, b, static_cast<int>(a + b)});
  f.maxDim = 3;
  std::ostringstream progress;
  const Diagram<int> d = flagPersistence(f, progress);
  EXPECT_EQ(d.topDim, 3);
  EXPECT_NE(progress.str().find("4 vertices, 6 edges, 4 triangles"), std::string::npos) << progress.str();
}

TEST(BinomialNames, RoundTripAndOrder) {
  const BinomialTable names(12, 5);
  std::vector<std::uint32_t> v(4), back(4);
  SimplexName previous = 0;
  bool first = true;
  // Sets of 4 in colexicographic order get consecutive names.
  for (std::uint32_t d = 3; d < 12; ++d)
    for (std::uint32_t c = 2; c < d; ++c)
      for (std::uint32_t b = 1; b < c; ++b)
        for (std::uint32_t a = 0; a < b; ++a) {
          v = {a, b, c, d};
          const SimplexName name = names.nameOf(v.begin(), v.end());
          if (!first) {
            EXPECT_EQ(name, previous + 1);
          }
          first = false;
          previous = name;
          names.verticesOf(name, 4, back.data());
          EXPECT_EQ(back, v);
        }
}

TEST(BinomialNames, SizesPastSixtyFourBitsAreRefused) {
  const BinomialTable names(100000, 8);
  EXPECT_TRUE(names.names(4));    // C(100000, 4) < 2^64
  EXPECT_FALSE(names.names(5));   // C(100000, 5) is not
}

// Many vertices: cliques of four vertices are named, a clique of five is
// refused, and only when the complex has one.
TEST(FlagPersistence, UnnameableSimplicesAreRefusedWhenPresent) {
  FlagInput<int> f;
  f.vertexBirth.assign(100000, 0);
  for (std::uint32_t b = 0; b < 4; ++b)
    for (std::uint32_t a = 0; a < b; ++a) f.edges.push_back({a, b, 1});
  f.maxDim = 6;
  std::ostringstream progress;
  const Diagram<int> d = flagPersistence(f, progress);
  EXPECT_EQ(d.topDim, 3);
  for (std::uint32_t a = 0; a < 4; ++a) f.edges.push_back({a, 4, 1});
  EXPECT_THROW(flagPersistence(f, progress), MemoryBudgetExceeded);
}

TEST(FlagPersistence, OverBudgetThrows) {
  FlagInput<int> f;
  f.vertexBirth.assign(2000, 0);
  for (std::uint32_t b = 1; b < 2000; ++b) f.edges.push_back({b - 1, b, 1});
  f.maxDim = 2;
  const std::uint64_t saved = memoryBudgetCeiling();
  memoryBudgetCeiling() = 4096;
  std::ostringstream progress;
  EXPECT_THROW(flagPersistence(f, progress), MemoryBudgetExceeded);
  memoryBudgetCeiling() = saved;
}

}  // namespace
