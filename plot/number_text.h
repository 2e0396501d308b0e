#pragma once
// Text forms of numbers for pictures: exact values for data attributes,
// short ones for coordinates and tick labels.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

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

// "1 interval", "3 intervals".
inline std::string plural(long n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace plot
}  // namespace morsehom
