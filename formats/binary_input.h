#pragma once
// What the binary formats share: little- or big-endian numbers from a stream,
// the check that a header's sizes fit the bytes the file holds (before
// anything is allocated for them), and values read in blocks.
#include <cstdint>
#include <cstring>
#include <istream>
#include <string>
#include <vector>

#include "base/memory_budget.h"
#include "formats/text_tokens.h"

namespace morsehom {
namespace formats {

// Bytes between the read position and the end of a seekable stream; -1 for
// a pipe.
inline std::int64_t bytesLeft(std::istream& in) {
  const std::istream::pos_type here = in.tellg();
  if (here == std::istream::pos_type(-1)) {
    in.clear();
    return -1;
  }
  in.seekg(0, std::ios::end);
  const std::istream::pos_type end = in.tellg();
  in.seekg(here);
  if (end == std::istream::pos_type(-1) || !in) {
    in.clear();
    in.seekg(here);
    return -1;
  }
  return static_cast<std::int64_t>(end - here);
}

// A header announcing `count` values of `size` bytes: refused at once when
// the file is shorter (a pipe is found out while reading, in blocks). False
// for bytes past the data, which the caller names. `claim` says who
// announces what, "the header announces 8 values".
inline bool dataFits(std::istream& in, std::uint64_t count, std::uint64_t size, const std::string& claim) {
  std::uint64_t need = 0;
  if (!mulFits(count, size, need)) throw FormatError(claim + ", more than any file holds");
  const std::int64_t left = bytesLeft(in);
  if (left < 0) return true;
  if (static_cast<std::uint64_t>(left) < need)
    throw FormatError(claim + " (" + std::to_string(need) + " bytes), the file holds " + std::to_string(left) +
                      " for them: it is cut short, or its size is not what was announced");
  return static_cast<std::uint64_t>(left) == need;
}

inline std::uint64_t decodeUnsigned(const unsigned char* p, int size, bool big) {
  std::uint64_t u = 0;
  for (int k = 0; k < size; ++k) u |= std::uint64_t(p[big ? size - 1 - k : k]) << (8 * k);
  return u;
}

inline std::int64_t decodeInt64(const unsigned char* p) {
  return static_cast<std::int64_t>(decodeUnsigned(p, 8, false));
}

inline double decodeDouble(const unsigned char* p, bool big = false) {
  const std::uint64_t u = decodeUnsigned(p, 8, big);
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}

inline float decodeFloat(const unsigned char* p, bool big = false) {
  const std::uint32_t u = static_cast<std::uint32_t>(decodeUnsigned(p, 4, big));
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Little-endian 64-bit header fields; `what` names the field in the message.
inline std::int64_t readInt64(std::istream& in, const char* what) {
  unsigned char b[8];
  in.read(reinterpret_cast<char*>(b), 8);
  if (in.gcount() != 8) throw FormatError(std::string("the file is cut short in its header (") + what + ")");
  return decodeInt64(b);
}

// `count` values of `size` bytes, a block at a time, each handed to
// `use(pointer, index)`; a short read says how many values were there.
template <class Use>
void forEachValue(std::istream& in, std::uint64_t count, std::size_t size, Use use) {
  constexpr std::uint64_t kBlock = 8192;
  std::vector<unsigned char> block(size * kBlock);
  std::uint64_t done = 0;
  while (done < count) {
    const std::uint64_t now = count - done < kBlock ? count - done : kBlock;
    in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(now * size));
    const std::uint64_t got = static_cast<std::uint64_t>(in.gcount()) / size;
    if (got < now)
      throw FormatError("the data is cut short: " + std::to_string(count) + " values announced, " +
                        std::to_string(done + got) + " there");
    for (std::uint64_t k = 0; k < now; ++k) use(block.data() + k * size, done + k);
    done += now;
  }
}

inline void checkNothingAfter(std::istream& in) {
  if (in.peek() != std::char_traits<char>::eof()) throw FormatError("bytes after the last value");
}

}  // namespace formats
}  // namespace morsehom
