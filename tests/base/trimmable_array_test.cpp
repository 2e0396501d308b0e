// The lists of a flag complex live in this array and are cut short in place:
// its contents must survive every move between malloc's memory and pages of
// their own, and what it grows by must read as zero.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "base/trimmable_array.h"

namespace morsehom {
namespace {

TEST(TrimmableArray, KeepsItsContentsAcrossEveryResize) {
  // sizes in elements of 8 bytes: small (malloc), past 1 MiB (own pages)
  const std::size_t small = 1000, large = (std::size_t(1) << 17) + 3, larger = std::size_t(1) << 19;
  const struct {
    std::size_t from, to;
    const char* why;
  } cases[] = {
      {small, 2 * small, "small grows (realloc)"},
      {2 * small, small, "small shrinks"},
      {small, large, "small to pages"},
      {larger, large, "pages cut in place"},
      {large, small, "pages back to malloc"},
      {large, larger, "pages grow"},
      {small, 0, "emptied"},
  };
  for (const auto& c : cases) {
    TrimmableArray<std::uint64_t> a;
    a.resize(c.from);
    for (std::size_t i = 0; i < c.from; ++i) a[i] = i * 2654435761u + 1;
    a.resize(c.to);
    ASSERT_EQ(a.size(), c.to) << c.why;
    for (std::size_t i = 0; i < c.to; ++i)
      ASSERT_EQ(a[i], i < c.from ? i * 2654435761u + 1 : 0) << c.why << " at " << i;
  }
}

TEST(TrimmableArray, MovesOwnership) {
  TrimmableArray<int> a;
  a.resize(std::size_t(1) << 19);
  a[5] = 7;
  TrimmableArray<int> b(std::move(a));
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(b[5], 7);
  TrimmableArray<int> c;
  c.resize(3);
  c = std::move(b);
  EXPECT_EQ(c.size(), std::size_t(1) << 19);
  EXPECT_EQ(c[5], 7);
}

}  // namespace
}  // namespace morsehom
