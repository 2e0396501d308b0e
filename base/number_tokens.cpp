// The floating-point tokens, compiled once: their conversion is heavy and
// every reader of numbers takes it in.
#include "base/number_tokens.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <string>

namespace morsehom {

double NumberTokens::floating(std::ios::iostate& err) {
  std::streambuf* sb = in.rdbuf();
  text.clear();
  int c = sb->sgetc();
  if (c == '-' || c == '+') {
    text += static_cast<char>(c);
    c = sb->snextc();
  }
  bool mantissa = false, point = false, sci = false;
  while (!eof(c) && c == '0') {  // leading zeros count once
    if (!mantissa) {
      text += '0';
      mantissa = true;
    }
    c = sb->snextc();
  }
  while (!eof(c)) {
    if (digit(c)) {
      text += static_cast<char>(c);
      mantissa = true;
    } else if (c == '.' && !point && !sci) {
      text += '.';
      point = true;
    } else if ((c == 'e' || c == 'E') && !sci && mantissa) {
      text += 'e';
      sci = true;
      c = sb->snextc();
      if (eof(c)) break;
      if (c != '+' && c != '-') continue;
      text += static_cast<char>(c);
    } else {
      break;
    }
    c = sb->snextc();
  }
  // a short run of digits: the value is the integer itself
  const std::size_t first = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (!point && !sci && text.size() > first && text.size() - first <= 15) {
    double x = 0;
    for (std::size_t i = first; i < text.size(); ++i) x = x * 10 + (text[i] - '0');
    return text[0] == '-' ? -x : x;
  }
  // from_chars rounds as strtod does and is faster; whatever it does not
  // take whole (out of range, malformed) is left to strtod's answer.
  const char* s = text.c_str();
  const char* last = s + text.size();
  double quick = 0;
  const auto r = std::from_chars(s + (text[0] == '+' ? 1 : 0), last, quick);
  if (r.ec == std::errc() && r.ptr == last) return quick;
  char* end = nullptr;
  const int saved = errno;
  const double x = std::strtod(s, &end);
  errno = saved;
  if (end == s || *end != '\0') {
    err |= std::ios::failbit;
    return 0.0;
  }
  if (x == std::numeric_limits<double>::infinity()) {
    err |= std::ios::failbit;
    return std::numeric_limits<double>::max();
  }
  if (x == -std::numeric_limits<double>::infinity()) {
    err |= std::ios::failbit;
    return -std::numeric_limits<double>::max();
  }
  return x;
}

}  // namespace morsehom
