// The reduction with clearing against the pivot-row elimination and the
// reference reduction: the pairs of a fixed linear order are unique, so both
// ways must give the very same intervals, in the same order, and the same
// table, on the store as built and after every engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "morse/engine_choice.h"
#include "morse/morse_complex.h"
#include "persistence/clearing_reduction.h"
#include "persistence/persistence.h"
#include "support/pipeline.h"

using namespace morsehom;

namespace {

using Pairing = PersistencePairing;

// A random simplicial complex on a few vertices: random simplices closed
// under faces, births raised to the latest face's (so the order is a
// filtration), odd coefficients with alternating signs, cells inserted in a
// shuffled order. Optionally a few bare cells of the top dimension, and
// edges with one or three vertices (a chain complex still, but no graph: the
// lowest dimension then takes the column reduction instead of union-find).
struct RandomComplex {
  unsigned seed;
  int vertices;
  int topDim;
  int lowBirth, highBirth;
  bool bareTops;
  bool oddEdges = false;
  bool unitsOnly = false;  // coefficients +-1: a chain complex over the integers, so over every Z/p
};

template <class BT>
void buildRandom(const RandomComplex& params, MComplex<int, BT>& mc) {
  std::mt19937 rng(params.seed);
  std::uniform_int_distribution<int> birthOf(params.lowBirth, params.highBirth);
  std::map<std::vector<int>, BT> simplices;
  const int v = params.vertices;
  for (int mask = 1; mask < (1 << v); ++mask) {
    const int size = __builtin_popcount(static_cast<unsigned>(mask));
    if (size > params.topDim + 1) continue;
    if (size > 1 && rng() % 3 != 0) continue;
    std::vector<int> s;
    for (int k = 0; k < v; ++k)
      if (mask & (1 << k)) s.push_back(k);
    simplices[s] = static_cast<BT>(birthOf(rng));
  }
  // Close under faces, largest first, then raise births upwards.
  for (int size = params.topDim + 1; size > 1; --size) {
    std::vector<std::vector<int>> add;
    for (const auto& s : simplices)
      if (static_cast<int>(s.first.size()) == size)
        for (int k = 0; k < size; ++k) {
          std::vector<int> f = s.first;
          f.erase(f.begin() + k);
          if (!simplices.count(f)) add.push_back(f);
        }
    for (auto& f : add) simplices.emplace(f, static_cast<BT>(birthOf(rng)));
  }
  for (int size = 2; size <= params.topDim + 1; ++size)
    for (auto& s : simplices)
      if (static_cast<int>(s.first.size()) == size)
        for (int k = 0; k < size; ++k) {
          std::vector<int> f = s.first;
          f.erase(f.begin() + k);
          s.second = std::max(s.second, simplices.at(f));
        }
  std::vector<std::pair<std::vector<int>, BT>> order(simplices.begin(), simplices.end());
  std::shuffle(order.begin(), order.end(), rng);
  std::map<std::vector<int>, Cell<int, BT>*> made;
  for (const auto& s : order) {
    auto* c = new Cell<int, BT>(static_cast<long>(s.first.size()) - 1, 0);
    c->setBirth(s.second);
    mc.insertCell(c);
    made[s.first] = c;
  }
  for (const auto& s : made) {
    const auto& verts = s.first;
    for (size_t k = 0; k < verts.size() && verts.size() > 1; ++k) {
      std::vector<int> f = verts;
      f.erase(f.begin() + static_cast<long>(k));
      const int coef = (k % 2 == 0 ? 1 : -1) * (!params.unitsOnly && rng() % 4 == 0 ? 3 : 1);
      s.second->addBDLink(made.at(f), coef, true, false);
    }
  }
  if (params.oddEdges)
    for (int k = 1; k <= 3; k += 2) {
      auto* c = new Cell<int, BT>(1, 0);
      c->setBirth(static_cast<BT>(params.highBirth));
      mc.insertCell(c);
      for (int j = 0; j < k; ++j) c->addBDLink(made.at({(j * 2 + k) % v}), 1, true, false);
    }
  if (params.bareTops)
    for (int k = 0; k < 2; ++k) {
      auto* c = new Cell<int, BT>(params.topDim, 0);
      c->setBirth(static_cast<BT>(birthOf(rng)));
      mc.insertCell(c);
    }
}

template <class BT>
struct Outcome {
  std::map<long, std::vector<std::pair<BT, BT>>> intervals;  // as computed, unsorted
  std::map<long, std::size_t> finite;
  std::map<BT, std::vector<BT>> betti;
};

template <class BT>
Outcome<BT> persistenceOf(const MComplex<int, BT>& mc, Pairing how, bool dropBareTop, long dropDim) {
  PComplex<int, BT> pc;
  pc.pairing = how;
  pc.dropNeverDyingInDim = dropDim;
  pc.modulus = coefficientModulus();
  reftest::QuietCout quiet;
  pc.COMPUTE_INTERVALS(mc, false, dropBareTop);
  return {pc.intervals, pc.finiteIntervals, pc.betti};
}

template <class BT>
::testing::AssertionResult samePersistence(const Outcome<BT>& a, const Outcome<BT>& b) {
  if (a.intervals != b.intervals) return ::testing::AssertionFailure() << "intervals differ";
  if (a.finite != b.finite) return ::testing::AssertionFailure() << "finite counts differ";
  if (a.betti != b.betti) return ::testing::AssertionFailure() << "betti tables differ";
  return ::testing::AssertionSuccess();
}

template <class BT>
reftest::IntervalSets<BT> sorted(const Outcome<BT>& o) {
  reftest::IntervalSets<BT> s;
  for (const auto& d : o.intervals) {
    auto v = d.second;
    std::sort(v.begin(), v.end());
    s[d.first] = v;
  }
  return s;
}

const std::vector<RandomComplex>& randomTable() {
  static const std::vector<RandomComplex> table = [] {
    std::vector<RandomComplex> t;
    for (unsigned seed = 1; seed <= 30; ++seed) {
      t.push_back({seed, 6, 2, 0, 6, false});
      t.push_back({100 + seed, 7, 3, -3, 3, seed % 3 == 0});  // births 0 and negative
      t.push_back({200 + seed, 8, 3, 0, 0, false});            // one birth: all pairs of length 0
      t.push_back({300 + seed, 5, 4, 1, 40, seed % 2 == 0});
      t.push_back({400 + seed, 6, 2, 0, 5, false, true});
    }
    return t;
  }();
  return table;
}

template <class BT>
void compareOnRandomStores() {
  for (const RandomComplex& params : randomTable()) {
    MComplex<int, BT> mc;
    buildRandom(params, mc);
    const std::string what = "seed " + std::to_string(params.seed);
    const auto ref = reftest::reduce(reftest::snapshot(mc));
    for (bool dropBareTop : {false, true}) {
      for (long dropDim : {-1L, static_cast<long>(params.topDim), 1L}) {
        const auto a = persistenceOf(mc, Pairing::Clearing, dropBareTop, dropDim);
        const auto b = persistenceOf(mc, Pairing::PivotRows, dropBareTop, dropDim);
        EXPECT_TRUE(samePersistence(a, b)) << what << " drop bare " << dropBareTop << " dim " << dropDim;
        if (dropBareTop && params.bareTops) continue;  // the reference keeps every cell
        auto r = ref;
        if (dropDim >= 0) reftest::dropInfinite(r, dropDim);
        EXPECT_TRUE(reftest::sameIntervals(sorted(a), r.intervals)) << what << " vs reference";
        EXPECT_TRUE(reftest::bettiMatchesReference(a.betti, r)) << what;
      }
    }
  }
}

}  // namespace

