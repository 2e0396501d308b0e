#pragma once
// How much a reader may plan to allocate before it calls a header bogus.
#include <unistd.h>

#include <cstdint>

namespace morsehom {

// A lower ceiling for runs that must stay small (the fuzzers and their
// replay); 0 leaves the machine's budget.
inline std::uint64_t& memoryBudgetCeiling() {
  static std::uint64_t ceiling = 0;
  return ceiling;
}

// Half of the physical memory (16 GiB assumed where the system cannot say).
inline std::uint64_t memoryBudgetBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long size = sysconf(_SC_PAGE_SIZE);
  std::uint64_t budget = std::uint64_t(8) << 30;
  if (pages > 0 && size > 0)
    budget = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size) / 2;
  const std::uint64_t ceiling = memoryBudgetCeiling();
  return ceiling != 0 && ceiling < budget ? ceiling : budget;
}

// a * b, or false when the product leaves 64 bits.
inline bool mulFits(std::uint64_t a, std::uint64_t b, std::uint64_t& out) {
  if (a != 0 && b > UINT64_MAX / a) return false;
  out = a * b;
  return true;
}

}  // namespace morsehom
