#pragma once
// A grid's values as the ranks the grid fast path works on, on every thread:
// the distinct births in order, and per value its rank (kNoRank: absent).
// The same births and ranks as the serial ranking at every thread count: the
// present values are gathered in index order with their indices, sorted
// stably, and the ranks read off the sorted run.
//
// Numbers of up to 8 bytes are sorted by radix (base/radix_sort.h): their
// order-preserving bit keys with their indices, which stay in index order
// within a key.
//
// Memory: 4 bytes per value (the ranks) and, while ranking, twice
// sizeof(BT) + 4 bytes (padded) per present value (the sorted pairs and the
// sort's buffer); with whole values of a narrow range, a
// 4-byte table over the range instead of the sort.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/parallel.h"
#include "base/prefault.h"
#include "base/radix_sort.h"
#include "base/work_meter.h"
#include "cubical/grid_gradient.h"
#include "cubical/grid_values.h"

namespace morsehom {

namespace grid_ranks_detail {

constexpr std::size_t kGrain = std::size_t(1) << 16;

template <class BT, class V>
bool absentAt(const GridValues<BT, V>& g, std::size_t i) {
  return (!g.present.empty() && g.present[i] == 0) ||
         (std::is_floating_point<BT>::value && std::isnan(static_cast<double>(g.values[i])));
}

// The present values in index order, gathered by chunks.
template <class BT, class V>
std::vector<BT> presentValues(const GridValues<BT, V>& g) {
  const std::size_t n = g.values.size(), grain = cappedGrain(kGrain);
  const std::size_t chunks = (n + grain - 1) / grain;
  std::vector<std::size_t> at(chunks + 1, 0);
  parallelFor(chunks, [&](std::size_t c) {
    for (std::size_t i = c * grain; i < std::min(n, (c + 1) * grain); ++i) at[c + 1] += !absentAt(g, i);
    countWork(std::min(n, (c + 1) * grain) - c * grain);
  });
  for (std::size_t c = 0; c < chunks; ++c) at[c + 1] += at[c];
  std::vector<BT> out(at[chunks]);
  parallelFor(chunks, [&](std::size_t c) {
    std::size_t w = at[c];
    for (std::size_t i = c * grain; i < std::min(n, (c + 1) * grain); ++i)
      if (!absentAt(g, i)) out[w++] = g.values[i];
  });
  return out;
}

// Whole values whose range is narrow: a table over the range, no sort.
template <class BT, class V>
void rankByTable(const GridValues<BT, V>& g, BT lo, std::size_t width, std::vector<BT>& births,
                 std::vector<std::uint32_t>& rank) {
  std::vector<std::uint32_t> at(width, 0);
  parallelRanges(g.values.size(), kGrain, [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
      if (!absentAt(g, i)) __atomic_store_n(&at[static_cast<std::size_t>(g.values[i] - lo)], 1u, __ATOMIC_RELAXED);
    countWork(to - from);
  });
  std::uint32_t next = 0;
  for (std::size_t k = 0; k < width; ++k)
    if (at[k]) {
      births.push_back(static_cast<BT>(lo + static_cast<BT>(k)));
      at[k] = next++;
    }
  parallelRanges(g.values.size(), kGrain, [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
      if (!absentAt(g, i)) rank[i] = at[static_cast<std::size_t>(g.values[i] - lo)];
    countWork(to - from);
  });
}

// The present values with their indices, sorted stably by value: the ranks
// follow in one pass over the sorted run (a group of equal values is a rank,
// its first value in index order the birth, as std::unique keeps), with one
// write per value instead of a search through all the births.
template <class BT, class V>
void rankBySortedPairs(const GridValues<BT, V>& g, std::vector<BT>& births, std::vector<std::uint32_t>& rank,
                       bool countFirstPass = true) {
  using Pair = std::pair<BT, std::uint32_t>;
  const std::size_t n = g.values.size(), grain = cappedGrain(kGrain);
  const std::size_t chunks = (n + grain - 1) / grain;
  std::vector<std::size_t> at(chunks + 1, 0);
  parallelFor(chunks, [&](std::size_t c) {
    for (std::size_t i = c * grain; i < std::min(n, (c + 1) * grain); ++i) at[c + 1] += !absentAt(g, i);
    if (countFirstPass) countWork(std::min(n, (c + 1) * grain) - c * grain);
  });
  for (std::size_t c = 0; c < chunks; ++c) at[c + 1] += at[c];
  std::vector<Pair> sorted(at[chunks]);
  parallelFor(chunks, [&](std::size_t c) {
    std::size_t w = at[c];
    for (std::size_t i = c * grain; i < std::min(n, (c + 1) * grain); ++i)
      if (!absentAt(g, i)) sorted[w++] = Pair(g.values[i], static_cast<std::uint32_t>(i));
  });
  parallelStableSort(sorted.begin(), sorted.end(), [](const Pair& a, const Pair& b) { return a.first < b.first; });
  countWork(n);
  // groups starting in each chunk of the sorted run, then their ranks
  const std::size_t m = sorted.size(), pieces = (m + grain - 1) / grain;
  std::vector<std::size_t> starts(pieces + 1, 0);
  const auto startsGroup = [&](std::size_t k) { return k == 0 || sorted[k - 1].first < sorted[k].first; };
  parallelFor(pieces, [&](std::size_t c) {
    for (std::size_t k = c * grain; k < std::min(m, (c + 1) * grain); ++k) starts[c + 1] += startsGroup(k);
  });
  for (std::size_t c = 0; c < pieces; ++c) starts[c + 1] += starts[c];
  resizePrefaulted(births, starts[pieces]);
  parallelFor(pieces, [&](std::size_t c) {
    std::size_t r = starts[c];  // groups begun before this chunk
    for (std::size_t k = c * grain; k < std::min(m, (c + 1) * grain); ++k) {
      if (startsGroup(k)) births[r++] = sorted[k].first;
      rank[sorted[k].second] = static_cast<std::uint32_t>(r - 1);
    }
    countWork(std::min(m, (c + 1) * grain) - c * grain);
  });
}

// The values the radix ranking takes, and their keys: unsigned numbers
// whose order is the values' (floats: the sign bit flipped, the rest too
// for negatives; -0 and 0 one key).
template <class BT>
constexpr bool radixRanked() {
  return (std::is_integral<BT>::value && sizeof(BT) <= 8) || std::is_same<BT, float>::value ||
         std::is_same<BT, double>::value;
}

template <class BT>
using RadixKey = std::conditional_t<sizeof(BT) <= 4, std::uint32_t, std::uint64_t>;

template <class BT>
RadixKey<BT> radixKey(BT v) {
  using K = RadixKey<BT>;
  constexpr K top = K(1) << (8 * sizeof(K) - 1);
  if constexpr (std::is_floating_point<BT>::value) {
    if (v == 0) return top;
    K bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & top) ? ~bits : bits | top;
  } else if constexpr (std::is_signed<BT>::value) {
    using S = std::make_signed_t<K>;
    return static_cast<K>(static_cast<S>(v)) ^ top;
  } else {
    return static_cast<K>(v);
  }
}

// Whether every present value is a float exactly (a grid read from float32
// numbers): their float keys, half as wide, then order them as well, and
// the sort moves half the bytes.
template <class BT, class V>
bool allFloats(const GridValues<BT, V>& g) {
  if constexpr (!std::is_same<BT, double>::value) {
    return false;
  } else {
    std::atomic<bool> all{true};
    parallelRanges(g.values.size(), kGrain, [&](std::size_t from, std::size_t to) {
      if (!all.load(std::memory_order_relaxed)) return;
      for (std::size_t i = from; i < to; ++i) {
        const double v = g.values[i];
        if (!absentAt(g, i) && static_cast<double>(static_cast<float>(v)) != v) {
          all = false;
          return;
        }
      }
    });
    return all;
  }
}

// rankBySortedPairs by radix: the same births and ranks, a group of equal
// keys being a group of equal values. Key: BT, or float where every value
// is one (allFloats).
template <class Key, class BT, class V>
void rankByRadix(const GridValues<BT, V>& g, std::vector<BT>& births, std::vector<std::uint32_t>& rank,
                 bool countFirstPass = true) {
  struct Item {
    RadixKey<Key> key;
    std::uint32_t index;
  };
  const std::size_t n = g.values.size(), grain = cappedGrain(kGrain);
  const std::size_t chunks = (n + grain - 1) / grain;
  std::vector<std::size_t> at(chunks + 1, 0);
  parallelFor(chunks, [&](std::size_t c) {
    for (std::size_t i = c * grain; i < std::min(n, (c + 1) * grain); ++i) at[c + 1] += !absentAt(g, i);
    if (countFirstPass) countWork(std::min(n, (c + 1) * grain) - c * grain);
  });
  for (std::size_t c = 0; c < chunks; ++c) at[c + 1] += at[c];
  // uninitialised: the threads touch their own parts first
  const std::size_t m = at[chunks];
  std::unique_ptr<Item[]> items(new Item[m]), buffer(new Item[m]);
  parallelFor(chunks, [&](std::size_t c) {
    std::size_t w = at[c];
    for (std::size_t i = c * grain; i < std::min(n, (c + 1) * grain); ++i)
      if (!absentAt(g, i)) items[w++] = Item{radixKey(static_cast<Key>(g.values[i])), static_cast<std::uint32_t>(i)};
  });
  const Item* const sorted = radixSortByKey(items.get(), buffer.get(), m);
  (sorted == items.get() ? buffer : items).reset();
  countWork(n);
  const std::size_t pieces = (m + grain - 1) / grain;
  std::vector<std::size_t> starts(pieces + 1, 0);
  const auto startsGroup = [&](std::size_t k) { return k == 0 || sorted[k - 1].key != sorted[k].key; };
  parallelFor(pieces, [&](std::size_t c) {
    for (std::size_t k = c * grain; k < std::min(m, (c + 1) * grain); ++k) starts[c + 1] += startsGroup(k);
  });
  for (std::size_t c = 0; c < pieces; ++c) starts[c + 1] += starts[c];
  resizePrefaulted(births, starts[pieces]);
  parallelFor(pieces, [&](std::size_t c) {
    std::size_t r = starts[c];
    for (std::size_t k = c * grain; k < std::min(m, (c + 1) * grain); ++k) {
      if (startsGroup(k)) births[r++] = g.values[sorted[k].index];
      rank[sorted[k].index] = static_cast<std::uint32_t>(r - 1);
    }
    countWork(std::min(m, (c + 1) * grain) - c * grain);
  });
}

}  // namespace grid_ranks_detail

