#pragma once
// The pages of a fresh array made resident on the run's threads before one
// thread fills it: the first touch of each page is a fault, and for arrays
// of hundreds of megabytes those faults, taken one after another, cost more
// than the fill itself. With the pages in place a serial fill runs at the
// memory's speed.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/parallel.h"

namespace morsehom {

// Below this an array's faults are not worth a thread.
constexpr std::size_t kPrefaultBytes = std::size_t(8) << 20;

// Makes the whole pages of [p, p + bytes) resident and writable, a stretch
// per task; nothing where the system cannot (the fill faults them then).
// The contents are left as they are.
inline void prefaultOnThreads(const void* p, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  if (threadCount() <= 1 || bytes < kPrefaultBytes) return;
  const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t b = (reinterpret_cast<std::uintptr_t>(p) + page - 1) / page * page;
  const std::uintptr_t e = (reinterpret_cast<std::uintptr_t>(p) + bytes) / page * page;
  if (e <= b) return;
  const std::size_t pages = static_cast<std::size_t>((e - b) / page);
  parallelRanges(pages, std::max<std::size_t>(1, (std::size_t(2) << 20) / page), [&](std::size_t from, std::size_t to) {
    madvise(reinterpret_cast<void*>(b + from * page), (to - from) * page, MADV_POPULATE_WRITE);
  });
#else
  (void)p;
  (void)bytes;
#endif
}

// v.assign(n, value), its new pages faulted in on the threads first.
template <class T, class A>
void assignPrefaulted(std::vector<T, A>& v, std::size_t n, const T& value) {
  if (v.capacity() < n) {
    std::vector<T, A>().swap(v);
    v.reserve(n);
    prefaultOnThreads(v.data(), n * sizeof(T));
  }
  v.assign(n, value);
}

// v.resize(n), the same way.
template <class T, class A>
void resizePrefaulted(std::vector<T, A>& v, std::size_t n) {
  if (v.capacity() < n) {
    v.reserve(n);
    prefaultOnThreads(v.data() + v.size(), (n - v.size()) * sizeof(T));
  }
  v.resize(n);
}

}  // namespace morsehom
