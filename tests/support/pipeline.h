#pragma once
// Runs the program's own stages in-process on a freshly built complex: the
// engine chosen by letter, then the interval computation. Used to compare the
// engine letters with each other and with the reference reduction.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/modulus.h"
#include "morse/engine.h"
#include "morse/engine_choice.h"
#include "persistence/persistence.h"
#include "persistence/result_writer.h"
#include "persistence/store_diagram.h"
#include "support/reference_persistence.h"

namespace reftest {

// The long-chain handling of chains (a tree per chain, batched entries when
// a frame closes) starts at lengths that small test complexes never reach;
// while one of these lives, chains take the given lengths instead.
class ShortChainLengths {
 public:
  explicit ShortChainLengths(morsehom::ChainLengths lengths) : saved(morsehom::chainLengths()) {
    morsehom::chainLengths() = lengths;
  }
  ShortChainLengths(const ShortChainLengths&) = delete;
  ShortChainLengths& operator=(const ShortChainLengths&) = delete;
  ~ShortChainLengths() { morsehom::chainLengths() = saved; }

 private:
  morsehom::ChainLengths saved;
};

// Every chain a tree, or every frame's entries batched, one at a time: each
// way can hide a fault of the other.
inline std::vector<morsehom::ChainLengths> longChainSettings() { return {{2, 1000000}, {1000000, 1}}; }

// Silences standard output for the scope (the stages print progress lines).
class QuietCout {
 public:
  QuietCout() : old(std::cout.rdbuf(sink.rdbuf())) {}
  ~QuietCout() { std::cout.rdbuf(old); }
  std::string text() const { return sink.str(); }

 private:
  std::ostringstream sink;
  std::streambuf* old;
};

// Feeds what reads standard input from a string for the scope; rest() is
// what nothing read.
class CinFrom {
 public:
  explicit CinFrom(const std::string& text) : src(text), old(std::cin.rdbuf(src.rdbuf())) { std::cin.clear(); }
  ~CinFrom() {
    std::cin.rdbuf(old);
    std::cin.clear();
  }
  std::string rest() {
    std::string r;
    std::getline(std::cin, r, '\0');
    return r;
  }

