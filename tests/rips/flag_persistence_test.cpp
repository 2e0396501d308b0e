#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/memory_budget.h"
#include "base/memory_error.h"
#include "rips/binomial_index.h"
#include "rips/flag_cohomology.h"
#include "rips/flag_persistence.h"
#include "rips/flag_union_find.h"
#include "rips/neighbour_lists.h"
#include "rips/simplex_heap.h"
#include "support/engine_agreement.h"
#include "support/pipeline.h"
#include "support/thread_counts.h"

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
  EXPECT_TRUE(reftest::sameFilesAtEveryThreadCount<BT>([&] { return flagPersistence(f, progress); })) << what;
  {
    // Working columns that close their window at a few entries, partial
    // reductions given up as soon: the same files.
    ThreadCountScope scope(1, reftest::kSmallGrain);
    EXPECT_TRUE(reftest::sameFiles(flagPersistence(f, progress), d)) << what << ", small windows";
  }
  // Edges in any order, and the path that frees them once its lists hold them.
  FlagInput<BT> taken = f;
  std::shuffle(taken.edges.begin(), taken.edges.end(), std::mt19937(static_cast<unsigned>(f.edges.size())));
  EXPECT_TRUE(reftest::sameFiles(flagPersistence(std::move(taken), progress), d)) << what << ", edges shuffled";
  EXPECT_TRUE(taken.edges.empty()) << what;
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

TEST(FlagPersistence, LoopsStrayEndsAndUnorderedBirthsAreNoEdges) {
  FlagInput<double> f;
  f.vertexBirth = {0, 0.5, 1};
  f.edges = {{0, 1, 1.5}, {1, 2, 2.5}};
  f.maxDim = 2;
  FlagInput<double> odd = f;
  odd.edges.push_back({0, 0, 1.0});
  odd.edges.push_back({2, 7, 1.0});
  odd.edges.push_back({0, 2, std::numeric_limits<double>::quiet_NaN()});
  std::ostringstream progress;
  EXPECT_TRUE(reftest::sameFiles(flagPersistence(odd, progress), flagPersistence(f, progress)));
}

TEST(FlagPersistence, MessageCountsWhatIsListed) {
  FlagInput<int> f;
  f.vertexBirth = {0, 0, 0, 0};
  for (std::uint32_t b = 0; b < 4; ++b)
    for (std::uint32_t a = 0; a < b; ++a) f.edges.push_back({a, b, static_cast<int>(a + b)});
  f.maxDim = 3;
  f.dropTopEssential = false;  // the top classes count, so no cut at the enclosing radius
  std::ostringstream progress;
  const Diagram<int> d = flagPersistence(f, progress);
  EXPECT_EQ(d.topDim, 3);
  EXPECT_NE(progress.str().find("4 vertices, 6 edges, 4 triangles"), std::string::npos) << progress.str();
}

