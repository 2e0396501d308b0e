#pragma once
// What a run may throw, as its status and one line on standard error: a
// complex too large for memory (251) or a broken invariant of our own (250),
// never std::terminate's abort.
#include <cstdint>
#include <iostream>
#include <new>
#include <stdexcept>

#include "app/run.h"
#include "base/memory_error.h"

namespace morsehom {

namespace statusdetail {

inline int outOfMemory(std::uint64_t cells, double fitThreshold = -1) {
  std::cout.flush();
  std::cerr << "\nThe complex needs more memory than this machine has";
  // a count that left 64 bits stops at the largest
  if (cells != 0) std::cerr << " (" << (cells == UINT64_MAX ? "more than " : "") << cells << " cells)";
  if (fitThreshold >= 0) std::cerr << "; it would fit with --threshold " << fitThresholdText(fitThreshold);
  std::cerr << ".\n";
  return kOutOfMemory;
}

}  // namespace statusdetail

template <class Run>
int withStatuses(Run run) {
  try {
    return run();
  } catch (const MemoryBudgetExceeded& e) {
    return statusdetail::outOfMemory(e.cells, e.fitThreshold);
  } catch (const std::bad_alloc&) {
    return statusdetail::outOfMemory(0);
  } catch (const std::length_error&) {  // a container asked for more than it can index
    return statusdetail::outOfMemory(0);
  } catch (const std::logic_error& e) {
    std::cout.flush();
    std::cerr << "\nmorsehom: internal error: " << e.what() << "\n";
    return kInternalError;
  }
}

}  // namespace morsehom
