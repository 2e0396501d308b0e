#pragma once
// Persistence of a grid of top-cube values read a window of slabs at a time
// along its last axis, for movies: no cube of a slab is born after a cube of
// a later slab (ties allowed). Each window is the grid path on a few slabs
// (gradient, Morse complex of its critical cells); what a later window needs
// of the earlier ones is carried across the plane where they meet:
// - where a downward gradient path of the new window enters the plane, the
//   critical cells it flows on to (a critical vertex for a vertex, a chain of
//   critical k-cells for a k-cell, 1 <= k <= d-2);
// - the ranks of the last slab (owners of the plane's cells), and which
//   component of the outside each of its absent cubes belongs to;
// - upward paths of top cubes that leave through the plane, resolved by the
//   next window.
// The persistence of the critical cells is then that of the whole grid:
// union-find for H0 and H(d-1), the reduction with clearing between.
//
// Why it holds: with slabs ordered so, a cell of the plane between slabs s
// and s+1 is owned by a cube of slab s whenever one contains it, so every
// cell a window owns, and its pairing, is found inside the window and its
// previous slab; and a path only leaves a window through that plane.
//
// Memory: one window (2 bytes per lattice cell, about 30 bytes per top cube),
// one plane of carried flows, and per critical cell found so far its rank
// plus what persistence needs (edge ends, facet sides, Morse boundaries of
// the dimensions between).
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/memory_budget.h"
#include "base/memory_error.h"
#include "cubical/grid_gradient.h"
#include "cubical/grid_lattice.h"
#include "cubical/grid_morse_complex.h"
#include "persistence/clearing_reduction.h"
#include "persistence/component_pairs.h"
#include "persistence/diagram.h"
#include "persistence/union_find.h"

namespace morsehom {

template <class BT>
class SlabMorseComplex {
 public:
  // Enough slabs for a window of about half a million lattice cells.
  static long defaultSlabsPerWindow(const std::vector<long>& cubes) {
    std::uint64_t plane = 1;
    for (std::size_t a = 0; a + 1 < cubes.size(); ++a)
      if (!mulFits(plane, 2 * static_cast<std::uint64_t>(cubes[a]) + 1, plane)) return 1;
    const std::uint64_t perSlab = 2 * plane;
    return static_cast<long>(std::max<std::uint64_t>(1, (std::uint64_t(1) << 19) / perSlab));
  }

  // cubes: top cubes per axis, slabs along the last; births: the values the
  // ranks stand for, ascending.
  SlabMorseComplex(const std::vector<long>& cubesPerAxis, const std::vector<BT>& rankBirths, long slabsPerWindow)
      : cubes(cubesPerAxis), births(rankBirths), perWindow(std::max(1L, slabsPerWindow)) {
    d = static_cast<int>(cubes.size());
    if (d == 0 || d > kGridMaxAxes) throw std::invalid_argument("the slab path takes 1 to 4 axes");
    for (long e : cubes) empty = empty || e <= 0;
    if (empty) return;
    if (!G.init(cubes)) throw MemoryBudgetExceeded(0);
    slabs = cubes[d - 1];
    perWindow = std::min(perWindow, slabs);
    SC = G.cubeStride[d - 1];
    P = G.stride[d - 1];
    // one window, planned before anything is allocated
    std::uint64_t lat = 0, cubesIn = 0, bytes = 0;
    const std::uint64_t ls = static_cast<std::uint64_t>(perWindow) + 1;
    if (!mulFits(P, 2 * ls + 1, lat) || !mulFits(SC, ls, cubesIn) || !mulFits(lat, 3, bytes) ||
        !addFits(bytes, cubesIn * 24, bytes) || !addFits(bytes, P * 16, bytes) || cubesIn >= (std::uint64_t(1) << 32) ||
        bytes > memoryBudgetBytes())
      throw MemoryBudgetExceeded(lat);
    windowCells = lat;
    rank.assign(static_cast<std::size_t>(d) + 1, {});
    chainStart.assign(static_cast<std::size_t>(d) + 1, std::vector<std::uint32_t>(1, 0));
    chain.assign(static_cast<std::size_t>(d) + 1, {});
    used.assign(births.size(), 0);
  }

