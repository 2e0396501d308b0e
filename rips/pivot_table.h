#pragma once
// Which column owns each pivot of one dimension's reduction: an open
// addressing table from simplex names to column slots, 16 bytes a slot, kept
// at most half full.
#include <cstdint>
#include <vector>

#include "base/memory_budget.h"
#include "base/memory_error.h"
#include "rips/binomial_index.h"

namespace morsehom {

class PivotTable {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  PivotTable() { rehash(16); }

  std::uint32_t find(SimplexName key) const {
    for (std::size_t i = home(key);; i = (i + 1) & mask_) {
      if (slots_[i].key == key) return slots_[i].value;
      if (slots_[i].key == kEmpty) return kNone;
    }
  }

  // The key must not be present yet.
  void insert(SimplexName key, std::uint32_t value) {
    if (2 * (size_ + 1) > slots_.size()) rehash(2 * slots_.size());
    place(key, value);
    ++size_;
  }

  std::size_t size() const { return size_; }

 private:
  // No simplex name reaches the saturation mark of the binomial table.
  static constexpr SimplexName kEmpty = UINT64_MAX;
  struct Slot {
    SimplexName key;
    std::uint32_t value;
  };
  std::vector<Slot> slots_;
  std::size_t mask_ = 0, size_ = 0;

  std::size_t home(SimplexName key) const {
    std::uint64_t h = key * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h ^ (h >> 29)) & mask_;
  }
  void place(SimplexName key, std::uint32_t value) {
    std::size_t i = home(key);
    while (slots_[i].key != kEmpty) i = (i + 1) & mask_;
    slots_[i] = Slot{key, value};
  }
  void rehash(std::size_t capacity) {
    std::uint64_t bytes = 0;
    if (!mulFits(capacity, sizeof(Slot), bytes) || bytes > memoryBudgetBytes())
      throw MemoryBudgetExceeded(capacity / 2);
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(capacity, Slot{kEmpty, kNone});
    mask_ = capacity - 1;
    for (const Slot& s : old)
      if (s.key != kEmpty) place(s.key, s.value);
  }
};

}  // namespace morsehom
