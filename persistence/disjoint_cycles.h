#pragma once
// The answer of complexes that share no cell (the clusters of a scattered
// file), cycles included: the union's intervals in their file order, and
// the cycles of the `most` most persistent of each dimension. Each part
// gives the cycles of its own `most` most persistent: a part's intervals
// keep their order among themselves in the union's list, so every interval
// the union picks is one its part picked.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "persistence/cycle_sources.h"
#include "persistence/diagram.h"

namespace morsehom {

template <class BT>
class DisjointCycles {
 public:
  // A part's finished answer, its slots already the union's and its cycles
  // where the part lies.
  void add(Diagram<BT>&& part) { parts.push_back(std::move(part)); }

  // Into d (located as the parts, no interval yet), freeing the parts.
  void mergeInto(Diagram<BT>& d, std::size_t most) {
    using Interval = typename Diagram<BT>::Interval;
    d.withCycles = true;
    for (const Diagram<BT>& p : parts) {
      if (p.topDim > d.topDim) d.setTopDim(p.topDim);
      d.births.insert(d.births.end(), p.births.begin(), p.births.end());
      d.cycleAxes = std::max(d.cycleAxes, p.cycleAxes);
      d.cycleModulus = p.cycleModulus;
    }
    std::sort(d.births.begin(), d.births.end());
    d.births.erase(std::unique(d.births.begin(), d.births.end()), d.births.end());
    d.cycles.assign(d.intervals.size(), {});
    struct Entry {
      Interval iv;
      std::uint64_t bornAt, diesAt;
      std::size_t part, index;
    };
    // as Diagram::finish orders them, then by part and place: one order
    const auto before = [](const Entry& a, const Entry& b) {
      if (a.iv.finite != b.iv.finite) return a.iv.finite;
      if (a.iv.finite && a.iv.death != b.iv.death) return a.iv.death < b.iv.death;
      if (a.iv.birth != b.iv.birth) return a.iv.birth < b.iv.birth;
      return std::tie(a.bornAt, a.diesAt, a.part, a.index) < std::tie(b.bornAt, b.diesAt, b.part, b.index);
    };
    std::vector<Entry> all;
    std::vector<std::vector<std::size_t>> placeOf(parts.size());
    for (std::size_t k = 0; k < d.intervals.size(); ++k) {
      all.clear();
      for (std::size_t p = 0; p < parts.size(); ++p) {
        if (k >= parts[p].intervals.size()) continue;
        const std::vector<Interval>& v = parts[p].intervals[k];
        for (std::size_t j = 0; j < v.size(); ++j)
          all.push_back({v[j], d.located ? parts[p].at[k][2 * j] : 0, d.located ? parts[p].at[k][2 * j + 1] : 0, p, j});
      }
      std::sort(all.begin(), all.end(), before);
      for (std::size_t p = 0; p < parts.size(); ++p)
        placeOf[p].assign(k < parts[p].intervals.size() ? parts[p].intervals[k].size() : 0, 0);
      std::vector<Interval>& out = d.intervals[k];
      out.clear();
      if (d.located) d.at[k].clear();
      for (std::size_t i = 0; i < all.size(); ++i) {
        out.push_back(all[i].iv);
        if (d.located) {
          d.at[k].push_back(all[i].bornAt);
          d.at[k].push_back(all[i].diesAt);
        }
        placeOf[all[i].part][all[i].index] = i;
      }
      const std::vector<std::size_t> pick = mostPersistent(out, most);
      std::vector<char> picked(out.size(), 0);
      for (std::size_t i : pick) picked[i] = 1;
      std::vector<typename Diagram<BT>::Cycle>& cycles = d.cycles[k];
      for (std::size_t p = 0; p < parts.size(); ++p) {
        if (k >= parts[p].cycles.size()) continue;
        for (typename Diagram<BT>::Cycle& c : parts[p].cycles[k]) {
          c.interval = placeOf[p][c.interval];
          if (picked[c.interval]) cycles.push_back(std::move(c));
        }
      }
      std::sort(cycles.begin(), cycles.end(), [](const typename Diagram<BT>::Cycle& a,
                                                 const typename Diagram<BT>::Cycle& b) { return a.interval < b.interval; });
      if (cycles.size() != pick.size()) throw std::logic_error("a cluster did not give the cycle of an interval chosen");
    }
    parts.clear();
  }

 private:
  std::vector<Diagram<BT>> parts;
};

}  // namespace morsehom
