#pragma once
// The critical edges that join two components, which the grids' reductions
// leave out: a forest on the critical vertices, which completes a reduced
// column of H1 to the Morse cycle the full reduction would have found. Kept
// apart from the lattice, so the plain and the periodic grid's cycles share it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "persistence/cycle_sources.h"
#include "persistence/z2_parity.h"
#include "persistence/zp_clearing.h"

namespace morsehom {

class EdgeForest {
 public:
  // field: the run's Z/p; unused over Z/2.
  explicit EdgeForest(const PrimeField& f) : field(f) {}

  // The edges that join two components are left out of the reduction: they
  // make a forest on the critical vertices, and the one chain of them with
  // the ends of the column's edges completes it to a Morse cycle (the column
  // the full reduction would have found: its edges are born by the birth).
  void complete(const CycleSources& src, std::size_t vertices, std::vector<std::uint32_t>& col) {
    if (order.empty()) grow(src, vertices);
    std::vector<std::uint32_t> ends;
    for (const std::uint32_t e : col) {
      ends.push_back(src.edgeEnds[2 * e]);
      ends.push_back(src.edgeEnds[2 * e + 1]);
    }
    keepOddOnce(ends);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> heap;  // (order, vertex), the latest first
    for (const std::uint32_t v : ends) heap.emplace_back(order[v], v);
    std::make_heap(heap.begin(), heap.end());
    while (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end());
      const std::uint32_t v = heap.back().second;
      heap.pop_back();
      bool odd = true;
      while (!heap.empty() && heap.front().second == v) {
        std::pop_heap(heap.begin(), heap.end());
        heap.pop_back();
        odd = !odd;
      }
      if (!odd) continue;
      if (up[v] == kRoot) throw std::logic_error("a reduced column of H1 is not a Morse cycle");
      col.push_back(up[v]);
      const std::uint32_t e = up[v], w = src.edgeEnds[2 * e] == v ? src.edgeEnds[2 * e + 1] : src.edgeEnds[2 * e];
      heap.emplace_back(order[w], w);
      std::push_heap(heap.begin(), heap.end());
    }
  }

  // complete over Z/p: the boundary of an edge is its upper end less
  // its lower end (edgeEnds holds the lower first), so the tree edge up[v]
  // that cancels a residue r at v takes -r or r, and hands r on to v's parent.
  void signedComplete(const CycleSources& src, std::size_t vertices, std::vector<ZpTerm<std::uint32_t>>& col) {
    if (order.empty()) grow(src, vertices);
    struct End {
      std::uint32_t order, vertex, coef;
      bool operator<(const End& o) const { return order < o.order; }  // one vertex, one order
    };
    std::vector<End> heap;  // the latest first
    for (const ZpTerm<std::uint32_t>& t : col) {
      const std::uint32_t lo = src.edgeEnds[2 * t.face], hi = src.edgeEnds[2 * t.face + 1];
      heap.push_back({order[hi], hi, t.coef});
      heap.push_back({order[lo], lo, field.neg(t.coef)});
    }
    std::make_heap(heap.begin(), heap.end());
    while (!heap.empty()) {
      std::pop_heap(heap.begin(), heap.end());
      const End top = heap.back();
      heap.pop_back();
      std::uint32_t r = top.coef;
      while (!heap.empty() && heap.front().vertex == top.vertex) {
        r = (r + heap.front().coef) % field.p;
        std::pop_heap(heap.begin(), heap.end());
        heap.pop_back();
      }
      if (r == 0) continue;
      const std::uint32_t v = top.vertex;
      if (up[v] == kRoot) throw std::logic_error("a reduced column of H1 is not a Morse cycle");
      const std::uint32_t e = up[v];
      const bool upper = src.edgeEnds[2 * e + 1] == v;
      col.push_back({e, upper ? field.neg(r) : r});
      const std::uint32_t w = upper ? src.edgeEnds[2 * e] : src.edgeEnds[2 * e + 1];
      heap.push_back({order[w], w, r});
      std::push_heap(heap.begin(), heap.end());
    }
  }

 private:
  // The forest, by breadth first from the least vertex of each tree: per
  // vertex its place in that order and the edge to its parent.
  void grow(const CycleSources& src, std::size_t n) {
    std::vector<std::uint32_t> start(n + 1, 0), edge;
    const std::size_t m = src.edgeCreates.size();
    for (std::size_t e = 0; e < m; ++e)
      if (!src.edgeCreates[e]) ++start[src.edgeEnds[2 * e] + 1], ++start[src.edgeEnds[2 * e + 1] + 1];
    for (std::size_t v = 0; v < n; ++v) start[v + 1] += start[v];
    edge.resize(start[n]);
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::size_t e = 0; e < m; ++e)
      if (!src.edgeCreates[e])
        for (int s = 0; s < 2; ++s) edge[fill[src.edgeEnds[2 * e + s]]++] = static_cast<std::uint32_t>(e);
    order.assign(n, kRoot);
    up.assign(n, kRoot);
    std::vector<std::uint32_t> queue;
    std::uint32_t next = 0;
    for (std::uint32_t r = 0; r < n; ++r) {
      if (order[r] != kRoot) continue;
      order[r] = next++;
      queue.assign(1, r);
      for (std::size_t q = 0; q < queue.size(); ++q) {
        const std::uint32_t v = queue[q];
        for (std::uint32_t i = start[v]; i < start[v + 1]; ++i) {
          const std::uint32_t e = edge[i], w = src.edgeEnds[2 * e] == v ? src.edgeEnds[2 * e + 1] : src.edgeEnds[2 * e];
          if (order[w] != kRoot) continue;
          order[w] = next++;
          up[w] = e;
          queue.push_back(w);
        }
      }
    }
  }

  PrimeField field;
  static constexpr std::uint32_t kRoot = UINT32_MAX;
  std::vector<std::uint32_t> order, up;  // per critical vertex: its place in the forest, the edge to its parent
};

}  // namespace morsehom
