#pragma once
// The "npy" reader: a NumPy .npy array (format versions 1 to 3) of bool,
// signed or unsigned integers or float32/64, in either byte order, C or
// Fortran order, 1 to 4 axes. Values become births; NaN and +inf mark an
// absent cell.
//
// A C-order array has its last axis fastest: its axes are handed over in
// reverse, so the values stay in file order (persistence does not depend
// on the order of the axes).
//
// Memory: 9 bytes per value (GridValues), read in blocks.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <istream>
#include <limits>
#include <string>
#include <vector>

#include "formats/binary_input.h"
#include "formats/grid_options.h"
#include "formats/text_tokens.h"

namespace morsehom {

namespace formats {

struct NpyHeader {
  char kind = 0;         // 'b' bool, 'i' signed, 'u' unsigned, 'f' float
  int size = 0;          // bytes per value
  bool bigEndian = false;
  bool fortran = false;
  std::vector<long> shape;
};

// The header dictionary, a Python literal such as
// {'descr': '<f8', 'fortran_order': False, 'shape': (3, 4), }
class DictParser {
 public:
  explicit DictParser(const std::string& s) : s_(s) {}

  NpyHeader parse() {
    NpyHeader h;
    bool sawDescr = false, sawOrder = false, sawShape = false;
    expect('{');
    while (true) {
      skip();
      if (peek() == '}') break;
      const std::string key = quoted();
      expect(':');
      skip();
      if (key == "descr") {
        descr(quoted(), h);
        sawDescr = true;
      } else if (key == "fortran_order") {
        h.fortran = boolean();
        sawOrder = true;
      } else if (key == "shape") {
        shape(h);
        sawShape = true;
      } else {
        fail("unknown key '" + key + "'");
      }
      skip();
      if (peek() == ',') {
        ++p_;
        continue;
      }
      skip();
      if (peek() != '}') fail("expected ',' or '}'");
    }
    if (!sawDescr || !sawOrder || !sawShape) fail("'descr', 'fortran_order' and 'shape' are all needed");
    return h;
  }

 private:
  const std::string& s_;
  std::size_t p_ = 0;

