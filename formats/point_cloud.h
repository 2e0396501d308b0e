#pragma once
// The "points" reader: one point a line, coordinates separated by commas,
// tabs or blanks; a first line that is not numbers is a header. Euclidean
// distances; an edge is born at its length.
//
// Memory: the coordinates (8 bytes each) while reading, then 8 bytes per
// vertex and 16 per edge of the flag input.
#include <cmath>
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

inline PointCloud readPointCloud(std::istream& in) {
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
      if (first) {  // a header
        first = false;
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

// n points of d coordinates each, point after point (borrowed, not copied).
inline FlagInput<double> flagFromPoints(const double* x, std::size_t n, std::size_t d, const RipsOptions& opt) {
  formats::checkPointCount(n);
  return formats::flagFromDistances(n, opt, [x, d](std::uint64_t i, std::uint64_t j) {
    const double* a = x + i * d;
    const double* b = x + j * d;
    double s = 0;
    for (std::size_t k = 0; k < d; ++k) {
      const double t = a[k] - b[k];
      s += t * t;
    }
    return std::sqrt(s);
  });
}

inline FlagInput<double> flagFromPoints(const PointCloud& pc, const RipsOptions& opt) {
  return flagFromPoints(pc.coords.data(), pc.size(), static_cast<std::size_t>(pc.dimension), opt);
}

inline FlagInput<double> readPoints(std::istream& in, const RipsOptions& opt) {
  return flagFromPoints(readPointCloud(in), opt);
}

}  // namespace morsehom
