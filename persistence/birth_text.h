#pragma once
// A birth or death as the result files write it.
#include <charconv>
#include <cmath>
#include <string>
#include <type_traits>

namespace morsehom {

// Shortest text that reads back as the same value.
template <class BT>
std::string birthText(const BT& v) {
  if constexpr (std::is_floating_point<BT>::value) {
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    if (std::isnan(v)) return "nan";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
  } else {
    return std::to_string(v);
  }
}

// The same text appended to `out`, with no string of its own: the Betti
// file writes one per row, millions of them.
template <class BT>
void appendBirthText(std::string& out, const BT& v) {
  if constexpr (std::is_floating_point<BT>::value) {
    if (std::isinf(v) || std::isnan(v)) {
      out += birthText(v);
      return;
    }
  }
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

}  // namespace morsehom