TEST(ClearingPairs, SameAsPivotRowsAndReferenceOnRandomStores) {
  compareOnRandomStores<int>();
  compareOnRandomStores<double>();
}

// The Morse complexes the engines leave carry Morse boundaries; each engine
// letter's store gets both ways, and the reference of the store as built.
TEST(ClearingPairs, SameAsPivotRowsAfterEveryEngine) {
  for (const RandomComplex& params : randomTable()) {
    const auto build = [&params](MComplex<int, int>& mc) {
      buildRandom(params, mc);
      return true;
    };
    for (const char* letter : {"e", "r", "c"}) {
      std::unique_ptr<MComplex<int, int>> mc(new MComplex<int, int>());
      build(*mc);
      const auto ref = reftest::reduce(reftest::snapshot(*mc));
      mc->lenient = true;
      {
        reftest::QuietCout quiet;
        runExplicitEngine(mc, engineFromLetter(letter), std::cout);
      }
      const auto a = persistenceOf(*mc, Pairing::Clearing, false, -1);
      const auto b = persistenceOf(*mc, Pairing::PivotRows, false, -1);
      EXPECT_TRUE(samePersistence(a, b)) << "seed " << params.seed << " engine " << letter;
      EXPECT_TRUE(reftest::sameIntervals(sorted(a), ref.intervals)) << "seed " << params.seed << " engine " << letter;
    }
  }
}

