#pragma once
// The "image" reader: a grayscale PNG or PGM, told apart by their first bytes.
#include <istream>

#include "formats/grid_options.h"
#include "formats/pgm_image.h"
#include "formats/png_image.h"
#include "formats/text_tokens.h"

namespace morsehom {

inline GridValues<double> readImage(std::istream& in, const GridOptions& opt) {
  const int a = in.peek();
  if (a == 0x89) return readPng(in, opt);  // libpng checks the rest of the signature
  if (a == 'P') {
    in.get();
    const int b = in.peek();
    in.unget();
    if (b == '2' || b == '5') return readPgm(in, b == '2', opt);
  }
  if (a == std::char_traits<char>::eof()) throw FormatError("the file is empty");
  throw FormatError("neither a PNG nor a PGM (P2 or P5) image");
}

}  // namespace morsehom
