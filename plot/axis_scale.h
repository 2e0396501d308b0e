#pragma once
// A linear axis over the data range with round tick values.
#include <cmath>
#include <string>
#include <vector>

#include "plot/number_text.h"

namespace morsehom {
namespace plot {

// Widens [lo, hi] a little so that points at the ends sit off the frame, but
// never below zero when the data start at or above it.
inline void padRange(double& lo, double& hi, double fraction) {
  const double pad = (hi - lo) * fraction;
  const double floorAt = lo >= 0 ? 0 : lo - pad;
  lo = std::fmax(lo - pad, floorAt);
  hi += pad;
}

class AxisScale {
 public:
  // [lo, hi] is the data range; the axis widens it to whole ticks. With
  // `integral` data the ticks are whole numbers too.
  AxisScale(double lo, double hi, bool integral, double pixelFrom, double pixelTo, int wantTicks = 6)
      : from_(pixelFrom), to_(pixelTo) {
    if (!(hi > lo)) {
      const double pad = integral ? 1.0 : (lo == 0 ? 1.0 : std::fabs(lo) * 0.1);
      lo -= pad;
      hi += pad;
    }
    step_ = niceStep((hi - lo) / wantTicks);
    if (integral && step_ < 1) step_ = 1;
    first_ = std::floor(lo / step_ + 1e-9);
    last_ = std::ceil(hi / step_ - 1e-9);
    if (last_ <= first_) last_ = first_ + 1;
    lo_ = first_ * step_;
    hi_ = last_ * step_;
  }

  double toPixel(double v) const { return from_ + (v - lo_) / (hi_ - lo_) * (to_ - from_); }
  double fromPixel(double p) const { return lo_ + (p - from_) / (to_ - from_) * (hi_ - lo_); }
  double lo() const { return lo_; }
  double hi() const { return hi_; }
  double step() const { return step_; }

  std::vector<double> ticks() const {
    std::vector<double> t;
    for (double k = first_; k <= last_ + 0.5; k += 1) t.push_back(k * step_);
    return t;
  }
  std::string label(double tick) const { return tickText(tick, step_); }

  // 1, 2 or 5 times a power of ten.
  static double niceStep(double raw) {
    if (!(raw > 0) || !std::isfinite(raw)) return 1;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    const double n = raw / mag;
    return (n < 1.5 ? 1 : n < 3 ? 2 : n < 7 ? 5 : 10) * mag;
  }

 private:
  double from_, to_;
  double step_ = 1, first_ = 0, last_ = 1, lo_ = 0, hi_ = 1;
};

}  // namespace plot
}  // namespace morsehom
