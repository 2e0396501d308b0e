#pragma once
// The "dipha-distance" reader: DIPHA's binary distance matrix, the header
// (magic, type 7), the point count n and the n x n distances as
// little-endian 64-bit floats, row after row. The matrix must be symmetric
// with 0 on its diagonal; +inf leaves two points unjoined.
//
// Memory: 4 bytes per matrix entry (the upper triangle, kept to check the
// lower one as it comes), then 16 per edge kept.
#include <cmath>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "formats/binary_input.h"
#include "formats/dipha_header.h"
#include "formats/lower_distance.h"
#include "formats/rips_options.h"

namespace morsehom {

inline FlagInput<double> readDiphaDistance(std::istream& in, const RipsOptions& opt) {
  using namespace formats;
  readDiphaHeader(in, kDiphaDistanceMatrix);
  const std::int64_t n = readInt64(in, "point count");
  if (n <= 0) throw FormatError("the header announces " + std::to_string(n) + " points");
  const std::uint64_t un = static_cast<std::uint64_t>(n);
  std::uint64_t entries = 0, upper = 0;
  if (!mulFits(un, un, entries)) throw FormatError("the header announces " + std::to_string(n) + " points, more than any file holds");
  if (!dataFits(in, entries, 8, "the header announces " + std::to_string(n) + " x " + std::to_string(n) + " distances"))
    throw FormatError("bytes after the last distance");
  checkPointCount(un);
  if (!mulFits(un * (un - 1) / 2, sizeof(double), upper) || upper > memoryBudgetBytes())
    throw MemoryBudgetExceeded(un);
  std::vector<double> up(static_cast<std::size_t>(un * (un - 1) / 2));
  // entry (i, j), j > i, of the upper triangle: rows of n - 1 - i entries
  auto at = [un](std::uint64_t i, std::uint64_t j) { return i * (2 * un - i - 1) / 2 + (j - i - 1); };
  forEachValue(in, entries, 8, [&](const unsigned char* p, std::uint64_t k) {
    const std::uint64_t i = k / un, j = k % un;
    const double v = decodeDouble(p);
    auto where = [i, j] { return "row " + std::to_string(i) + ", column " + std::to_string(j) + ": "; };
    if (std::isnan(v)) throw FormatError(where() + "a distance is not a number (nan)");
    if (v < 0) throw FormatError(where() + "a distance is negative");
    if (i == j) {
      if (v != 0) throw FormatError(where() + "on the diagonal and not 0");
    } else if (j > i) {
      up[at(i, j)] = v;
    } else if (up[at(j, i)] != v) {
      throw FormatError(where() + "differs from row " + std::to_string(j) + ", column " + std::to_string(i) +
                        ": the matrix is not symmetric");
    }
  });
  checkNothingAfter(in);
  const double* d = up.data();
  return flagFromDistances(un, opt, [d, at](std::uint64_t i, std::uint64_t j) { return d[at(j, i)]; });
}

}  // namespace morsehom
