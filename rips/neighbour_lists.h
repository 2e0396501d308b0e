#pragma once
// The edge graph of a flag complex as sorted neighbour lists: for each vertex
// its neighbours ascending, each with the birth of the joining edge. Both
// ends list an edge, so an edge costs 2 * (4 + sizeof(BT)) bytes (rounded up
// to alignment), plus 8 bytes of offset per vertex.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/memory_budget.h"
#include "base/memory_error.h"
#include "rips/flag_input.h"

namespace morsehom {

template <class BT>
struct Neighbour {
  std::uint32_t v;
  BT birth;
};

template <class BT>
class NeighbourLists {
 public:
  using Entry = Neighbour<BT>;

  explicit NeighbourLists(const FlagInput<BT>& f) {
    const std::uint64_t n = f.vertexBirth.size();
    std::uint64_t entries = 0, bytes = 0, offsetBytes = 0;
    if (!mulFits(f.edges.size(), 2, entries) || !mulFits(entries, sizeof(Entry), bytes) ||
        !mulFits(n + 1, sizeof(std::uint64_t), offsetBytes) || bytes + offsetBytes > memoryBudgetBytes())
      throw MemoryBudgetExceeded(n + f.edges.size());
    offsets_.assign(static_cast<std::size_t>(n + 1), 0);
    for (const auto& e : f.edges) {
      if (!usable(e, n)) continue;
      ++offsets_[e.u + 1];
      ++offsets_[e.v + 1];
    }
    for (std::size_t i = 1; i < offsets_.size(); ++i) offsets_[i] += offsets_[i - 1];
    entries_.resize(static_cast<std::size_t>(offsets_.back()));
    std::vector<std::uint64_t> fill(offsets_.begin(), offsets_.end() - 1);
    for (const auto& e : f.edges) {
      if (!usable(e, n)) continue;
      entries_[fill[e.u]++] = Entry{e.v, e.birth};
      entries_[fill[e.v]++] = Entry{e.u, e.birth};
    }
    // A pair listed twice keeps its first listing, as the explicit builder does.
    std::uint64_t out = 0;
    for (std::size_t i = 0; i + 1 < offsets_.size(); ++i) {
      auto first = entries_.begin() + static_cast<std::ptrdiff_t>(offsets_[i]);
      auto last = entries_.begin() + static_cast<std::ptrdiff_t>(offsets_[i + 1]);
      std::stable_sort(first, last, [](const Entry& a, const Entry& b) { return a.v < b.v; });
      offsets_[i] = out;
      for (auto it = first; it != last; ++it)
        if (it == first || it->v != (it - 1)->v) entries_[static_cast<std::size_t>(out++)] = *it;
    }
    offsets_.back() = out;
    entries_.resize(static_cast<std::size_t>(out));
    entries_.shrink_to_fit();
  }

  // Edges counted once.
  std::uint64_t edgeCount() const { return entries_.size() / 2; }

  std::uint32_t vertexCount() const { return static_cast<std::uint32_t>(offsets_.size() - 1); }
  const Entry* begin(std::uint32_t v) const { return entries_.data() + offsets_[v]; }
  const Entry* end(std::uint32_t v) const { return entries_.data() + offsets_[v + 1]; }
  std::uint64_t degree(std::uint32_t v) const { return offsets_[v + 1] - offsets_[v]; }

  // Drops every edge born after `bound`, in place.
  void keepUpTo(const BT& bound) {
    std::uint64_t out = 0, from = 0;
    for (std::size_t i = 0; i + 1 < offsets_.size(); ++i) {
      const std::uint64_t to = offsets_[i + 1];
      offsets_[i] = out;
      for (; from < to; ++from)
        if (!(bound < entries_[static_cast<std::size_t>(from)].birth))
          entries_[static_cast<std::size_t>(out++)] = entries_[static_cast<std::size_t>(from)];
    }
    offsets_.back() = out;
    // Not shrunk: a copy would raise the peak by what is kept.
    entries_.resize(static_cast<std::size_t>(out));
  }

  // The birth of the edge {a, b}, which must be in the graph.
  BT edgeBirth(std::uint32_t a, std::uint32_t b) const {
    if (degree(a) > degree(b)) std::swap(a, b);
    const Entry* e = std::lower_bound(begin(a), end(a), b, [](const Entry& x, std::uint32_t w) { return x.v < w; });
    return e->birth;
  }

 private:
  // A loop, an end out of range or a birth that is not a number (no place
  // in the filtration) leaves the edge out.
  static bool usable(const typename FlagInput<BT>::Edge& e, std::uint64_t n) {
    return e.u != e.v && e.u < n && e.v < n && !(e.birth != e.birth);
  }
  std::vector<std::uint64_t> offsets_;
  std::vector<Entry> entries_;
};

}  // namespace morsehom
