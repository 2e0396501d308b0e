/*
 * Checks number reading through NumberTokens against the standard stream's own operator>>, which
 * serves as the reference, so no expected values are written down. One helper runs both readers
 * over equal text and compares them after each read, then compares the characters left over. A
 * table of edge cases goes through it with a plain, a tied and a trickling source, and random
 * texts go through it with the plain and the trickling one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <streambuf>
#include <utility>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/number_tokens.h"

using namespace morsehom;

namespace {

// A stream buffer that hands out its text three characters at a time, as a
// file's buffer ends in the middle of a number.
class Trickle : public std::streambuf {
 public:
  explicit Trickle(std::string text) : text(std::move(text)) {}

 private:
  std::string text;
  std::size_t at = 0;
  char chunk[3];
  int_type underflow() override {
    if (at >= text.size()) return traits_type::eof();
    const std::size_t n = std::min<std::size_t>(3, text.size() - at);
    text.copy(chunk, n, at);
    at += n;
    // The get area starts at the first new character, so underflow shows that character without
    // consuming it. The text 12345 arrives as 123 and then 45, the second piece overwriting the
    // first in chunk.
    setg(chunk, chunk, chunk + n);
    return traits_type::to_int_type(chunk[0]);
  }
};

enum class Source { Plain, Tied, Trickled };

// Reads the same kinds, in the same sequence, through operator>> and
// through NumberTokens; values, stream states and what is left must match.
// A tied stream (standard input is one) takes the same path.
::testing::AssertionResult sameAsStream(const std::string& text, const std::string& kinds,
                                        Source source = Source::Plain) {
  // Each reader has its own stream over the same text, so neither moves the other's position.
  std::istringstream a(text), plain(text);
  Trickle trickle(text);
  std::istream trickled(&trickle);
  std::istream& b = source == Source::Trickled ? trickled : plain;
  std::ostringstream out;
  if (source == Source::Tied) {
    a.tie(&out);
    b.tie(&out);
  }
  NumberTokens tok(b);
  // The state is not cleared between reads, so after a failure the remaining kinds check that
  // later reads fail too and leave their values alone.
  for (size_t i = 0; i < kinds.size(); ++i) {
    bool ra = false, rb = false;
    std::string va, vb;
    if (kinds[i] == 'l') {
      // The 7 shows whether a read stored anything. For "12" read as ll, the first read gives 12
      // and reaches the end; the second fails before parsing, so x stays 7, whereas a failed parse
      // stores 0.
      long x = 7, y = 7;
      ra = static_cast<bool>(a >> x);
      rb = tok.read(y);
      va = std::to_string(x);
      vb = std::to_string(y);
    } else if (kinds[i] == 'i') {
      int x = 7, y = 7;
      ra = static_cast<bool>(a >> x);
      rb = tok.read(y);
      va = std::to_string(x);
      vb = std::to_string(y);
    } else {
      double x = 7, y = 7;
      ra = static_cast<bool>(a >> x);
      rb = tok.read(y);
      char bx[64], by[64];
      // %a writes the exact binary value, so a difference in the last bit or in the sign of zero
      // shows up.
      std::snprintf(bx, sizeof bx, "%a", x);
      std::snprintf(by, sizeof by, "%a", y);
      va = bx;
      vb = by;
    }
    if (ra != rb || va != vb || a.rdstate() != b.rdstate())
      return ::testing::AssertionFailure() << "read " << i << " (" << kinds[i] << ") of [" << text << "]: "
                                           << ra << " " << va << " state " << a.rdstate() << " vs " << rb << " "
                                           << vb << " state " << b.rdstate();
  }
  // Without clearing, getline would extract nothing after a failed read or the end of the text. It
  // reads b directly, so characters that tok had taken ahead and kept would be missing here.
  a.clear();
  b.clear();
  std::string ra, rb;
  std::getline(a, ra, '\0');
  std::getline(b, rb, '\0');
  if (ra != rb) return ::testing::AssertionFailure() << "left [" << ra << "] vs [" << rb << "] of [" << text << "]";
  return ::testing::AssertionSuccess();
}

}  // namespace

// kinds may ask for more reads than the text has numbers, which covers reading at the end.
struct TokenCase {
  std::string text;
  std::string kinds;  // l: long, i: int, d: double, in order
};

class NumberTokensCase : public ::testing::TestWithParam<TokenCase> {};

TEST_P(NumberTokensCase, ReadsAsTheStreamDoes) {
  for (const Source source : {Source::Plain, Source::Tied, Source::Trickled})
    EXPECT_TRUE(sameAsStream(GetParam().text, GetParam().kinds, source));
}

// In "5.5 3" the int takes 5, then the doubles take .5 and 3.
INSTANTIATE_TEST_SUITE_P(
    Edges, NumberTokensCase,
    ::testing::Values(TokenCase{"", "l"}, TokenCase{"   ", "d"}, TokenCase{"12", "ll"}, TokenCase{"12 ", "ll"},
                      TokenCase{"5.5 3", "idd"},  // an int stops at the point
                      TokenCase{"1e 2", "dd"}, TokenCase{"1e+ 2", "dd"}, TokenCase{"1e5e3", "dd"},
                      TokenCase{".5 -.5 5. .", "dddd"}, TokenCase{"- + -x", "lll"}, TokenCase{"+7 -0 007", "ldd"},
                      TokenCase{"9223372036854775807 9223372036854775808", "ll"},
                      TokenCase{"-9223372036854775808 -9223372036854775809 4", "lll"},
                      TokenCase{"2147483648 -2147483649 3", "iii"}, TokenCase{"1e400 2", "dd"},
                      TokenCase{"-1e400", "d"}, TokenCase{"1e-400 4.9e-324 2", "ddd"},
                      TokenCase{"123456789012345678901234567890 0.1 0.30000000000000004", "ddd"},
                      TokenCase{"0x10 inf nan", "ddd"}, TokenCase{"1.2.3", "ddd"}, TokenCase{"\t\v\f\r\n3", "l"},
                      TokenCase{"1E3 1e-3 0e0 00.0e00", "dddd"},
                      // the rows of a distance matrix
                      TokenCase{"1 +2 -3.5 .5 1. 1e5 1E-3 0.1 0.30000000000000004 123456789012345678901234567890",
                                "ddddddddddd"},
                      TokenCase{"\t1\n\n2\r\n 3\v4\f5   ", "dddddd"}, TokenCase{"1.5abc 2", "ddd"},
                      TokenCase{"1.5-2 3", "dddd"}, TokenCase{"--1 +-1", "dd"}, TokenCase{"1..2 3", "ddd"},
                      TokenCase{". 2 - 2", "dd"}, TokenCase{"inf 2 nan 2", "dd"}, TokenCase{"7", "dd"},
                      TokenCase{std::string(100, '1') + " 2", "ddd"},
                      TokenCase{"0." + std::string(80, '3') + "e-2 5", "ddd"},
                      TokenCase{"-2147483648 2147483647 -2147483649", "iii"},
                      TokenCase{"1.7976931348623157e308 1.8e308 -1.8e308 2", "dddd"}));

// Random soup over the characters that matter.
TEST(NumberTokensRandom, ReadsAsTheStreamDoes) {
  std::mt19937 rng(31337);
  // Repeated characters weight the draw: 0 fills four of the 26 places, the space three.
  const char alphabet[] = "0123456789000..eE+-   \n\tx9";
  for (int trial = 0; trial < 20000; ++trial) {
    std::string text;
    const int len = std::uniform_int_distribution<int>(0, 24)(rng);
    for (int i = 0; i < len; ++i)
      text += alphabet[std::uniform_int_distribution<int>(0, static_cast<int>(std::strlen(alphabet)) - 1)(rng)];
    std::string kinds;
    for (int i = 0; i < 6; ++i) kinds += "lid"[std::uniform_int_distribution<int>(0, 2)(rng)];
    // Stops at the first mismatch, whose message holds the text.
    ASSERT_TRUE(sameAsStream(text, kinds));
    ASSERT_TRUE(sameAsStream(text, kinds, Source::Trickled));
  }
}
