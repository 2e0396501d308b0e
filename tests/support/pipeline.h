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

#include "morse/engine.h"
#include "persistence/persistence.h"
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

template <class BT>
struct RunResult {
  bool built = false;
  long cellsBefore = 0;
  long cellsAfter = 0;
  IntervalSets<BT> intervals;             // sorted per dimension
  std::map<BT, std::vector<BT>> betti;    // as the program computed it
  std::vector<Column<BT>> unreduced;      // snapshot before the engine
};

template <class C, class BT>
using Builder = std::function<bool(morsehom::MComplex<C, BT>&)>;

// Engine letters as the command line folds them: r, c, s, anything else alternates.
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
  out.unreduced = snapshot(*mc);
  mc->lenient = lenient;
  if (engine == "r")
    morsehom::ReduceAndUpdate(mc, false, 0.2, false, std::cout);
  else if (engine == "c")
    morsehom::CoreduceAndUpdate(mc, false, 0.2, false, std::cout);
  else if (engine != "s")
    morsehom::AlternateAndUpdate(mc, false, 0.2, false, true, std::cout);
  out.cellsAfter = mc->totalSize();
  morsehom::PComplex<C, BT> pc;
  pc.dropNeverDyingInDim = dropDim;
  pc.COMPUTE_INTERVALS(*mc, false, drop);
  for (const auto& d : pc.intervals) {
    auto v = d.second;
    std::sort(v.begin(), v.end());
    out.intervals[d.first] = v;
  }
  out.betti = pc.betti;
  delete mc;
  return out;
}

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

// Runs all four engine letters and the reference; checks they agree. With
// dropDim >= 0 the classes that never die in that dimension are left out on
// both sides.
template <class C, class BT>
void checkAllEngines(const Builder<C, BT>& build, bool drop, const std::string& what,
                     long dropDim = -1) {
  RunResult<BT> s = runPipeline<C, BT>(build, "s", drop, dropDim);
  ASSERT_TRUE(s.built) << what;
  Persistence<BT> ref = reduce(s.unreduced);
  if (dropDim >= 0) dropInfinite(ref, dropDim);
  EXPECT_TRUE(sameIntervals(s.intervals, ref.intervals)) << what << " engine s vs reference";
  EXPECT_TRUE(bettiMatchesReference(s.betti, ref)) << what << " engine s";
  for (const char* letter : {"a", "r", "c"}) {
    RunResult<BT> x = runPipeline<C, BT>(build, letter, drop, dropDim);
    ASSERT_TRUE(x.built) << what;
    EXPECT_TRUE(sameIntervals(x.intervals, ref.intervals)) << what << " engine " << letter;
    EXPECT_TRUE(sameBetti(x.betti, s.betti)) << what << " engine " << letter;
    EXPECT_TRUE(bettiMatchesReference(x.betti, ref)) << what << " engine " << letter;
  }
}

}  // namespace reftest
