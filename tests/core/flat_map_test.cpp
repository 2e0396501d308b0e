/*
 * Checks FlatMap against std::map, which serves as the reference for contents, order and return
 * values. A long random run applies the same operation to both and compares them after each step,
 * on key ranges chosen so that short and long storage are both used. Separate tests cover
 * replacing the contents from a sorted list, reverse iteration, writing through iterators and
 * comparing copies.
 */
#include "core/flat_map.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace morsehom {
namespace {

using Map = FlatMap<long, int>;

void expectSame(const Map& m, const std::map<long, int>& ref) {
  // Equal sizes are required first, since the loop below advances r without testing for the end of
  // the reference.
  ASSERT_EQ(m.size(), ref.size());
  auto r = ref.begin();
  for (const auto& e : m) {
    ASSERT_EQ(e.first, r->first);
    ASSERT_EQ(e.second, r->second);
    ++r;
  }
  if (!ref.empty()) {
    // Stepping back from end() is checked apart, because the loop only ever moves forward.
    EXPECT_EQ(std::prev(m.end())->first, ref.rbegin()->first);
  }
}

// Random operations against std::map, on maps that cross the length at
// which the storage changes, in both directions of growth.
class FlatMapAgainstStdMap : public ::testing::TestWithParam<long> {};

TEST_P(FlatMapAgainstStdMap, SameEntriesAfterEveryOperation) {
  const long keys = GetParam();
  // The seed is the key range, so a failing step comes back on the next run.
  std::mt19937 rng(static_cast<unsigned>(keys));
  std::uniform_int_distribution<long> key(0, keys - 1);
  Map m;
  std::map<long, int> ref;
  for (int step = 0; step < 6000; ++step) {
    const long k = key(rng);
    switch (rng() % 9) {
      case 0:
      case 1:
        // The sum relies on a missing key being created with value 0, as in std::map.
        m[k] += 1;
        ref[k] += 1;
        break;
      case 2: {
        const bool a = m.emplace(k, 7).second;
        const bool b = ref.emplace(k, 7).second;
        ASSERT_EQ(a, b);
        break;
      }
      case 3:
        ASSERT_EQ(m.erase(k), ref.erase(k));
        break;
      case 4: {
        auto it = m.find(k);
        ASSERT_EQ(it == m.end(), ref.count(k) == 0);
        if (it != m.end()) {
          m.erase(it);
          ref.erase(k);
        }
        break;
      }
      case 5: {
        auto it = m.lower_bound(k);
        auto r = ref.lower_bound(k);
        ASSERT_EQ(it == m.end(), r == ref.end());
        if (r != ref.end()) {
          ASSERT_EQ(it->first, r->first);
        }
        if (it == m.end() || it->first != k) {
          // The hint is the lower bound of k, the place where the new key belongs. The condition
          // keeps this to absent keys.
          m.emplace_hint(it, k, 3);
          ref.emplace(k, 3);
        }
        break;
      }
      case 6: {
        // a batch out of order, a key twice: the last one wins
        std::vector<std::pair<long, int>> batch;
        for (int i = 0; i < 40; ++i) batch.emplace_back(key(rng), static_cast<int>(rng() % 5) + 1);
        // The first key comes again with 99, a value the random ones (1 to 5) cannot have, so
        // keeping the wrong duplicate is noticed. Keys already in the map must be overwritten too.
        batch.emplace_back(batch.front().first, 99);
        for (const auto& e : batch) {
          m.appendUnordered(e.first, e.second);
          ref[e.first] = e.second;
        }
        // Appended entries may be out of order and repeated until this call, so no lookup or
        // comparison may come before it.
        m.restoreOrder();
        break;
      }
      case 7: {
        const long mod = 2 + static_cast<long>(rng() % 5);
        // The divisor lies between 2 and 6, so key 0 goes whenever it is present, and in a long
        // map many entries leave at once.
        m.eraseIf([mod](const Map::value_type& e) { return e.first % mod == 0; });
        for (auto it = ref.begin(); it != ref.end();) it = it->first % mod == 0 ? ref.erase(it) : std::next(it);
        break;
      }
      case 8: {
        Map copy(m);
        Map other;
        other.swap(copy);
        // The entries have gone through a copy, a swap and an assignment by now, so the reference
        // is left as it was.
        m = other;
        break;
      }
    }
    // A failed ASSERT in expectSame returns only from that function; this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(expectSame(m, ref)) << "after step " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(ShortAndLong, FlatMapAgainstStdMap,
                         ::testing::Values(20L, 296L, 3000L));

TEST(FlatMap, AssignSortedOfEitherLengthKeepsTheEntries) {
  for (size_t n : {size_t(0), size_t(5), chainLengths().treeFrom + 1, 2 * chainLengths().treeFrom}) {
    Map::Storage sorted;
    std::map<long, int> ref;
    for (size_t i = 0; i < n; ++i) {
      sorted.emplace_back(static_cast<long>(3 * i), static_cast<int>(i % 7) + 1);
      ref[static_cast<long>(3 * i)] = static_cast<int>(i % 7) + 1;
    }
    Map m;
    // Key 1 is not a multiple of 3, so it cannot be in the new list and would betray contents that
    // were not replaced, even for n = 0.
    m[1] = 1;
    m.assignSorted(std::move(sorted));
    expectSame(m, ref);
    auto r = ref.rbegin();
    for (auto it = m.rbegin(); it != m.rend(); ++it, ++r) ASSERT_EQ(it->first, r->first);
  }
}

TEST(FlatMap, ValuesChangeInPlaceInALongMap) {
  Map m;
  for (long k = 0; k < static_cast<long>(chainLengths().treeFrom) * 2; ++k) m[k] = 1;
  for (auto& e : m) e.second = 5;
  for (const auto& e : m) ASSERT_EQ(e.second, 5);
  Map copy(m);
  EXPECT_TRUE(copy == m);
  // The copy must own its entries: were storage shared, this write would change m too and the maps
  // would still be equal.
  copy[0] = 2;
  EXPECT_FALSE(copy == m);
}

}  // namespace
}  // namespace morsehom
