/*
 * Checks the caller's options and converts between Result and Diagram, so that the text of the
 * result files can be made from a Result held in memory. The checks throw InputError before the
 * computation starts. A superlevel result carries values negated for show. showNegated makes that
 * change once, diagramOf undoes it by the flag set there, and the file texts are written from the
 * diagram with the flag passed along in their form.
 */
#include "api/common.h"

#include <cmath>
#include <string>

#include "app/input_types.h"
#include "app/output_options.h"
#include "base/modulus.h"
#include "persistence/result_writer.h"

namespace morsehom {
namespace api {

#ifndef MORSEHOM_VERSION
#define MORSEHOM_VERSION "unknown"
#endif

const char* version() { return MORSEHOM_VERSION; }

// A count of 0 means the size is not known and leaves the parenthesis out. UINT64_MAX stands for a
// count past the range and reads "more than 18446744073709551615 cells".
OutOfMemory::OutOfMemory(std::uint64_t cellsNeeded)
    : cells(cellsNeeded),
      message_(std::string("The complex needs more memory than this machine has") +
               (cellsNeeded != 0 ? std::string(" (") + (cellsNeeded == UINT64_MAX ? "more than " : "") +
                                       std::to_string(cellsNeeded) + " cells)"
                                 : std::string()) +
               ".") {}

namespace detail {

// A function-local static is built once, even when threads race to it, so LentStreams objects on
// different threads wait for the same lock.
std::mutex& LentStreams::mutex() {
  static std::mutex m;
  return m;
}

unsigned threadsOf(const Options& o) {
  // The range must be checked before the cast below, which would turn -1 into a huge unsigned
  // count.
  if (o.threads < 0 || o.threads > static_cast<int>(kMaxThreads))
    throw InputError("threads takes a whole number from 1 to " + std::to_string(kMaxThreads) + " (0: the default), not " +
                     std::to_string(o.threads));
  std::string error;
  unsigned n = 0;
  if (!resolveThreadCount(static_cast<unsigned>(o.threads), n, error)) throw InputError(error);
  return n;  // never the run's setting: calls at once each keep their own
}

void refuseUnsupported(const Options& o, Entry entry) {
  // Run passes the grid options on as program arguments, so they are let through here.
  const bool grid = entry == Entry::Grid || entry == Entry::Run;
  if (o.modulus < 2 || o.modulus > kMaxModulus || !isPrime(o.modulus))
    throw InputError("modulus takes a prime below 65536, not " + std::to_string(o.modulus));
  if (!grid && (!o.periodic.empty() || o.periodicEvery)) throw InputError("periodic applies to grids only");
  if (!grid && o.vertices) throw InputError("vertices applies to grids only");
  if (!grid && o.superlevel) throw InputError("superlevel applies to grids only");
  if (entry == Entry::Grid && std::isnan(o.threshold)) throw InputError("the threshold is not a number (nan)");
  if (o.maxDim < -1) throw InputError("maxdim takes a whole number from 0 on");
  if (entry != Entry::Run && (!o.bettiRows.empty() || !o.infinity.empty()))
    throw InputError("betti rows and the infinity marker are options of the result files (run)");
}

void showNegated(Result& r) {
  const auto shown = [](double v) { return -v + 0.0; };  // -0 is 0
  for (auto& dim : r.intervals)
    for (Interval& iv : dim) {
      iv.birth = shown(iv.birth);
      // An infinite death stays +inf, because diagramOf knows a class that never dies by that
      // sign.
      if (!std::isinf(iv.death)) iv.death = shown(iv.death);
    }
  for (double& b : r.births) b = shown(b);
  r.superlevel = true;
}

Diagram<double> diagramOf(const Result& r) {
  // As computed: a superlevel run's values negated back.
  const auto computed = [&](double v) { return r.superlevel ? -v + 0.0 : v; };
  Diagram<double> d;
  d.setTopDim(r.topDim);
  d.births.reserve(r.births.size());
  for (double b : r.births) d.births.push_back(computed(b));
  for (std::size_t k = 0; k < r.intervals.size(); ++k)
    for (const Interval& iv : r.intervals[k]) {
      // The test reads the stored death, before any negation; -inf goes in as a finite death.
      if (std::isinf(iv.death) && iv.death > 0)
        d.addEssential(static_cast<long>(k), computed(iv.birth));
      else
        d.addFinite(static_cast<long>(k), computed(iv.birth), computed(iv.death));
    }
  return d;  // already in the files' order
}

}  // namespace detail

namespace {

// The form a type's files take by default: a flag complex's files stop at
// its default --dim, a grid's at the dimensions the result holds.
ResultForm defaultForm(const Result& r, const std::string& inputType) {
  const InputType* t = findInputType(inputType);
  const bool dimCut = t != nullptr && (t->options & kOptDim) != 0 && (t->options & kOptSuperlevel) == 0;
  OutputOptions shown;
  shown.superlevel = r.superlevel;
  const long held = static_cast<long>(r.intervals.size()) - 1;
  // A grid cut by maxDim holds fewer dimensions than topDim says: with topDim 2 and two interval
  // lists, held is 1 and 1 is passed. An uncut one passes -1.
  return resultFormOf(inputType, shown, dimCut ? morsehom::Options().dim : held < r.topDim ? held : -1);
}

}  // namespace

std::string intervalFileText(const Result& result, long dim, const std::string& inputType) {
  // Both bounds are needed, since a cut result keeps its topDim: with topDim 2 and one list left,
  // dim 1 gives an empty text instead of an index past the end.
  if (dim < 0 || dim > result.topDim || dim >= static_cast<long>(result.intervals.size())) return std::string();
  return morsehom::intervalFileText(detail::diagramOf(result), dim, defaultForm(result, inputType));
}

std::string bettiFileText(const Result& result, const std::string& inputType) {
  return morsehom::bettiFileText(detail::diagramOf(result), defaultForm(result, inputType));
}

}  // namespace api
}  // namespace morsehom
