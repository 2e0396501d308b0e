#pragma once
// The "dipha-image" reader: DIPHA's binary image data, the header (magic,
// type 1), the value count, the axis count d and d extents as little-endian
// 64-bit integers, then the values as 64-bit floats, first axis fastest. A
// value per top cube as for npy (--vertices: per vertex); NaN and +inf mark
// an absent cell.
//
// Memory: 9 bytes per value (GridValues), read in blocks.
#include <cstdint>
#include <istream>
#include <string>

#include "formats/dipha_header.h"
#include "formats/npy.h"

namespace morsehom {

namespace formats {

// The header up to the values, as the shape and type of an array.
inline NpyHeader readDiphaImageHeader(std::istream& in) {
  readDiphaHeader(in, kDiphaImageData);
  const std::int64_t count = readInt64(in, "value count");
  const std::int64_t axes = readInt64(in, "axis count");
  if (axes < 1 || axes > 4) throw FormatError("an image of " + std::to_string(axes) + " axes: this reader takes 1 to 4");
  NpyHeader h;
  h.kind = 'f';
  h.size = 8;
  h.fortran = true;  // first axis fastest
  std::uint64_t product = 1;
  for (std::int64_t k = 0; k < axes; ++k) {
    const std::int64_t e = readInt64(in, "extents");
    if (e <= 0 || e > (std::int64_t(1) << 40))
      throw FormatError("extent " + std::to_string(k + 1) + " is " + std::to_string(e));
    h.shape.push_back(static_cast<long>(e));
    if (!mulFits(product, static_cast<std::uint64_t>(e), product)) product = UINT64_MAX;
  }
  if (count < 0 || static_cast<std::uint64_t>(count) != product)
    throw FormatError("the header announces " + std::to_string(count) + " values, its extents " +
                      (product == UINT64_MAX ? std::string("more than any file holds") : std::to_string(product)));
  return h;
}

}  // namespace formats

inline GridValues<double> readDiphaImage(std::istream& in, const GridOptions& opt) {
  return formats::readGridValues(in, formats::readDiphaImageHeader(in), opt, "the header announces", "image");
}

}  // namespace morsehom