// Past the enclosing radius (here 3: vertex 0's latest edge) only the top
// dimension and the births change nothing else; both must still be those of
// the whole complex. Random real births in the plane, a graph whose radius
// cut leaves no triangle though the complex has one, and one with a vertex
// joined to all others but missing edges elsewhere.
TEST(FlagPersistence, EnclosingRadiusCutIsExact) {
  FlagInput<int> k4;
  k4.vertexBirth = {0, 0, 0, 0};
  for (std::uint32_t b = 0; b < 4; ++b)
    for (std::uint32_t a = 0; a < b; ++a) k4.edges.push_back({a, b, static_cast<int>(a + b)});
  k4.maxDim = 3;
  std::ostringstream progress;
  flagPersistence(k4, progress);
  EXPECT_NE(progress.str().find("Enclosing radius 3: 4 of 6 edges"), std::string::npos) << progress.str();
  checkAgainstReference(k4, "four vertices");

  FlagInput<double> wide;  // the radius 1 keeps the two short sides only
  wide.vertexBirth = {0, 0, 0};
  wide.edges = {{0, 1, 1.0}, {1, 2, 1.0}, {0, 2, 1.5}};
  for (long maxDim : {1, 2, 3}) {
    wide.maxDim = maxDim;
    checkAgainstReference(wide, "a wide triangle up to " + std::to_string(maxDim));
  }

  FlagInput<int> star;  // 0 joined to all; 1-2-3-4 a path plus a triangle 4-5-6
  star.vertexBirth = {0, 0, 0, 1, 0, 0, 0};
  for (std::uint32_t v = 1; v < 7; ++v) star.edges.push_back({0, v, static_cast<int>(v)});
  for (auto [a, b, t] : std::vector<std::tuple<std::uint32_t, std::uint32_t, int>>{
           {1, 2, 9}, {2, 3, 8}, {3, 4, 9}, {4, 5, 7}, {5, 6, 8}, {4, 6, 9}})
    star.edges.push_back({a, b, t});
  for (long maxDim : {1, 2, 3, 4}) {
    star.maxDim = maxDim;
    checkAgainstReference(star, "a star with a triangle up to " + std::to_string(maxDim));
  }

  std::mt19937 rng(2026);
  std::uniform_real_distribution<double> coord(0, 1);
  for (int trial = 0; trial < 20 && !HasFailure(); ++trial) {
    FlagInput<double> f;
    const std::uint32_t n = 3 + trial % 6;
    std::vector<std::pair<double, double>> p(n);
    for (auto& q : p) q = {coord(rng), coord(rng)};
    f.vertexBirth.assign(n, 0.0);
    for (std::uint32_t b = 1; b < n; ++b)
      for (std::uint32_t a = 0; a < b; ++a)
        f.edges.push_back({a, b, std::hypot(p[a].first - p[b].first, p[a].second - p[b].second)});
    f.maxDim = 1 + trial % 4;
    checkAgainstReference(f, "points in the plane, trial " + std::to_string(trial));
  }
}

// Pushes interleaved with removals, births tied often: every removal takes
// the earliest left in (birth, name) order.
TEST(SimplexHeap, RemovesInFiltrationOrder) {
  std::mt19937 rng(5);
  SimplexHeap<double> heap;
  std::multiset<std::pair<double, SimplexName>> model;
  for (int step = 0; step < 4000; ++step) {
    if (model.empty() || rng() % 3 != 0) {
      const FlagSimplex<double> s{rng() % 50, static_cast<double>(rng() % 7) / 2};
      heap.push(s);
      model.insert({s.birth, s.name});
    } else {
      ASSERT_EQ(std::make_pair(heap.top().birth, heap.top().name), *model.begin()) << "step " << step;
      heap.pop();
      model.erase(model.begin());
    }
    ASSERT_EQ(heap.size(), model.size());
  }
}