// Orders the reduction with clearing may not take — a face after its coface,
// a face two dimensions down — go to the pivot-row elimination, which pairs
// any order: the answers stay those of today.
TEST(ClearingPairs, UnfitOrdersFallBackToPivotRows) {
  struct Case {
    const char* name;
    int faceDim, faceBirth, cofaceBirth;
  };
  const Case cases[] = {
      {"face born after its coface", 0, 5, 1},
      {"face two dimensions down", 0, 0, 1},
  };
  for (const Case& c : cases) {
    MComplex<int, int> mc;
    auto* a = new Cell<int, int>(c.faceDim, 0);
    a->setBirth(c.faceBirth);
    mc.insertCell(a);
    auto* b = new Cell<int, int>(0, 0);
    b->setBirth(0);
    mc.insertCell(b);
    const long cofaceDim = std::string(c.name).find("two") != std::string::npos ? 2 : 1;
    auto* e = new Cell<int, int>(cofaceDim, 0);
    e->setBirth(c.cofaceBirth);
    mc.insertCell(e);
    e->addBDLink(a, 1, true, false);
    e->addBDLink(b, -1, true, false);
    EXPECT_TRUE(samePersistence(persistenceOf(mc, Pairing::Clearing, false, -1),
                                persistenceOf(mc, Pairing::PivotRows, false, -1)))
        << c.name;
  }
}

// A cell left in its list but out of the complex is reported and left out;
// nothing waits for a key.
TEST(ClearingPairs, CellOutOfTheComplexIsReportedWithoutWaiting) {
  MComplex<int, int> mc;
  auto* a = new Cell<int, int>(0, 0);
  a->setBirth(0);
  mc.insertCell(a);
  auto* b = new Cell<int, int>(0, 0);
  b->setBirth(0);
  mc.insertCell(b);
  b->inComplex = false;
  std::istringstream keys("k");
  std::streambuf* oldIn = std::cin.rdbuf(keys.rdbuf());
  PComplex<int, int> pc;
  std::string said;
  {
    reftest::QuietCout quiet;
    pc.COMPUTE_INTERVALS(mc, false, false);
    said = quiet.text();
  }
  std::cin.rdbuf(oldIn);
  EXPECT_EQ(keys.get(), 'k') << "standard input was read";
  EXPECT_NE(said.find("cell missing"), std::string::npos) << said;
  EXPECT_EQ(pc.intervals.at(0), (std::vector<std::pair<int, int>>{{0, -1}}));
}

// The trace of the elimination is only printed, and only waits, when asked.
TEST(ClearingPairs, PivotRowTraceOnlyWhenAsked) {
  MComplex<int, int> mc;
  RandomComplex params{7, 4, 2, 0, 3, false};
  buildRandom(params, mc);
  const auto quietRun = persistenceOf(mc, Pairing::PivotRows, false, -1);
  std::istringstream keys(std::string(10000, '\n'));
  std::streambuf* oldIn = std::cin.rdbuf(keys.rdbuf());
  PComplex<int, int> pc;
  pc.pairing = Pairing::PivotRows;
  pc.verbose = true;
  std::string said;
  {
    reftest::QuietCout quiet;
    pc.COMPUTE_INTERVALS(mc, false, false);
    said = quiet.text();
  }
  std::cin.rdbuf(oldIn);
  EXPECT_NE(said.find("RPR delta"), std::string::npos);
  EXPECT_LT(keys.tellg(), 10000) << "the trace waits for keys";
  EXPECT_EQ(pc.intervals, quietRun.intervals);
}

