#pragma once
// Simplices of a flag complex that is never built: a simplex is its name and
// birth (16 bytes with int births), its vertices decoded from the name when
// needed, and its cofacets enumerated from the sorted neighbour lists of its
// vertices, in increasing name order.
//
// Order of the filtration: birth, then name. With faces before cofaces at
// equal birth this refines the filtration, and every dimension is reduced in
// this order.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "rips/binomial_index.h"
#include "rips/neighbour_lists.h"

namespace morsehom {

template <class BT>
struct FlagSimplex {
  SimplexName name;
  BT birth;
};

template <class BT>
inline bool filtrationLess(const FlagSimplex<BT>& a, const FlagSimplex<BT>& b) {
  if (a.birth < b.birth) return true;
  if (b.birth < a.birth) return false;
  return a.name < b.name;
}

// As a comparison object, so that sorts and heaps inline it.
struct FiltrationLess {
  template <class BT>
  bool operator()(const FlagSimplex<BT>& a, const FlagSimplex<BT>& b) const {
    return filtrationLess(a, b);
  }
};

template <class BT>
class FlagCofacets {
 public:
  FlagCofacets(const NeighbourLists<BT>& graph, const std::vector<BT>& vertexBirth, const BinomialTable& names)
      : graph_(graph), vertexBirth_(vertexBirth), names_(names) {}

  const BinomialTable& names() const { return names_; }
  const NeighbourLists<BT>& graph() const { return graph_; }
  BT vertexBirth(std::uint32_t v) const { return vertexBirth_[v]; }

  // Calls fn(w, birth, name, edgeBirths) for each common neighbour w > after
  // (all of them when after is kNoVertex) of the count vertices v (ascending),
  // in increasing w; edgeBirths[i] is the birth of the edge {v[i], w}. The
  // cofacet's birth is the largest of `birth` and those. fn returns false to
  // stop. Returns false when stopped.
  static constexpr std::uint32_t kNoVertex = UINT32_MAX;

  template <class Fn>
  bool forEach(const std::uint32_t* v, long count, BT birth, std::uint32_t after, Fn&& fn) {
    prepare(v, count);
    // The shortest list drives; the others follow it.
    long drive = 0;
    for (long i = 1; i < count; ++i)
      if (graph_.degree(v[i]) < graph_.degree(v[drive])) drive = i;
    for (long i = 0; i < count; ++i) {
      pos_[i] = graph_.begin(v[i]);
      end_[i] = graph_.end(v[i]);
      if (after != kNoVertex)
        pos_[i] = std::upper_bound(pos_[i], end_[i], after);
    }
    long j = 0;  // vertices of the simplex below w
    const std::uint32_t* const ids = graph_.ids();
    const BT* const births = graph_.births();
    for (const std::uint32_t* d = pos_[drive]; d != end_[drive]; ++d) {
      const std::uint32_t w = *d;
      const BT& db = births[d - ids];
      BT b = birth < db ? db : birth;
      edge_[drive] = db;
      bool common = true;
      for (long i = 0; i < count; ++i) {
        if (i == drive) continue;
        const std::uint32_t*& p = pos_[i];
        while (p != end_[i] && *p < w) ++p;
        if (p == end_[i]) return true;  // no common neighbour beyond
        if (*p != w) {
          common = false;
          break;
        }
        const BT& pb = births[p - ids];
        edge_[i] = pb;
        if (b < pb) b = pb;
      }
      if (!common) continue;
      while (j < count && v[j] < w) ++j;
      const SimplexName name = base_[j] + names_(w, j + 1);
      if (!fn(w, b, name, edge_.data())) return false;
    }
    return true;
  }

 private:
  const NeighbourLists<BT>& graph_;
  const std::vector<BT>& vertexBirth_;
  const BinomialTable& names_;
  std::vector<const std::uint32_t*> pos_, end_;
  std::vector<BT> edge_;
  std::vector<SimplexName> base_;  // name of the cofacet less its new vertex's term, by gap

  // base_[j]: the new vertex sits after the first j vertices of the simplex.
  void prepare(const std::uint32_t* v, long count) {
    const std::size_t c = static_cast<std::size_t>(count);
    if (pos_.size() < c) {
      pos_.resize(c);
      end_.resize(c);
      edge_.resize(c);
    }
    base_.assign(c + 1, 0);
    // Terms of the vertices at or after the gap move up one place.
    SimplexName below = 0, shifted = 0;
    for (long i = 0; i < count; ++i) shifted += names_(v[i], i + 2);
    for (long j = 0; j <= count; ++j) {
      base_[static_cast<std::size_t>(j)] = below + shifted;
      if (j < count) {
        below += names_(v[j], j + 1);
        shifted -= names_(v[j], j + 2);
      }
    }
  }
};

}  // namespace morsehom
