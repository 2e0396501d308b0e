/*
 * Checks a pool that serves small blocks from slabs, by size class, and passes larger requests to
 * the heap. Blocks must be aligned and must not overlap, and a freed block may come back only for
 * a size of its own class. Each block is returned with the byte count it was requested with.
 */
#include "core/small_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace morsehom {
namespace {

TEST(SmallPool, BlocksAreAlignedDistinctAndKeepTheirBytes) {
  SmallPool pool;
  std::vector<std::pair<unsigned char*, std::size_t>> held;
  // Sizes across classes and across a slab boundary.
  for (std::size_t i = 0; i < 20000; ++i) {
    // The sizes run from 1 to kLargest, both included, in a mixed order, so neighbouring requests
    // usually fall into different classes.
    const std::size_t bytes = 1 + (i * 37) % SmallPool::kLargest;
    auto* p = static_cast<unsigned char*>(pool.allocate(bytes));
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u);
    // The whole block is filled and read back only after all allocations, so a later block that
    // overlaps it would spoil the pattern.
    std::memset(p, static_cast<int>(i & 0xff), bytes);
    held.emplace_back(p, bytes);
  }
  EXPECT_GT(pool.slabCount(), 1u);
  for (std::size_t i = 0; i < held.size(); ++i)
    for (std::size_t k = 0; k < held[i].second; ++k)
      ASSERT_EQ(held[i].first[k], static_cast<unsigned char>(i & 0xff)) << "block " << i;
  for (auto& h : held) pool.deallocate(h.first, h.second);
}

TEST(SmallPool, FreedBlockIsReusedOnlyWithinItsClass) {
  SmallPool pool;
  void* a = pool.allocate(24);
  pool.deallocate(a, 24);
  void* b = pool.allocate(64);  // another class: a fresh block
  EXPECT_NE(a, b);
  void* c = pool.allocate(32);  // 24 and 32 share the 32-byte class
  EXPECT_EQ(a, c);
  pool.deallocate(b, 64);
  pool.deallocate(c, 32);
}

TEST(SmallPool, LargeRequestsGoToTheHeap) {
  SmallPool pool;
  void* p = pool.allocate(SmallPool::kLargest + 1);
  EXPECT_EQ(pool.slabCount(), 0u);
  pool.deallocate(p, SmallPool::kLargest + 1);
}

}  // namespace
}  // namespace morsehom
