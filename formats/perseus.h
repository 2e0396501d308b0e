#pragma once
// The "perseus" reader: Perseus's dense cubical text, the axis count d, d
// extents, then a value per top cube, first axis fastest, separated by
// white space or commas. -1 marks an absent cube, as do NaN and +inf; the
// count of values must be the extents' product.
//
// Memory: the text, then 9 bytes per value (GridValues).
#include <cmath>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "formats/grid_options.h"
#include "formats/text_tokens.h"

namespace morsehom {

inline GridValues<double> readPerseus(std::istream& in, const GridOptions& opt) {
  using namespace formats;
  const std::string text = readAll(in);
  Lines lines(text);
  std::string_view line, bad;
  std::vector<double> row;
  GridValues<double> g;
  g.onVertices = opt.onVertices;
  long axes = -1;
  std::uint64_t count = 1;
  std::unique_ptr<GridFiller> fill;
  std::uint64_t read = 0;
  auto whole = [](double v) { return v >= 1 && v == std::floor(v) && v <= double(1L << 40); };
  while (lines.next(line)) {
    if (!splitReals(line, row, bad)) throw FormatError(at(lines.number()) + shown(bad) + " is not a number");
    for (double v : row) {
      if (axes < 0) {
        if (!whole(v) || v > 4) throw FormatError(at(lines.number()) + "the axis count is not 1, 2, 3 or 4");
        axes = static_cast<long>(v);
      } else if (static_cast<long>(g.extents.size()) < axes) {
        if (!whole(v)) throw FormatError(at(lines.number()) + "an extent is not a whole number from 1");
        g.extents.push_back(static_cast<long>(v));
        if (!mulFits(count, static_cast<std::uint64_t>(v), count) || count > text.size())
          throw FormatError(at(lines.number()) + "the extents announce more values than the file's " +
                            std::to_string(text.size()) + " bytes can hold");
        if (static_cast<long>(g.extents.size()) == axes) {
          planGrid(g.extents, opt.onVertices);
          fill = std::make_unique<GridFiller>(g, static_cast<std::size_t>(count));
        }
      } else {
        if (read == count)
          throw FormatError(at(lines.number()) + "values after the " + std::to_string(count) + " the extents announce");
        fill->add(v == -1 ? HUGE_VAL : v);
        ++read;
      }
    }
  }
  if (axes < 0) throw FormatError("the file is empty");
  if (fill == nullptr) throw FormatError("the file ends within the extents");
  if (read < count)
    throw FormatError("the data is cut short: " + std::to_string(count) + " values announced, " +
                      std::to_string(read) + " there");
  return g;
}

}  // namespace morsehom
