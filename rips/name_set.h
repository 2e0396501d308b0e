#pragma once
// A set of simplex names for the clearing test, looked up once per column:
// open addressing, 8 bytes a slot, at most half full.
#include <cstdint>
#include <vector>

#include "base/memory_budget.h"
#include "base/memory_error.h"
#include "rips/binomial_index.h"

namespace morsehom {

class NameSet {
 public:
  NameSet() = default;
  explicit NameSet(const std::vector<SimplexName>& names) {
    std::size_t capacity = 16;
    while (capacity < 2 * names.size()) capacity *= 2;
    std::uint64_t bytes = 0;
    if (!mulFits(capacity, sizeof(SimplexName), bytes) || bytes > memoryBudgetBytes())
      throw MemoryBudgetExceeded(names.size());
    slots_.assign(capacity, kEmpty);
    mask_ = capacity - 1;
    for (SimplexName s : names) {
      std::size_t i = home(s);
      while (slots_[i] != kEmpty && slots_[i] != s) i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }

  bool contains(SimplexName s) const {
    if (slots_.empty()) return false;
    for (std::size_t i = home(s);; i = (i + 1) & mask_) {
      if (slots_[i] == s) return true;
      if (slots_[i] == kEmpty) return false;
    }
  }

 private:
  // No simplex name reaches the saturation mark of the binomial table.
  static constexpr SimplexName kEmpty = UINT64_MAX;
  std::vector<SimplexName> slots_;
  std::size_t mask_ = 0;

  std::size_t home(SimplexName s) const {
    const std::uint64_t h = s * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h ^ (h >> 29)) & mask_;
  }
};

}  // namespace morsehom
