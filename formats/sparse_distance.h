#pragma once
// The "sparse-distance" reader: a weighted graph as lines `i j d` (point
// numbers from 0, the distance between them), separated by blanks, tabs or
// commas. The points are 0 .. the largest number named; a pair not listed is
// never joined. A pair may be listed in both orders with one distance (a
// symmetric matrix's triplets); `i i d` lines are ignored, as on a diagonal.
//
// Memory: the text, 16 bytes per line while reading, 16 per edge kept and 8
// per point.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <istream>
#include <limits>
#include <string>
#include <vector>

#include "formats/lower_distance.h"
#include "formats/rips_options.h"
#include "formats/text_tokens.h"

namespace morsehom {

inline FlagInput<double> readSparseDistance(std::istream& in, const RipsOptions& opt) {
  using namespace formats;
  using Edge = FlagInput<double>::Edge;
  // Point numbers must fit the 32-bit vertex ids, one number kept free.
  constexpr double kMaxIndex = static_cast<double>(std::numeric_limits<std::uint32_t>::max() - 1);
  const std::string text = readAll(in);
  Lines lines(text);
  std::string_view line, bad;
  std::vector<double> row;
  struct Read {
    Edge e;
    long line;
  };
  std::vector<Read> read;
  std::uint64_t points = 0;
  const std::uint64_t budget = memoryBudgetBytes();
  while (lines.next(line)) {
    if (blankLine(line)) continue;
    if (!splitReals(line, row, bad)) throw FormatError(at(lines.number()) + shown(bad) + " is not a number");
    if (row.size() != 3)
      throw FormatError(at(lines.number()) + std::to_string(row.size()) + " numbers, not the three of `i j d`");
    for (int k = 0; k < 2; ++k) {
      if (!(row[k] >= 0) || row[k] != std::floor(row[k]))
        throw FormatError(at(lines.number()) + "a point number is not a whole number from 0");
      if (row[k] > kMaxIndex)
        throw FormatError(at(lines.number()) + "point number past the " + std::to_string(std::uint64_t(kMaxIndex) + 1) +
                          " points this reader counts");
    }
    checkDistance(row[2], lines.number());
    const auto a = static_cast<std::uint32_t>(row[0]), b = static_cast<std::uint32_t>(row[1]);
    points = std::max<std::uint64_t>(points, std::max(a, b) + std::uint64_t(1));
    if (a == b || !(row[2] <= opt.threshold)) continue;
    if (read.size() == read.capacity() && (read.size() + 1) * 2 * sizeof(Read) + text.size() > budget)
      throw MemoryBudgetExceeded(read.size() + 1);
    read.push_back({{std::min(a, b), std::max(a, b), row[2] + 0.0}, lines.number()});
  }
  if (points == 0) throw FormatError("no distances");
  // The edges the flag path takes: each pair once.
  std::sort(read.begin(), read.end(), [](const Read& x, const Read& y) {
    return x.e.u != y.e.u ? x.e.u < y.e.u : x.e.v != y.e.v ? x.e.v < y.e.v : x.line < y.line;
  });
  FlagInput<double> f;
  std::uint64_t bytes = 0;
  if (!mulFits(points, sizeof(double), bytes) || bytes > budget) throw MemoryBudgetExceeded(points);
  f.edges.reserve(read.size());
  for (std::size_t k = 0; k < read.size(); ++k) {
    if (k > 0 && read[k].e.u == read[k - 1].e.u && read[k].e.v == read[k - 1].e.v) {
      if (read[k].e.birth != read[k - 1].e.birth)
        throw FormatError(at(read[k].line) + "points " + std::to_string(read[k].e.u) + " and " +
                          std::to_string(read[k].e.v) + " again (line " + std::to_string(read[k - 1].line) +
                          "), at another distance");
      continue;
    }
    f.edges.push_back(read[k].e);
  }
  std::vector<Read>().swap(read);
  f.vertexBirth.assign(static_cast<std::size_t>(points), 0.0);
  f.maxDim = opt.dim + 1;
  f.dropTopEssential = true;
  return f;
}

}  // namespace morsehom
