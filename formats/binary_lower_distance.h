#pragma once
// The "binary-lower-distance" reader: the lower triangle of a distance
// matrix without its diagonal as little-endian 32-bit floats, row after row
// (Ripser's binary form); the count of floats, n(n-1)/2, gives the n points.
// +inf leaves two points unjoined.
//
// Memory: 4 bytes per distance, then 16 per edge kept.
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "formats/binary_input.h"
#include "formats/lower_distance.h"
#include "formats/rips_options.h"

namespace morsehom {

inline FlagInput<double> readBinaryLowerDistance(std::istream& in, const RipsOptions& opt) {
  using namespace formats;
  std::vector<float> all;
  const std::int64_t size = bytesLeft(in);
  if (size >= 0) {
    if (size % 4 != 0)
      throw FormatError(std::to_string(size) + " bytes: not a whole number of 4-byte floats (the file is cut short)");
    if (static_cast<std::uint64_t>(size) > memoryBudgetBytes()) throw MemoryBudgetExceeded(0);
    all.reserve(static_cast<std::size_t>(size / 4));
  }
  unsigned char block[1 << 15];
  std::uint64_t bytes = 0;
  while (in) {
    in.read(reinterpret_cast<char*>(block), sizeof block);
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    for (std::size_t k = 0; k + 4 <= got; k += 4) {
      const float v = decodeFloat(block + k);
      if (v != v || v < 0)
        throw FormatError("float " + std::to_string(all.size()) + ": a distance is " +
                          (v != v ? "not a number (nan)" : "negative"));
      if (all.size() == all.capacity() && (all.size() + 1) * 2 * sizeof(float) > memoryBudgetBytes())
        throw MemoryBudgetExceeded(0);
      all.push_back(v);
    }
    bytes += got;
    if (got % 4 != 0)
      throw FormatError(std::to_string(bytes) + " bytes: not a whole number of 4-byte floats (the file is cut short)");
  }
  if (in.bad()) throw FormatError("the input cannot be read");
  if (all.empty()) throw FormatError("no distances");
  const std::uint64_t n = triangleSide(all.size());
  checkPointCount(n);
  const float* d = all.data();
  return flagFromDistances(n, opt, [d](std::uint64_t i, std::uint64_t j) { return double(d[i * (i - 1) / 2 + j]); });
}

}  // namespace morsehom
