#pragma once
// What an explicit store may hold: one Cell per cell (about 150 bytes with
// its chains, counted as 200 with the builders' own tables), refused before
// it is built when the memory budget cannot hold it.
#include <cstdint>

#include "base/memory_budget.h"
#include "base/memory_error.h"

namespace morsehom {

constexpr std::uint64_t kStoreCellBytes = 200;

inline void checkStoreCells(std::uint64_t cells) {
  std::uint64_t bytes;
  if (!mulFits(cells, kStoreCellBytes, bytes) || bytes > memoryBudgetBytes()) throw MemoryBudgetExceeded(cells);
}

}  // namespace morsehom
