#pragma once
// PGM images, binary ("P5", 1 or 2 bytes a pixel, most significant first)
// or plain ("P2"): width, height, largest value, then the pixels row after
// row, x fastest; '#' starts a comment in the header.
//
// Memory: 9 bytes per pixel (GridValues).
#include <cctype>
#include <cstdint>
#include <istream>
#include <string>

#include "formats/grid_options.h"
#include "formats/text_tokens.h"

namespace morsehom {

namespace formats {

// A header number: white space and comments before it, one white-space
// character after it (the last one is where the binary pixels start).
inline long pgmNumber(std::istream& in, const char* what) {
  int c = in.get();
  while (true) {
    if (c == '#') {
      while (c != '\n' && c != std::char_traits<char>::eof()) c = in.get();
    } else if (c != std::char_traits<char>::eof() && std::isspace(c)) {
      c = in.get();
    } else {
      break;
    }
  }
  if (c == std::char_traits<char>::eof() || !std::isdigit(c))
    throw FormatError(std::string("the PGM header has no ") + what);
  long v = 0;
  while (c != std::char_traits<char>::eof() && std::isdigit(c)) {
    if (v > (1L << 31)) throw FormatError(std::string("the PGM ") + what + " is too large");
    v = v * 10 + (c - '0');
    c = in.get();
  }
  if (c != std::char_traits<char>::eof() && !std::isspace(c))
    throw FormatError(std::string("the PGM ") + what + " is not a whole number");
  return v;
}

}  // namespace formats

// The stream has been checked to start with "P2" or "P5"; `plain` is P2.
inline GridValues<double> readPgm(std::istream& in, bool plain, const GridOptions& opt) {
  using namespace formats;
  in.get();
  in.get();
  const long width = pgmNumber(in, "width");
  const long height = pgmNumber(in, "height");
  const long maxval = pgmNumber(in, "largest value");
  if (width <= 0 || height <= 0) throw FormatError("the image is empty");
  if (maxval <= 0 || maxval > 65535) throw FormatError("the PGM largest value is not within 1 .. 65535");
  GridValues<double> g;
  g.onVertices = opt.onVertices;
  g.extents = {width, height};
  planGrid(g.extents, opt.onVertices);
  const std::uint64_t count = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  g.values.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t k = 0; k < count; ++k) {
    long v = 0;
    if (plain) {
      try {
        v = pgmNumber(in, "pixel");
      } catch (const FormatError&) {
        throw FormatError("pixel " + std::to_string(k + 1) + " of " + std::to_string(count) +
                          " is missing or not a whole number");
      }
    } else {
      const int hi = in.get();
      const int lo = maxval > 255 ? in.get() : 0;
      if (lo == std::char_traits<char>::eof() || hi == std::char_traits<char>::eof())
        throw FormatError("the pixels are cut short: " + std::to_string(k) + " of " + std::to_string(count));
      v = maxval > 255 ? (hi << 8) | lo : hi;
    }
    if (v > maxval)
      throw FormatError("pixel " + std::to_string(k + 1) + " is " + std::to_string(v) + ", above the largest value " +
                        std::to_string(maxval));
    g.values.push_back(static_cast<double>(v));
  }
  return g;
}

}  // namespace morsehom