  [[noreturn]] void fail(const std::string& why) const { throw FormatError("the .npy header is malformed: " + why); }
  void skip() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\n' || s_[p_] == '\r')) ++p_;
  }
  char peek() const { return p_ < s_.size() ? s_[p_] : '\0'; }
  void expect(char c) {
    skip();
    if (peek() != c) fail(std::string("expected '") + c + "'");
    ++p_;
  }
  std::string quoted() {
    skip();
    const char q = peek();
    if (q != '\'' && q != '"') fail("expected a quoted string");
    const std::size_t end = s_.find(q, p_ + 1);
    if (end == std::string::npos) fail("unterminated string");
    std::string r = s_.substr(p_ + 1, end - p_ - 1);
    p_ = end + 1;
    return r;
  }
  bool boolean() {
    if (s_.compare(p_, 4, "True") == 0) {
      p_ += 4;
      return true;
    }
    if (s_.compare(p_, 5, "False") == 0) {
      p_ += 5;
      return false;
    }
    fail("fortran_order is neither True nor False");
  }
  void shape(NpyHeader& h) {
    expect('(');
    h.shape.clear();
    while (true) {
      skip();
      if (peek() == ')') {
        ++p_;
        break;
      }
      long v = 0;
      bool digits = false;
      while (p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9') {
        if (v > (1L << 40)) fail("an extent is too large");
        v = v * 10 + (s_[p_] - '0');
        ++p_;
        digits = true;
      }
      if (!digits) fail("an extent is not a whole number");
      skip();
      if (peek() == 'L') ++p_;  // written by Python 2
      h.shape.push_back(v);
      skip();
      if (peek() == ',') {
        ++p_;
      } else if (peek() != ')') {
        fail("expected ',' or ')' in the shape");
      }
    }
  }
  void descr(const std::string& d, NpyHeader& h) {
    if (d.size() < 2) fail("data type '" + d + "' is not one this reader takes");
    const char order = d[0];
    if (order == '>') {
      h.bigEndian = true;
    } else if (order != '<' && order != '|' && order != '=') {
      fail("data type '" + d + "' is not one this reader takes");
    }
    h.kind = d[1];
    const std::string size = d.substr(2);
    h.size = size == "1" ? 1 : size == "2" ? 2 : size == "4" ? 4 : size == "8" ? 8 : 0;
    const bool ok = (h.kind == 'b' && h.size == 1) || ((h.kind == 'i' || h.kind == 'u') && h.size != 0) ||
                    (h.kind == 'f' && (h.size == 4 || h.size == 8));
    if (!ok)
      fail("data type '" + d + "' is not one this reader takes (bool, integers, float32 or float64)");
    if (h.size == 1) h.bigEndian = false;
  }
};

inline double npyValue(const unsigned char* p, const NpyHeader& h) {
  unsigned char b[8];
  for (int k = 0; k < h.size; ++k) b[k] = h.bigEndian ? p[h.size - 1 - k] : p[k];  // now little-endian
  std::uint64_t u = 0;
  for (int k = h.size - 1; k >= 0; --k) u = (u << 8) | b[k];
  switch (h.kind) {
    case 'b':
      return u != 0 ? 1.0 : 0.0;
    case 'u':
      return static_cast<double>(u);
    case 'i': {
      const int bits = 8 * h.size;
      if (bits < 64 && (u >> (bits - 1)) != 0) u |= ~std::uint64_t(0) << bits;  // sign extension
      return static_cast<double>(static_cast<std::int64_t>(u));
    }
    default:
      if (h.size == 4) {
        std::uint32_t w = static_cast<std::uint32_t>(u);
        float f;
        std::memcpy(&f, &w, 4);
        return static_cast<double>(f);
      } else {
        double d;
        std::memcpy(&d, &u, 8);
        return d;
      }
  }
}

inline bool readExactly(std::istream& in, char* to, std::size_t n) {
  in.read(to, static_cast<std::streamsize>(n));
  return static_cast<std::size_t>(in.gcount()) == n;
}

// The bytes left in the stream: by seeking where it can, else by reading
// them (a pipe), which only a refused file does, and no further than `need`.
inline std::uint64_t bytesLeft(std::istream& in, std::uint64_t need) {
  const std::istream::pos_type here = in.tellg();
  if (here != std::istream::pos_type(-1) && in.seekg(0, std::ios::end)) {
    const std::istream::pos_type end = in.tellg();
    in.seekg(here);
    if (end != std::istream::pos_type(-1) && end >= here) return static_cast<std::uint64_t>(end - here);
  }
  in.clear();
  std::uint64_t n = 0;
  while (n < need && in.ignore(1 << 20)) n += static_cast<std::uint64_t>(in.gcount());
  return n + (in ? 0 : static_cast<std::uint64_t>(in.gcount()));
}

// A header that declares more values than the file holds is a bad file,
// whatever the memory such an array would take.
[[noreturn]] inline void declaresMore(std::uint64_t declared, bool beyond, std::uint64_t held, bool cut) {
  throw FormatError("the header declares " + std::string(beyond ? "more than " : "") + std::to_string(declared) +
                    " values, the file holds " + std::to_string(held) + (cut ? " (the data is cut short)" : ""));
}

// The values of an array of this header's type and shape (its first axis
// the slowest unless in Fortran order), refused at once when the file is
// shorter than they are; `claim` names who announces the values ("the
// header announces") and `what` the whole in messages.
inline GridValues<double> readGridValues(std::istream& in, const NpyHeader& h, const GridOptions& opt,
                                         const std::string& claim, const char* what) {
  GridValues<double> g;
  g.onVertices = opt.onVertices;
  g.extents.assign(h.shape.begin(), h.shape.end());
  if (!h.fortran) std::reverse(g.extents.begin(), g.extents.end());
  std::uint64_t count = 1;
  for (long e : g.extents)
    if (!mulFits(count, static_cast<std::uint64_t>(e), count))
      throw FormatError(claim + " more values than any file holds");
  if (!dataFits(in, count, static_cast<std::uint64_t>(h.size), claim + " " + std::to_string(count) + " values"))
    throw FormatError(std::string("bytes after the last value of the ") + what);
  planGrid(g.extents, opt.onVertices);
  GridFiller fill(g, static_cast<std::size_t>(count));
  forEachValue(in, count, static_cast<std::size_t>(h.size),
               [&](const unsigned char* p, std::uint64_t) { fill.add(npyValue(p, h)); });
  if (in.peek() != std::char_traits<char>::eof())
    throw FormatError(std::string("bytes after the last value of the ") + what);
  return g;
}

}  // namespace formats

