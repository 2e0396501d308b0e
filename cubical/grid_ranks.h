#pragma once
// A grid's values as the ranks the grid fast path works on, on every thread:
// the distinct births in order, and per value its rank (kNoRank: absent).
// The same births and ranks as the serial ranking at every thread count: the
// present values are gathered in index order, sorted stably, and each value
// then looks its rank up on its own.
//
// Memory: 4 bytes per value (the ranks) and sizeof(BT) per present value
// (the births before repeats go); with whole values of a narrow range, a
// 4-byte table over the range instead of the sort.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "base/parallel.h"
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

}  // namespace grid_ranks_detail

template <class BT, class V>
void rankGridValues(const GridValues<BT, V>& g, std::vector<BT>& births, std::vector<std::uint32_t>& rank) {
  using namespace grid_ranks_detail;
  const std::size_t n = g.values.size();
  const WorkStage stage("ranking", 3 * n, "values");  // counted by pass: present ones, sort or table, ranks
  rank.assign(n, kNoRank);
  births = presentValues(g);
  if (births.empty()) return;
  if (std::is_integral<BT>::value) {
    const auto range = std::minmax_element(births.begin(), births.end());
    const BT lo = *range.first;
    const long double span = static_cast<long double>(*range.second) - static_cast<long double>(lo);
    if (span < 4.0L * static_cast<long double>(n) + 65536.0L) {
      births.clear();
      rankByTable(g, lo, static_cast<std::size_t>(span) + 1, births, rank);
      return;
    }
  }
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
}

}  // namespace morsehom