 private:
  std::istringstream src;
  std::streambuf* old;
};

template <class BT>
struct RunResult {
  bool built = false;
  long cellsBefore = 0;
  long cellsAfter = 0;
  IntervalSets<BT> intervals;             // sorted per dimension
  std::map<BT, std::vector<BT>> betti;    // as the program computed it
  std::vector<Column<BT>> unreduced;      // snapshot before the engine
  morsehom::Diagram<BT> diagram;          // what the result files are written from
};

// The result files a diagram writes, by name suffix ("0", "1", …, "betti").
template <class BT>
std::map<std::string, std::string> resultTexts(const morsehom::Diagram<BT>& d) {
  std::map<std::string, std::string> files;
  for (long k = 0; k <= d.topDim; ++k) files[std::to_string(k)] = morsehom::intervalFileText(d, k);
  files["betti"] = morsehom::bettiFileText(d);
  return files;
}

// Whole result files equal, byte for byte.
template <class BT>
::testing::AssertionResult sameFiles(const morsehom::Diagram<BT>& a, const morsehom::Diagram<BT>& b) {
  const auto fa = resultTexts(a), fb = resultTexts(b);
  if (fa == fb) return ::testing::AssertionSuccess();
  std::ostringstream msg;
  for (const auto& f : fa) {
    auto g = fb.find(f.first);
    if (g == fb.end())
      msg << " file _" << f.first << " only on the left;";
    else if (g->second != f.second)
      msg << " file _" << f.first << ": [" << f.second << "] vs [" << g->second << "];";
  }
  for (const auto& g : fb)
    if (fa.find(g.first) == fa.end()) msg << " file _" << g.first << " only on the right;";
  return ::testing::AssertionFailure() << msg.str();
}

template <class C, class BT>
using Builder = std::function<bool(morsehom::MComplex<C, BT>&)>;

// Engine letters as the command line reads them; the explicit stages only
// (a fast path is compared through checkAllEngines' `fast` argument).
template <class C, class BT>
RunResult<BT> runPipeline(const Builder<C, BT>& build, const std::string& engine, bool drop,
                          long dropDim = -1, bool lenient = true) {
  RunResult<BT> out;
  QuietCout quiet;
  auto* mc = new morsehom::MComplex<C, BT>();
  out.built = build(*mc);
  if (!out.built) {
    delete mc;
    return out;
  }
  out.cellsBefore = mc->totalSize();
  out.unreduced = snapshot(*mc, morsehom::coefficientModulus());
  const morsehom::BuiltShape<BT> shape = morsehom::builtShape(*mc);
  mc->lenient = lenient;
  morsehom::runExplicitEngine(mc, morsehom::engineFromLetter(engine), std::cout);
  out.cellsAfter = mc->totalSize();
  morsehom::PComplex<C, BT> pc;
  pc.dropNeverDyingInDim = dropDim;
  pc.modulus = morsehom::coefficientModulus();
  pc.COMPUTE_INTERVALS(*mc, false, drop);
  for (const auto& d : pc.intervals) {
    auto v = d.second;
    std::sort(v.begin(), v.end());
    out.intervals[d.first] = v;
  }
  out.betti = pc.betti;
  out.diagram = morsehom::diagramOf(pc, shape);
  delete mc;
  return out;
}

// Intervals of a diagram as the sorted sets the reference gives (-1: never dies).
template <class BT>
IntervalSets<BT> intervalSets(const morsehom::Diagram<BT>& d) {
  IntervalSets<BT> sets;
  for (size_t k = 0; k < d.intervals.size(); ++k) {
    auto& v = sets[static_cast<long>(k)];
    for (const auto& iv : d.intervals[k]) v.emplace_back(iv.birth, iv.finite ? iv.death : BT(-1));
    std::sort(v.begin(), v.end());
  }
  return sets;
}

// A fast path: fills a diagram from the same input, or returns false.
template <class BT>
using FastPath = std::function<bool(morsehom::Diagram<BT>&)>;

// Interval multisets equal, where a dimension one side lacks must be empty.
template <class BT>
::testing::AssertionResult sameIntervals(const IntervalSets<BT>& a, const IntervalSets<BT>& b) {
  std::map<long, bool> dims;
  for (const auto& d : a) dims[d.first] = true;
  for (const auto& d : b) dims[d.first] = true;
  for (const auto& d : dims) {
    auto ia = a.find(d.first);
    auto ib = b.find(d.first);
    const std::vector<std::pair<BT, BT>> empty;
    const auto& va = ia == a.end() ? empty : ia->second;
    const auto& vb = ib == b.end() ? empty : ib->second;
    if (va != vb) {
      std::ostringstream msg;
      msg << "dimension " << d.first << " differs:";
      for (const auto& iv : va) msg << " (" << iv.first << "," << iv.second << ")";
      msg << "  vs ";
      for (const auto& iv : vb) msg << " (" << iv.first << "," << iv.second << ")";
      return ::testing::AssertionFailure() << msg.str();
    }
  }
  return ::testing::AssertionSuccess();
}

// Betti tables agree at every birth both list, in every dimension (a missing
// dimension counts 0).
template <class BT>
::testing::AssertionResult sameBetti(const std::map<BT, std::vector<BT>>& a,
                                     const std::map<BT, std::vector<BT>>& b) {
  for (const auto& row : a) {
    auto other = b.find(row.first);
    if (other == b.end()) continue;
    const size_t n = std::max(row.second.size(), other->second.size());
    for (size_t k = 0; k < n; ++k) {
      const BT x = k < row.second.size() ? row.second[k] : BT(0);
      const BT y = k < other->second.size() ? other->second[k] : BT(0);
      if (x != y)
        return ::testing::AssertionFailure()
               << "betti at " << row.first << " dim " << k << ": " << x << " vs " << y;
    }
  }
  return ::testing::AssertionSuccess();
}

// The program's Betti table against the reference, at the program's births.
template <class BT>
::testing::AssertionResult bettiMatchesReference(const std::map<BT, std::vector<BT>>& betti,
                                                 const Persistence<BT>& ref) {
  for (const auto& row : betti) {
    for (size_t k = 0; k < row.second.size(); ++k) {
      const long want = bettiAt(ref, row.first, static_cast<long>(k));
      if (static_cast<long>(row.second[k]) != want)
        return ::testing::AssertionFailure()
               << "betti at " << row.first << " dim " << k << ": " << row.second[k]
               << " vs reference " << want;
    }
  }
  return ::testing::AssertionSuccess();
}

// Runs all four engine letters and the reference, over the run's modulus
// (base/modulus.h); checks they agree. With
// dropDim >= 0 the classes that never die in that dimension are left out on
// both sides.
template <class C, class BT>
void checkAllEngines(const Builder<C, BT>& build, bool drop, const std::string& what,
                     long dropDim = -1, const FastPath<BT>& fast = nullptr) {
  RunResult<BT> s = runPipeline<C, BT>(build, "s", drop, dropDim);
  ASSERT_TRUE(s.built) << what;
  Persistence<BT> ref = reduce(s.unreduced, morsehom::coefficientModulus());
  if (dropDim >= 0) dropInfinite(ref, dropDim);
  EXPECT_TRUE(sameIntervals(s.intervals, ref.intervals)) << what << " engine s vs reference";
  EXPECT_TRUE(bettiMatchesReference(s.betti, ref)) << what << " engine s";
  for (const char* letter : {"e", "r", "c"}) {
    RunResult<BT> x = runPipeline<C, BT>(build, letter, drop, dropDim);
    ASSERT_TRUE(x.built) << what;
    EXPECT_TRUE(sameIntervals(x.intervals, ref.intervals)) << what << " engine " << letter;
    EXPECT_TRUE(sameBetti(x.betti, s.betti)) << what << " engine " << letter;
    EXPECT_TRUE(bettiMatchesReference(x.betti, ref)) << what << " engine " << letter;
    EXPECT_TRUE(sameFiles(x.diagram, s.diagram)) << what << " engine " << letter << " vs s";
  }
  if (fast) {
    morsehom::Diagram<BT> f;
    ASSERT_TRUE(fast(f)) << what << " fast path";
    EXPECT_TRUE(sameIntervals(intervalSets(f), ref.intervals)) << what << " fast path";
    EXPECT_TRUE(sameFiles(f, s.diagram)) << what << " fast path vs s";
  }
}

// The pipeline runs every engine and the persistence stage: compiled once
// (support/pipeline.cpp) for the stores the tests use, not in every test file.
#define REFTEST_PIPELINE_INSTANCE(EXTERN, C, BT)                                                              \
  EXTERN template RunResult<BT> runPipeline<C, BT>(const Builder<C, BT>&, const std::string&, bool, long, bool); \
  EXTERN template void checkAllEngines<C, BT>(const Builder<C, BT>&, bool, const std::string&, long, const FastPath<BT>&); \
  EXTERN template std::vector<Column<BT>> snapshot<C, BT>(const morsehom::Complex<C, BT>&, long);                \
  EXTERN template std::map<std::string, std::string> resultTexts<BT>(const morsehom::Diagram<BT>&);            \
  EXTERN template ::testing::AssertionResult sameFiles<BT>(const morsehom::Diagram<BT>&, const morsehom::Diagram<BT>&); \
  EXTERN template IntervalSets<BT> intervalSets<BT>(const morsehom::Diagram<BT>&);                              \
  EXTERN template ::testing::AssertionResult sameIntervals<BT>(const IntervalSets<BT>&, const IntervalSets<BT>&); \
  EXTERN template ::testing::AssertionResult sameBetti<BT>(const std::map<BT, std::vector<BT>>&,                 \
                                                           const std::map<BT, std::vector<BT>>&);                \
  EXTERN template ::testing::AssertionResult bettiMatchesReference<BT>(const std::map<BT, std::vector<BT>>&,     \
                                                                       const Persistence<BT>&);
REFTEST_PIPELINE_INSTANCE(extern, int, int)
REFTEST_PIPELINE_INSTANCE(extern, int, double)
REFTEST_PIPELINE_INSTANCE(extern, long, long)

}  // namespace reftest