// The generic interface against a plain left-to-right reduction of the same
// boundary matrix: the same pairs, in the documented order, and the same
// essential cells; each boundary read once.
// The coboundary reduction as the explicit store runs it: boundaries
// collected in position order, transposed.
template <class Columns>
PersistencePairs<std::uint32_t> coboundaryPairs(const Columns& cols) {
  BoundaryCollector<std::uint32_t> bd;
  for (const auto& c : cols) {
    for (long f : c.faces) bd.face(static_cast<std::uint32_t>(f));
    bd.endCell(static_cast<std::uint8_t>(c.dim));
  }
  return pairsOfCoboundaries(bd.transpose());
}

TEST(ClearingReduction, GenericInterfaceMatchesPlainReduction) {
  for (const RandomComplex& params : randomTable()) {
    MComplex<int, int> mc;
    buildRandom(params, mc);
    const auto cols = reftest::snapshot(mc);
    const size_t n = cols.size();
    std::vector<std::uint8_t> dims(n);
    for (size_t i = 0; i < n; ++i) dims[i] = static_cast<std::uint8_t>(cols[i].dim);

    std::vector<std::pair<std::uint32_t, std::uint32_t>> want;
    std::vector<bool> paired(n, false);
    {
      std::vector<std::vector<long>> r(n);
      std::vector<long> lowOwner(n, -1);
      for (size_t j = 0; j < n; ++j) {
        std::vector<long> col = cols[j].faces;
        while (!col.empty() && lowOwner[col.back()] != -1) {
          std::vector<long> sum;
          const auto& o = r[lowOwner[col.back()]];
          std::set_symmetric_difference(col.begin(), col.end(), o.begin(), o.end(), std::back_inserter(sum));
          col.swap(sum);
        }
        if (!col.empty()) {
          lowOwner[col.back()] = static_cast<long>(j);
          want.emplace_back(col.back(), j);
          paired[col.back()] = paired[j] = true;
        }
        r[j] = col;
      }
    }
    std::stable_sort(want.begin(), want.end(), [&dims](const auto& a, const auto& b) {
      return dims[a.second] > dims[b.second];
    });
    std::vector<std::uint32_t> essential;
    for (size_t i = 0; i < n; ++i)
      if (!paired[i]) essential.push_back(static_cast<std::uint32_t>(i));

    std::vector<std::uint32_t> positive, uncleared;
    for (size_t i = 0; i < n; ++i)
      if (dims[i] > 0) positive.push_back(static_cast<std::uint32_t>(i));
    std::vector<bool> creator(n, false);
    for (const auto& p : want) creator[p.first] = true;
    for (std::uint32_t i : positive)
      if (!creator[i]) uncleared.push_back(i);
    auto boundaries = [&](std::vector<std::uint32_t>& asked) {
      return [&](std::uint32_t i, std::vector<std::uint32_t>& out) {
        asked.push_back(i);
        std::vector<long> faces = cols[i].faces;
        std::reverse(faces.begin(), faces.end());  // any order will do
        for (long f : faces) out.push_back(static_cast<std::uint32_t>(f));
      };
    };
    std::vector<std::uint32_t> askedLazily;
    const auto lazy = reduceWithClearing<std::uint32_t>(dims, boundaries(askedLazily));
    const auto cob = [&] {  // found grade by grade upwards: put in the lazy reduction's order
      auto p = coboundaryPairs(cols);
      std::sort(p.pairs.begin(), p.pairs.end(), [&dims](const auto& a, const auto& b) {
        return dims[a.second] != dims[b.second] ? dims[a.second] > dims[b.second] : a.second < b.second;
      });
      return p;
    }();
    for (const auto* got : {&lazy, &cob}) {
      EXPECT_EQ(got->pairs, want) << "seed " << params.seed;
      EXPECT_EQ(got->essential, essential) << "seed " << params.seed;
    }
    std::sort(askedLazily.begin(), askedLazily.end());
    EXPECT_EQ(askedLazily, uncleared) << "once each, and never a cleared cell's";
    // by batches on the threads (batches of one cell, of three, and the
    // default): the same pairs and the same kept columns, each boundary
    // still asked for once
    std::pair<std::vector<std::size_t>, std::vector<std::uint32_t>> serialKept, kept;
    {
      ThreadCountScope one(1);
      reduceWithClearing<std::uint32_t>(dims, boundaries(askedLazily), &serialKept);
    }
    for (unsigned threads : {2u, 4u})
      for (std::size_t grain : {std::size_t(1), std::size_t(3), std::size_t(0)}) {
        ThreadCountScope scope(threads, grain);
        std::vector<std::uint32_t> asked;
        const auto batched = reduceWithClearing<std::uint32_t>(dims, boundaries(asked), &kept);
        const std::string how = "seed " + std::to_string(params.seed) + ", " + std::to_string(threads) +
                                " threads, grain " + std::to_string(grain);
        EXPECT_EQ(batched.pairs, want) << how;
        EXPECT_EQ(batched.essential, essential) << how;
        EXPECT_EQ(kept, serialKept) << how;
        std::sort(asked.begin(), asked.end());
        EXPECT_EQ(asked, uncleared) << how;
        // each task with a boundary of its own, made on the threads: still
        // asked for once each, never for a cleared column
        std::vector<std::uint32_t> askedByTasks;
        std::mutex lock;
        const auto perTask = [&] {
          return [&](std::uint32_t i, std::vector<std::uint32_t>& out) {
            {
              std::lock_guard<std::mutex> hold(lock);
              askedByTasks.push_back(i);
            }
            for (long f : cols[i].faces) out.push_back(static_cast<std::uint32_t>(f));
          };
        };
        const auto tasks =
            reduceWithClearing<std::uint32_t>(dims, BoundaryPerTask<decltype(perTask)>(perTask), &kept);
        EXPECT_EQ(tasks.pairs, want) << how << ", a boundary per task";
        EXPECT_EQ(tasks.essential, essential) << how << ", a boundary per task";
        EXPECT_EQ(kept, serialKept) << how << ", a boundary per task";
        std::sort(askedByTasks.begin(), askedByTasks.end());
        EXPECT_EQ(askedByTasks, uncleared) << how << ", a boundary per task";
      }
  }
}

