// The Rips family (rips, the growing balls, distmat, corrmat, timeser): the
// flag fast path by default, the clique complex built by the Rips reader for
// the other letters.
#include <iostream>
#include <memory>
#include <utility>

#include "app/input_types.h"
#include "rips/flag_from_rips.h"
#include "rips/flag_persistence.h"
#include "rips/flag_store.h"
#include "rips/growing_balls.h"
#include "rips/matrix_readers.h"
#include "rips/rips_complex.h"

namespace morsehom {

namespace {

using MC = MComplex<int, int>;
using Rips = RIPS<int, double, int>;

// The default engine and "a" stop the reader at the neighbour matrix: the
// clique complex is never built. Which classes are left out is decided on
// the built complex, before any engine runs, so that every engine gives the
// same intervals.
template <class Build, class FastRead>
int ripsRow(std::istream& in, const Run& run, Build build, FastRead fastRead) {
  if (run.choice == EngineChoice::Fast) {
    FlagInput<int> flag;
    bool ok;
    {
      Rips r;
      ok = fastRead(in, r, flag);
    }
    if (!ok) return bogus(run.file);
    if (!run.options.cocycles)
      return finish(flagPersistence(std::move(flag), std::cout, run.options.locations, nullptr, run.options.cycles), run);
    FlagCocycles<int> cocycles;
    const Diagram<int> d =
        flagPersistence(std::move(flag), std::cout, run.options.locations, &cocycles, run.options.cycles);
    return finishWithCocycles(d, cocycles, run);
  }
  if (run.options.cycles > 0) {  // the clique complex of the fast path's edges, its vertices named as there
    FlagInput<int> flag;
    bool ok;
    {
      Rips r;
      ok = fastRead(in, r, flag);
    }
    if (!ok) return bogus(run.file);
    auto mc = std::make_unique<MC>();
    StoreCellNames<Cell<int, int>> names;
    buildFlagStore(flag, *mc, &names);
    const long drop = flag.droppedDimension(mc->getTopDim().first);
    return finish(explicitCycleDiagram(mc, run.choice, drop, std::cout, names, run.options.cycles), run);
  }
  auto mc = std::make_unique<MC>();
  long dropDim = -1;
  bool ok;
  {
    Rips r;
    ok = build(in, *mc, r);
    if (ok) dropDim = cutOffDimension(mc->getTopDim().first, r.maxDimUsed);
  }
  if (!ok) return bogus(run.file);
  return explicitTail(mc, run, dropDim);
}

}  // namespace

int runRips(std::istream& in, const Run& run) {
  return ripsRow(in, run, buildRIPSFromFile, flagFromRIPSFile);
}

int runGrowingBalls(std::istream& in, const Run& run) {
  const bool common = (run.variant & kCommonRadius) != 0, capped = (run.variant & kCapped) != 0,
             witness = (run.variant & kWitness) != 0;
  return ripsRow(
      in, run, [&](std::istream& i, MC& m, Rips& r) { return buildBRIPSFromFile(i, m, r, common, capped, witness); },
      [&](std::istream& i, Rips& r, FlagInput<int>& f) { return flagFromBRIPSFile(i, r, f, common, capped, witness); });
}

int runDistMatrix(std::istream& in, const Run& run) {
  const bool corr = (run.variant & kCorrelation) != 0;
  return ripsRow(
      in, run, [corr](std::istream& i, MC& m, Rips& r) { return buildBRIPSFromDistMatrixFile(i, m, r, corr); },
      [corr](std::istream& i, Rips& r, FlagInput<int>& f) { return flagFromDistMatrixFile(i, r, f, corr); });
}

int runTimeSeries(std::istream& in, const Run& run) {
  return ripsRow(in, run, buildBRIPSFromTimeSeriesFile, flagFromTimeSeriesFile);
}

}  // namespace morsehom
