/*
 * Decodes every page of a TIFF into one array of doubles, working in two passes over the same
 * handle. The first pass walks the directories, checks each page's layout and compares it with
 * page 1; the second goes back to each directory, decodes its pixels and writes them at that
 * page's offset. libtiff reaches the bytes through callbacks on a `std::istream`, and its error
 * text is kept per thread so that the exceptions thrown here can quote it. A last sweep over the
 * array marks absent values and refuses -inf.
 */
#pragma once
// The "tiff" reader, through libtiff: a grayscale TIFF of 8, 16 or 32-bit
// unsigned or signed integers or 32 or 64-bit floats, stripped or tiled,
// with any compression libtiff decodes. One page is a 2-D image; several
// pages of one size and kind are the slices of a 3-D volume. A pixel is an
// npy value (x fastest, then y, then the page); NaN and +inf are absent.
//
// Memory: 9 bytes per pixel (GridValues) and a row or tile of the file; a
// stream that cannot seek (standard input) is read whole first.
#include <tiffio.h>

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <istream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "formats/binary_input.h"
#include "formats/grid_options.h"

namespace morsehom {
namespace formats {

// libtiff's last error, for the message; libtiff prints nothing itself.
inline std::string& tiffError() {
  static thread_local std::string last;
  return last;
}

// Installed as libtiff's error handler. Each message replaces the one before, and text past 255
// characters is cut.
inline void keepTiffError(const char*, const char* fmt, va_list ap) {
  char buf[256];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  tiffError() = buf;
}

inline void dropTiffWarning(const char*, const char*, va_list) {}

// libtiff's file operations on a seekable std::istream.
struct TiffStream {
  static tmsize_t read(thandle_t h, void* buf, tmsize_t n) {
    std::istream& in = *static_cast<std::istream*>(h);
    in.read(static_cast<char*>(buf), n);
    const tmsize_t got = static_cast<tmsize_t>(in.gcount());
    // A short read sets eofbit and failbit, which would make later operations on the stream fail.
    // The byte count returned is what tells libtiff that data ran out.
    if (got < n) in.clear();
    return got;
  }
  static tmsize_t write(thandle_t, void*, tmsize_t) { return -1; }
  static toff_t seek(thandle_t h, toff_t off, int whence) {
    std::istream& in = *static_cast<std::istream*>(h);
    // `seekg` does nothing on a stream in a failed state, so the flags go first.
    in.clear();
    const std::ios::seekdir dir = whence == SEEK_SET ? std::ios::beg : whence == SEEK_CUR ? std::ios::cur : std::ios::end;
    // `toff_t` is unsigned; the cast to a signed offset turns a wrapped negative value back into a
    // backward move.
    in.seekg(static_cast<std::streamoff>(off), dir);
    const std::istream::pos_type p = in.tellg();
    return p == std::istream::pos_type(-1) ? static_cast<toff_t>(-1) : static_cast<toff_t>(p);
  }
  // The stream belongs to the caller of `readTiff`, so closing the TIFF leaves it open.
  static int close(thandle_t) { return 0; }
  // Measures by seeking to the end, then puts the position back where libtiff left it.
  static toff_t size(thandle_t h) {
    std::istream& in = *static_cast<std::istream*>(h);
    in.clear();
    const std::istream::pos_type here = in.tellg();
    in.seekg(0, std::ios::end);
    const toff_t end = static_cast<toff_t>(in.tellg());
    in.seekg(here);
    return end;
  }
  // Zero means no mapping is available, so libtiff goes through `read` and `seek`.
  static int map(thandle_t, void**, toff_t*) { return 0; }
  static void unmap(thandle_t, void*, toff_t) {}
};

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

// What a page holds; pages of a volume must agree in all of it.
struct TiffPage {
  std::uint32_t width = 0, height = 0;
  std::uint16_t bits = 1, samples = 1, format = SAMPLEFORMAT_UINT, photometric = PHOTOMETRIC_MINISBLACK;
  std::uint16_t compression = COMPRESSION_NONE;

