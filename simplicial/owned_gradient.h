#pragma once
// A discrete gradient on the flat store, made inside owners: the owner of a
// cell is its least top coface in (birth, index) order, and each owner pairs
// its cells as a cone on one of its vertices v (a cell without v with the
// cell plus v, when both have the owner and one birth). The cells an owner
// holds are closed under going up inside it, so every such pair is found,
// both cells of a pair share a birth, and the gradient is acyclic: along a
// gradient path the owner never comes later, and within one owner a path
// cannot continue (the facets it reaches contain v).
//
// Each step runs over the cells of one level in parallel: a cell writes its
// own entries and the facet it pairs with (which pairs with no other cell),
// and the owners and cone scores it lowers or counts are updated atomically,
// so the gradient is the same at every thread count.
//
// Bytes per cell: 4 (owner) + 4 (partner, or the position of a critical
// cell in the linear order) + 1 (kind); 4 per vertex of each top for its
// cone choice, while it is made.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "base/parallel.h"
#include "base/work_meter.h"
#include "simplicial/flat_simplices.h"

namespace morsehom {

enum class GradientKind : std::uint8_t { Critical, Lower, Upper };

struct OwnedGradient {
  static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::vector<std::uint32_t>> owner;    // per level: rank of the owning top
  std::vector<std::vector<std::uint32_t>> partner;  // per level: the other cell of the pair
  std::vector<std::vector<GradientKind>> kind;      // Lower: paired one level up
  std::vector<std::uint32_t> cone;                  // per top rank: its cone vertex
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranked;  // tops by rank: (dimension, cell)
  std::uint64_t critical = 0;
};

// Position of vertex v in the sorted row r of length m, or m.
inline std::size_t slotOf(const std::uint32_t* r, std::size_t m, std::uint32_t v) {
  const std::uint32_t* p = std::lower_bound(r, r + m, v);
  return p != r + m && *p == v ? static_cast<std::size_t>(p - r) : m;
}

namespace owned_detail {

// Cells of a level per parallel task.
constexpr std::size_t kGrain = 1 << 14;

// x = min(x, v), atomically where other threads may lower x too.
inline void lowerTo(std::uint32_t& x, std::uint32_t v, bool shared) {
  if (!shared) {
    x = std::min(x, v);
    return;
  }
  std::uint32_t cur = __atomic_load_n(&x, __ATOMIC_RELAXED);
  while (v < cur && !__atomic_compare_exchange_n(&x, &cur, v, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
  }
}

inline void countUp(std::uint32_t& x, bool shared) {
  if (shared)
    __atomic_fetch_add(&x, 1u, __ATOMIC_RELAXED);
  else
    ++x;
}

}  // namespace owned_detail

// Each owner takes the cone vertex that leaves it the fewest critical cells.
template <class BT>
OwnedGradient ownedGradient(const FlatSimplices<BT>& s) {
  using Top = typename FlatSimplices<BT>::Top;
  OwnedGradient g;
  const std::size_t L = s.levels.size();
  const WorkStage stage("gradient", 3 * s.totalCells());  // counted by pass: owners, cones, pairs
  g.owner.resize(L);
  g.partner.resize(L);
  g.kind.resize(L);
  for (std::size_t k = 0; k < L; ++k) {
    g.owner[k].assign(s.count(k), OwnedGradient::none);
    g.partner[k].assign(s.count(k), OwnedGradient::none);
    g.kind[k].assign(s.count(k), GradientKind::Critical);
  }
  struct Keyed {
    BT birth;
    Top top;
  };
  std::vector<Keyed> keyed(s.tops.size());
  for (std::size_t r = 0; r < s.tops.size(); ++r) keyed[r] = {s.levels[s.tops[r].dim].birth[s.tops[r].cell], s.tops[r]};
  using owned_detail::kGrain;
  const bool shared = threadCount() > 1;
  parallelStableSort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.birth < b.birth || b.birth < a.birth) return a.birth < b.birth;
    if (a.top.dim != b.top.dim) return a.top.dim < b.top.dim;
    return a.top.cell < b.top.cell;
  });
  std::vector<Top> byRank(keyed.size());
  for (std::size_t r = 0; r < keyed.size(); ++r) byRank[r] = keyed[r].top;
  std::vector<Keyed>().swap(keyed);
  g.ranked.reserve(byRank.size());
  for (const Top& t : byRank) g.ranked.emplace_back(t.dim, t.cell);
  for (std::size_t r = byRank.size(); r-- > 0;) g.owner[byRank[r].dim][byRank[r].cell] = static_cast<std::uint32_t>(r);
  for (std::size_t k = L; k-- > 1;) {
    const std::size_t m = k + 1;
    const auto& bd = s.levels[k].bd;
    parallelRanges(s.count(k), kGrain, [&](std::size_t from, std::size_t to) {
      for (std::size_t j = from; j < to; ++j)
        for (std::size_t i = 0; i < m; ++i) owned_detail::lowerTo(g.owner[k - 1][bd[j * m + i]], g.owner[k][j], shared);
      countWork(to - from);
    });
  }

  // A cell with v in it is critical for the cone on v unless its facet
  // without v has its owner and birth.
  std::vector<std::size_t> start(byRank.size() + 1, 0);
  for (std::size_t r = 0; r < byRank.size(); ++r) start[r + 1] = start[r] + byRank[r].dim + 1;
  {
    std::vector<std::uint32_t> score(start.back(), 0);
    for (std::size_t k = 0; k < L; ++k) {
      const std::size_t m = k + 1;
      parallelRanges(s.count(k), kGrain, [&](std::size_t from, std::size_t to) {
        for (std::size_t j = from; j < to; ++j) {
          const std::uint32_t o = g.owner[k][j];
          const Top& t = byRank[o];
          const std::uint32_t* ov = s.vertsOf(t.dim, t.cell);
          const std::uint32_t* row = s.vertsOf(k, j);
          for (std::size_t i = 0; i < m; ++i) {
            bool crit = k == 0;
            if (!crit) {
              const std::uint32_t f = s.levels[k].bd[j * m + i];
              crit = g.owner[k - 1][f] != o || s.levels[k - 1].birth[f] != s.levels[k].birth[j];
            }
            if (crit) owned_detail::countUp(score[start[o] + slotOf(ov, t.dim + 1, row[i])], shared);
          }
        }
        countWork(to - from);
      });
    }
    g.cone.resize(byRank.size());
    parallelRanges(byRank.size(), kGrain, [&](std::size_t from, std::size_t to) {
      for (std::size_t r = from; r < to; ++r) {
        std::size_t best = start[r];
        for (std::size_t x = start[r] + 1; x < start[r + 1]; ++x)
          if (score[x] < score[best]) best = x;
        g.cone[r] = s.vertsOf(byRank[r].dim, byRank[r].cell)[best - start[r]];
      }
    });
  }

  // A facet pairs with at most one cell (itself plus its owner's cone vertex).
  for (std::size_t k = 1; k < L; ++k) {
    const std::size_t m = k + 1;
    parallelRanges(s.count(k), kGrain, [&](std::size_t from, std::size_t to) {
      for (std::size_t j = from; j < to; ++j) {
        const std::uint32_t o = g.owner[k][j];
        const std::size_t i = slotOf(s.vertsOf(k, j), m, g.cone[o]);
        if (i == m) continue;
        const std::uint32_t f = s.levels[k].bd[j * m + i];
        if (g.owner[k - 1][f] != o || s.levels[k - 1].birth[f] != s.levels[k].birth[j]) continue;
        g.kind[k][j] = GradientKind::Upper;
        g.partner[k][j] = f;
        g.kind[k - 1][f] = GradientKind::Lower;
        g.partner[k - 1][f] = static_cast<std::uint32_t>(j);
      }
      countWork(to - from);
    });
  }
  for (const auto& level : g.kind)
    for (GradientKind x : level) g.critical += x == GradientKind::Critical;
  return g;
}

// The birth types the readers give, compiled once (flat_persistence_*.cpp).
extern template OwnedGradient ownedGradient<int>(const FlatSimplices<int>&);
extern template OwnedGradient ownedGradient<double>(const FlatSimplices<double>&);

}  // namespace morsehom
