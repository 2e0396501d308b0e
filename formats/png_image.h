#pragma once
// Grayscale PNG (8 or 16 bits a pixel, interlaced or not) through libpng:
// the pixel values as they are stored (no gamma), row after row, x fastest.
//
// Memory: 2 bytes per pixel for one row at a time (the whole image when
// interlaced: its passes fill each row in turn), then 9 per pixel
// (GridValues).
#include <png.h>

#include <cstdio>
#include <cstring>
#include <istream>
#include <string>
#include <vector>

#include "formats/grid_options.h"
#include "formats/text_tokens.h"

namespace morsehom {

namespace formats {

struct PngRead {
  std::istream* in;
  char message[200];  // libpng's last error, for our message
};

extern "C" inline void pngReadBytes(png_structp png, png_bytep to, png_size_t n) {
  auto* r = static_cast<PngRead*>(png_get_io_ptr(png));
  r->in->read(reinterpret_cast<char*>(to), static_cast<std::streamsize>(n));
  if (static_cast<png_size_t>(r->in->gcount()) != n) png_error(png, "the file is cut short");
}

extern "C" inline void pngError(png_structp png, png_const_charp msg) {
  auto* r = static_cast<PngRead*>(png_get_error_ptr(png));
  std::strncpy(r->message, msg, sizeof r->message - 1);
  r->message[sizeof r->message - 1] = '\0';
  png_longjmp(png, 1);
}

extern "C" inline void pngWarning(png_structp, png_const_charp) {}

// What the decoder found; `width` 0 with `error` set on failure.
struct PngHeader {
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0;
  bool interlaced = false;
};

// Only plain C objects live in this frame across setjmp: libpng's errors
// jump back here. `row` is the caller's, sized in `onHeader` (a row, or the
// whole image when interlaced).
template <class OnHeader, class OnRow>
bool decodePng(PngRead& r, std::vector<unsigned char>& row, OnHeader onHeader, OnRow onRow, std::string& why) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, pngError, pngWarning);
  if (png == nullptr) {
    why = "libpng cannot start";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    why = "libpng cannot start";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    why = r.message;
    return false;
  }
  png_set_read_fn(png, &r, pngReadBytes);
  png_set_user_limits(png, 1u << 24, 1u << 24);
  png_read_info(png, info);
  PngHeader h;
  h.width = png_get_image_width(png, info);
  h.height = png_get_image_height(png, info);
  h.depth = png_get_bit_depth(png, info);
  h.colour = png_get_color_type(png, info);
  h.interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  if (const char* refused = onHeader(h)) png_error(png, refused);
  if (h.interlaced) {
    const int passes = png_set_interlace_handling(png);
    const std::size_t rowBytes = row.size() / h.height;
    for (int pass = 0; pass < passes; ++pass)
      for (png_uint_32 y = 0; y < h.height; ++y) png_read_row(png, row.data() + y * rowBytes, nullptr);
    for (png_uint_32 y = 0; y < h.height; ++y) onRow(row.data() + y * rowBytes);
  } else {
    for (png_uint_32 y = 0; y < h.height; ++y) {
      png_read_row(png, row.data(), nullptr);
      onRow(row.data());
    }
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace formats

// The stream has been checked to start with the PNG signature.
inline GridValues<double> readPng(std::istream& in, const GridOptions& opt) {
  using namespace formats;
  PngRead r{&in, {0}};
  std::vector<unsigned char> row;
  GridValues<double> g;
  g.onVertices = opt.onVertices;
  std::string why;
  int bytes = 1;
  png_uint_32 width = 0;
  bool planned = false;
  // Exceptions must not cross libpng: the plan's failure is kept and thrown after.
  bool tooLarge = false;
  std::uint64_t cells = 0;
  char message[200];
  auto onHeader = [&](const PngHeader& h) -> const char* {
    if (h.colour != PNG_COLOR_TYPE_GRAY || (h.depth != 8 && h.depth != 16)) {
      const char* kind = h.colour == PNG_COLOR_TYPE_GRAY         ? "grayscale PNG"
                         : h.colour == PNG_COLOR_TYPE_GRAY_ALPHA ? "grayscale PNG with alpha"
                         : h.colour == PNG_COLOR_TYPE_PALETTE    ? "palette PNG"
                         : h.colour == PNG_COLOR_TYPE_RGB_ALPHA  ? "colour PNG with alpha"
                                                                 : "colour PNG";
      std::snprintf(message, 200, "a %s of %d bits: only grayscale PNG of 8 or 16 bits without alpha is read", kind,
                    h.depth);
      return message;
    }
    bytes = h.depth / 8;
    width = h.width;
    g.extents = {static_cast<long>(h.width), static_cast<long>(h.height)};
    try {
      planGrid(g.extents, opt.onVertices);
      g.values.reserve(static_cast<std::size_t>(h.width) * h.height);
      row.resize(static_cast<std::size_t>(h.width) * static_cast<std::size_t>(bytes) *
                 (h.interlaced ? static_cast<std::size_t>(h.height) : 1));
    } catch (const MemoryBudgetExceeded& e) {
      tooLarge = true;
      cells = e.cells;
      return "too large";
    } catch (const std::bad_alloc&) {
      tooLarge = true;
      return "too large";
    }
    planned = true;
    return nullptr;
  };
  auto onRow = [&](const unsigned char* p) {
    for (png_uint_32 x = 0; x < width; ++x)
      g.values.push_back(bytes == 1 ? p[x] : static_cast<double>((p[2 * x] << 8) | p[2 * x + 1]));
  };
  if (!decodePng(r, row, onHeader, onRow, why)) {
    if (tooLarge) throw MemoryBudgetExceeded(cells);
    throw FormatError("the PNG cannot be read: " + why);
  }
  (void)planned;
  return g;
}

}  // namespace morsehom