  // Compression and photometric are not compared: each page is decoded under its own directory,
  // and `tiffSample` depends on format and bits alone. `samples` needs no test, since `tiffPage`
  // lets only 1 through.
  bool sameKind(const TiffPage& o) const {
    return width == o.width && height == o.height && bits == o.bits && format == o.format;
  }
  std::string kind() const {
    const char* f = format == SAMPLEFORMAT_IEEEFP ? "float" : format == SAMPLEFORMAT_INT ? "signed" : "unsigned";
    return std::to_string(width) + " x " + std::to_string(height) + " " + std::to_string(bits) + "-bit " + f;
  }
};

// Reads the current directory; `index` serves only the messages, where pages count from 1. What it
// returns has whole-byte samples of a kind `tiffSample` knows, and both later steps rely on that.
inline TiffPage tiffPage(TIFF* t, std::uint32_t index) {
  TiffPage p;
  // A missing size tag leaves the field at 0, which the empty-image test then catches.
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &p.width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &p.height);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &p.bits);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &p.samples);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &p.format);
  TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &p.compression);
  // Photometric has no libtiff default, so a page without the tag is taken as plain grayscale.
  if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &p.photometric)) p.photometric = PHOTOMETRIC_MINISBLACK;
  const std::string page = "page " + std::to_string(index + 1) + ": ";
  if (p.width == 0 || p.height == 0) throw FormatError(page + "the image is empty");
  if (p.samples != 1)
    throw FormatError(page + "an unsupported TIFF kind: " + std::to_string(p.samples) +
                      " samples per pixel (colour or alpha); only grayscale is read");
  if (p.photometric == PHOTOMETRIC_PALETTE)
    throw FormatError(page + "an unsupported TIFF kind: a palette image; only grayscale is read");
  const bool integer = p.format == SAMPLEFORMAT_UINT || p.format == SAMPLEFORMAT_INT;
  const bool ok = (integer && (p.bits == 8 || p.bits == 16 || p.bits == 32)) ||
                  (p.format == SAMPLEFORMAT_IEEEFP && (p.bits == 32 || p.bits == 64));
  if (!ok)
    throw FormatError(page + "an unsupported TIFF kind: " + std::to_string(p.bits) + "-bit samples of format " +
                      std::to_string(p.format) + "; only 8, 16 or 32-bit integers and 32 or 64-bit floats are read");
  return p;
}

// One sample, in the host's byte order (libtiff has swapped it).
inline double tiffSample(const unsigned char* s, const TiffPage& p) {
  // Format and bits make one key, unique because bits stay below 100: unsigned 8-bit is 108,
  // signed 16-bit 216. The 64-bit float, 364, is what reaches `default`. Samples are copied with
  // `memcpy` because `s` need not be aligned for the wider types.
  switch (p.format * 100 + p.bits) {
    case SAMPLEFORMAT_UINT * 100 + 8: return s[0];
    case SAMPLEFORMAT_INT * 100 + 8: return static_cast<std::int8_t>(s[0]);
    case SAMPLEFORMAT_UINT * 100 + 16: { std::uint16_t v; std::memcpy(&v, s, 2); return v; }
    case SAMPLEFORMAT_INT * 100 + 16: { std::int16_t v; std::memcpy(&v, s, 2); return v; }
    case SAMPLEFORMAT_UINT * 100 + 32: { std::uint32_t v; std::memcpy(&v, s, 4); return v; }
    case SAMPLEFORMAT_INT * 100 + 32: { std::int32_t v; std::memcpy(&v, s, 4); return v; }
    case SAMPLEFORMAT_IEEEFP * 100 + 32: { float v; std::memcpy(&v, s, 4); return v; }
    default: { double v; std::memcpy(&v, s, 8); return v; }
  }
}

// The pixels of the current page into `values` at `base` (row-major, x
// fastest), from its strips or its tiles.
inline void readTiffPage(TIFF* t, const TiffPage& p, std::uint32_t index, std::vector<double>& values,
                         std::size_t base) {
  const std::size_t bytes = p.bits / 8;
  const std::string page = "page " + std::to_string(index + 1) + ": ";
  auto failed = [&](const char* what) {
    return FormatError(page + "the " + what + " cannot be read (" +
                       (tiffError().empty() ? std::string("cut short or corrupt") : tiffError()) + ")");
  };
  if (TIFFIsTiled(t)) {
    std::uint32_t tw = 0, th = 0;
    TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(t, TIFFTAG_TILELENGTH, &th);
    const tmsize_t size = TIFFTileSize(t);
    // The loops below index up to tw * th samples, so a smaller buffer would be read past its end.
    if (tw == 0 || th == 0 || size <= 0 || static_cast<std::uint64_t>(size) < std::uint64_t(tw) * th * bytes)
      throw failed("tile layout");
    std::vector<unsigned char> tile(static_cast<std::size_t>(size));
    for (std::uint32_t y0 = 0; y0 < p.height; y0 += th)
      for (std::uint32_t x0 = 0; x0 < p.width; x0 += tw) {
        if (TIFFReadTile(t, tile.data(), x0, y0, 0, 0) < 0) throw failed("tile");
        // Tiles at the right and bottom edges are stored full size, and their overhang is skipped.
        // With width 10 and 4 x 4 tiles, the tile at x0 = 8 gives only x = 8 and 9. Rows inside a
        // tile are tw samples apart: for 16-bit pixel (9, 5), the tile starts at (8, 4) and the
        // offset is (1 * 4 + 1) * 2 = 10 bytes.
        for (std::uint32_t y = y0; y < y0 + th && y < p.height; ++y)
          for (std::uint32_t x = x0; x < x0 + tw && x < p.width; ++x)
            values[base + std::size_t(y) * p.width + x] =
                tiffSample(tile.data() + ((std::size_t(y - y0) * tw) + (x - x0)) * bytes, p);
      }
    return;
  }
  const tmsize_t size = TIFFScanlineSize(t);
  if (size <= 0 || static_cast<std::uint64_t>(size) < std::uint64_t(p.width) * bytes) throw failed("row layout");
  std::vector<unsigned char> row(static_cast<std::size_t>(size));
  // Rows are taken in increasing order, as compressed strips generally cannot be entered at an
  // arbitrary row.
  for (std::uint32_t y = 0; y < p.height; ++y) {
    if (TIFFReadScanline(t, row.data(), y, 0) < 0) throw failed("rows");
    for (std::uint32_t x = 0; x < p.width; ++x)
      values[base + std::size_t(y) * p.width + x] = tiffSample(row.data() + std::size_t(x) * bytes, p);
  }
}

}  // namespace formats

