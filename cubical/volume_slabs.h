#pragma once
// A binary volume (raw, DIPHA image) whose values never fall from one slab
// to the next along its slowest axis (a film stored as a volume: no cube of
// a slab born after a cube of a later slab) is read a window of slabs at a
// time by the slab path: two passes over the file, the first for the
// distinct values and the order of the slabs, the second for the ranks of a
// window. Any other volume is read whole by the grid path.
//
// Memory: 8 bytes per distinct value, a slab of values, and the slab path's
// window; nothing per value of the volume.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "cubical/grid_gradient.h"
#include "formats/binary_input.h"
#include "formats/npy.h"

namespace morsehom {
namespace formats {

// The grid extents of a header's shape: first axis fastest.
inline std::vector<long> gridExtents(const NpyHeader& h) {
  std::vector<long> e(h.shape.begin(), h.shape.end());
  if (!h.fortran) std::reverse(e.begin(), e.end());
  return e;
}

// A value as the grid path reads it: false for an absent one (NaN, +inf).
inline bool presentValue(double v, std::uint64_t index) {
  if (std::isnan(v) || v == HUGE_VAL) return false;
  if (v == -HUGE_VAL) throw FormatError("value " + std::to_string(index) + " is -inf");
  return true;
}

// The first pass from the data's start: true, with the distinct present
// values ascending, when every slab's values are at most every later one's.
// The file's size has been checked against the header already.
inline bool slabOrderedValues(std::istream& in, const NpyHeader& h, std::vector<double>& births) {
  const std::vector<long> ext = gridExtents(h);
  std::uint64_t count = 1;
  for (long e : ext) count *= static_cast<std::uint64_t>(e);
  const std::uint64_t perSlab = count / static_cast<std::uint64_t>(ext.back());
  if (perSlab * 8 > memoryBudgetBytes()) return false;
  births.clear();
  std::vector<double> slab;
  slab.reserve(static_cast<std::size_t>(perSlab));
  bool ordered = true;
  double lastMax = -HUGE_VAL;
  struct Stop {};
  try {
    forEachValue(in, count, static_cast<std::size_t>(h.size), [&](const unsigned char* p, std::uint64_t k) {
      const double v = npyValue(p, h) + 0.0;
      if (presentValue(v, k)) slab.push_back(v);
      if ((k + 1) % perSlab != 0) return;
      std::sort(slab.begin(), slab.end());
      if (!slab.empty() && slab.front() < lastMax) throw Stop();
      for (double x : slab)
        if (births.empty() || births.back() < x) {
          if (births.size() == births.capacity() && (births.size() + 1) * 16 > memoryBudgetBytes()) throw Stop();
          births.push_back(x);
        }
      if (!slab.empty()) lastMax = slab.back();
      slab.clear();
    });
  } catch (const Stop&) {
    ordered = false;
  }
  return ordered && !births.empty() && births.size() < kNoRank;
}

// The second pass: `slabs` slabs' ranks (kNoRank absent) into `ranks`.
inline void readSlabRanks(std::istream& in, const NpyHeader& h, std::uint64_t perSlab, long slabs,
                          const std::vector<double>& births, std::uint32_t* ranks) {
  forEachValue(in, perSlab * static_cast<std::uint64_t>(slabs), static_cast<std::size_t>(h.size),
               [&](const unsigned char* p, std::uint64_t k) {
                 const double v = npyValue(p, h) + 0.0;
                 ranks[k] = presentValue(v, k)
                                ? static_cast<std::uint32_t>(std::lower_bound(births.begin(), births.end(), v) -
                                                             births.begin())
                                : kNoRank;
               });
}

}  // namespace formats
}  // namespace morsehom
