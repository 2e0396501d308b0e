#pragma once
// Grids from a borrowed array: the grid fast path reads the caller's values
// where they lie, through a view that gives each as the npy reader would.
// One instance per element type, split over api/grid_*.cpp so that they
// build in parallel.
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
#include "cubical/periodic_grid.h"
#include "cubical/grid_values.h"
#include "formats/grid_options.h"

namespace morsehom {
namespace api {
namespace grid_detail {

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

inline std::size_t valueCount(const std::vector<long>& extents) {
  std::size_t n = 1;
  for (long e : extents) n *= static_cast<std::size_t>(e);
  return n;
}

template <class T, bool kLimited>
Diagram<double> borrowedGrid(const ArrayRef& a, std::vector<long> extents, const Options& o, detail::Progress& progress,
                             unsigned wrap = 0) {
  GridValues<double, Borrowed<T, kLimited>> g;
  g.extents = std::move(extents);
  g.onVertices = o.vertices;
  g.values = viewOf<T, kLimited>(a, valueCount(g.extents), o);
  progress.check();
  const std::size_t cycles = !o.cycles ? 0 : o.mostPersistent > 0 ? o.mostPersistent : SIZE_MAX;
  if (wrap != 0) return periodicGridPersistence(g, wrap, progress, -1, o.locations, cycles);
  return gridPersistence(g, progress, -1, o.locations, cycles);
}

template <class T>
Diagram<double> borrowedGrid(const ArrayRef& a, std::vector<long> extents, const Options& o, detail::Progress& progress,
                             unsigned wrap = 0) {
  if (o.superlevel || o.threshold != Options::kNone)
    return borrowedGrid<T, true>(a, std::move(extents), o, progress, wrap);
  return borrowedGrid<T, false>(a, std::move(extents), o, progress, wrap);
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
  if (wrap != 0 && !periodicGridFits(GridValues<double>{extents, {}, {}, o.vertices}, wrap))
    return storedGrid<T>(a, std::move(extents), o, wrap, progress);
  return borrowedGrid<T>(a, std::move(extents), o, progress, wrap);
}

}  // namespace grid_detail

#define MORSEHOM_API_GRID_OF(EXTERN, T)                                                                       \
  EXTERN template Diagram<double> grid_detail::gridOf<T>(const ArrayRef&, std::vector<long>, const Options&, \
                                                         unsigned, detail::Progress&);
MORSEHOM_API_GRID_OF(extern, bool)
MORSEHOM_API_GRID_OF(extern, std::int8_t)
MORSEHOM_API_GRID_OF(extern, std::int16_t)
MORSEHOM_API_GRID_OF(extern, std::int32_t)
MORSEHOM_API_GRID_OF(extern, std::int64_t)
MORSEHOM_API_GRID_OF(extern, std::uint8_t)
MORSEHOM_API_GRID_OF(extern, std::uint16_t)
MORSEHOM_API_GRID_OF(extern, std::uint32_t)
MORSEHOM_API_GRID_OF(extern, std::uint64_t)
MORSEHOM_API_GRID_OF(extern, float)
MORSEHOM_API_GRID_OF(extern, double)

}  // namespace api
}  // namespace morsehom
