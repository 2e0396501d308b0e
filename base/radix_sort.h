#pragma once
// A stable LSD radix sort on the run's threads, for items with an unsigned
// `key` member: a byte at a time, least significant first, each pass a
// counting scatter; the bytes in which no two keys differ are skipped. Each
// task counts and scatters a run of the items of its own, and a stable
// scatter gives one order however the runs are cut: std::stable_sort's by
// key, at every thread count. Linear where a comparison sort is not.
//
// Memory: a buffer of the items' size, and 2 KB per task.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/parallel.h"

namespace morsehom {

// Sorts the n items stably by key, with `buffer` (room for n) as scratch;
// returns the one of the two that holds them sorted. Neither need be
// initialised beyond the items: the passes touch them on the threads.
template <class Item>
Item* radixSortByKey(Item* items, Item* buffer, std::size_t n) {
  using K = decltype(Item::key);
  if (n < 2) return items;
  const std::size_t run = cappedGrain(std::size_t(1) << 16);
  const std::size_t tasks =
      std::max<std::size_t>(1, std::min<std::size_t>(4 * std::size_t(threadCount()), (n + run - 1) / run));
  const auto from = [&](std::size_t t) { return n * t / tasks; };
  std::vector<K> ors(tasks, 0), ands(tasks, ~K(0));
  parallelFor(tasks, [&](std::size_t t) {
    K o = 0, a = ~K(0);
    for (std::size_t i = from(t); i < from(t + 1); ++i) {
      o |= items[i].key;
      a &= items[i].key;
    }
    ors[t] = o;
    ands[t] = a;
  });
  K all = ~K(0), any = 0;
  for (std::size_t t = 0; t < tasks; ++t) {
    any |= ors[t];
    all &= ands[t];
  }
  const K differ = any ^ all;
  std::vector<std::size_t> count(tasks * 256);
  for (unsigned shift = 0; shift < 8 * sizeof(K); shift += 8) {
    if (((differ >> shift) & 0xff) == 0) continue;
    std::fill(count.begin(), count.end(), 0);
    parallelFor(tasks, [&](std::size_t t) {
      std::size_t* c = count.data() + 256 * t;
      for (std::size_t i = from(t); i < from(t + 1); ++i) ++c[(items[i].key >> shift) & 0xff];
    });
    std::size_t sum = 0;  // digit by digit, task by task: where each task's run of a digit starts
    for (std::size_t b = 0; b < 256; ++b)
      for (std::size_t t = 0; t < tasks; ++t) sum += std::exchange(count[256 * t + b], sum);
    parallelFor(tasks, [&](std::size_t t) {
      std::size_t* c = count.data() + 256 * t;
      for (std::size_t i = from(t); i < from(t + 1); ++i) buffer[c[(items[i].key >> shift) & 0xff]++] = items[i];
    });
    std::swap(items, buffer);
  }
  return items;
}

// The same on a vector, which ends up holding them sorted.
template <class Item>
void radixSortByKey(std::vector<Item>& items) {
  std::unique_ptr<Item[]> buffer(new Item[items.size()]);
  if (radixSortByKey(items.data(), buffer.get(), items.size()) != items.data())
    std::copy(buffer.get(), buffer.get() + items.size(), items.begin());
}

}  // namespace morsehom
