#pragma once
// Intervals added to a diagram by stretches on the threads, in the order a
// serial loop of addFinite / addEssential would add them: each stretch
// counts what it keeps per dimension, then writes it where the counts put
// it. For the passes that decide millions of intervals and then look up two
// values each, a few cache misses apiece: the lookups leave the serial pass.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/parallel.h"
#include "base/prefault.h"
#include "persistence/diagram.h"

namespace morsehom {

template <class BT>
struct NewInterval {
  long dim;
  BT birth, death;  // death: meaningless when !finite
  bool finite;
  std::uint64_t bornAt = Diagram<BT>::kNoSlot, diesAt = Diagram<BT>::kNoSlot;
};

// For i in [0, n): item(i) is the i-th interval to add, a finite one left
// out where !(birth < death), as addFinite does. item is called from the
// threads, twice per i (three times where a dimension above the
// diagram's top comes up).
template <class BT, class Item>
void appendIntervals(Diagram<BT>& out, std::size_t n, Item&& item) {
  const std::size_t grain = cappedGrain(std::size_t(1) << 15);
  const auto kept = [](const NewInterval<BT>& v) { return !v.finite || v.birth < v.death; };
  if (threadCount() <= 1 || n <= grain) {
    for (std::size_t i = 0; i < n; ++i) {
      const NewInterval<BT> v = item(i);
      if (!v.finite)
        out.addEssential(v.dim, v.birth, v.bornAt);
      else
        out.addFinite(v.dim, v.birth, v.death, v.bornAt, v.diesAt);
    }
    return;
  }
  const std::size_t tasks = (n + grain - 1) / grain;
  std::vector<long> top(tasks, -1);
  std::vector<std::size_t> next;  // [t * dims + k]: task t's first place in dimension k
  std::size_t dims = 0;
  for (bool counted = false; !counted;) {
    dims = out.intervals.size();
    next.assign((tasks + 1) * dims, 0);
    parallelFor(tasks, [&](std::size_t t) {
      for (std::size_t i = t * grain; i < std::min(n, (t + 1) * grain); ++i) {
        const NewInterval<BT> v = item(i);
        top[t] = std::max(top[t], v.dim);
        if (kept(v) && static_cast<std::size_t>(v.dim) < dims) ++next[(t + 1) * dims + static_cast<std::size_t>(v.dim)];
      }
    });
    const long most = *std::max_element(top.begin(), top.end());
    counted = most < static_cast<long>(dims);
    if (!counted) out.setTopDim(most);  // a dimension the diagram had no list for: counted again
  }
  for (std::size_t k = 0; k < dims; ++k) {
    next[k] = out.intervals[k].size();
    for (std::size_t t = 0; t < tasks; ++t) next[(t + 1) * dims + k] += next[t * dims + k];
    resizePrefaulted(out.intervals[k], next[tasks * dims + k]);
    if (out.located) resizePrefaulted(out.at[k], 2 * next[tasks * dims + k]);
  }
  parallelFor(tasks, [&](std::size_t t) {
    std::size_t* place = next.data() + t * dims;
    for (std::size_t i = t * grain; i < std::min(n, (t + 1) * grain); ++i) {
      const NewInterval<BT> v = item(i);
      if (!kept(v)) continue;
      const std::size_t k = static_cast<std::size_t>(v.dim), w = place[k]++;
      out.intervals[k][w] = {v.birth, v.finite ? v.death : v.birth, v.finite};
      if (out.located) {
        out.at[k][2 * w] = v.bornAt;
        out.at[k][2 * w + 1] = v.finite ? v.diesAt : Diagram<BT>::kNoSlot;
      }
    }
  });
}

}  // namespace morsehom
