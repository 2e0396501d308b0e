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

// Value i as a birth: -0 as 0, +inf as absent (NaN); bool as 0 or 1.
template <class T>
struct Borrowed {
  const T* p;
  std::size_t n;
  std::size_t size() const { return n; }
  double operator[](std::size_t i) const {
    if constexpr (std::is_same<T, bool>::value) {
      return reinterpret_cast<const std::uint8_t*>(p)[i] != 0 ? 1.0 : 0.0;
    } else {
      const double v = static_cast<double>(p[i]) + 0.0;
      return v == HUGE_VAL ? std::numeric_limits<double>::quiet_NaN() : v;
    }
  }
};

template <class T>
Diagram<double> borrowedGrid(const ArrayRef& a, std::vector<long> extents, const Options& o, detail::Progress& progress) {
  GridValues<double, Borrowed<T>> g;
  g.extents = std::move(extents);
  g.onVertices = o.vertices;
  std::size_t n = 1;
  for (long e : g.extents) n *= static_cast<std::size_t>(e);
  g.values = Borrowed<T>{static_cast<const T*>(a.data), n};
  if constexpr (std::is_floating_point<T>::value)
    for (std::size_t i = 0; i < n; ++i)
      if (g.values.p[i] == -std::numeric_limits<T>::infinity())
        throw InputError("value " + std::to_string(i) + " is -inf");
  progress.check();
  return gridPersistence(g, progress);
}

}  // namespace

Result cubical(const ArrayRef& a, const Options& o) {
  return detail::guarded(o, [&] {
    detail::refuseUnsupported(o, true);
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
    return detail::resultOf(d, o.betti);
  });
}

}  // namespace api
}  // namespace morsehom
