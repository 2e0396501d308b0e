#pragma once
// An allocator whose resize leaves new elements of a trivial type as they
// come (no zero fill), for arrays of hundreds of millions of bytes that the
// threads fill in parallel: a serial fill would touch every page from one
// thread first.
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace morsehom {

template <class T, class A = std::allocator<T>>
class DefaultInitAllocator : public A {
  using Traits = std::allocator_traits<A>;

 public:
  template <class U>
  struct rebind {
    using other = DefaultInitAllocator<U, typename Traits::template rebind_alloc<U>>;
  };
  using A::A;

  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible<U>::value) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    Traits::construct(static_cast<A&>(*this), p, std::forward<Args>(args)...);
  }
};

// A byte per item, filled by its owner.
using ByteArray = std::vector<std::uint8_t, DefaultInitAllocator<std::uint8_t>>;

}  // namespace morsehom