TEST(ClearingReduction, EmptyAndPointsOnly) {
  const auto none = reduceWithClearing<std::uint32_t>({}, [](std::uint32_t, std::vector<std::uint32_t>&) {});
  EXPECT_TRUE(none.pairs.empty());
  EXPECT_TRUE(none.essential.empty());
  const auto points = reduceWithClearing<std::uint64_t>({0, 0, 0}, [](std::uint64_t, std::vector<std::uint64_t>&) {});
  EXPECT_TRUE(points.pairs.empty());
  EXPECT_EQ(points.essential, (std::vector<std::uint64_t>{0, 1, 2}));
  BoundaryCollector<std::uint64_t> bd;
  for (int i = 0; i < 3; ++i) bd.endCell(0);
  EXPECT_EQ(pairsOfCoboundaries(bd.transpose()).essential, (std::vector<std::uint64_t>{0, 1, 2}));
}

// Over Z/p the pairs are those of the field: the reduction with clearing,
// the pivot-row elimination and the reference must meet on the store as
// built and after every engine (whose Morse boundaries carry coefficients
// other than +-1). The largest prime below 2^16 catches products of two
// residues that overflow 32 bits.
TEST(ClearingPairs, SameAsPivotRowsAndReferenceOverZp) {
  for (long p : {3L, 5L, 65521L}) {
    ModulusScope field(p);
    for (RandomComplex params : randomTable()) {
      if (params.oddEdges) continue;
      params.unitsOnly = true;
      const std::string what = "p " + std::to_string(p) + " seed " + std::to_string(params.seed);
      for (const char* letter : {"s", "e", "r", "c"}) {
        std::unique_ptr<MComplex<int, int>> mc(new MComplex<int, int>());
        buildRandom(params, *mc);
        const auto ref = reftest::reduce(reftest::snapshot(*mc, p), p);
        mc->lenient = true;
        {
          reftest::QuietCout quiet;
          runExplicitEngine(mc, engineFromLetter(letter), std::cout);
        }
        const auto a = persistenceOf(*mc, Pairing::Clearing, false, -1);
        const auto b = persistenceOf(*mc, Pairing::PivotRows, false, -1);
        EXPECT_TRUE(samePersistence(a, b)) << what << " engine " << letter;
        EXPECT_TRUE(reftest::sameIntervals(sorted(a), ref.intervals)) << what << " engine " << letter;
        EXPECT_TRUE(reftest::bettiMatchesReference(a.betti, ref)) << what << " engine " << letter;
      }
      if (HasFailure()) return;
    }
  }
}
