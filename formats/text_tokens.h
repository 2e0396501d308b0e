#pragma once
// What the text formats share: the whole stream as lines, a line as numbers
// separated by commas, tabs or blanks, and the error a reader throws with the
// line that is wrong.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/memory_budget.h"
#include "base/memory_error.h"

namespace morsehom {

// A file a reader cannot take; the message names what is wrong and where.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace formats {

// The bytes of a stream (a file or standard input), which may be of any
// length: read in blocks, refused once beyond the memory budget. A UTF-8
// byte-order mark, which editors put before the first line, is no text.
inline std::string readAll(std::istream& in) {
  std::string text;
  char block[1 << 16];
  const std::uint64_t budget = memoryBudgetBytes();
  while (in) {
    in.read(block, sizeof block);
    const std::streamsize got = in.gcount();
    if (got <= 0) break;
    if (text.size() + static_cast<std::uint64_t>(got) > budget) throw MemoryBudgetExceeded(0);
    text.append(block, static_cast<std::size_t>(got));
  }
  if (in.bad()) throw FormatError("the input cannot be read");
  if (text.compare(0, 3, "\xef\xbb\xbf") == 0) text.erase(0, 3);
  return text;
}

// Lines one by one, a trailing carriage return dropped; numbered from 1.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  bool next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = end + 1;
    ++number_;
    return true;
  }
  long number() const { return number_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  long number_ = 0;
};

inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

inline bool blankLine(std::string_view line) {
  for (char c : line)
    if (!isBlank(c)) return false;
  return true;
}

// A whole token as a number: decimal or exponent form, "inf", "nan", an
// optional sign. Nothing may follow it.
inline bool parseReal(std::string_view t, double& v) {
  if (t.empty()) return false;
  bool negative = false;
  if (t.front() == '+' || t.front() == '-') {
    negative = t.front() == '-';
    t.remove_prefix(1);
    if (t.empty() || t.front() == '+' || t.front() == '-') return false;
  }
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves v alone: beyond the largest double it is infinite,
    // below the smallest it is 0
    const std::size_t e = t.find_first_of("eE");
    v = e != std::string_view::npos && e + 1 < t.size() && t[e + 1] == '-' ? 0.0 : HUGE_VAL;
  } else if (r.ec != std::errc()) {
    return false;
  }
  if (r.ptr != t.data() + t.size()) return false;
  if (negative) v = -v;
  return true;
}

// The numbers of one line, separated by blanks, tabs or commas (a comma may
// have blanks around it; two commas in a row leave a field empty, which is
// an error; a comma closing the line is no field, as in the files Ripser's
// examples come in). False with `bad` set to the first token that is no
// number.
inline bool splitReals(std::string_view line, std::vector<double>& out, std::string_view& bad) {
  out.clear();
  std::size_t i = 0;
  const std::size_t n = line.size();
  bool afterComma = false;
  while (true) {
    while (i < n && isBlank(line[i])) ++i;
    if (i == n) return true;
    if (line[i] == ',') {
      if (out.empty() || afterComma) {
        bad = "(an empty field before a comma)";
        return false;
      }
      afterComma = true;
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < n && !isBlank(line[j]) && line[j] != ',') ++j;
    double v;
    const std::string_view token = line.substr(i, j - i);
    if (!parseReal(token, v)) {
      bad = token;
      return false;
    }
    out.push_back(v);
    afterComma = false;
    i = j;
  }
}

// A first line is a header (column names) only when none of its fields is a
// number: "x,y" is one, "0,,0" or "0x1 0" is a point written wrong.
inline bool headerLine(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (isBlank(line[i]) || line[i] == ',')) ++i;
    std::size_t j = i;
    while (j < line.size() && !isBlank(line[j]) && line[j] != ',') ++j;
    double v;
    if (j > i && parseReal(line.substr(i, j - i), v)) return false;
    i = j;
  }
  return true;
}

// "line 7: " for messages.
inline std::string at(long line) { return "line " + std::to_string(line) + ": "; }

// A token as it is shown in a message: quoted, cut when long.
inline std::string shown(std::string_view token) {
  std::string s(token.substr(0, 40));
  if (token.size() > 40) s += "...";
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) >= 127) c = '?';
  return "\"" + s + "\"";
}

}  // namespace formats
}  // namespace morsehom
