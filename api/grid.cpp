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

template <class T, bool kLimited>
Diagram<double> borrowedGrid(const ArrayRef& a, std::vector<long> extents, const Options& o, detail::Progress& progress) {
  GridValues<double, Borrowed<T, kLimited>> g;
  g.extents = std::move(extents);
  g.onVertices = o.vertices;
  std::size_t n = 1;
  for (long e : g.extents) n *= static_cast<std::size_t>(e);
  Limits limits;
  limits.negate = o.superlevel;
  if (o.threshold != Options::kNone) limits.cut = o.superlevel ? -o.threshold : o.threshold;
  g.values = Borrowed<T, kLimited>{static_cast<const T*>(a.data), n, limits};
  if constexpr (std::is_floating_point<T>::value)
    for (std::size_t i = 0; i < n; ++i)
      if (g.values.p[i] == -std::numeric_limits<T>::infinity())
        throw InputError("value " + std::to_string(i) + " is -inf");
  progress.check();
  return gridPersistence(g, progress);
}

template <class T>
Diagram<double> borrowedGrid(const ArrayRef& a, std::vector<long> extents, const Options& o, detail::Progress& progress) {
  if (o.superlevel || o.threshold != Options::kNone) return borrowedGrid<T, true>(a, std::move(extents), o, progress);
  return borrowedGrid<T, false>(a, std::move(extents), o, progress);
}

// H0 .. H(maxDim) of the result, as --dim writes them.
void cutAt(Result& r, long maxDim) {
  if (maxDim < 0 || maxDim >= static_cast<long>(r.intervals.size())) return;
  r.intervals.resize(static_cast<std::size_t>(maxDim + 1));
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
    detail::Progress progress(o);
    Diagram<double> d;
    switch (a.dtype) {
      case DType::Bool: d = borrowedGrid<bool>(a, extents, o, progress); break;
      case DType::Int8: d = borrowedGrid<std::int8_t>(a, extents, o, progress); break;
      case DType::Int16: d = borrowedGrid<std::int16_t>(a, extents, o, progress); break;
      case DType::Int32: d = borrowedGrid<std::int32_t>(a, extents, o, progress); break;
      case DType::Int64: d = borrowedGrid<std::int64_t>(a, extents, o, progress); break;
      case DType::UInt8: d = borrowedGrid<std::uint8_t>(a, extents, o, progress); break;
      case DType::UInt16: d = borrowedGrid<std::uint16_t>(a, extents, o, progress); break;
      case DType::UInt32: d = borrowedGrid<std::uint32_t>(a, extents, o, progress); break;
      case DType::UInt64: d = borrowedGrid<std::uint64_t>(a, extents, o, progress); break;
      case DType::Float32: d = borrowedGrid<float>(a, extents, o, progress); break;
      case DType::Float64: d = borrowedGrid<double>(a, extents, o, progress); break;
    }
    Result r = detail::resultOf(d, o.betti);
    if (o.superlevel) detail::showNegated(r);
    cutAt(r, o.maxDim);
    return r;
  });
}

}  // namespace api
}  // namespace morsehom
