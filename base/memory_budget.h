#pragma once
// How much a reader may plan to allocate before it refuses a complex as too
// large: the least of half the physical memory, what the address-space and
// data limits leave, and what the memory cgroup leaves. A plan that fits here
// and is honest about its bytes per cell ends with an answer, not an abort.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/memory_error.h"

namespace morsehom {

// A lower ceiling for runs that must stay small (the fuzzers and their
// replay); 0 leaves the machine's budget. MORSEHOM_MEMORY_BUDGET (bytes) sets
// it from outside, for runs where a limit cannot be set (sanitizer builds
// reserve terabytes of address space).
inline std::uint64_t& memoryBudgetCeiling() {
  static std::uint64_t ceiling = [] {
    const char* v = std::getenv("MORSEHOM_MEMORY_BUDGET");
    return v == nullptr ? std::uint64_t(0) : static_cast<std::uint64_t>(std::strtoull(v, nullptr, 10));
  }();
  return ceiling;
}

namespace detail {

// Bytes the process maps now (the address-space limit counts them).
std::uint64_t mappedBytes();

// The memory cgroup of this process: its limit less its usage, 0 when unlimited
// or unknown. Version 2 names its path in /proc/self/cgroup as "0::/path".
// (Both read files: compiled once, in memory_budget.cpp.)
std::uint64_t cgroupRoom();

inline std::uint64_t leastOf(std::uint64_t budget, std::uint64_t room) {
  return room != 0 && room < budget ? room : budget;
}

}  // namespace detail

// The machine's budget as described above, under the ceiling if one is set.
// A limit already used up leaves a budget of one byte, never 0 (no limit).
inline std::uint64_t memoryBudgetBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long size = sysconf(_SC_PAGE_SIZE);
  std::uint64_t budget = std::uint64_t(8) << 30;  // where the system cannot say
  if (pages > 0 && size > 0)
    budget = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size) / 2;
  const int kinds[] = {RLIMIT_AS, RLIMIT_DATA};
  for (const int kind : kinds) {
    struct rlimit r;
    if (getrlimit(kind, &r) != 0 || r.rlim_cur == RLIM_INFINITY) continue;
    const std::uint64_t limit = static_cast<std::uint64_t>(r.rlim_cur);
    const std::uint64_t used = detail::mappedBytes();
    budget = detail::leastOf(budget, limit > used ? limit - used : 1);
  }
  budget = detail::leastOf(budget, detail::cgroupRoom());
  return detail::leastOf(budget, memoryBudgetCeiling());
}

// a * b, or false when the product leaves 64 bits.
inline bool mulFits(std::uint64_t a, std::uint64_t b, std::uint64_t& out) {
  if (a != 0 && b > UINT64_MAX / a) return false;
  out = a * b;
  return true;
}

// a + b, or false when the sum leaves 64 bits.
inline bool addFits(std::uint64_t a, std::uint64_t b, std::uint64_t& out) {
  if (b > UINT64_MAX - a) return false;
  out = a + b;
  return true;
}

// A running plan: each cell is charged its cost before it is made, and the
// charge that would pass the budget throws instead. The budget is read once.
class MemoryPlan {
 public:
  MemoryPlan() : budget_(memoryBudgetBytes()) {}
  explicit MemoryPlan(std::uint64_t budget) : budget_(budget) {}

  // Charges `cells` cells of `bytesEach`; throws MemoryBudgetExceeded naming
  // every cell planned so far when they do not fit.
  void charge(std::uint64_t cells, std::uint64_t bytesEach) {
    std::uint64_t add = 0;
    if (!addFits(cells_, cells, cells_)) cells_ = UINT64_MAX;
    if (!mulFits(cells, bytesEach, add) || !addFits(used_, add, used_) || used_ > budget_)
      throw MemoryBudgetExceeded(cells_);
  }
  // Starts over from what is held now (a stream that freed what it read).
  void restart(std::uint64_t cells, std::uint64_t bytesEach) {
    used_ = 0;
    cells_ = 0;
    charge(cells, bytesEach);
  }
  std::uint64_t used() const { return used_; }
  std::uint64_t cells() const { return cells_; }
  std::uint64_t budget() const { return budget_; }

 private:
  std::uint64_t budget_;
  std::uint64_t used_ = 0;
  std::uint64_t cells_ = 0;
};

}  // namespace morsehom
