#pragma once
// The header DIPHA's binary files start with: a magic number and a file type,
// both little-endian 64-bit integers.
#include <cstdint>
#include <istream>
#include <string>

#include "formats/binary_input.h"

namespace morsehom {
namespace formats {

constexpr std::int64_t kDiphaMagic = 8067171840;
constexpr std::int64_t kDiphaImageData = 1;
constexpr std::int64_t kDiphaDistanceMatrix = 7;

inline std::string diphaTypeName(std::int64_t type) {
  switch (type) {
    case kDiphaImageData: return "image data (1)";
    case 2: return "a persistence diagram (2)";
    case kDiphaDistanceMatrix: return "a distance matrix (7)";
    case 8: return "a sparse distance matrix (8)";
    default: return "type " + std::to_string(type);
  }
}

// Refuses any file but a DIPHA file of the type wanted.
inline void readDiphaHeader(std::istream& in, std::int64_t wantType) {
  unsigned char b[8];
  in.read(reinterpret_cast<char*>(b), 8);
  if (in.gcount() != 8) throw FormatError("too short for a DIPHA file");
  if (decodeInt64(b) != kDiphaMagic) throw FormatError("not a DIPHA file (no magic number 8067171840 at its start)");
  const std::int64_t type = readInt64(in, "file type");
  if (type != wantType)
    throw FormatError("a DIPHA file of " + diphaTypeName(type) + ", not " + diphaTypeName(wantType));
}

}  // namespace formats
}  // namespace morsehom