inline GridValues<double> readTiff(std::istream& given, const GridOptions& opt) {
  using namespace formats;
  std::istringstream whole;
  std::istream* in = &given;
  std::int64_t size = bytesLeft(given);
  if (size < 0) {  // a pipe: libtiff seeks
    whole.str(readAll(given));
    in = &whole;
    size = static_cast<std::int64_t>(whole.rdbuf()->in_avail());
  }
  if (in->peek() == std::char_traits<char>::eof()) throw FormatError("the file is empty");
  TIFFSetErrorHandler(keepTiffError);
  TIFFSetWarningHandler(dropTiffWarning);
  // Otherwise a message from an earlier file on this thread could turn up in this one's errors.
  tiffError().clear();
  // Mode "rm" is read-only without memory mapping. `t` is declared after `whole`, so the handle is
  // closed before the stream it reads from is destroyed, also when an exception leaves the
  // function.
  std::unique_ptr<TIFF, TiffCloser> t(TIFFClientOpen("input", "rm", static_cast<thandle_t>(in), TiffStream::read,
                                                     TiffStream::write, TiffStream::seek, TiffStream::close,
                                                     TiffStream::size, TiffStream::map, TiffStream::unmap));
  if (t == nullptr) throw FormatError("not a TIFF file, or cut short before its directory (" + tiffError() + ")");
  // Every page's kind first: the volume is planned before any pixel is read.
  std::vector<TiffPage> pages;
  // Opening has already loaded the first directory, so the page is recorded before moving to the
  // next.
  do {
    pages.push_back(tiffPage(t.get(), static_cast<std::uint32_t>(pages.size())));
    if (!pages.back().sameKind(pages.front()))
      throw FormatError("page " + std::to_string(pages.size()) + " is " + pages.back().kind() + ", page 1 " +
                        pages.front().kind() + ": the pages of a volume must agree");
  } while (TIFFReadDirectory(t.get()));
  const TiffPage& first = pages.front();
  GridValues<double> g;
  g.onVertices = opt.onVertices;
  g.extents = {static_cast<long>(first.width), static_cast<long>(first.height)};
  if (pages.size() > 1) g.extents.push_back(static_cast<long>(pages.size()));
  std::uint64_t count = std::uint64_t(first.width) * first.height * pages.size(), need = 0;
  // uncompressed pixels must be in the file
  bool plain = true;
  for (const TiffPage& p : pages) plain = plain && p.compression == COMPRESSION_NONE;
  // Compressed pages have no size to predict, so one of them turns this test off. Three 100 x 50
  // pages of 16 bits need 15000 * 2 = 30000 bytes; a smaller file is refused before the array is
  // allocated.
  if (plain && mulFits(count, first.bits / 8, need) && need > static_cast<std::uint64_t>(size))
    throw FormatError("the header announces " + std::to_string(count) + " pixels (" + std::to_string(need) +
                      " bytes), the file holds " + std::to_string(size) + ": it is cut short or its header is wrong");
  planGrid(g.extents, opt.onVertices);
  g.values.resize(static_cast<std::size_t>(count));
  const std::size_t perPage = std::size_t(first.width) * first.height;
  for (std::size_t k = 0; k < pages.size(); ++k) {
    // The first pass moved past page 1, so each directory is selected again before its pixels are
    // decoded.
    if (!TIFFSetDirectory(t.get(), static_cast<tdir_t>(k))) throw FormatError("page " + std::to_string(k + 1) + " cannot be read");
    readTiffPage(t.get(), pages[k], static_cast<std::uint32_t>(k), g.values, k * perPage);
  }
  // the rule of GridFiller, in place: NaN and +inf absent, -inf refused
  for (std::size_t k = 0; k < g.values.size(); ++k) {
    double& v = g.values[k];
    if (std::isnan(v) || v == HUGE_VAL) {
      // The mask is created at the first absent pixel, with every entry 1; it stays empty when no
      // pixel is absent.
      if (g.present.empty()) g.present.assign(g.values.size(), 1);
      g.present[k] = 0;
      v = 0;
    } else if (v == -HUGE_VAL) {
      throw FormatError("pixel " + std::to_string(k) + " is -inf");
    }
    v += 0.0;  // -0 is 0
  }
  return g;
}

}  // namespace morsehom
