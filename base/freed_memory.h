#pragma once
// Hands the pages of freed blocks back to the system. Once a block of a few
// megabytes has been freed, glibc serves blocks up to its size from the heap
// it keeps, and a freed one stays resident there until reused: after the
// large arrays of a stage are freed, the next stage's peak would count them
// too. Elsewhere a no-op.
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace morsehom {

inline void returnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace morsehom
