#pragma once
// An array of a trivially copyable type whose cutting short hands its tail
// back to the system without a copy: a large one in pages of its own (Linux:
// mapped, and remapped in place), a small one in malloc's memory (realloc). A
// std::vector's shrink_to_fit holds the old and the new block at once, and a
// large block from malloc may sit in its heap, where a cut gives nothing back.
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace morsehom {

template <class T>
class TrimmableArray {
  static_assert(std::is_trivially_copyable<T>::value, "the elements are moved as bytes");

 public:
  TrimmableArray() = default;
  ~TrimmableArray() { release(); }
  TrimmableArray(TrimmableArray&& o) noexcept : p_(std::exchange(o.p_, nullptr)), n_(std::exchange(o.n_, 0)) {}
  TrimmableArray& operator=(TrimmableArray&& o) noexcept {
    if (this != &o) {
      release();
      p_ = std::exchange(o.p_, nullptr);
      n_ = std::exchange(o.n_, 0);
    }
    return *this;
  }
  TrimmableArray(const TrimmableArray&) = delete;
  TrimmableArray& operator=(const TrimmableArray&) = delete;

  // n elements, the first min(n, size()) kept, any new ones zero.
  void resize(std::size_t n) {
    if (n == n_) return;
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    if (mapped(n_) && mapped(n) && n < n_) {
#if defined(__linux__)
      if (::mremap(p_, n_ * sizeof(T), bytes, 0) != MAP_FAILED) {
        n_ = n;
        return;
      }
#endif
    }
    if (n == 0) {
      release();
      return;
    }
    const std::size_t had = n_;
    T* q = nullptr;
    if (!mapped(had) && !mapped(n)) {
      q = static_cast<T*>(std::realloc(p_, bytes));
      if (q == nullptr) throw std::bad_alloc();
      if (n > had) std::memset(static_cast<void*>(q + had), 0, (n - had) * sizeof(T));
    } else {
      q = static_cast<T*>(allocate(bytes, mapped(n)));  // mapped pages come zero
      if (had > 0) std::memcpy(static_cast<void*>(q), p_, std::min(n, had) * sizeof(T));
      if (!mapped(n) && n > had) std::memset(static_cast<void*>(q + had), 0, (n - had) * sizeof(T));
      release();
    }
    p_ = q;
    n_ = n;
  }

  std::size_t size() const { return n_; }
  T* data() { return p_; }
  const T* data() const { return p_; }
  T* begin() { return p_; }
  T* end() { return p_ + n_; }
  const T* begin() const { return p_; }
  const T* end() const { return p_ + n_; }
  T& operator[](std::size_t i) { return p_[i]; }
  const T& operator[](std::size_t i) const { return p_[i]; }

 private:
  static constexpr std::size_t kMappedBytes = std::size_t(1) << 20;
  // Whether n elements take pages of their own.
  static bool mapped(std::size_t n) {
#if defined(__linux__)
    return n * sizeof(T) >= kMappedBytes;
#else
    (void)n;
    return false;
#endif
  }
  static void* allocate(std::size_t bytes, bool pages) {
#if defined(__linux__)
    if (pages) {
      void* q = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (q == MAP_FAILED) throw std::bad_alloc();
      return q;
    }
#endif
    (void)pages;
    void* q = std::malloc(bytes);
    if (q == nullptr) throw std::bad_alloc();
    return q;
  }
  void release() {
    if (p_ != nullptr) {
#if defined(__linux__)
      if (mapped(n_))
        ::munmap(p_, n_ * sizeof(T));
      else
#endif
        std::free(p_);
    }
    p_ = nullptr;
    n_ = 0;
  }

  T* p_ = nullptr;  // owned: mapped when mapped(n_), else malloc's
  std::size_t n_ = 0;
};

}  // namespace morsehom
