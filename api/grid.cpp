// Grids from a borrowed array: the grid fast path reads the caller's values
// where they lie, through a view that gives each as the npy reader would.
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "api/common.h"
#include "app/format_paths.h"
#include "cubical/grid_limits.h"
#include "cubical/grid_persistence.h"
#include "cubical/grid_values.h"
#include "formats/grid_options.h"

namespace morsehom {
namespace api {
namespace {

// The limits of a grid (superlevel, threshold) applied as each value is
// read, as the command line changes its values before the grid path: the
// caller's array is never copied.
struct Limits {
  bool negate = false;
  double cut = HUGE_VAL;  // born after this (in the values as computed): absent
};

// Value i as a birth: -0 as 0, +inf as absent (NaN); bool as 0 or 1.
template <class T, bool kLimited>
struct Borrowed {
  const T* p;
  std::size_t n;
  Limits limits;
  std::size_t size() const { return n; }
  double operator[](std::size_t i) const {
    double v;
    if constexpr (std::is_same<T, bool>::value) {
      v = reinterpret_cast<const std::uint8_t*>(p)[i] != 0 ? 1.0 : 0.0;
    } else {
      v = static_cast<double>(p[i]) + 0.0;
      if (v == HUGE_VAL) return std::numeric_limits<double>::quiet_NaN();
    }
    if constexpr (kLimited) {
      if (limits.negate) v = -v + 0.0;
      if (v > limits.cut) return std::numeric_limits<double>::quiet_NaN();
    }
    return v;
  }
};

// The caller's values through the view, checked for -inf.
template <class T, bool kLimited>
Borrowed<T, kLimited> viewOf(const ArrayRef& a, std::size_t n, const Options& o) {
  Limits limits;
  limits.negate = o.superlevel;
  if (o.threshold != Options::kNone) limits.cut = o.superlevel ? -o.threshold : o.threshold;
  Borrowed<T, kLimited> v{static_cast<const T*>(a.data), n, limits};
  if constexpr (std::is_floating_point<T>::value)
    for (std::size_t i = 0; i < n; ++i)
      if (v.p[i] == -std::numeric_limits<T>::infinity()) throw InputError("value " + std::to_string(i) + " is -inf");
  return v;
}

std::size_t valueCount(const std::vector<long>& extents) {
  std::size_t n = 1;
  for (long e : extents) n *= static_cast<std::size_t>(e);
  return n;
}

template <class T, bool kLimited>
Diagram<double> borrowedGrid(const ArrayRef& a, std::vector<long> extents, const Options& o, detail::Progress& progress) {
  GridValues<double, Borrowed<T, kLimited>> g;
  g.extents = std::move(extents);
  g.onVertices = o.vertices;
  g.values = viewOf<T, kLimited>(a, valueCount(g.extents), o);
  progress.check();
  const std::size_t cycles = !o.cycles ? 0 : o.mostPersistent > 0 ? o.mostPersistent : SIZE_MAX;
  return gridPersistence(g, progress, -1, o.locations, cycles);
}

template <class T>
Diagram<double> borrowedGrid(const ArrayRef& a, std::vector<long> extents, const Options& o, detail::Progress& progress) {
  if (o.superlevel || o.threshold != Options::kNone) return borrowedGrid<T, true>(a, std::move(extents), o, progress);
  return borrowedGrid<T, false>(a, std::move(extents), o, progress);
}

// Wrapped axes take the explicit store, built from a copy of the values as
// the npy reader holds them (the store's cells cost far more than the copy).
template <class T>
Diagram<double> storedGrid(const ArrayRef& a, std::vector<long> extents, const Options& o, unsigned wrap,
                           detail::Progress& progress) {
  GridValues<double> g;
  g.onVertices = o.vertices;
  const std::size_t n = valueCount(extents);
  formats::planGrid(extents, o.vertices);
  g.extents = std::move(extents);
  const Borrowed<T, false> v = viewOf<T, false>(a, n, o);
  formats::GridFiller fill(g, n);
  for (std::size_t i = 0; i < n; ++i) fill.add(v[i]);
  GridLimits limits;
  limits.superlevel = o.superlevel;
  limits.thresholdGiven = o.threshold != Options::kNone;
  limits.threshold = o.threshold;
  applyGridLimits(g, limits);
  progress.check();
  const detail::LentStreams lent(progress.rdbuf(), std::cerr.rdbuf());
  return arrayDiagram(g, o.modulus > 2 ? EngineChoice::Alternate : EngineChoice::Fast, std::cout, wrap);
}

template <class T>
Diagram<double> gridOf(const ArrayRef& a, std::vector<long> extents, const Options& o, unsigned wrap,
                       detail::Progress& progress) {
  if (wrap != 0) return storedGrid<T>(a, std::move(extents), o, wrap, progress);
  return borrowedGrid<T>(a, std::move(extents), o, progress);
}

// The axes that wrap, as bits of the grid's axes (the first fastest).
unsigned wrapped(const Options& o, std::size_t axes, bool fortranOrder) {
  if (o.periodicEvery) return (1u << axes) - 1;
  if (o.periodic.empty()) return 0;
  if (o.periodic.size() != axes)
    throw InputError("periodic names " + std::to_string(o.periodic.size()) + " axes, the grid has " +
                     std::to_string(axes));
  unsigned m = 0;
  for (std::size_t i = 0; i < axes; ++i)
    if (o.periodic[i]) m |= 1u << (fortranOrder ? i : axes - 1 - i);
  return m;
}

// Each interval's cells as coordinates in the array's axis order.
void locate(Result& r, const Diagram<double>& d, bool fortranOrder) {
  const std::size_t n = d.slotExtents.size();
  r.locationAxes = n;
  r.locations.resize(d.at.size());
  std::vector<std::int64_t> x(n);
  for (std::size_t k = 0; k < d.at.size(); ++k) {
    std::vector<std::int64_t>& out = r.locations[k];
    out.reserve(d.at[k].size() * n);
    for (std::uint64_t slot : d.at[k]) {
      if (slot == Diagram<double>::kNoSlot) {
        out.insert(out.end(), n, -1);
        continue;
      }
      d.coordinatesOf(slot, x.data());
      for (std::size_t a = 0; a < n; ++a) out.push_back(x[fortranOrder ? a : n - 1 - a]);
    }
  }
}

// The cycles with their cells' coordinates in the array's axis order.
void cyclesOf(Result& r, const Diagram<double>& d, bool fortranOrder) {
  const std::size_t n = static_cast<std::size_t>(d.cycleAxes);
  r.cycles.resize(d.cycles.size());
  for (std::size_t k = 0; k < d.cycles.size(); ++k)
    for (const auto& c : d.cycles[k]) {
      Chain chain;
      chain.interval = c.interval;
      chain.width = n;
      chain.cells.reserve(c.cells.size());
      for (std::size_t at = 0; at + n <= c.cells.size() && n > 0; at += n)
        for (std::size_t a = 0; a < n; ++a)
          chain.cells.push_back(static_cast<std::int64_t>(c.cells[at + (fortranOrder ? a : n - 1 - a)]));
      if (c.coefs.empty())
        chain.coefficients.assign(n > 0 ? c.cells.size() / n : 0, 1);  // Z/2
      else
        chain.coefficients.assign(c.coefs.begin(), c.coefs.end());
      r.cycles[k].push_back(std::move(chain));
    }
}

// H0 .. H(maxDim) of the result, as --dim writes them.
void cutAt(Result& r, long maxDim) {
  if (maxDim < 0 || maxDim >= static_cast<long>(r.intervals.size())) return;
  r.intervals.resize(static_cast<std::size_t>(maxDim + 1));
  if (!r.locations.empty()) r.locations.resize(static_cast<std::size_t>(maxDim + 1));
  if (!r.cycles.empty()) r.cycles.resize(static_cast<std::size_t>(maxDim + 1));
  for (auto& row : r.betti) row.resize(static_cast<std::size_t>(maxDim + 1));
}

}  // namespace

Result cubical(const ArrayRef& a, const Options& o) {
  return detail::guarded(o, [&] {
    detail::refuseUnsupported(o, detail::Entry::Grid);
    if (a.shape.empty() || a.shape.size() > 4)
      throw InputError("an array of " + std::to_string(a.shape.size()) + " axes: this reader takes 1 to 4");
    std::vector<long> extents;
    for (std::int64_t e : a.shape) {
      if (e <= 0) throw InputError("the array is empty (an axis of length 0)");
      extents.push_back(static_cast<long>(e));
    }
    if (a.data == nullptr) throw InputError("the array has no data");
    // C order has its last axis fastest: the grid's first axis.
    if (!a.fortranOrder) std::reverse(extents.begin(), extents.end());
    const unsigned wrap = wrapped(o, extents.size(), a.fortranOrder);
    if (o.locations && (wrap != 0 || o.periodicEvery)) throw InputError("locations does not take periodic, for now");
    if (o.cycles && (wrap != 0 || o.periodicEvery)) throw InputError("cycles does not take periodic, for now");
    detail::Progress progress(o);
    Diagram<double> d;
    switch (a.dtype) {
      case DType::Bool: d = gridOf<bool>(a, extents, o, wrap, progress); break;
      case DType::Int8: d = gridOf<std::int8_t>(a, extents, o, wrap, progress); break;
      case DType::Int16: d = gridOf<std::int16_t>(a, extents, o, wrap, progress); break;
      case DType::Int32: d = gridOf<std::int32_t>(a, extents, o, wrap, progress); break;
      case DType::Int64: d = gridOf<std::int64_t>(a, extents, o, wrap, progress); break;
      case DType::UInt8: d = gridOf<std::uint8_t>(a, extents, o, wrap, progress); break;
      case DType::UInt16: d = gridOf<std::uint16_t>(a, extents, o, wrap, progress); break;
      case DType::UInt32: d = gridOf<std::uint32_t>(a, extents, o, wrap, progress); break;
      case DType::UInt64: d = gridOf<std::uint64_t>(a, extents, o, wrap, progress); break;
      case DType::Float32: d = gridOf<float>(a, extents, o, wrap, progress); break;
      case DType::Float64: d = gridOf<double>(a, extents, o, wrap, progress); break;
    }
    Result r = detail::resultOf(d, o.betti);
    if (o.locations) locate(r, d, a.fortranOrder);
    if (o.cycles) cyclesOf(r, d, a.fortranOrder);
    if (o.superlevel) detail::showNegated(r);
    cutAt(r, o.maxDim);
    return r;
  });
}

}  // namespace api
}  // namespace morsehom
