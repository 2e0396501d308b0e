#pragma once
// The edge graph of a flag complex as sorted neighbour lists: for each vertex
// its neighbours ascending, and beside them the births of the joining edges.
// Both ends list an edge, so an edge costs 2 * (4 + sizeof(BT)) bytes (the
// ids and the births in two arrays, no padding), plus 8 bytes of offset per
// vertex.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/memory_budget.h"
#include "base/memory_error.h"
#include "rips/flag_input.h"

namespace morsehom {

template <class BT>
class NeighbourLists {
 public:
  explicit NeighbourLists(const FlagInput<BT>& f) {
    const std::uint64_t n = f.vertexBirth.size();
    std::uint64_t entries = 0, bytes = 0, offsetBytes = 0;
    if (!mulFits(f.edges.size(), 2, entries) || !mulFits(entries, sizeof(std::uint32_t) + sizeof(BT), bytes) ||
        !mulFits(n + 1, sizeof(std::uint64_t), offsetBytes) || bytes + offsetBytes > memoryBudgetBytes())
      throw MemoryBudgetExceeded(n + f.edges.size());
    offsets_.assign(static_cast<std::size_t>(n + 1), 0);
    for (const auto& e : f.edges) {
      if (!usable(e, n)) continue;
      ++offsets_[e.u + 1];
      ++offsets_[e.v + 1];
    }
    for (std::size_t i = 1; i < offsets_.size(); ++i) offsets_[i] += offsets_[i - 1];
    ids_.resize(static_cast<std::size_t>(offsets_.back()));
    births_.resize(static_cast<std::size_t>(offsets_.back()));
    {
      std::vector<std::uint64_t> fill(offsets_.begin(), offsets_.end() - 1);
      for (const auto& e : f.edges) {
        if (!usable(e, n)) continue;
        place(fill[e.u]++, e.v, e.birth);
        place(fill[e.v]++, e.u, e.birth);
      }
    }
    // A pair listed twice keeps its first listing, as the explicit builder
    // does. The readers list most vertices' neighbours in order already.
    struct Entry {
      std::uint32_t v;
      BT birth;
    };
    std::vector<Entry> row;
    std::uint64_t out = 0;
    for (std::size_t i = 0; i + 1 < offsets_.size(); ++i) {
      const std::size_t first = static_cast<std::size_t>(offsets_[i]), last = static_cast<std::size_t>(offsets_[i + 1]);
      offsets_[i] = out;
      if (!std::is_sorted(ids_.begin() + static_cast<std::ptrdiff_t>(first),
                          ids_.begin() + static_cast<std::ptrdiff_t>(last))) {
        row.clear();
        for (std::size_t k = first; k < last; ++k) row.push_back(Entry{ids_[k], births_[k]});
        std::stable_sort(row.begin(), row.end(), [](const Entry& a, const Entry& b) { return a.v < b.v; });
        for (std::size_t k = first; k < last; ++k) place(k, row[k - first].v, row[k - first].birth);
      }
      for (std::size_t k = first; k < last; ++k)
        if (k == first || ids_[k] != ids_[k - 1]) place(static_cast<std::size_t>(out++), ids_[k], births_[k]);
    }
    offsets_.back() = out;
    ids_.resize(static_cast<std::size_t>(out));
    ids_.shrink_to_fit();
    births_.resize(static_cast<std::size_t>(out));
    births_.shrink_to_fit();
  }

  // Edges counted once.
  std::uint64_t edgeCount() const { return ids_.size() / 2; }

  std::uint32_t vertexCount() const { return static_cast<std::uint32_t>(offsets_.size() - 1); }
  // The neighbours of v, ascending.
  const std::uint32_t* begin(std::uint32_t v) const { return ids_.data() + offsets_[v]; }
  const std::uint32_t* end(std::uint32_t v) const { return ids_.data() + offsets_[v + 1]; }
  std::uint64_t degree(std::uint32_t v) const { return offsets_[v + 1] - offsets_[v]; }
  // The birth of the edge to the neighbour at p (a place in some list).
  const BT& birthAt(const std::uint32_t* p) const { return births_[static_cast<std::size_t>(p - ids_.data())]; }
  // The same through two bases a hot loop keeps at hand: births()[p - ids()].
  const std::uint32_t* ids() const { return ids_.data(); }
  const BT* births() const { return births_.data(); }

  // Drops every edge born after `bound`. The lists are copied to their new
  // size one array after the other, so that the copy takes at most a third
  // of what the lists took (the edge list they were built from took more).
  void keepUpTo(const BT& bound) {
    std::uint64_t kept = 0;
    for (const BT& b : births_) kept += !(bound < b);
    std::vector<std::uint32_t> ids;
    ids.reserve(static_cast<std::size_t>(kept));
    for (std::size_t k = 0; k < ids_.size(); ++k)
      if (!(bound < births_[k])) ids.push_back(ids_[k]);
    ids_.swap(ids);
    ids = std::vector<std::uint32_t>();
    std::vector<BT> births;
    births.reserve(static_cast<std::size_t>(kept));
    std::uint64_t out = 0, from = 0;
    for (std::size_t i = 0; i + 1 < offsets_.size(); ++i) {
      const std::uint64_t to = offsets_[i + 1];
      offsets_[i] = out;
      for (; from < to; ++from)
        if (!(bound < births_[static_cast<std::size_t>(from)])) {
          births.push_back(births_[static_cast<std::size_t>(from)]);
          ++out;
        }
    }
    offsets_.back() = out;
    births_.swap(births);
  }

  // The birth of the edge {a, b}, which must be in the graph.
  BT edgeBirth(std::uint32_t a, std::uint32_t b) const {
    if (degree(a) > degree(b)) std::swap(a, b);
    return birthAt(std::lower_bound(begin(a), end(a), b));
  }

 private:
  // A loop, an end out of range or a birth that is not a number (no place
  // in the filtration) leaves the edge out.
  static bool usable(const typename FlagInput<BT>::Edge& e, std::uint64_t n) {
    return e.u != e.v && e.u < n && e.v < n && !(e.birth != e.birth);
  }
  void place(std::size_t k, std::uint32_t v, const BT& birth) {
    ids_[k] = v;
    births_[k] = birth;
  }
  std::vector<std::uint64_t> offsets_;
  std::vector<std::uint32_t> ids_;  // the lists, vertex after vertex
  std::vector<BT> births_;          // births_[k]: the edge to ids_[k]
};

}  // namespace morsehom
