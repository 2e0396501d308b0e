#pragma once
// The "points" reader: one point a line, coordinates separated by commas,
// tabs or blanks; a first line none of whose fields is a number is a header
// (skipped, with a word on standard error). Euclidean distances, scaled where
// the squares would leave the double range; an edge is born at its length.
//
// Memory: the coordinates (8 bytes each) while reading, then 8 bytes per
// vertex and 16 per edge of the flag input (readPoints), or the neighbour
// lists alone (readPointsGraph).
#include <cfloat>
#include <cmath>
#include <iostream>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "formats/rips_options.h"
#include "formats/text_tokens.h"

namespace morsehom {

struct PointCloud {
  long dimension = 0;          // coordinates per point
  std::vector<double> coords;  // point after point
  std::size_t size() const { return dimension == 0 ? 0 : coords.size() / static_cast<std::size_t>(dimension); }
};

inline PointCloud readPointCloud(std::istream& in, std::ostream& warn = std::cerr) {
  using namespace formats;
  const std::string text = readAll(in);
  Lines lines(text);
  PointCloud pc;
  std::string_view line, bad;
  std::vector<double> row;
  long firstLine = 0;
  bool first = true;
  while (lines.next(line)) {
    if (blankLine(line)) continue;
    if (!splitReals(line, row, bad)) {
      if (first && headerLine(line)) {
        first = false;
        warn << "warning: " << at(lines.number()) << shown(line) << " holds no number: skipped as a header\n";
        continue;
      }
      throw FormatError(at(lines.number()) + shown(bad) + " is not a number");
    }
    first = false;
    if (pc.dimension == 0) {
      pc.dimension = static_cast<long>(row.size());
      firstLine = lines.number();
    } else if (static_cast<long>(row.size()) != pc.dimension) {
      throw FormatError(at(lines.number()) + std::to_string(row.size()) + " coordinates, line " +
                        std::to_string(firstLine) + " has " + std::to_string(pc.dimension));
    }
    for (double v : row)
      if (!std::isfinite(v)) throw FormatError(at(lines.number()) + "a coordinate is not a finite number");
    pc.coords.insert(pc.coords.end(), row.begin(), row.end());
  }
  if (pc.coords.empty()) throw FormatError("no points");
  return pc;
}

namespace formats {

// |a - b| in d coordinates. The plain sum of squares where it stays well
// inside the double range; else through hypot, so that points 1e200 apart
// are not infinitely far and points 3e-170 apart are not one. A distance beyond the largest double is refused.
inline double euclidean(const double* a, const double* b, std::size_t d, std::uint64_t i, std::uint64_t j) {
  double s = 0;
  for (std::size_t k = 0; k < d; ++k) {
    const double t = a[k] - b[k];
    s += t * t;
  }
  if (s >= 1e-290 && s <= DBL_MAX) return std::sqrt(s);
  double r = 0;
  for (std::size_t k = 0; k < d; ++k) r = std::hypot(r, a[k] - b[k]);
  if (!std::isfinite(r))
    throw FormatError("points " + std::to_string(j + 1) + " and " + std::to_string(i + 1) +
                      " are farther apart than the largest double");
  return r;
}

}  // namespace formats

// n points of d coordinates each, point after point (borrowed, not copied).
inline FlagInput<double> flagFromPoints(const double* x, std::size_t n, std::size_t d, const RipsOptions& opt) {
  formats::checkPointCount(n);
  return formats::flagFromDistances(n, opt, [x, d](std::uint64_t i, std::uint64_t j) {
    return formats::euclidean(x + i * d, x + j * d, d, i, j);
  });
}

inline FlagInput<double> flagFromPoints(const PointCloud& pc, const RipsOptions& opt) {
  return flagFromPoints(pc.coords.data(), pc.size(), static_cast<std::size_t>(pc.dimension), opt);
}

inline FlagInput<double> readPoints(std::istream& in, const RipsOptions& opt) {
  return flagFromPoints(readPointCloud(in), opt);
}

// As flagFromPoints, the distances found by the threads where the neighbour
// lists keep them: 24 bytes per edge, and no edge list beside them.
inline RipsGraph ripsGraphFromPoints(const double* x, std::size_t n, std::size_t d, const RipsOptions& opt) {
  formats::checkPointCount(n);
  return formats::ripsGraphFromDistances(n, opt, [x, d](std::uint64_t i, std::uint64_t j) {
    return formats::euclidean(x + i * d, x + j * d, d, i, j);
  });
}

inline RipsGraph readPointsGraph(std::istream& in, const RipsOptions& opt) {
  const PointCloud pc = readPointCloud(in);
  return ripsGraphFromPoints(pc.coords.data(), pc.size(), static_cast<std::size_t>(pc.dimension), opt);
}

}  // namespace morsehom
