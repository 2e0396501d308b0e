#pragma once
// Blocks for the millions of small objects of a run (cells, chain terms,
// chains): carved from large slabs by size class, recycled through a free
// list per class. Compared with the general heap there is no per-block
// header, and freeing is a push, not a search among neighbouring chunks.
//
// Single-threaded, like the rest of the program. Slabs go back to the system
// when the process ends; a freed block is reused for the next object of its
// class. Sanitizer builds (MORSEHOM_NO_POOL) send every block to the general
// heap instead, so that use-after-free and leaks stay visible.
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

namespace morsehom {

class SmallPool {
 public:
  static constexpr std::size_t kGrain = 16;
  static constexpr std::size_t kLargest = 512;  // larger requests use the heap
  static constexpr std::size_t kSlabBytes = std::size_t(1) << 20;

  SmallPool() = default;
  SmallPool(const SmallPool&) = delete;
  SmallPool& operator=(const SmallPool&) = delete;
  ~SmallPool() {
    for (void* s : slabs) std::free(s);
  }

  void* allocate(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    if (bytes > kLargest) return ::operator new(bytes);
    const std::size_t c = classOf(bytes);
    FreeBlock* b = freeLists[c];
    if (b != nullptr) {
      freeLists[c] = b->next;
      return b;
    }
    return carve((c + 1) * kGrain);
  }

  // bytes: the size asked for at allocation.
  void deallocate(void* p, std::size_t bytes) noexcept {
    if (p == nullptr) return;
    if (bytes == 0) bytes = 1;
    if (bytes > kLargest) {
      ::operator delete(p);
      return;
    }
    const std::size_t c = classOf(bytes);
    auto* b = static_cast<FreeBlock*>(p);
    b->next = freeLists[c];
    freeLists[c] = b;
  }

  std::size_t slabCount() const { return slabs.size(); }

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  static constexpr std::size_t kClasses = kLargest / kGrain;

  static std::size_t classOf(std::size_t bytes) { return (bytes - 1) / kGrain; }

  void* carve(std::size_t blockBytes) {
    if (left < blockBytes) {
      // The tail of the old slab is too small for this class; it stays unused.
      void* s = std::malloc(kSlabBytes);
      if (s == nullptr) throw std::bad_alloc();
      slabs.push_back(s);
      next = static_cast<char*>(s);
      left = kSlabBytes;
    }
    void* p = next;
    next += blockBytes;
    left -= blockBytes;
    return p;
  }

  FreeBlock* freeLists[kClasses] = {};
  std::vector<void*> slabs;
  char* next = nullptr;
  std::size_t left = 0;
};

// The pool of the process: built on first use, so that it outlives every
// object allocated from it that is freed during static destruction.
inline SmallPool& smallPool() {
  static SmallPool* pool = new SmallPool();  // never destroyed: see above
  return *pool;
}

inline void* poolAllocate(std::size_t bytes) {
#ifdef MORSEHOM_NO_POOL
  return ::operator new(bytes);
#else
  return smallPool().allocate(bytes);
#endif
}

inline void poolDeallocate(void* p, std::size_t bytes) noexcept {
#ifdef MORSEHOM_NO_POOL
  (void)bytes;
  ::operator delete(p);
#else
  smallPool().deallocate(p, bytes);
#endif
}

// A standard allocator on the pool, for the containers of chains.
template <class T>
struct PoolAllocator {
  using value_type = T;
  PoolAllocator() noexcept = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(poolAllocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { poolDeallocate(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const PoolAllocator<U>&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const PoolAllocator<U>&) const noexcept {
    return false;
  }
};

// Class-level operators for types allocated one at a time in large numbers.
// Sized delete receives the size of the most derived object through a
// virtual destructor, so subclasses share the scheme.
#define MORSEHOM_POOLED_NEW                                                                \
  static void* operator new(std::size_t bytes) { return ::morsehom::poolAllocate(bytes); } \
  static void operator delete(void* p, std::size_t bytes) noexcept {                       \
    ::morsehom::poolDeallocate(p, bytes);                                                  \
  }

}  // namespace morsehom
