/*
 * Holds a growable array whose elements are relocated with memcpy and memmove. reserve(),
 * shrink_to_fit() and grow() all go through moveTo(), which takes a new block, copies the live
 * elements and gives the old block back through release(). ptr is null exactly when room is 0, and
 * count stays at or below room. Indexing and back() check no bounds, and a move to another block
 * invalidates iterators and references.
 */
#pragma once
// A vector of plain values in 16 bytes (pointer and two 32-bit
// counts, against 24 for std::vector), its block from the small pool. Every
// cell holds two chains: at millions of cells the 8 bytes are worth keeping.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "core/small_pool.h"

namespace morsehom {

template <class T>
class CompactVector {
  // std::pair is not trivially copyable by the letter (its assignment is
  // user-provided), but a pair of a pointer and a number copies as bytes.
  static_assert(std::is_trivially_copy_constructible<T>::value &&
                    std::is_trivially_destructible<T>::value,
                "values are moved as bytes");

 public:
  using value_type = T;
  using size_type = std::size_t;
  using iterator = T*;
  using const_iterator = const T*;

  CompactVector() = default;
  CompactVector(const CompactVector& o) {
    // An empty source costs no block, even if it has spare room; otherwise the copy gets room for
    // exactly o.count elements.
    if (o.count == 0) return;
    reserve(o.count);
    std::memcpy(static_cast<void*>(ptr), o.ptr, o.count * sizeof(T));
    count = o.count;
  }
  CompactVector(CompactVector&& o) noexcept : ptr(o.ptr), count(o.count), room(o.room) {
    o.ptr = nullptr;
    o.count = o.room = 0;
  }
  CompactVector& operator=(const CompactVector& o) {
    if (this != &o) {
      // Copying first means that a failed allocation leaves this vector as it was; the old block
      // goes with the local.
      CompactVector copy(o);
      swap(copy);
    }
    return *this;
  }
  CompactVector& operator=(CompactVector&& o) noexcept {
    if (this != &o) {
      release();
      // release() leaves count alone, so without this the swap would give o a null pointer with a
      // stale count.
      count = 0;
      swap(o);
    }
    return *this;
  }
  ~CompactVector() { release(); }

  iterator begin() { return ptr; }
  iterator end() { return ptr + count; }
  const_iterator begin() const { return ptr; }
  const_iterator end() const { return ptr + count; }
  const_iterator cbegin() const { return ptr; }
  const_iterator cend() const { return ptr + count; }
  size_type size() const { return count; }
  size_type capacity() const { return room; }
  bool empty() const { return count == 0; }
  T& operator[](size_type i) { return ptr[i]; }
  const T& operator[](size_type i) const { return ptr[i]; }
  T& back() { return ptr[count - 1]; }

  void clear() { count = 0; }
  void swap(CompactVector& o) noexcept {
    std::swap(ptr, o.ptr);
    std::swap(count, o.count);
    std::swap(room, o.room);
  }

  void reserve(size_type n) {
    if (n > room) moveTo(n);
  }
  void shrink_to_fit() {
    // With count 0 this gives the block back and leaves ptr null.
    if (room > count) moveTo(count);
  }

  void push_back(const T& v) { emplace_back(v); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    const T v(std::forward<Args>(args)...);  // args may live in this vector
    if (count == room) grow();
    ptr[count] = v;
    return ptr[count++];
  }

  iterator insert(const_iterator pos, const T& value) {
    // Kept as an index because grow() may free the block pos points into.
    const size_type at = static_cast<size_type>(pos - ptr);
    // value may refer to an element that grow() frees or the memmove shifts, hence the copy.
    const T v = value;
    if (count == room) grow();
    std::memmove(static_cast<void*>(ptr + at + 1), ptr + at, (count - at) * sizeof(T));
    ptr[at] = v;
    ++count;
    return ptr + at;
  }

  iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
  iterator erase(const_iterator first, const_iterator last) {
    const size_type a = static_cast<size_type>(first - ptr);
    const size_type b = static_cast<size_type>(last - ptr);
    if (a == b) return ptr + a;
    std::memmove(static_cast<void*>(ptr + a), ptr + b, (count - b) * sizeof(T));
    // Erasing [1, 3) of 5 elements moves the last 2 down to index 1 and leaves count at 3.
    count -= static_cast<std::uint32_t>(b - a);
    return ptr + a;
  }

  bool operator==(const CompactVector& o) const {
    if (count != o.count) return false;
    for (size_type i = 0; i < count; ++i)
      if (!(ptr[i] == o.ptr[i])) return false;
    return true;
  }

 private:
  // Room goes 1, 2, 4, 8; doubling in size_type lets an oversized result reach the length check
  // instead of wrapping in 32 bits.
  void grow() { moveTo(room == 0 ? 1 : 2 * static_cast<size_type>(room)); }

  // n must be at least count. Both throwing steps come before release(), so a failure leaves the
  // old block in place.
  void moveTo(size_type n) {
    if (n > UINT32_MAX) throw std::length_error("chain too long");
    T* fresh = n == 0 ? nullptr : static_cast<T*>(poolAllocate(n * sizeof(T)));
    if (count != 0) std::memcpy(static_cast<void*>(fresh), ptr, count * sizeof(T));
    release();
    ptr = fresh;
    room = static_cast<std::uint32_t>(n);
  }

  void release() {
    // The pool finds the free list from the byte size, so room must still be the value the block
    // was allocated with.
    if (ptr != nullptr) poolDeallocate(ptr, room * sizeof(T));
    ptr = nullptr;
    room = 0;
  }

  T* ptr = nullptr;
  std::uint32_t count = 0;
  std::uint32_t room = 0;
};

}  // namespace morsehom
