// The library's entry point for grids: the array's axes and options, then
// the view of its element type (api/grid_views.h).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "api/grid_views.h"

namespace morsehom {
namespace api {
namespace {

using grid_detail::gridOf;

// The axes that wrap, as bits of the grid's axes (the first fastest).
unsigned wrapped(const Options& o, std::size_t axes, bool fortranOrder) {
  // One bit for each axis: 3 axes give 7.
  if (o.periodicEvery) return (1u << axes) - 1;
  if (o.periodic.empty()) return 0;
  if (o.periodic.size() != axes)
    throw InputError("periodic names " + std::to_string(o.periodic.size()) + " axes, the grid has " +
                     std::to_string(axes));
  unsigned m = 0;
  // Bit 0 is the fastest axis, which in C order is the array's last. For 3 axes in C order,
  // periodic[0] sets bit 2; in Fortran order it sets bit 0.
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
      // A missing cell still takes n numbers, all -1, so that cell j starts at j * n in the flat
      // list.
      if (slot == Diagram<double>::kNoSlot) {
        out.insert(out.end(), n, -1);
        continue;
      }
      d.coordinatesOf(slot, x.data());
      // coordinatesOf lists the fastest axis first, so a C-order array reads the coordinates
      // backwards.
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
      // The n > 0 test also keeps the loop from running forever, since at would not advance by 0.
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
  // A negative maxDim means no cut, and one at or past the last dimension held has nothing to
  // remove.
  if (maxDim < 0 || maxDim >= static_cast<long>(r.intervals.size())) return;
  // topDim is left as it was: for three dimensions cut at 0, one list remains while topDim is
  // still 2, and defaultForm tells from the difference that the result was cut.
  r.intervals.resize(static_cast<std::size_t>(maxDim + 1));
  if (!r.locations.empty()) r.locations.resize(static_cast<std::size_t>(maxDim + 1));
  if (!r.cycles.empty()) r.cycles.resize(static_cast<std::size_t>(maxDim + 1));
  // Rows of the Betti table are cut by column, one column for each dimension.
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
      // Lengths are checked before they are multiplied into a value count or used as extents.
      if (e <= 0) throw InputError("the array is empty (an axis of length 0)");
      extents.push_back(static_cast<long>(e));
    }
    if (a.data == nullptr) throw InputError("the array has no data");
    // C order has its last axis fastest: the grid's first axis.
    if (!a.fortranOrder) std::reverse(extents.begin(), extents.end());
    // The extents are already in the grid's order here, but o.periodic still follows the array's
    // axes, so wrapped needs the order flag to match them.
    const unsigned wrap = wrapped(o, extents.size(), a.fortranOrder);
    detail::Progress progress(o);
    Diagram<double> d;
    // The element type picks the instance that reads a.data, which is cast to that type without a
    // further check.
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
    // The order matters from here on. The Betti table, locations and cycles are taken from d,
    // which holds the values as computed, and only then are the result's values negated for show.
    // The cut comes last because locate and cyclesOf size their lists by the dimensions of d, and
    // would bring back those already removed.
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
