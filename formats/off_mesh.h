#pragma once
// The "off" reader: an OFF mesh with a value per vertex, as its lower-star
// filtration (a vertex born at its value, every simplex at the largest value
// of its vertices). After the keyword OFF and the counts `nv nf ne`, a vertex
// a line, whose last number is its value (`x y z v`; in a plain OFF of three
// coordinates that is the height z), then a face a line, `k i1 .. ik`, the
// simplex on those k vertices (a triangle for a surface, a tetrahedron for a
// volume); numbers after the k indices (a colour) are ignored. `#` starts a
// comment.
//
// Memory: the text, 8 bytes per vertex, 4 per face corner, then the flat
// store of the faces' closure.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <istream>
#include <string>
#include <vector>

#include "formats/text_tokens.h"
#include "simplicial/flat_simplices.h"

namespace morsehom {

namespace formats {

// A line without its comment; false once the text ends.
inline bool nextOffLine(Lines& lines, std::string_view& line) {
  while (lines.next(line)) {
    const std::size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    if (!blankLine(line)) return true;
  }
  return false;
}

inline bool wholeAtLeast(double v, double lo, double hi) { return v >= lo && v <= hi && v == std::floor(v); }

}  // namespace formats

inline FlatSimplices<double> readOffMesh(std::istream& in) {
  using namespace formats;
  constexpr std::size_t kMaxCorners = 16;  // a face of 16 vertices has 65535 faces of its own
  const std::string text = readAll(in);
  Lines lines(text);
  std::string_view line, bad;
  std::vector<double> row;
  if (!nextOffLine(lines, line)) throw FormatError("the file is empty");
  std::size_t start = 0;
  while (start < line.size() && isBlank(line[start])) ++start;
  if (line.substr(start, 3) != "OFF") throw FormatError(at(lines.number()) + "no OFF keyword");
  line = line.substr(start + 3);
  if (blankLine(line) && !nextOffLine(lines, line)) throw FormatError("the file ends before the counts");
  if (!splitReals(line, row, bad)) throw FormatError(at(lines.number()) + shown(bad) + " is not a number");
  if (row.size() < 2 || row.size() > 3 || !wholeAtLeast(row[0], 1, 4294967294.0) || !wholeAtLeast(row[1], 0, 1e18))
    throw FormatError(at(lines.number()) + "the counts are not `vertices faces [edges]`");
  const std::uint64_t nv = static_cast<std::uint64_t>(row[0]), nf = static_cast<std::uint64_t>(row[1]);
  // a line of at least two bytes each
  if (nv + nf > text.size() / 2 + 1)
    throw FormatError(at(lines.number()) + "the counts announce " + std::to_string(nv) + " vertices and " +
                      std::to_string(nf) + " faces, more lines than the file's " + std::to_string(text.size()) +
                      " bytes hold");
  std::vector<double> value;
  value.reserve(static_cast<std::size_t>(nv));
  std::size_t width = 0;
  while (value.size() < nv) {
    if (!nextOffLine(lines, line))
      throw FormatError("the file ends after " + std::to_string(value.size()) + " of " + std::to_string(nv) + " vertices");
    if (!splitReals(line, row, bad)) throw FormatError(at(lines.number()) + shown(bad) + " is not a number");
    if (value.empty()) width = row.size();
    if (row.size() != width)
      throw FormatError(at(lines.number()) + std::to_string(row.size()) + " numbers, the first vertex has " +
                        std::to_string(width));
    const double v = row.back();
    if (!std::isfinite(v)) throw FormatError(at(lines.number()) + "a vertex value is not a finite number");
    value.push_back(v + 0.0);
  }
  TopSimplices<double> tops;
  tops.numVerts = static_cast<std::uint32_t>(nv);
  for (std::uint32_t v = 0; v < nv; ++v) tops.add(&v, 1, value[v]);  // every vertex, on a face or not
  std::vector<std::uint32_t> face;
  for (std::uint64_t f = 0; f < nf; ++f) {
    if (!nextOffLine(lines, line))
      throw FormatError("the file ends after " + std::to_string(f) + " of " + std::to_string(nf) + " faces");
    if (!splitReals(line, row, bad)) throw FormatError(at(lines.number()) + shown(bad) + " is not a number");
    if (row.empty() || !wholeAtLeast(row[0], 1, kMaxCorners))
      throw FormatError(at(lines.number()) + "a face's vertex count is not from 1 to " + std::to_string(kMaxCorners));
    const std::size_t k = static_cast<std::size_t>(row[0]);
    if (row.size() < k + 1)
      throw FormatError(at(lines.number()) + "a face of " + std::to_string(k) + " vertices lists " +
                        std::to_string(row.size() - 1));
    face.clear();
    double birth = -HUGE_VAL;
    for (std::size_t i = 1; i <= k; ++i) {
      if (!wholeAtLeast(row[i], 0, static_cast<double>(nv - 1))) {
        char index[32];
        std::snprintf(index, sizeof index, "%.17g", row[i]);
        throw FormatError(at(lines.number()) + "vertex " + shown(index) + " is not one of the " +
                          std::to_string(nv) + " vertices (numbered from 0)");
      }
      face.push_back(static_cast<std::uint32_t>(row[i]));
      birth = std::max(birth, value[face.back()]);
    }
    std::sort(face.begin(), face.end());
    if (std::adjacent_find(face.begin(), face.end()) != face.end())
      throw FormatError(at(lines.number()) + "a face names vertex " +
                        std::to_string(*std::adjacent_find(face.begin(), face.end())) + " twice");
    tops.add(face.data(), k, birth);
  }
  if (nextOffLine(lines, line)) throw FormatError(at(lines.number()) + "more lines than the counts announce");
  tops.merge();
  planFlatCells(tops, UINT64_MAX);
  FlatSimplices<double> s = buildFlatSimplices(tops);
  // lower-star: every cell at the largest value of its vertices
  for (std::size_t k = 0; k < s.levels.size(); ++k) {
    auto& l = s.levels[k];
    for (std::size_t j = 0; j < l.birth.size(); ++j) {
      const std::uint32_t* vs = s.vertsOf(k, j);
      double b = value[vs[0]];
      for (std::size_t i = 1; i <= k; ++i) b = std::max(b, value[vs[i]]);
      l.birth[j] = b;
    }
  }
  return s;
}

}  // namespace morsehom