// Past a million entries the heap cancels equal pairs in bulk; what the
// reduction reads (the earliest entry of odd multiplicity, pairs popped
// together) must not change. Phase one repeats few names, so each bulk
// cancellation frees room and the array refills; phase two's names are
// new, so the array must grow past it. Pops in between take the top as the
// reduction does. A name has one birth, as a simplex has.
TEST(SimplexHeap, BulkCancellationKeepsTheOddEntries) {
  using S = FlagSimplex<double>;
  constexpr SimplexName kRepeated = 300'000, kNew = 1'200'000;
  std::mt19937_64 rng(11);
  SimplexHeap<double> heap;
  std::vector<char> odd(kRepeated + kNew, 0);  // multiplicity mod 2, by name
  auto birthOf = [](SimplexName name) { return static_cast<double>((name * 2654435761u) % 1000) / 4; };
  auto push = [&](SimplexName name) {
    heap.push(S{name, birthOf(name)});
    odd[name] ^= 1;
  };
  // The reduction's pivot: pairs at the top cancel, the odd one stays.
  auto pivot = [&](S& p) {
    while (!heap.empty()) {
      const S t = heap.top();
      heap.pop();
      if (!heap.empty() && heap.top().name == t.name) {
        heap.pop();
        continue;
      }
      heap.push(t);
      p = t;
      return true;
    }
    return false;
  };
  auto expected = [&](S& e) {
    bool found = false;
    for (SimplexName n = 0; n < odd.size(); ++n)
      if (odd[n] && (!found || filtrationLess(S{n, birthOf(n)}, e))) {
        e = S{n, birthOf(n)};
        found = true;
      }
    return found;
  };
  auto takeTop = [&](const char* phase, int step) {
    S p{}, e{};
    const bool found = expected(e);
    ASSERT_EQ(pivot(p), found) << phase << " " << step;
    if (!found) return;
    ASSERT_EQ(p.name, e.name) << phase << " " << step;
    heap.pop();
    odd[p.name] = 0;
  };
  for (int step = 0; step < 2'500'000 && !HasFailure(); ++step) {
    push(rng() % kRepeated);
    if (step % 250'000 == 0) takeTop("repeated names", step);
  }
  for (int step = 0; step < static_cast<int>(kNew) && !HasFailure(); ++step) {
    push(kRepeated + static_cast<SimplexName>(step));
    if (step % 250'000 == 0) takeTop("new names", step);
  }
  std::vector<S> left;
  for (SimplexName n = 0; n < odd.size(); ++n)
    if (odd[n]) left.push_back(S{n, birthOf(n)});
  std::sort(left.begin(), left.end(), FiltrationLess());
  for (std::size_t k = 0; k < left.size() && !HasFailure(); ++k) {
    S p{};
    ASSERT_TRUE(pivot(p)) << "drain " << k;
    ASSERT_EQ(p.name, left[k].name) << "drain " << k;
    heap.pop();
  }
  S p{};
  EXPECT_FALSE(pivot(p));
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

// The last two vertices decode in closed form (through a square root of the
// name); names at either end of a vertex's range must still come back.
TEST(BinomialNames, LargeNamesRoundTrip) {
  const std::uint32_t n = 300000;
  const BinomialTable names(n, 2);
  const std::vector<std::vector<std::uint32_t>> cases = {
      {0, 1}, {0, 2}, {1, 2}, {n - 2, n - 1}, {0, n - 1}, {12345, 65536}, {65535, 65536}, {0, 94906}, {94905, 94906}};
  for (const auto& v : cases) {
    std::vector<std::uint32_t> back(2);
    names.verticesOf(names.nameOf(v.begin(), v.end()), 2, back.data());
    EXPECT_EQ(back, v);
  }
  const BinomialTable wide(n, 3);
  for (const std::vector<std::uint32_t>& v : std::vector<std::vector<std::uint32_t>>{
           {0, 1, n - 1}, {n - 3, n - 2, n - 1}, {5, 1448, n - 1}, {0, n - 2, n - 1}}) {
    std::vector<std::uint32_t> back(3);
    wide.verticesOf(wide.nameOf(v.begin(), v.end()), 3, back.data());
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


// A listing that does not fit names a threshold; the same input cut there
// runs within the same budget.
TEST(FlagPersistence, RefusalNamesAThresholdThatFits) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> coord(0, 1);
  const std::uint32_t n = 40;
  std::vector<std::vector<double>> p(n, std::vector<double>(8));
  for (auto& q : p)
    for (double& x : q) x = coord(rng);
  FlagInput<double> f;
  f.vertexBirth.assign(n, 0.0);
  f.maxDim = 6;
  for (std::uint32_t b = 1; b < n; ++b)
    for (std::uint32_t a = 0; a < b; ++a) {
      double s = 0;
      for (int k = 0; k < 8; ++k) s += (p[a][k] - p[b][k]) * (p[a][k] - p[b][k]);
      f.edges.push_back({a, b, std::sqrt(s)});
    }
  const std::uint64_t saved = memoryBudgetCeiling();
  memoryBudgetCeiling() = 400000;
  std::ostringstream progress;
  double threshold = -1;
  try {
    flagPersistence(f, progress);
  } catch (const MemoryBudgetExceeded& e) {
    threshold = e.fitThreshold;
  }
  ASSERT_GT(threshold, 0);
  const double shown = std::stod(fitThresholdText(threshold));
  EXPECT_LE(shown, threshold);
  FlagInput<double> cut = f;
  cut.edges.clear();
  for (const auto& e : f.edges)
    if (e.birth <= shown) cut.edges.push_back(e);
  EXPECT_NO_THROW(flagPersistence(cut, progress)) << "threshold " << shown;
  memoryBudgetCeiling() = saved;
  EXPECT_GT(cut.edges.size(), f.edges.size() / 4);  // not a threshold that keeps next to nothing
}

// Larger than the random tables: many batches of columns, reductions that
// add columns of earlier batches, and a listing over many ranges.
TEST(FlagPersistence, SameFilesAtEveryThreadCount) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> coord(0, 1);
  for (const long maxDim : {2L, 3L}) {
    for (const bool drop : {false, true}) {
      const std::uint32_t n = 45;
      std::vector<std::array<double, 3>> p(n);
      for (auto& q : p)
        for (double& x : q) x = coord(rng);
      FlagInput<double> f;
      f.vertexBirth.assign(n, 0.0);
      f.maxDim = maxDim;
      f.dropTopEssential = drop;
      for (std::uint32_t b = 1; b < n; ++b)
        for (std::uint32_t a = 0; a < b; ++a) {
          const double d = std::hypot(p[a][0] - p[b][0], p[a][1] - p[b][1], p[a][2] - p[b][2]);
          if (d < 0.5) f.edges.push_back({a, b, d});
        }
      std::ostringstream progress;
      EXPECT_TRUE(reftest::sameFilesAtEveryThreadCount<double>([&] { return flagPersistence(f, progress); }))
          << "dim " << maxDim << (drop ? ", top classes left out" : "");
      // and the same as with windows and batches at their full size
      const Diagram<double> full = flagPersistence(f, progress);
      ThreadCountScope scope(2, reftest::kSmallGrain);
      EXPECT_TRUE(reftest::sameFiles(flagPersistence(f, progress), full))
          << "dim " << maxDim << (drop ? ", top classes left out" : "") << ", small windows";
    }
  }
}

// Where the listing does not fit, every thread count refuses alike.
TEST(FlagPersistence, RefusalIsTheSameAtEveryThreadCount) {
  FlagInput<int> f;
  f.vertexBirth.assign(30, 0);
  for (std::uint32_t b = 1; b < 30; ++b)
    for (std::uint32_t a = 0; a < b; ++a) f.edges.push_back({a, b, static_cast<int>((a * 7 + b * 13) % 17)});
  f.maxDim = 5;
  const std::uint64_t saved = memoryBudgetCeiling();
  memoryBudgetCeiling() = 200000;
  std::vector<std::uint64_t> needed;
  for (const unsigned threads : reftest::kThreadCounts) {
    ThreadCountScope scope(threads, reftest::kSmallGrain);
    std::ostringstream progress;
    try {
      flagPersistence(f, progress);
      needed.push_back(0);
    } catch (const MemoryBudgetExceeded& e) {
      needed.push_back(e.cells);
    }
  }
  memoryBudgetCeiling() = saved;
  EXPECT_NE(needed[0], 0u);
  for (std::size_t i = 1; i < needed.size(); ++i) EXPECT_EQ(needed[i], needed[0]) << reftest::kThreadCounts[i];
}

TEST(FlagPersistence, RefusalThresholdIsRoundedDown) {
  const std::pair<double, const char*> cases[] = {
      {0.41299, "0.412"}, {1.68, "1.68"}, {285.7, "285"}, {123456.0, "123000"}, {0.0, "0"}};
  for (const auto& c : cases) EXPECT_EQ(fitThresholdText(c.first), c.second) << c.first;
}

// Hostile files through the program: the default (the flag path) and engine
// "s" end with the same status and, when they write, the same files.
TEST(FlagProgram, HostileFilesAgreeWithEngineS) {
  reftest::expectAgreementOnEveryRow({
      {"rips", "1 0 0.6 -2147483648 1 0.6 2147483647 2 0.6 0", 0, "vertex births at both ends of int"},
      {"rips", "1 0 0.6 2147483647 1 0.6 -2147483648 2 0.6 -2147483648 3 0.6 2147483647", 0,
       "edges raised to their later vertex at the top of int"},
      {"rips", "1 0 1e308 1 1e308 1e308 2", 0, "radii near the top of double"},
      {"rips", "2147483647 0 1", 0, "a coordinate count with no point behind it"},
      {"distmat", "3 0 1e-300 2147483647 2 0 1 1 1 0 1 1 1 0", 0, "steps past int: the edges are dropped"},
      {"distmat", "3 0 1e-9 2147483647 2 0 1 1.5 1 0 0.5 1.5 0.5 0", 0, "step numbers near the top of int"},
      {"distmat", "3 0 1 2147483647 2 0 -1e308 1e308 -1e308 0 1 1e308 1 0", 0, "distances at both ends of double"},
      {"distmat", "3 0 1 9223372036854775807 2 0 1e18 1e19 1e18 0 1 1e19 1 0", 0, "maximum steps of long"},
      {"distmat", "3 0 1 10 9223372036854775807 0 1 1 1 0 1 1 1 0", 0, "a maximum dimension of long"},
      {"distmat", "4 0 1 10 2 0 1 1 nan 1 0 nan 1 1 nan 0 1 nan 1 1 0", 0, "nan stops the matrix"},
      {"distmat", "-1e308 0 1 10 2", 253, "a size that is no count"},
      {"distmat", "3 -1e308 1e308 2147483647 2 0 1 2 1 0 3 2 3 0", 253, "a negative distance scale"},
      {"distmat", "2147483647 0 1 10 1 0 1", 251, "a size past memory"},
      {"corrmat", "3 0 1e-300 2147483647 2 1 0.5 -1e308 0.5 1 0 -1e308 0 1", 0, "correlations past the steps"},
  });
}

}  // namespace

namespace {

// Apparent pairs: every pair the reduction settles as apparent is a pair of
// a plain reduction in the same order (birth, dimension, name), and it takes
// every such pair born together, in dimensions 1 and 2.
TEST(FlagCohomology, ApparentPairsAreExactlyTheZeroPersistenceGradientPairs) {
  using S = FlagSimplex<int>;
  std::mt19937 rng(4242);
  for (int trial = 0; trial < 40 && !HasFailure(); ++trial) {
    const FlagInput<int> f = randomFlag<int>(rng, 3, {0, 1, 1, 2, 3}, 0.8);
    const std::uint32_t n = static_cast<std::uint32_t>(f.vertexBirth.size());
    if (n < 3) continue;
    const NeighbourLists<int> graph(f);
    const BinomialTable names(n, 4);
    FlagCofacets<int> scan(graph, f.vertexBirth, names), side(graph, f.vertexBirth, names);

    // Every simplex up to dimension 3 by brute force, in the reduction's order.
    struct Simp {
      std::vector<std::uint32_t> v;
      int birth;
      SimplexName name;
    };
    std::vector<Simp> all;
    for (std::uint32_t mask = 1; mask < (1u << n); ++mask) {
      std::vector<std::uint32_t> v;
      for (std::uint32_t i = 0; i < n; ++i)
        if (mask & (1u << i)) v.push_back(i);
      if (v.size() > 4) continue;
      int b = v.size() == 1 ? f.vertexBirth[v[0]] : INT32_MIN;
      bool clique = true;
      for (std::size_t i = 0; i < v.size() && clique; ++i)
        for (std::size_t j = i + 1; j < v.size() && clique; ++j) {
          bool has = false;
          for (const auto* e = graph.begin(v[i]); e != graph.end(v[i]); ++e)
            if (*e == v[j]) {
              has = true;
              b = std::max(b, graph.birthAt(e));
            }
          clique = has;
        }
      if (clique) all.push_back({v, b, names.nameOf(v.begin(), v.end())});
    }
    std::sort(all.begin(), all.end(), [](const Simp& a, const Simp& b) {
      if (a.birth != b.birth) return a.birth < b.birth;
      if (a.v.size() != b.v.size()) return a.v.size() < b.v.size();
      return a.name < b.name;
    });
    std::map<std::pair<std::size_t, SimplexName>, std::size_t> at;
    for (std::size_t i = 0; i < all.size(); ++i) at[{all[i].v.size(), all[i].name}] = i;
    // A plain reduction for the pairs.
    std::vector<long> pairOf(all.size(), -1), lowOwner(all.size(), -1);
    std::vector<std::vector<std::size_t>> reduced(all.size());
    for (std::size_t j = 0; j < all.size(); ++j) {
      std::vector<std::size_t> col;
      if (all[j].v.size() > 1)
        for (std::size_t drop = 0; drop < all[j].v.size(); ++drop) {
          auto facet = all[j].v;
          facet.erase(facet.begin() + static_cast<std::ptrdiff_t>(drop));
          col.push_back(at.at({facet.size(), names.nameOf(facet.begin(), facet.end())}));
        }
      std::sort(col.begin(), col.end());
      while (!col.empty() && lowOwner[col.back()] >= 0) {
        std::vector<std::size_t> sum;
        const auto& o = reduced[static_cast<std::size_t>(lowOwner[col.back()])];
        std::set_symmetric_difference(col.begin(), col.end(), o.begin(), o.end(), std::back_inserter(sum));
        col.swap(sum);
      }
      if (!col.empty()) {
        lowOwner[col.back()] = static_cast<long>(j);
        pairOf[col.back()] = static_cast<long>(j);
        pairOf[j] = static_cast<long>(col.back());
      }
      reduced[j] = col;
    }

    // The reduction's own dimensions 1 and 2.
    std::vector<S> edges;
    for (const Simp& s : all)
      if (s.v.size() == 2) edges.push_back({s.name, s.birth});
    std::sort(edges.begin(), edges.end(), filtrationLess<int>);
    std::vector<SimplexName> cleared;
    Diagram<int> d;
    FlagUnionFind<int>(f.vertexBirth).run(edges, names, d, cleared);
    std::sort(cleared.begin(), cleared.end());
    std::vector<std::pair<S, S>> log1, log2;
    std::vector<SimplexName> pivots;
    FlagCohomology<int> one(scan, side, 1);
    one.apparentLog = &log1;
    one.reduce(edges, NameSet(cleared), d, &pivots);
    std::sort(pivots.begin(), pivots.end());
    std::vector<S> triangles;
    for (const Simp& s : all)
      if (s.v.size() == 3) triangles.push_back({s.name, s.birth});
    std::sort(triangles.begin(), triangles.end(), filtrationLess<int>);
    FlagCohomology<int> two(scan, side, 2);
    two.apparentLog = &log2;
    two.reduce(triangles, NameSet(pivots), d, nullptr);

    std::set<std::pair<std::size_t, std::size_t>> taken, expected;
    for (std::size_t vs : {2, 3})
      for (const auto& p : vs == 2 ? log1 : log2) taken.insert({at.at({vs, p.first.name}), at.at({vs + 1, p.second.name})});
    // Born together, the cofacet the earliest of the simplex's cofacets and
    // the simplex the latest of its facets.
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i].v.size() != 2 && all[i].v.size() != 3) continue;
      long earliest = -1;
      for (std::size_t j = 0; j < all.size() && earliest < 0; ++j)
        if (all[j].v.size() == all[i].v.size() + 1 &&
            std::includes(all[j].v.begin(), all[j].v.end(), all[i].v.begin(), all[i].v.end()))
          earliest = static_cast<long>(j);
      if (earliest < 0 || all[static_cast<std::size_t>(earliest)].birth != all[i].birth) continue;
      long latest = -1;
      for (std::size_t k = 0; k < all.size(); ++k)
        if (all[k].v.size() == all[i].v.size() &&
            std::includes(all[static_cast<std::size_t>(earliest)].v.begin(),
                          all[static_cast<std::size_t>(earliest)].v.end(), all[k].v.begin(), all[k].v.end()))
          latest = static_cast<long>(k);
      if (latest == static_cast<long>(i)) expected.insert({i, static_cast<std::size_t>(earliest)});
    }
    EXPECT_EQ(taken, expected) << "trial " << trial;
    for (const auto& p : taken) EXPECT_EQ(pairOf[p.first], static_cast<long>(p.second)) << "trial " << trial;
  }
}

}  // namespace