template <class BT, class V>
void rankGridValues(const GridValues<BT, V>& g, std::vector<BT>& births, std::vector<std::uint32_t>& rank) {
  using namespace grid_ranks_detail;
  const std::size_t n = g.values.size();
  const WorkStage stage("ranking", 3 * n, "values");  // counted by pass: present ones, sort or table, ranks
  assignPrefaulted(rank, n, kNoRank);
  births.clear();
  if (std::is_integral<BT>::value) {
    births = presentValues(g);
    if (births.empty()) return;
    const auto range = std::minmax_element(births.begin(), births.end());
    const BT lo = *range.first;
    const long double span = static_cast<long double>(*range.second) - static_cast<long double>(lo);
    if (span < 4.0L * static_cast<long double>(n) + 65536.0L) {
      births.clear();
      rankByTable(g, lo, static_cast<std::size_t>(span) + 1, births, rank);
      return;
    }
  }
  if (n > UINT32_MAX) {  // indices too wide for the pairs
    if (births.empty()) births = presentValues(g);
    parallelStableSort(births.begin(), births.end(), [](const BT& a, const BT& b) { return a < b; });
    births.erase(std::unique(births.begin(), births.end()), births.end());
    countWork(n);
    parallelRanges(n, kGrain, [&](std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i)
        if (!absentAt(g, i))
          rank[i] = static_cast<std::uint32_t>(std::lower_bound(births.begin(), births.end(), g.values[i]) -
                                               births.begin());
      countWork(to - from);
    });
    return;
  }
  const bool counted = !births.empty();  // the present values' pass was counted
  births = std::vector<BT>();
  if constexpr (radixRanked<BT>()) {
    if (allFloats(g))
      rankByRadix<float>(g, births, rank, !counted);
    else
      rankByRadix<BT>(g, births, rank, !counted);
  } else {
    rankBySortedPairs(g, births, rank, !counted);
  }
}

}  // namespace morsehom
