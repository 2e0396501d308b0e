#pragma once
// The edge graph of a flag complex as sorted neighbour lists: for each vertex
// its neighbours ascending, and beside them the births of the joining edges.
// Both ends list an edge, so an edge costs 2 * (4 + sizeof(BT)) bytes (the
// ids and the births in two arrays, no padding), plus 8 bytes of offset per
// vertex.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <vector>

#include "base/memory_budget.h"
#include "base/memory_error.h"
#include "base/parallel.h"
#include "base/trimmable_array.h"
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
    births_.resize(static_cast<std::size_t>(out));
  }

  NeighbourLists() : offsets_(1, 0) {}

  // The lists of the pairs j < i < n for which pair(i, j, birth) is true,
  // born at `birth`, built without an edge list: rows are cut into one block
  // a task, a first pass counts each vertex's neighbours in each block, and a
  // second writes each pair where both ends' lists keep it, so the pair is
  // found twice and the lists come out as the edge list in row order would
  // give them. Beside the lists, 4 bytes per vertex and task. What `pair`
  // throws is what the first such pair in row order throws.
  template <class Pair>
  static NeighbourLists fromPairs(std::uint64_t n, Pair pair) {
    NeighbourLists g;
    if (n < 2) return g;  // no edge, as from an empty edge list
    g.offsets_.assign(static_cast<std::size_t>(n + 1), 0);
    const std::size_t blocks =
        static_cast<std::size_t>(std::max<std::uint64_t>(1, std::min<std::uint64_t>({threadCount(), 64, n / 2})));
    std::vector<std::uint64_t> first(blocks + 1);  // rows first[b] .. first[b + 1] - 1: about as many pairs each
    for (std::size_t b = 0; b <= blocks; ++b)
      first[b] = b == blocks ? n : static_cast<std::uint64_t>(static_cast<double>(n) * std::sqrt(double(b) / double(blocks)));
    // counts[b * n + v]: v's neighbours in block b's rows, below v and above
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(blocks * n), 0);
    std::vector<std::exception_ptr> failed(blocks);
    parallelFor(blocks, [&](std::size_t b) {
      std::uint32_t* c = counts.data() + b * n;
      BT birth{};
      try {
        for (std::uint64_t i = first[b]; i < first[b + 1]; ++i)
          for (std::uint64_t j = 0; j < i; ++j)
            if (pair(i, j, birth)) {
              ++c[i];
              ++c[j];
            }
      } catch (...) {
        failed[b] = std::current_exception();
      }
    });
    for (const auto& e : failed)
      if (e) std::rethrow_exception(e);
    for (std::uint64_t v = 0; v < n; ++v) {
      std::uint64_t d = 0;
      for (std::size_t b = 0; b < blocks; ++b) d += counts[b * n + v];
      g.offsets_[v + 1] = g.offsets_[v] + d;
    }
    std::uint64_t bytes = 0;
    if (!mulFits(g.offsets_.back(), sizeof(std::uint32_t) + sizeof(BT), bytes) ||
        bytes + (n + 1) * sizeof(std::uint64_t) > memoryBudgetBytes())
      throw MemoryBudgetExceeded(n + g.offsets_.back() / 2);
    // Now where each block starts writing in each list, as an offset from the
    // list's start: the rows of v come first in v's list (all below v), and
    // above v each block follows the ones before it.
    for (std::uint64_t v = 0; v < n; ++v) {
      std::uint32_t at = 0;
      for (std::size_t b = 0; b < blocks; ++b) {
        const std::uint32_t c = counts[b * n + v];
        counts[b * n + v] = at;
        at += c;
      }
    }
    g.ids_.resize(static_cast<std::size_t>(g.offsets_.back()));
    g.births_.resize(static_cast<std::size_t>(g.offsets_.back()));
    parallelFor(blocks, [&](std::size_t b) {
      std::uint32_t* at = counts.data() + b * n;
      BT birth{};
      for (std::uint64_t i = first[b]; i < first[b + 1]; ++i)
        for (std::uint64_t j = 0; j < i; ++j)
          if (pair(i, j, birth)) {
            g.place(static_cast<std::size_t>(g.offsets_[i] + at[i]++), static_cast<std::uint32_t>(j), birth);
            g.place(static_cast<std::size_t>(g.offsets_[j] + at[j]++), static_cast<std::uint32_t>(i), birth);
          }
    });
    return g;
  }

  // The edges in the order of a reader listing pair (j, i) by i, then j.
  std::vector<typename FlagInput<BT>::Edge> edgeList() const {
    std::vector<typename FlagInput<BT>::Edge> es;
    es.reserve(static_cast<std::size_t>(edgeCount()));
    for (std::uint32_t i = 0; i < vertexCount(); ++i)
      for (const std::uint32_t* e = begin(i); e != end(i) && *e < i; ++e) es.push_back({*e, i, birthAt(e)});
    return es;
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

  // Drops every edge born after `bound`: the lists are closed up in place
  // and cut short, with no second copy of them at any time.
  void keepUpTo(const BT& bound) {
    std::uint64_t out = 0, from = 0;
    for (std::size_t i = 0; i + 1 < offsets_.size(); ++i) {
      const std::uint64_t to = offsets_[i + 1];
      offsets_[i] = out;
      for (; from < to; ++from)
        if (!(bound < births_[static_cast<std::size_t>(from)])) {
          place(static_cast<std::size_t>(out++), ids_[static_cast<std::size_t>(from)],
                births_[static_cast<std::size_t>(from)]);
        }
    }
    offsets_.back() = out;
    ids_.resize(static_cast<std::size_t>(out));
    births_.resize(static_cast<std::size_t>(out));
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
  TrimmableArray<std::uint32_t> ids_;  // the lists, vertex after vertex
  TrimmableArray<BT> births_;          // births_[k]: the edge to ids_[k]
};

}  // namespace morsehom