  // fill(first, count, ranks): the ranks (kNoRank: absent) of `count` slabs
  // from `first`, first axis fastest, slab after slab; called in slab order.
  template <class Fill>
  void read(Fill&& fill) {
    if (empty) return;
    for (long s0 = 0; s0 < slabs; s0 += perWindow) {
      window(s0, std::min(perWindow, slabs - s0), fill);
      ++windows;
    }
    if (!pending.empty()) throw std::logic_error("slab path left upward paths unresolved");
  }

  Diagram<BT> persistence(std::ostream& progress);

 private:
  static constexpr std::uint32_t kNone = UINT32_MAX;
  // Where an upward path of a top cube ends: a critical top cube (its index),
  // a component of the outside, or the cube at this place of the next slab.
  static constexpr std::uint64_t kOutside = std::uint64_t(1) << 62;
  static constexpr std::uint64_t kPending = std::uint64_t(2) << 62;
  static constexpr std::uint64_t kTagMask = std::uint64_t(3) << 62;
  static constexpr std::uint64_t kNoTarget = ~std::uint64_t(0);

  template <class Fill>
  void window(long s0, long n, Fill& fill);

  std::uint32_t findOutside(std::uint32_t x) {
    while (outsideParent[x] != x) {
      outsideParent[x] = outsideParent[outsideParent[x]];
      x = outsideParent[x];
    }
    return x;
  }
  void joinOutside(std::uint32_t a, std::uint32_t b) {
    a = findOutside(a);
    b = findOutside(b);
    if (a != b) outsideParent[std::max(a, b)] = std::min(a, b);  // node 0, beyond the grid, stays a root
  }
  void checkBudget() const {
    std::uint64_t b = 4 * (edgeEnds.size() + outsideParent.size()) + 8 * facetSides.size() + 16 * pending.size();
    std::uint64_t cells = 0;
    for (int k = 0; k <= d; ++k) {
      b += 4 * (rank[k].size() + chainStart[k].size() + chain[k].size());
      cells += rank[k].size();
    }
    if (b > memoryBudgetBytes()) throw MemoryBudgetExceeded(cells);
  }

  std::vector<long> cubes;
  std::vector<BT> births;
  long perWindow;
  int d = 0;
  bool empty = false;
  GridLattice G;  // the whole grid, for its shape only
  long slabs = 0;
  std::uint64_t SC = 0;  // top cubes per slab
  std::uint64_t P = 0;   // lattice cells per plane
  std::uint64_t windowCells = 0;
  long windows = 0;
  int topDim = -1;
  std::vector<char> used;  // ranks some cube has

  // The critical cells found so far, per dimension in filtration order.
  std::vector<std::vector<std::uint32_t>> rank;
  std::vector<std::uint32_t> edgeEnds;     // 2 critical vertices per critical edge
  std::vector<std::uint64_t> facetSides;   // 2 targets per critical (d-1)-cell
  std::vector<std::vector<std::uint32_t>> chainStart, chain;  // Morse boundaries, dimensions 2 .. d-1
  std::vector<std::uint32_t> outsideParent{0};  // components of the outside; node 0 beyond the grid
  struct Pending {
    std::size_t side;  // in facetSides
    std::uint64_t at;  // cube slot in the first slab of the next window
  };
  std::vector<Pending> pending;

