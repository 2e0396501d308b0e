#include "api/common.h"

#include <cmath>
#include <string>

#include "app/input_types.h"
#include "app/output_options.h"
#include "persistence/result_writer.h"

namespace morsehom {
namespace api {

#ifndef MORSEHOM_VERSION
#define MORSEHOM_VERSION "unknown"
#endif

const char* version() { return MORSEHOM_VERSION; }

OutOfMemory::OutOfMemory(std::uint64_t cellsNeeded)
    : cells(cellsNeeded),
      message_(std::string("The complex needs more memory than this machine has") +
               (cellsNeeded != 0 ? " (" + std::to_string(cellsNeeded) + " cells)" : std::string()) + ".") {}

namespace detail {

void refuseUnsupported(const Options& o, bool grid) {
  const char* what = nullptr;
  if (grid && o.threshold != Options::kNone) what = "a threshold on grids";
  if (o.superlevel) what = "superlevel filtrations";
  if (!o.periodic.empty()) what = "periodic axes";
  if (o.locations) what = "birth and death locations";
  if (o.cycles) what = "representative cycles";
  if (o.modulus != 2) what = "coefficients other than Z/2 (modulus 2)";
  if (o.threads != 0 && o.threads != 1) what = "more than one thread";
  if (what != nullptr) throw InputError(std::string("this version of morsehom does not compute ") + what + " yet");
  if (!grid && o.vertices) throw InputError("vertices applies to grids only");
  if (o.maxDim < -1) throw InputError("maxdim takes a whole number from 0 on");
}

Diagram<double> diagramOf(const Result& r) {
  Diagram<double> d;
  d.setTopDim(r.topDim);
  d.births = r.births;
  for (std::size_t k = 0; k < r.intervals.size(); ++k)
    for (const Interval& iv : r.intervals[k]) {
      if (std::isinf(iv.death) && iv.death > 0)
        d.addEssential(static_cast<long>(k), iv.birth);
      else
        d.addFinite(static_cast<long>(k), iv.birth, iv.death);
    }
  return d;  // already in the files' order
}

}  // namespace detail

namespace {

// The form a type's files take by default: a flag complex's files stop at
// its default --dim.
ResultForm defaultForm(const std::string& inputType) {
  const InputType* t = findInputType(inputType);
  const bool dimCut = t != nullptr && (t->options & kOptDim) != 0 && (t->options & kOptSuperlevel) == 0;
  return resultFormOf(inputType, OutputOptions(), dimCut ? morsehom::Options().dim : -1);
}

}  // namespace

std::string intervalFileText(const Result& result, long dim, const std::string& inputType) {
  if (dim < 0 || dim > result.topDim) return std::string();
  return morsehom::intervalFileText(detail::diagramOf(result), dim, defaultForm(inputType));
}

std::string bettiFileText(const Result& result, const std::string& inputType) {
  return morsehom::bettiFileText(detail::diagramOf(result), defaultForm(inputType));
}

}  // namespace api
}  // namespace morsehom
