#pragma once
// The options of a raw volume, whose file holds nothing but the values:
// its shape (as NumPy writes it, the slowest axis first), the type of a
// value and the byte order.
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace morsehom {

struct RawOptions {
  std::vector<long> shape;  // slowest axis first
  char kind = 0;            // 'i' signed, 'u' unsigned, 'f' float
  int size = 0;             // bytes per value
  bool bigEndian = false;
};

namespace formats {

// "256,256,256" (or with 'x' between): 1 to 4 positive extents.
inline bool parseRawShape(const std::string& v, std::vector<long>& out) {
  out.clear();
  std::size_t i = 0;
  while (i <= v.size()) {
    std::size_t j = v.find_first_of(",x", i);
    if (j == std::string::npos) j = v.size();
    const std::string part = v.substr(i, j - i);
    if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    const long e = std::strtol(part.c_str(), nullptr, 10);
    if (errno != 0 || e <= 0) return false;
    out.push_back(e);
    i = j + 1;
  }
  return !out.empty() && out.size() <= 4;
}

// uint8 .. uint64, int8 .. int64, float32, float64.
inline bool parseRawDtype(const std::string& v, RawOptions& o) {
  static const struct {
    const char* name;
    char kind;
    int size;
  } kTypes[] = {{"uint8", 'u', 1},  {"uint16", 'u', 2},  {"uint32", 'u', 4},   {"uint64", 'u', 8},
                {"int8", 'i', 1},   {"int16", 'i', 2},   {"int32", 'i', 4},    {"int64", 'i', 8},
                {"float32", 'f', 4}, {"float64", 'f', 8}};
  for (const auto& t : kTypes)
    if (v == t.name) {
      o.kind = t.kind;
      o.size = t.size;
      return true;
    }
  return false;
}

}  // namespace formats
}  // namespace morsehom
