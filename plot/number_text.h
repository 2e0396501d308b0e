#pragma once
// Text forms of numbers for pictures: exact values for data attributes,
// short ones for coordinates and tick labels.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace morsehom {
namespace plot {

// The fewest significant digits that read back as the same double, so data
// attributes hold the very values the result files held.
inline std::string exactText(double v) {
  char buf[40];
  for (int p = 6; p <= 17; ++p) {
    std::snprintf(buf, sizeof buf, "%.*g", p, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

// Two decimals are finer than any screen; "-0.00" would only look odd.
inline std::string coordText(double v) {
  if (std::fabs(v) < 0.005) return "0";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// A tick value k*step, written with just the digits the step needs, so that
// 0.1*3 shows as 0.3 and large integers do not turn into exponents early.
inline std::string tickText(double value, double step) {
  if (std::fabs(value) < step * 1e-9) value = 0;
  char buf[48];
  const double mag = std::fmax(std::fabs(value), step);
  if (mag < 1e7 && step >= 1e-4) {
    int decimals = 0;
    while (decimals < 6 && std::fabs(step * std::pow(10.0, decimals) -
                                     std::round(step * std::pow(10.0, decimals))) > 1e-6)
      ++decimals;
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  } else {
    const int digits = 1 + static_cast<int>(std::ceil(std::log10(mag / step) + 1e-9));
    std::snprintf(buf, sizeof buf, "%.*g", digits < 1 ? 1 : (digits > 17 ? 17 : digits), value);
  }
  return buf;
}

inline std::string countText(long n) { return std::to_string(n); }

// A value for a sentence: six significant digits at most, as a reader
// compares them (a threshold of persistence, a birth time).
inline std::string shortText(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// Words in lines of at most `width` characters (a longer word stands alone).
inline std::vector<std::string> wrapText(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = text.find(' ', i);
    if (j == std::string::npos) j = text.size();
    const std::string word = text.substr(i, j - i);
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    i = j + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Notes in 11-pixel type wrapped to `pixels` (about 6.6 pixels a character
// in the wide sans fonts the pictures name first).
inline std::vector<std::string> wrapNotes(const std::vector<std::string>& notes, double pixels) {
  const std::size_t chars = static_cast<std::size_t>(pixels / 6.6);
  std::vector<std::string> out;
  for (const std::string& n : notes)
    for (const std::string& l : wrapText(n, chars)) out.push_back(l);
  return out;
}

// "1 interval", "3 intervals".
inline std::string plural(long n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace plot
}  // namespace morsehom
