#pragma once
// One colour and one marker shape per dimension. Okabe-Ito colours stay
// distinct for colour-blind readers; the shapes keep dimensions apart where
// colours fail (print, overlap).
#include <string>
#include <vector>

#include "plot/number_text.h"
#include "plot/svg_writer.h"

namespace morsehom {
namespace plot {

inline std::string dimColour(long d) {
  static const char* const colours[] = {"#0072B2", "#D55E00", "#009E73", "#CC79A7",
                                        "#E69F00", "#56B4E9", "#000000", "#8C564B"};
  return colours[d % 8];
}

inline std::string dimName(long d) { return "H" + std::to_string(d); }

// A marker of "radius" r whose bounding box is centred at (x, y): circle,
// square, triangle, diamond, inverted triangle, by dimension.
inline void drawMarker(SvgWriter& svg, long dim, double x, double y, double r, Attrs attrs) {
  const std::string colour = dimColour(dim);
  attrs.push_back({"fill", colour});
  attrs.push_back({"stroke", colour});
  auto pt = [](double px, double py) { return coordText(px) + "," + coordText(py); };
  switch (dim % 5) {
    case 0:
      attrs.insert(attrs.begin(), {{"cx", coordText(x)}, {"cy", coordText(y)}, {"r", coordText(r)}});
      svg.empty("circle", attrs);
      return;
    case 1: {
      const double h = r * 0.88;
      attrs.insert(attrs.begin(), {{"x", coordText(x - h)}, {"y", coordText(y - h)},
                                   {"width", coordText(2 * h)}, {"height", coordText(2 * h)}});
      svg.empty("rect", attrs);
      return;
    }
    case 2:
      attrs.insert(attrs.begin(), {{"points", pt(x, y - r) + " " + pt(x - 1.1 * r, y + r) + " " +
                                                  pt(x + 1.1 * r, y + r)}});
      break;
    case 3:
      attrs.insert(attrs.begin(), {{"points", pt(x, y - 1.2 * r) + " " + pt(x + 1.2 * r, y) + " " +
                                                  pt(x, y + 1.2 * r) + " " + pt(x - 1.2 * r, y)}});
      break;
    default:
      attrs.insert(attrs.begin(), {{"points", pt(x, y + r) + " " + pt(x - 1.1 * r, y - r) + " " +
                                                  pt(x + 1.1 * r, y - r)}});
  }
  svg.empty("polygon", attrs);
}

}  // namespace plot
}  // namespace morsehom
