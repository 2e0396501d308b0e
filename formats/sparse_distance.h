#pragma once
// The "sparse-distance" reader: a weighted graph as lines `i j d` (point
// numbers from 0, the distance between them), separated by blanks, tabs or
// commas. The points are 0 .. the largest number named; a pair not listed is
// never joined. A pair may be listed in both orders with one distance (a
// symmetric matrix's triplets); `i i d` lines are ignored, as on a diagonal.
//
// Memory: 16 bytes per edge and 8 per point; the text is read a block at a
// time.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <istream>
#include <limits>
#include <string>
#include <vector>

#include "formats/lower_distance.h"
#include "formats/rips_options.h"
#include "formats/text_lines.h"
#include "formats/text_tokens.h"

namespace morsehom {

inline FlagInput<double> readSparseDistance(std::istream& in, const RipsOptions& opt) {
  using namespace formats;
  using Edge = FlagInput<double>::Edge;
  // Point numbers must fit the 32-bit vertex ids, one number kept free.
  constexpr double kMaxIndex = static_cast<double>(std::numeric_limits<std::uint32_t>::max() - 1);
  FlagInput<double> f;
  std::vector<double> row;
  std::string_view bad;
  std::uint64_t points = 0;
  const std::uint64_t budget = memoryBudgetBytes();
  forEachLine(in, [&](std::string_view line, long number) {
    if (blankLine(line)) return;
    if (!splitReals(line, row, bad)) throw FormatError(at(number) + shown(bad) + " is not a number");
    if (row.size() != 3)
      throw FormatError(at(number) + std::to_string(row.size()) + " numbers, not the three of `i j d`");
    for (int k = 0; k < 2; ++k) {
      if (!(row[k] >= 0) || row[k] != std::floor(row[k]))
        throw FormatError(at(number) + "a point number is not a whole number from 0");
      if (row[k] > kMaxIndex)
        throw FormatError(at(number) + "point number past the " + std::to_string(std::uint64_t(kMaxIndex) + 1) +
                          " points this reader counts");
    }
    checkDistance(row[2], number);
    const auto a = static_cast<std::uint32_t>(row[0]), b = static_cast<std::uint32_t>(row[1]);
    points = std::max<std::uint64_t>(points, std::max(a, b) + std::uint64_t(1));
    if (a == b || !(row[2] <= opt.threshold)) return;
    if (f.edges.size() == f.edges.capacity() && (f.edges.size() + 1) * 2 * sizeof(Edge) > budget)
      throw MemoryBudgetExceeded(f.edges.size() + 1);
    f.edges.push_back({std::min(a, b), std::max(a, b), row[2] + 0.0});
  });
  if (points == 0) throw FormatError("no distances");
  // The edges the flag path takes: each pair once.
  std::sort(f.edges.begin(), f.edges.end(), [](const Edge& x, const Edge& y) {
    return x.u != y.u ? x.u < y.u : x.v < y.v;
  });
  std::size_t kept = 0;
  for (std::size_t k = 0; k < f.edges.size(); ++k) {
    if (kept > 0 && f.edges[k].u == f.edges[kept - 1].u && f.edges[k].v == f.edges[kept - 1].v) {
      if (f.edges[k].birth != f.edges[kept - 1].birth)
        throw FormatError("points " + std::to_string(f.edges[k].u) + " and " + std::to_string(f.edges[k].v) +
                          " are given twice, at different distances");
      continue;
    }
    f.edges[kept++] = f.edges[k];
  }
  f.edges.resize(kept);
  f.edges.shrink_to_fit();
  std::uint64_t bytes = 0;
  if (!mulFits(points, sizeof(double), bytes) || bytes > budget) throw MemoryBudgetExceeded(points);
  f.vertexBirth.assign(static_cast<std::size_t>(points), 0.0);
  f.maxDim = opt.dim + 1;
  f.dropTopEssential = true;
  return f;
}

}  // namespace morsehom
