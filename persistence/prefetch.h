#pragma once
// Asks for memory some steps before it is read: the persistence stage walks
// millions of store cells and their chains, each a cache miss otherwise.
namespace morsehom {
namespace detail {

inline void prefetch(const void* p) {
#if defined(__GNUC__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

}  // namespace detail
}  // namespace morsehom
