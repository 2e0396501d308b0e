#pragma once
// The "lower-distance" reader: the lower triangle of a distance matrix
// without its diagonal, row i holding the i distances to rows 0 .. i-1,
// separated by commas or white space. Line breaks only help the eye: the
// count of numbers, n(n-1)/2, gives the n points. "inf" leaves the two
// points unjoined.
//
// Memory: 8 bytes per distance while reading, then 16 per edge kept (the
// program's reading goes straight to the 24 bytes per edge of the
// neighbour lists instead).
#include <cmath>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "formats/rips_options.h"
#include "formats/text_tokens.h"

namespace morsehom {

namespace formats {

// A distance as read: not negative, not NaN; +inf is no edge.
inline void checkDistance(double v, long line) {
  if (std::isnan(v)) throw FormatError(at(line) + "a distance is not a number (nan)");
  if (v < 0) throw FormatError(at(line) + "a distance is negative");
}

// The n points of a lower triangle of m = n(n-1)/2 distances; any other
// count is refused with the two nearest that would do.
inline std::uint64_t triangleSide(std::uint64_t m) {
  std::uint64_t n = static_cast<std::uint64_t>((1.0 + std::sqrt(1.0 + 8.0 * static_cast<double>(m))) / 2.0);
  while (n > 1 && n * (n - 1) / 2 > m) --n;
  while ((n + 1) * n / 2 <= m) ++n;
  if (n * (n - 1) / 2 != m)
    throw FormatError(std::to_string(m) + " distances: a lower triangle of n points holds n(n-1)/2 (" +
                      std::to_string(n * (n - 1) / 2) + " for " + std::to_string(n) + " points, " +
                      std::to_string(n * (n + 1) / 2) + " for " + std::to_string(n + 1) + ")");
  return n;
}

}  // namespace formats

// The distances read, handed to build(n, opt, dist) with dist(i, j), j < i.
template <class Build>
auto readLowerDistanceWith(std::istream& in, const RipsOptions& opt, Build build) {
  using namespace formats;
  const std::string text = readAll(in);
  Lines lines(text);
  std::string_view line, bad;
  std::vector<double> row, all;
  while (lines.next(line)) {
    if (!splitReals(line, row, bad)) throw FormatError(at(lines.number()) + shown(bad) + " is not a number");
    for (double v : row) checkDistance(v, lines.number());
    all.insert(all.end(), row.begin(), row.end());
  }
  if (all.empty()) throw FormatError("no distances");
  const std::uint64_t n = triangleSide(all.size());
  checkPointCount(n);
  const double* d = all.data();
  return build(n, opt, [d](std::uint64_t i, std::uint64_t j) { return d[i * (i - 1) / 2 + j]; });
}

inline FlagInput<double> readLowerDistance(std::istream& in, const RipsOptions& opt) {
  return readLowerDistanceWith(in, opt, [](std::uint64_t n, const RipsOptions& o, auto dist) {
    return formats::flagFromDistances(n, o, dist);
  });
}

// As readLowerDistance, the edges straight into their neighbour lists.
inline RipsGraph readLowerDistanceGraph(std::istream& in, const RipsOptions& opt) {
  return readLowerDistanceWith(in, opt, [](std::uint64_t n, const RipsOptions& o, auto dist) {
    return formats::ripsGraphFromDistances(n, o, dist);
  });
}

}  // namespace morsehom
