#pragma once
// Thrown where a complex is planned and found too large for the memory
// budget; the program turns it (and any failed allocation) into one line on
// standard error and its out-of-memory status.
#include <cmath>
#include <cstdint>
#include <new>
#include <sstream>
#include <string>

namespace morsehom {

class MemoryBudgetExceeded : public std::bad_alloc {
 public:
  explicit MemoryBudgetExceeded(std::uint64_t cellsNeeded) : cells(cellsNeeded) {}
  const char* what() const noexcept override { return "needs more memory than this machine has"; }
  std::uint64_t cells;  // cells the complex would need; 0 where unknown
  double fitThreshold = -1;  // a threshold on edge lengths that would fit; -1 where unknown
};

// A threshold named in a refusal, rounded down to three digits so that it
// still fits.
inline std::string fitThresholdText(double t) {
  std::ostringstream s;
  if (t > 0) {
    const double scale = std::pow(10.0, std::floor(std::log10(t)) - 2);
    t = std::floor(t / scale) * scale;
  }
  s << t;
  return s.str();
}

}  // namespace morsehom
