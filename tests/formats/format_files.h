/*
 * Builds whole files in memory and hands each back as a std::string of raw bytes, so a caller can
 * cut, patch or extend the result before saving it. Numbers in the .npy, DIPHA and binary triangle
 * formats go through putValue, which turns a double into a bit pattern, and then putBytes, which
 * lays that out in a chosen byte order. PNG bytes are collected from libpng through a callback,
 * while TIFF goes through a temporary file that is read back and deleted. No state is kept between
 * calls.
 */
#pragma once
// Writers of the file formats for the tests: .npy arrays of any supported
// type and order, PGM and PNG images.
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fmttest {

// Little- or big-endian bytes of an unsigned value.
inline void putBytes(std::string& out, std::uint64_t u, int size, bool big) {
  // Shifting instead of copying memory makes the result independent of the host's byte order. For
  // u = 0x0102 and size 2, big gives 01 02 and little gives 02 01. The size must not exceed 8, or
  // the shift would reach the width of u.
  for (int k = 0; k < size; ++k) {
    const int shift = 8 * (big ? size - 1 - k : k);
    out.push_back(static_cast<char>((u >> shift) & 0xff));
  }
}

// One value as the descr says ("<f8", ">i2", "|b1", ...).
inline void putValue(std::string& out, const std::string& descr, double v) {
  // Only '>' selects big-endian; '<' and '|' both take the little-endian path.
  const bool big = descr[0] == '>';
  const char kind = descr[1];
  // The digits from the third character on are the byte count, so "<f8" gives 8; std::stoi throws
  // when there are none.
  const int size = std::stoi(descr.substr(2));
  std::uint64_t u = 0;
  if (kind == 'f' && size == 8) {
    std::memcpy(&u, &v, 8);
  } else if (kind == 'f') {
    const float f = static_cast<float>(v);
    std::uint32_t w;
    std::memcpy(&w, &f, 4);
    u = w;
  } else if (kind == 'i') {
    // The detour through a signed integer is needed for negative values, whose direct conversion
    // from double to unsigned is undefined. With "<i2", -1 becomes all one bits and its low two
    // bytes are ff ff.
    u = static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
  } else {
    u = static_cast<std::uint64_t>(v);
  }
  putBytes(out, u, size, big);
}

// A .npy file; `values` in the file's order (C: last axis fastest).
inline std::string npyFile(const std::string& descr, const std::vector<long>& shape, bool fortran,
                           const std::vector<double>& values, int version = 1) {
  std::string dict = "{'descr': '" + descr + "', 'fortran_order': " + (fortran ? "True" : "False") + ", 'shape': (";
  // A single axis keeps its trailing comma, "(3, )", because Python reads "(3)" as a number and
  // not a tuple. An empty shape gives "()".
  for (size_t i = 0; i < shape.size(); ++i) dict += std::to_string(shape[i]) + (shape.size() == 1 || i + 1 < shape.size() ? ", " : "");
  dict += "), }";
  // Magic, version and length field take 6 + 2 + 2 bytes in version 1, and the length field has 4
  // bytes otherwise. The spaces bring prefix, dict and newline to a multiple of 64: a 59-character
  // dict gives 70, padded to 128.
  const size_t pre = version == 1 ? 10 : 12;
  while ((pre + dict.size() + 1) % 64 != 0) dict += ' ';
  dict += '\n';
  std::string out = "\x93NUMPY";
  out.push_back(static_cast<char>(version));
  out.push_back(0);
  // The length counts the padding and the newline too, so it must be written after both are in
  // place. It is little-endian whatever the descr says.
  putBytes(out, dict.size(), version == 1 ? 2 : 4, false);
  out += dict;
  for (double v : values) putValue(out, descr, v);
  return out;
}

inline std::string pgmFile(long w, long h, long maxval, const std::vector<long>& px, bool plain) {
  std::string out = std::string(plain ? "P2" : "P5") + "\n# a comment\n" + std::to_string(w) + " " +
                    std::to_string(h) + "\n" + std::to_string(maxval) + "\n";
  for (long v : px) {
    if (plain) {
      out += std::to_string(v) + " ";
    } else if (maxval > 255) {
      // Above 255 a binary pixel takes two bytes, high byte first: 300 becomes 01 2c.
      out.push_back(static_cast<char>(v >> 8));
      out.push_back(static_cast<char>(v & 0xff));
    } else {
      out.push_back(static_cast<char>(v));
    }
  }
  return out;
}

inline void pngAppend(png_structp png, png_bytep data, png_size_t n) {
  // The io pointer is the string that pngFile registered with png_set_write_fn.
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}

// A PNG of the given colour type and depth; samples row after row.
inline std::string pngFile(png_uint_32 w, png_uint_32 h, int depth, int colour, const std::vector<long>& samples,
                           bool interlaced = false) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handler given, libpng reports an error by jumping back here, and the caller gets
  // an empty string.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return "";
  }
  png_set_write_fn(png, &out, pngAppend, nullptr);
  png_set_IHDR(png, info, w, h, depth, colour, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Adam7 takes seven passes; full rows are offered in each and libpng picks the pixels that
  // belong to the pass.
  const int passes = interlaced ? png_set_interlace_handling(png) : 1;
  const int channels = colour == PNG_COLOR_TYPE_RGB ? 3 : colour == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
  const size_t rowSamples = static_cast<size_t>(w) * channels;
  std::vector<unsigned char> row(rowSamples * (depth / 8));
  for (int pass = 0; pass < passes; ++pass)
  for (png_uint_32 y = 0; y < h; ++y) {
    for (size_t x = 0; x < rowSamples; ++x) {
      const long v = samples[y * rowSamples + x];
      if (depth == 16) {
        row[2 * x] = static_cast<unsigned char>(v >> 8);
        row[2 * x + 1] = static_cast<unsigned char>(v & 0xff);
      } else {
        row[x] = static_cast<unsigned char>(v);
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// DIPHA's header: magic number and file type.
inline std::string diphaHeader(std::int64_t type) {
  std::string out;
  // Two 8-byte fields make 16 bytes, so whatever a caller appends starts at offset 16.
  putBytes(out, 8067171840ull, 8, false);
  putBytes(out, static_cast<std::uint64_t>(type), 8, false);
  return out;
}

// DIPHA image data, values first axis fastest.
inline std::string diphaImageFile(const std::vector<long>& extents, const std::vector<double>& values) {
  std::string out = diphaHeader(1);
  // Value count, axis count and extents follow in this order, which puts the first extent at
  // offset 32.
  putBytes(out, values.size(), 8, false);
  putBytes(out, extents.size(), 8, false);
  for (long e : extents) putBytes(out, static_cast<std::uint64_t>(e), 8, false);
  for (double v : values) putValue(out, "<f8", v);
  return out;
}

// DIPHA distance matrix, the full n x n.
inline std::string diphaDistanceFile(const std::vector<std::vector<double>>& d) {
  std::string out = diphaHeader(7);
  putBytes(out, d.size(), 8, false);
  for (const auto& row : d)
    for (double v : row) putValue(out, "<f8", v);
  return out;
}

// The lower triangle as little-endian 32-bit floats.
inline std::string binaryLowerFile(const std::vector<std::vector<double>>& d) {
  std::string out;
  // Row 0 has nothing below the diagonal. Three points give d[1][0], d[2][0], d[2][1], 12 bytes in
  // all.
  for (size_t i = 1; i < d.size(); ++i)
    for (size_t j = 0; j < i; ++j) putValue(out, "<f4", d[i][j]);
  return out;
}

// How a TIFF is written: its sample kind and its layout.
struct TiffKind {
  int bits = 8, format = SAMPLEFORMAT_UINT, samples = 1;
  int compression = COMPRESSION_NONE;
  bool tiled = false;
  int photometric = PHOTOMETRIC_MINISBLACK;
};

// A TIFF of `pages` pages of w x h samples each (x fastest; page p of
// heights[p] rows where given), through a file of its own; `values` are cast
// to the sample kind.
inline std::string tiffFile(std::uint32_t w, std::uint32_t h, std::uint32_t pages, const TiffKind& k,
                            const std::vector<double>& values, const std::vector<std::uint32_t>& heights = {}) {
  // mkstemp overwrites the X's in place, so this must be a writable array.
  char name[] = "/tmp/morsehom-tiff-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return "";
  close(fd);
  TIFF* t = TIFFOpen(name, "w");
  const std::size_t bytes = static_cast<std::size_t>(k.bits / 8) * k.samples;
  // Index of the current page's first value; pages lie one after another in `values`, possibly
  // with different heights.
  std::size_t at = 0;
  for (std::uint32_t p = 0; p < pages && t != nullptr; ++p) {
    if (!heights.empty()) h = heights[p];
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, k.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, k.samples);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, k.format);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, k.photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, k.compression);
    if (k.photometric == PHOTOMETRIC_PALETTE) {
      std::vector<std::uint16_t> map(std::size_t(1) << k.bits, 0);
      TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
    }
    auto put = [&](unsigned char* to, double v) {
      std::uint64_t u = 0;
      if (k.format == SAMPLEFORMAT_IEEEFP && k.bits == 32) {
        const float f = static_cast<float>(v);
        std::memcpy(to, &f, 4);
        return;
      }
      if (k.format == SAMPLEFORMAT_IEEEFP) {  // 64 bits; a 16-bit float (refused by the reader) as zero
        if (k.bits == 64) std::memcpy(to, &v, 8);
        else std::memset(to, 0, static_cast<std::size_t>(k.bits / 8));
        return;
      }
      u = static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
      std::memcpy(to, &u, static_cast<std::size_t>(k.bits / 8));  // the host is little-endian
    };
    if (k.tiled) {
      const std::uint32_t tw = 16, th = 16;
      TIFFSetField(t, TIFFTAG_TILEWIDTH, tw);
      TIFFSetField(t, TIFFTAG_TILELENGTH, th);
      std::vector<unsigned char> tile(tw * th * bytes);
      for (std::uint32_t y0 = 0; y0 < h; y0 += th)
        for (std::uint32_t x0 = 0; x0 < w; x0 += tw) {
          // Clearing the buffer keeps pixels of the previous tile out of the part of an edge tile
          // that lies beyond the image.
          std::fill(tile.begin(), tile.end(), 0);
          for (std::uint32_t y = y0; y < std::min(h, y0 + th); ++y)
            for (std::uint32_t x = x0; x < std::min(w, x0 + tw); ++x)
              put(tile.data() + ((y - y0) * tw + (x - x0)) * bytes, values[at + std::size_t(y) * w + x]);
          TIFFWriteTile(t, tile.data(), x0, y0, 0, 0);
        }
    } else {
      TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2);
      std::vector<unsigned char> row(w * bytes);
      for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x)
          for (int s = 0; s < k.samples; ++s) put(row.data() + x * bytes + s * (k.bits / 8), values[at + std::size_t(y) * w + x]);
        TIFFWriteScanline(t, row.data(), y, 0);
      }
    }
    at += std::size_t(w) * h;
    // Ends the page; the next one starts a new directory, hence the tags are set again inside the
    // loop.
    TIFFWriteDirectory(t);
  }
  // Closing comes before reading back, so that everything libtiff holds has reached the file.
  if (t != nullptr) TIFFClose(t);
  std::ifstream in(name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  std::remove(name);
  return out.str();
}

}  // namespace fmttest