// fortranOrder (if given): whether the array is in Fortran order, its first
// axis the grid's first.
inline GridValues<double> readNpy(std::istream& in, const GridOptions& opt, bool* fortranOrder = nullptr) {
  using namespace formats;
  char magic[10];
  if (!readExactly(in, magic, 8)) throw FormatError("too short for a .npy file");
  if (std::memcmp(magic, "\x93NUMPY", 6) != 0) throw FormatError("not a .npy file (no \\x93NUMPY at its start)");
  const int major = static_cast<unsigned char>(magic[6]);
  if (major < 1 || major > 3) throw FormatError(".npy format version " + std::to_string(major) + " is not 1, 2 or 3");
  std::uint32_t headerLen = 0;
  unsigned char len[4];
  const int lenBytes = major == 1 ? 2 : 4;
  if (!readExactly(in, reinterpret_cast<char*>(len), static_cast<std::size_t>(lenBytes)))
    throw FormatError("the .npy header is cut short");
  for (int k = lenBytes - 1; k >= 0; --k) headerLen = (headerLen << 8) | len[k];
  if (headerLen > (1u << 20)) throw FormatError("the .npy header is malformed: it claims " + std::to_string(headerLen) + " bytes");
  std::string header(headerLen, '\0');
  if (!readExactly(in, &header[0], headerLen)) throw FormatError("the .npy header is cut short");
  const NpyHeader h = DictParser(header).parse();
  if (fortranOrder != nullptr) *fortranOrder = h.fortran;
  if (h.shape.empty() || h.shape.size() > 4)
    throw FormatError("an array of " + std::to_string(h.shape.size()) + " axes: this reader takes 1 to 4");
  for (long e : h.shape)
    if (e == 0) throw FormatError("the array is empty (an axis of length 0)");
  GridValues<double> g;
  g.onVertices = opt.onVertices;
  g.extents.assign(h.shape.begin(), h.shape.end());
  if (!h.fortran) std::reverse(g.extents.begin(), g.extents.end());
  std::uint64_t count = 1;
  bool beyond = false;  // more than 2^64 - 1
  for (long e : g.extents)
    if (!mulFits(count, static_cast<std::uint64_t>(e), count)) beyond = true;
  if (beyond) count = std::numeric_limits<std::uint64_t>::max();
  try {
    planGrid(g.extents, opt.onVertices);
  } catch (const MemoryBudgetExceeded&) {
    std::uint64_t need = 0;
    if (!mulFits(count, static_cast<std::uint64_t>(h.size), need)) need = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t held = bytesLeft(in, need) / static_cast<std::uint64_t>(h.size);
    if (beyond || held < count) declaresMore(count, beyond, held, false);
    throw;
  }
  GridFiller fill(g, static_cast<std::size_t>(count));
  // read a block at a time, converted on the threads; of a block cut short
  // the whole steps of 8192 values are taken first, as a value's fault
  // (-inf) before the cut is told before the cut is
  constexpr std::uint64_t kStep = 8192, kBlock = 128 * kStep;
  const std::uint64_t size = static_cast<std::uint64_t>(h.size);
  std::vector<unsigned char> block(static_cast<std::size_t>(size * std::min(kBlock, count)));
  std::uint64_t done = 0;
  const auto take = [&](std::uint64_t n) {
    fill.addMany(static_cast<std::size_t>(n), [&](std::size_t k) { return npyValue(block.data() + k * size, h); });
    done += n;
  };
  while (done < count) {
    const std::uint64_t now = std::min<std::uint64_t>(kBlock, count - done);
    if (!readExactly(in, reinterpret_cast<char*>(block.data()), now * size)) {
      const std::uint64_t got = static_cast<std::uint64_t>(in.gcount()) / size;
      take(got / kStep * kStep);
      declaresMore(count, false, done + got % kStep, true);
    }
    take(now);
  }
  if (in.peek() != std::char_traits<char>::eof()) throw FormatError("bytes after the last value of the array");
  return g;
}

}  // namespace morsehom
