#pragma once
// Numbers read from a stream exactly as `in >> x` reads them (a stream in the
// classic locale with the default flags: the same characters consumed, the
// same value, the same eof and fail bits), without the formatted-input
// machinery per token: the readers of large simplicial files and of full
// distance matrices spend most of their time here. A stream with other flags
// or another locale goes through operator>> itself.
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <ios>
#include <istream>
#include <limits>
#include <locale>
#include <streambuf>
#include <string>

namespace morsehom {

// The get area of any stream buffer: its protected members, reached through
// a derived class's pointers to them.
struct GetArea : std::streambuf {
  static const char* next(std::streambuf* b) { return (b->*&GetArea::gptr)(); }
  static const char* end(std::streambuf* b) { return (b->*&GetArea::egptr)(); }
  static void bump(std::streambuf* b, int n) { (b->*&GetArea::gbump)(n); }
};

class NumberTokens {
 public:
  explicit NumberTokens(std::istream& in)
      : in(in),
        fast(in.rdbuf() != nullptr && in.flags() == (std::ios::skipws | std::ios::dec) &&
             in.getloc() == std::locale::classic()) {}

  bool read(long& v) {
    if (!fast) return static_cast<bool>(in >> v);
    if (!enter()) return false;
    std::ios::iostate err = std::ios::goodbit;
    v = integer(err);
    return leave(err);
  }

  // Through a long, clamped to int with failbit, as the stream does.
  bool read(int& v) {
    if (!fast) return static_cast<bool>(in >> v);
    if (!enter()) return false;
    std::ios::iostate err = std::ios::goodbit;
    const long l = integer(err);
    if (l < std::numeric_limits<int>::min()) {
      err |= std::ios::failbit;
      v = std::numeric_limits<int>::min();
    } else if (l > std::numeric_limits<int>::max()) {
      err |= std::ios::failbit;
      v = std::numeric_limits<int>::max();
    } else {
      v = static_cast<int>(l);
    }
    return leave(err);
  }

  bool read(double& v) {
    if (!fast) return static_cast<bool>(in >> v);
    if (!enter()) return false;
    std::ios::iostate err = std::ios::goodbit;
    v = floating(err);
    return leave(err);
  }

 private:
  using Traits = std::char_traits<char>;
  std::istream& in;
  const bool fast;
  std::string text;  // the characters of a floating-point token

  static bool space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
  static bool digit(int c) { return c >= '0' && c <= '9'; }
  static bool eof(int c) { return c == Traits::eof(); }

  // The sentry: a stream not good fails at once; a tied stream is flushed;
  // leading white space is skipped, and running out while skipping sets eof
  // and fail.
  bool enter() {
    if (!in.good()) {
      in.setstate(std::ios::failbit);
      return false;
    }
    if (in.tie() != nullptr) in.tie()->flush();
    std::streambuf* sb = in.rdbuf();
    int c = sb->sgetc();
    while (!eof(c) && space(c)) c = sb->snextc();
    if (eof(c)) {
      in.setstate(std::ios::eofbit | std::ios::failbit);
      return false;
    }
    return true;
  }
  bool leave(std::ios::iostate err) {
    if (eof(in.rdbuf()->sgetc())) err |= std::ios::eofbit;
    if (err != std::ios::goodbit) in.setstate(err);
    return !(err & std::ios::failbit);
  }

  long integer(std::ios::iostate& err) {
    std::streambuf* sb = in.rdbuf();
    int c = sb->sgetc();
    bool negative = false;
    if (c == '-' || c == '+') {
      negative = c == '-';
      c = sb->snextc();
    }
    using U = unsigned long;
    const U max = negative ? U(std::numeric_limits<long>::max()) + 1 : U(std::numeric_limits<long>::max());
    U result = 0;
    bool any = false, overflow = false;
    auto take = [&](U d) {
      any = true;
      if (result > max / 10)
        overflow = true;
      else {
        result *= 10;
        overflow |= result > max - d;
        result += d;
      }
    };
    // Digits straight from the buffer's get area; a call per character only
    // where the area runs out.
    while (!eof(c) && digit(c)) {
      const char* first = GetArea::next(sb);
      const char* last = GetArea::end(sb);
      if (first == nullptr || last - first < 2) {
        take(static_cast<U>(c - '0'));
        c = sb->snextc();
        continue;
      }
      if (last - first > (1 << 20)) last = first + (1 << 20);
      const char* q = first;
      while (q != last && digit(*q)) take(static_cast<U>(*q++ - '0'));
      GetArea::bump(sb, static_cast<int>(q - first));
      c = sb->sgetc();
    }
    if (!any) {
      err |= std::ios::failbit;
      return 0;
    }
    if (overflow) {
      err |= std::ios::failbit;
      return negative ? std::numeric_limits<long>::min() : std::numeric_limits<long>::max();
    }
    return negative ? static_cast<long>(0 - result) : static_cast<long>(result);
  }

  // The characters a floating-point number may take (sign, digits, one
  // point, an exponent after some digit), then the C library's conversion
  // of all of them; a plain integer of few digits is exact as it is.
  double floating(std::ios::iostate& err);
};

}  // namespace morsehom