  // Carried from the window before, across the plane where the next begins.
  std::vector<std::uint32_t> prevRank;     // its last slab
  std::vector<std::uint32_t> prevOutside;  // the outside node of each absent cube of that slab
  std::vector<std::uint32_t> memoRoot;     // per plane position: a vertex's critical vertex
  std::vector<std::uint32_t> memoStart, memoChain;  // per plane position: a k-cell's critical k-cells
};

template <class BT>
template <class Fill>
void SlabMorseComplex<BT>::window(long s0, long n, Fill& fill) {
  const bool hp = s0 > 0;  // holds the previous window's last slab below its own
  const bool last = s0 + n == slabs;
  const std::uint64_t ls = static_cast<std::uint64_t>(n) + (hp ? 1 : 0);
  std::vector<long> lc(cubes.begin(), cubes.end() - 1);
  lc.push_back(static_cast<long>(ls));
  GridLattice L;
  L.init(lc);
  std::vector<std::uint32_t> rk(SC * ls, kNoRank);
  if (hp) std::copy(prevRank.begin(), prevRank.end(), rk.begin());
  const std::size_t fresh = hp ? SC : 0;
  fill(s0, n, rk.data() + fresh);
  for (std::size_t i = fresh; i < rk.size(); ++i)
    if (rk[i] != kNoRank) {
      if (rk[i] >= used.size()) throw std::logic_error("slab rank out of range");
      used[rk[i]] = 1;
    }

  const GridGradient grad = buildGridGradient(L, rk, false, fresh);
  if (grad.unsettled != 0) throw std::logic_error("grid gradient left owned cells unsettled");
  topDim = std::max(topDim, grad.topDim);
  GridMorseComplex mc(L, grad, rk, false);
  const std::uint64_t lo = hp ? 2 * P : 0;  // the window's own cells start at its first plane
  // A cell of the first plane is the previous window's when a cube of its
  // last slab contains it; nothing below that plane is reached.
  auto before = [&](std::uint64_t c) {
    if (!hp || c >= 3 * P) return false;
    if (c < 2 * P) throw std::logic_error("slab path reached below its first plane");
    return (mc.ownerKey(c) & 0xffffffffu) < SC;
  };

  // This window's critical cells, in filtration order, and their indices.
  std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> found(static_cast<std::size_t>(d) + 1);
  for (std::uint64_t c = lo; c < L.cells; ++c) {
    if (grad.state[c] != kCritical || before(c)) continue;
    found[L.dimOf(c)].emplace_back(mc.birthRank(c), c);
  }
  std::vector<std::vector<std::pair<std::uint64_t, std::uint32_t>>> index(found.size());
  for (std::size_t k = 0; k < found.size(); ++k) {
    std::sort(found[k].begin(), found[k].end());
    const std::size_t base = rank[k].size();
    if (base + found[k].size() >= kNone) throw MemoryBudgetExceeded(base + found[k].size());
    for (std::size_t i = 0; i < found[k].size(); ++i) {
      rank[k].push_back(static_cast<std::uint32_t>(found[k][i].first));
      index[k].emplace_back(found[k][i].second, static_cast<std::uint32_t>(base + i));
    }
    std::sort(index[k].begin(), index[k].end());
  }
  auto indexOf = [&](int k, std::uint64_t c) {
    const auto& v = index[static_cast<std::size_t>(k)];
    const auto it = std::lower_bound(v.begin(), v.end(), std::make_pair(c, std::uint32_t(0)));
    if (it == v.end() || it->first != c) throw std::logic_error("slab path lost a critical cell");
    return it->second;
  };

  // Vertices: the critical vertex each descends to.
  std::vector<std::uint32_t> root(L.vertexCount, kNone);
  {
    constexpr std::uint32_t kPend = kNone - 1;
    for (std::uint64_t v = 0; v < L.vertexCount; ++v) {
      const std::uint64_t c = L.vertexCell(v);
      if (c < lo) continue;
      if (before(c))
        root[v] = memoRoot[c - 2 * P];
      else if (grad.state[c] != kAbsent)
        root[v] = grad.state[c] == kCritical ? indexOf(0, c) : kPend;
    }
    if (!mc.settleVertexPaths(root, kPend)) throw std::logic_error("vertex path left the slab window");
  }
  for (const auto& e : found[1]) {
    std::uint64_t x[kGridMaxAxes] = {0, 0, 0, 0};
    L.coords(e.second, x);
    int a = 0;
    while (!(x[a] & 1)) ++a;
    edgeEnds.push_back(root[L.vertexOf(e.second - L.stride[a])]);
    edgeEnds.push_back(root[L.vertexOf(e.second + L.stride[a])]);
  }

  // Morse boundaries of the dimensions between, in critical-cell indices.
  std::vector<std::uint64_t> locals;
  std::vector<std::uint32_t> flow;
  auto taken = [&](std::uint64_t h) {
    if (!before(h)) return false;
    const std::uint64_t p = h - 2 * P;
    flow.insert(flow.end(), memoChain.begin() + memoStart[p], memoChain.begin() + memoStart[p + 1]);
    return true;
  };
  auto flowOf = [&](std::uint64_t q, std::uint64_t skip, int k) {  // k: dimension of the cells flowed to
    locals.clear();
    flow.clear();
    mc.flowFrom(q, skip, locals, taken);
    for (std::uint64_t c : locals) flow.push_back(indexOf(k, c));
    GridMorseComplex::reduceByParity(flow, 0);
  };
  for (int k = 2; k <= d - 1; ++k)
    for (const auto& e : found[k]) {
      flowOf(e.second, UINT64_MAX, k - 1);
      chain[k].insert(chain[k].end(), flow.begin(), flow.end());
      chainStart[k].push_back(static_cast<std::uint32_t>(chain[k].size()));
    }

  // Components of the outside, and where each top cube's upward path ends.
  std::vector<std::uint64_t> target;
  std::vector<std::uint32_t> nodeOf;  // per local cube: its outside node, when absent
  if (d >= 2) {
    const std::uint64_t ext = L.cubeCount;
    UnionFind uf(L.cubeCount + 1);
    auto join = [&](std::uint64_t a, std::uint64_t b) {
      std::uint32_t x = uf.find(static_cast<std::uint32_t>(a)), y = uf.find(static_cast<std::uint32_t>(b));
      if (x != y) uf.link(std::max(x, y), std::min(x, y));
    };
    for (std::uint64_t t = 0; t < L.cubeCount; ++t) {
      if (rk[t] != kNoRank) continue;
      for (int a = 0; a < d; ++a) {
        const std::uint64_t ta = (t / L.cubeStride[a]) % static_cast<std::uint64_t>(L.cubes[a]);
        const bool slabAxis = a == d - 1;
        // across a facet no present cube has
        if (ta != 0) {
          if (rk[t - L.cubeStride[a]] == kNoRank) join(t, t - L.cubeStride[a]);
        } else if (!(slabAxis && hp)) {
          join(t, ext);
        }
        if (ta + 1 == static_cast<std::uint64_t>(L.cubes[a]) && !(slabAxis && !last)) join(t, ext);
      }
    }
    std::vector<std::uint32_t> nodeOfRoot(L.cubeCount + 1, kNone);
    nodeOfRoot[uf.find(static_cast<std::uint32_t>(ext))] = 0;
    auto claim = [&](std::uint64_t t, std::uint32_t node) {
      std::uint32_t& n0 = nodeOfRoot[uf.find(static_cast<std::uint32_t>(t))];
      if (n0 == kNone)
        n0 = node;
      else
        joinOutside(n0, node);
    };
    if (hp)
      for (std::uint64_t t = 0; t < SC; ++t)
        if (rk[t] == kNoRank) claim(t, prevOutside[t]);
    nodeOf.assign(L.cubeCount, kNone);
    for (std::uint64_t t = 0; t < L.cubeCount; ++t) {
      if (rk[t] != kNoRank) continue;
      std::uint32_t& n0 = nodeOfRoot[uf.find(static_cast<std::uint32_t>(t))];
      if (n0 == kNone) {
        if (outsideParent.size() >= kNone) throw MemoryBudgetExceeded(outsideParent.size());
        n0 = static_cast<std::uint32_t>(outsideParent.size());
        outsideParent.push_back(n0);
      }
      nodeOf[t] = n0;
    }

    target.assign(L.cubeCount, kNoTarget);
    for (std::uint64_t t = 0; t < L.cubeCount; ++t)
      if (rk[t] == kNoRank) target[t] = kOutside | nodeOf[t];
    for (const auto& e : found[static_cast<std::size_t>(d)]) target[L.cubeOf(e.second)] = indexOf(d, e.second);
    std::vector<std::uint64_t> path;
    for (std::uint64_t t = hp ? SC : 0; t < L.cubeCount; ++t) {
      if (target[t] != kNoTarget) continue;
      path.clear();
      std::uint64_t u = t;
      std::uint64_t result = kNoTarget;
      for (;;) {
        if (target[u] != kNoTarget) {
          result = target[u];
          break;
        }
        if (hp && u < SC) throw std::logic_error("upward path went back a slab");
        path.push_back(u);
        const std::uint64_t c = L.cubeCell(u);
        const std::uint64_t facet = grad.partner(c, L);
        const int a = (grad.state[c] - kPairedBase) >> 1;
        const std::uint64_t xa = (facet / L.stride[a]) % L.size[a];
        if (xa == 0) {
          result = kOutside;  // node 0
          break;
        }
        if (xa + 1 == L.size[a]) {
          result = (a == d - 1 && !last) ? kPending | (u % SC) : kOutside;
          break;
        }
        u = L.cubeOf(2 * facet - c);
      }
      for (std::uint64_t w : path) target[w] = result;
    }

    // paths that left earlier windows enter this one's first slab
    std::size_t keep = 0;
    for (const Pending& p : pending) {
      const std::uint64_t t = target[p.at + SC];
      if ((t & kTagMask) == kPending)
        pending[keep++] = Pending{p.side, t & ~kTagMask};
      else
        facetSides[p.side] = t;
    }
    pending.resize(keep);

    for (const auto& e : found[static_cast<std::size_t>(d - 1)]) {
      const std::uint64_t f = e.second;
      std::uint64_t x[kGridMaxAxes] = {0, 0, 0, 0};
      L.coords(f, x);
      int a = 0;
      while (x[a] & 1) ++a;
      const std::uint64_t sides[2] = {
          x[a] == 0 ? kOutside : target[L.cubeOf(f - L.stride[a])],
          x[a] + 1 == L.size[a] ? ((a == d - 1 && !last) ? kPending | (L.cubeOf(f - L.stride[a]) % SC) : kOutside)
                                : target[L.cubeOf(f + L.stride[a])]};
      for (std::uint64_t s : sides) {
        if (s == kNoTarget) throw std::logic_error("facet side without a target");
        if ((s & kTagMask) == kPending) pending.push_back(Pending{facetSides.size(), s & ~kTagMask});
        facetSides.push_back(s);
      }
    }
  }

  // What the next window needs of this one's last plane and slab.
  if (!last) {
    const std::uint64_t top = 2 * ls * P;
    std::vector<std::uint32_t> nextRoot(P, kNone), nextStart(P + 1, 0), nextChain;
    for (std::uint64_t p = 0; p < P; ++p) {
      nextStart[p] = static_cast<std::uint32_t>(nextChain.size());
      const std::uint64_t c = top + p;
      if (grad.state[c] == kAbsent) continue;
      const int k = L.dimOf(c);
      if (k == 0) {
        nextRoot[p] = root[L.vertexOf(c)];
        continue;
      }
      if (k > d - 2) continue;
      if (grad.state[c] == kCritical) {
        nextChain.push_back(indexOf(k, c));
        continue;
      }
      const std::uint64_t q = grad.partner(c, L);
      if (L.dimOf(q) != k + 1) continue;  // paired with a face: flows nowhere
      flowOf(q, c, k);
      nextChain.insert(nextChain.end(), flow.begin(), flow.end());
      if (nextChain.size() >= kNone) throw MemoryBudgetExceeded(nextChain.size());
    }
    nextStart[P] = static_cast<std::uint32_t>(nextChain.size());
    memoRoot.swap(nextRoot);
    memoStart.swap(nextStart);
    memoChain.swap(nextChain);
    prevRank.assign(rk.end() - static_cast<long>(SC), rk.end());
    prevOutside.assign(SC, kNone);
    if (d >= 2)
      for (std::uint64_t t = 0; t < SC; ++t) prevOutside[t] = nodeOf[(ls - 1) * SC + t];
  }
  checkBudget();
}

template <class BT>
Diagram<BT> SlabMorseComplex<BT>::persistence(std::ostream& progress) {
  Diagram<BT> out;
  out.setTopDim(0);
  if (empty) {
    out.finish();
    return out;
  }
  for (std::size_t r = 0; r < used.size(); ++r)
    if (used[r]) out.births.push_back(births[r]);
  if (out.births.empty()) {
    out.finish();
    return out;
  }
  out.setTopDim(topDim < 0 ? 0 : topDim);
  std::uint64_t critical = 0;
  for (const auto& r : rank) critical += r.size();
  progress << "\nGrid of " << G.cells << " cells in " << windows << " windows of " << perWindow
           << " slabs: " << critical << " critical cells";
  const auto birth = [&](std::uint32_t r) { return births[r]; };

  std::vector<char> edgeCreates;
  componentPairs(
      rank[0].size(), rank[1].size(), [&](std::uint32_t v) { return birth(rank[0][v]); },
      [&](std::size_t i) { return birth(rank[1][i]); },
      [&](std::size_t i) { return std::make_pair(edgeEnds[2 * i], edgeEnds[2 * i + 1]); }, out, edgeCreates);
  std::vector<std::uint32_t>().swap(edgeEnds);  // what follows needs the room more
  progress << "\nH0 by union-find: " << rank[0].size() << " critical vertices, " << rank[1].size()
           << " critical edges";
  if (d == 1) {
    for (std::size_t i = 0; i < edgeCreates.size(); ++i)
      if (edgeCreates[i]) out.addEssential(1, birth(rank[1][i]));
    out.finish();
    return out;
  }

  const std::vector<std::uint32_t>& facets = rank[static_cast<std::size_t>(d - 1)];
  const std::vector<std::uint32_t>& tops = rank[static_cast<std::size_t>(d)];
  std::vector<char> facetKills;
  {
    std::vector<std::uint32_t> label(outsideParent.size(), kNone);
    std::uint32_t count = 0;
    for (std::uint32_t x = 0; x < outsideParent.size(); ++x)
      if (findOutside(x) == x) label[x] = count++;
    const std::uint32_t nT = static_cast<std::uint32_t>(tops.size());
    auto node = [&](std::uint64_t t) {
      if ((t & kTagMask) == 0) return static_cast<std::uint32_t>(t);
      if ((t & kTagMask) != kOutside) throw std::logic_error("facet side left unresolved");
      return nT + label[findOutside(static_cast<std::uint32_t>(t & ~kTagMask))];
    };
    complementPairs(
        d - 1, tops.size(), count, facets.size(), [&](std::size_t i) { return birth(facets[i]); },
        [&](std::uint32_t t) { return birth(tops[t]); },
        [&](std::size_t i) { return std::make_pair(node(facetSides[2 * i]), node(facetSides[2 * i + 1])); }, out,
        facetKills);
  }
  std::vector<std::uint64_t>().swap(facetSides);
  std::vector<std::uint32_t>().swap(outsideParent);
  progress << "\nH" << d - 1 << " by union-find on the dual graph: " << tops.size() << " critical top cubes, "
           << facets.size() << " critical " << d - 1 << "-cells";

  if (d >= 3) {
    // Creating edges, the cells between, killing facets: each dimension is
    // in filtration order already, so one merge by rank (lower dimension
    // first on a tie) orders them all.
    std::vector<std::uint8_t> dims;
    std::vector<std::uint32_t> at;  // index among the critical cells of its dimension
    std::vector<std::vector<std::uint32_t>> where(static_cast<std::size_t>(d));
    {
      std::vector<std::uint32_t> next(static_cast<std::size_t>(d), 0);
      auto wanted = [&](int k, std::uint32_t i) {
        return !(k == 1 && !edgeCreates[i]) && !(k == d - 1 && !facetKills[i]);
      };
      auto skip = [&](int k) {
        while (next[k] < rank[k].size() && !wanted(k, next[k])) ++next[k];
      };
      std::size_t total = 0;
      for (int k = 1; k <= d - 1; ++k) {
        where[k].assign(rank[k].size(), kNone);
        for (std::uint32_t i = 0; i < rank[k].size(); ++i) total += wanted(k, i);
        skip(k);
      }
      dims.reserve(total);
      at.reserve(total);
      for (;;) {
        int best = 0;
        for (int k = 1; k <= d - 1; ++k)
          if (next[k] < rank[k].size() && (best == 0 || rank[k][next[k]] < rank[best][next[best]])) best = k;
        if (best == 0) break;
        where[best][next[best]] = static_cast<std::uint32_t>(dims.size());
        dims.push_back(static_cast<std::uint8_t>(best));
        at.push_back(next[best]++);
        skip(best);
      }
    }
    const auto rankOf = [&](std::uint32_t j) { return rank[dims[j]][at[j]]; };
    const auto boundaryOf = [&](std::uint32_t j, std::vector<std::uint32_t>& col) {
      const int k = dims[j];
      if (k <= 1) return;
      const std::vector<std::uint32_t>& st = chainStart[k];
      const std::vector<std::uint32_t>& w = where[static_cast<std::size_t>(k - 1)];
      for (std::uint32_t e = st[at[j]]; e < st[at[j] + 1]; ++e) {
        const std::uint32_t p = w[chain[k][e]];
        if (p != kNone) col.push_back(p);  // edges that kill H0 drop out
      }
    };
    const PersistencePairs<std::uint32_t> pp = reduceWithClearing<std::uint32_t>(dims, boundaryOf);
    for (const auto& p : pp.pairs) out.addFinite(dims[p.first], birth(rankOf(p.first)), birth(rankOf(p.second)));
    for (std::uint32_t e : pp.essential)
      if (dims[e] <= d - 2) out.addEssential(dims[e], birth(rankOf(e)));
    progress << "\nH1" << (d > 3 ? ".." + std::to_string(d - 2) : std::string()) << " by reduction with clearing: "
             << dims.size() << " critical cells";
  }
  out.finish();
  return out;
}

}  // namespace morsehom
