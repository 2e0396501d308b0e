#pragma once
// The "distance" reader: a full n x n distance matrix, one row a line, no
// header, 0 on its diagonal (to rounding). "inf" leaves the two points
// unjoined. Published
// matrices are symmetric only to rounding, or not quite: the lower triangle
// is used, as the field's tools do, with one warning on standard error when
// the two triangles differ by more than rounding.
//
// Memory: 8 bytes per entry while reading, then 16 per edge kept (the
// program's reading goes straight to the 24 bytes per edge of the
// neighbour lists instead).
#include <cmath>
#include <iostream>
#include <istream>
#include <string>
#include <vector>

#include "formats/lower_distance.h"
#include "formats/rips_options.h"
#include "formats/text_tokens.h"

namespace morsehom {

// The distances read, handed to build(n, opt, dist) with dist(i, j), j < i.
template <class Build>
auto readDistanceMatrixWith(std::istream& in, const RipsOptions& opt, std::ostream& warn, Build build) {
  using namespace formats;
  const std::string text = readAll(in);
  Lines lines(text);
  std::string_view line, bad;
  std::vector<double> row, all;
  std::vector<long> lineOf;  // the file line of each row
  std::size_t width = 0;
  while (lines.next(line)) {
    if (blankLine(line)) continue;
    if (!splitReals(line, row, bad)) throw FormatError(at(lines.number()) + shown(bad) + " is not a number");
    if (lineOf.empty()) {
      width = row.size();
    } else if (row.size() != width) {
      throw FormatError(at(lines.number()) + std::to_string(row.size()) + " entries, the first row has " +
                        std::to_string(width));
    }
    for (double v : row) checkDistance(v, lines.number());
    all.insert(all.end(), row.begin(), row.end());
    lineOf.push_back(lines.number());
    if (lineOf.size() > width)
      throw FormatError(at(lines.number()) + "more rows than the " + std::to_string(width) + " columns");
  }
  if (all.empty()) throw FormatError("no distances");
  const std::size_t n = lineOf.size();
  if (n != width)
    throw FormatError(std::to_string(n) + " rows of " + std::to_string(width) + " entries: the matrix is not square");
  double worst = 0;  // the largest difference beyond rounding, and where
  std::size_t worstRow = 0, worstColumn = 0;
  double largest = 0;  // a diagonal within rounding of 0 is 0
  for (double v : all)
    if (v != HUGE_VAL) largest = std::fmax(largest, v);
  for (std::size_t i = 0; i < n; ++i) {
    if (all[i * n + i] > 1e-9 * largest)
      throw FormatError(at(lineOf[i]) + "entry " + std::to_string(i + 1) + " is on the diagonal and not 0");
    for (std::size_t j = 0; j < i; ++j) {
      const double lower = all[i * n + j], upper = all[j * n + i];
      if (lower == upper) continue;
      const double diff = std::fabs(lower - upper);  // inf against a number: inf
      if (diff > 1e-9 * std::fmax(std::fabs(lower), std::fabs(upper)) && !(diff <= worst)) {
        worst = diff;
        worstRow = i;
        worstColumn = j;
      }
    }
  }
  if (worst > 0)
    warn << "warning: the matrix is not symmetric: its triangles differ by up to " << worst << " (line "
         << lineOf[worstRow] << " entry " << worstColumn + 1 << " against line " << lineOf[worstColumn] << " entry "
         << worstRow + 1 << "); the lower triangle is used\n";
  checkPointCount(n);
  const double* d = all.data();
  return build(n, opt, [d, n](std::uint64_t i, std::uint64_t j) { return d[i * n + j]; });
}

inline FlagInput<double> readDistanceMatrix(std::istream& in, const RipsOptions& opt,
                                            std::ostream& warn = std::cerr) {
  return readDistanceMatrixWith(in, opt, warn, [](std::uint64_t n, const RipsOptions& o, auto dist) {
    return formats::flagFromDistances(n, o, dist);
  });
}

// As readDistanceMatrix, the edges straight into their neighbour lists.
inline RipsGraph readDistanceMatrixGraph(std::istream& in, const RipsOptions& opt, std::ostream& warn = std::cerr) {
  return readDistanceMatrixWith(in, opt, warn, [](std::uint64_t n, const RipsOptions& o, auto dist) {
    return formats::ripsGraphFromDistances(n, o, dist);
  });
}

}  // namespace morsehom
