#pragma once
// Numbers read off a stream as `in >> x` reads them, but fast: a plain
// decimal token (sign, digits, point, exponent) followed by white space is
// converted in place; any other token is handed to a string stream, so that
// it reads exactly as formatted extraction would, leftovers included. A full
// matrix of a few thousand rows is millions of numbers.
#include <cctype>
#include <charconv>
#include <cstddef>
#include <istream>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>

namespace morsehom {

class NumberReader {
 public:
  explicit NumberReader(std::istream& in) : in_(in), buf_(in.rdbuf()) {}

  // False where `in >> x` would fail; x is then meaningless and nothing more
  // should be read.
  bool next(double& x) {
    if (!pending_.empty()) return fromPending(x);
    if (buf_ == nullptr) return false;
    int c = buf_->sgetc();
    while (c != std::char_traits<char>::eof() && std::isspace(c)) c = buf_->snextc();
    if (c == std::char_traits<char>::eof()) {
      in_.setstate(std::ios::eofbit | std::ios::failbit);
      return false;
    }
    std::size_t len = 0;
    bool longToken = false;
    token_.clear();
    while (c != std::char_traits<char>::eof() && !std::isspace(c)) {
      if (len < sizeof(small_))
        small_[len++] = static_cast<char>(c);
      else {
        if (!longToken) token_.assign(small_, len);
        longToken = true;
        token_.push_back(static_cast<char>(c));
      }
      c = buf_->snextc();
    }
    if (!longToken && plain(small_, len)) {
      const char* first = small_[0] == '+' ? small_ + 1 : small_;
      const auto r = std::from_chars(first, small_ + len, x);
      if (r.ec == std::errc() && r.ptr == small_ + len) return true;
    }
    if (!longToken) token_.assign(small_, len);
    pending_ = token_;
    return fromPending(x);
  }

 private:
  std::istream& in_;
  std::streambuf* buf_;
  char small_[64];
  std::string token_, pending_;

  // [+-] digits [. digits] [(e|E) [+-] digits], with a digit before or after the point.
  static bool plain(const char* s, std::size_t n) {
    std::size_t i = 0;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    if (i < n && s[i] == '.') {
      ++i;
      while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
      ++i;
      if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
      std::size_t e = 0;
      while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++e;
      if (e == 0) return false;
    }
    return i == n;
  }

  // The token as formatted extraction reads it; what it leaves is read next.
  bool fromPending(double& x) {
    std::istringstream s(pending_);
    if (!(s >> x)) {
      pending_.clear();
      in_.setstate(std::ios::failbit);
      return false;
    }
    const std::streampos at = s.tellg();
    if (at < 0 || static_cast<std::size_t>(at) >= pending_.size())
      pending_.clear();
    else
      pending_.erase(0, static_cast<std::size_t>(at));
    return true;
  }
};

}  // namespace morsehom
