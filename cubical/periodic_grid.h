#pragma once
// Persistence of a periodic grid (along the wrapped axes the last cubes meet
// the first) without building its complex: the complex buildGridStore makes
// of it, as implicit cells on a wrapped lattice, the same owner-block
// gradient as the plain grid (grid_gradient.h) with indices taken modulo the
// extents, and the Morse complex of its critical cells. A torus has classes
// that never die in every dimension and no outside, so Alexander duality
// does not give H(d-1) here; what does is the coboundary of each critical
// facet, at most two critical top cubes with opposite signs, whose
// reduction in reverse order is a union-find on the dual graph over every
// field. H0 comes from union-find over the critical edges and the
// dimensions between from a reduction with clearing of the Morse
// boundaries, over Z/2 or the run's Z/p.
//
// A wrapped axis of one cube (or one vertex) is a circle of one vertex and
// one loop whose two ends cancel: the grid is the grid without that axis
// times a circle, every cell of it in two copies born together, so by
// Kunneth its intervals are those of the smaller grid in their dimension and
// one dimension up. Such axes are taken out first; along every wrapped axis
// left the three lattice positions around any cell are distinct.
//
// Memory: 2 bytes per lattice cell (gradient), 4 per value (birth ranks), 4
// per vertex and per top cube (gradient paths down and up), and the
// critical cells with a batch of their Morse chains.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/interrupt.h"
#include "base/memory_budget.h"
#include "base/memory_error.h"
#include "base/modulus.h"
#include "base/parallel.h"
#include "base/radix_sort.h"
#include "base/work_meter.h"
#include "cubical/grid_gradient.h"
#include "cubical/grid_lattice.h"
#include "cubical/grid_ranks.h"
#include "cubical/grid_values.h"
#include "cubical/periodic_cycles.h"
#include "cubical/wrapped_lattice.h"
#include "persistence/clearing_reduction.h"
#include "persistence/component_pairs.h"
#include "persistence/diagram.h"
#include "persistence/union_find.h"
#include "persistence/gradient_flow.h"
#include "persistence/z2_parity.h"
#include "persistence/zp_clearing.h"

namespace morsehom {

namespace periodic_detail {

// One owner's work on its 3^d block, as the plain grid's settler does it,
// with the block's cells and neighbouring owners found modulo the extents.
class Settler {
 public:
  Settler(const WrappedLattice& g, const std::vector<std::uint32_t>& rank, const GridBlock& blk, Gradient& grad,
          Counts& counts)
      : g_(g), rank_(rank), blk_(blk), state_(grad.state.data()), order_(grad.order.data()), out_(counts),
        L_(blk.count), r_(L_), cell_(L_), owned_(L_), settled_(L_) {}

  void settle(std::uint64_t slot) {
    const int d = g_.axes;
    long sx[kGridMaxAxes] = {0, 0, 0, 0};
    std::uint64_t rest = slot;
    for (int a = 0; a < d; ++a) {
      sx[a] = static_cast<long>(rest % static_cast<std::uint64_t>(g_.ext[a]));
      rest /= static_cast<std::uint64_t>(g_.ext[a]);
    }
    const long base = g_.onVertices ? 0 : 1;
    const std::uint64_t none = g_.onVertices ? UINT64_MAX : 0;
    for (int o = 0; o < L_; ++o) {
      std::uint64_t s = 0, c = 0;
      bool slotInside = true, cellInside = true;
      for (int a = 0; a < d; ++a) {
        const long dg = blk_.digit(o, a) - 1;
        long y = sx[a] + dg;
        if (y < 0 || y >= g_.ext[a]) {
          if (g_.wrap[a])
            y = y < 0 ? y + g_.ext[a] : y - g_.ext[a];
          else
            slotInside = false;
        }
        s += static_cast<std::uint64_t>(y) * g_.slotStride[a];
        const long p = g_.at(a, 2 * sx[a] + base + dg);
        if (p < 0) cellInside = false;
        c += static_cast<std::uint64_t>(p) * g_.stride[a];
      }
      r_[o] = none;
      if (slotInside) {
        const std::uint32_t ro = rank_[s];
        if (ro != kNoRank) r_[o] = key((static_cast<std::uint64_t>(ro) << 32) | s);
      }
      cell_[o] = cellInside ? c : UINT64_MAX;
    }
    const std::uint64_t mine = r_[blk_.centre];
    int ownedCount = 0;
    for (int id = 0; id < L_; ++id) {
      bool own = cell_[id] != UINT64_MAX;
      for (int o : blk_.members[id])
        if (!own || r_[o] >= mine) {
          own = false;
          break;
        }
      owned_[id] = own;
      settled_[id] = 0;
      ownedCount += own;
      if (own) out_.topDim = std::max(out_.topDim, g_.onVertices ? blk_.level[id] : d - blk_.level[id]);
    }
    seq_ = 0;
    if (ownedCount == 1) {
      critical(blk_.centre);
      return;
    }
    pairOut();
    for (int id = 0; id < L_; ++id)
      if (owned_[id] && !settled_[id]) ++out_.unsettled;
  }

 private:
  const WrappedLattice& g_;
  const std::vector<std::uint32_t>& rank_;
  const GridBlock& blk_;
  std::uint8_t* const state_;
  std::uint8_t* const order_;
  Counts& out_;
  const int L_;
  std::vector<std::uint64_t> r_, cell_;
  std::vector<char> owned_, settled_;
  std::vector<int> one_, zero_;
  int seq_ = 0;

  std::uint64_t key(std::uint64_t k) const { return g_.onVertices ? k : ~k; }
  void stamp(int id) {
    order_[cell_[id]] = static_cast<std::uint8_t>(g_.onVertices ? seq_ : 255 - seq_);
    settled_[id] = 1;
  }
  void critical(int id) {
    state_[cell_[id]] = kCritical;
    stamp(id);
    ++seq_;
    ++out_.critical;
  }
  void pair(int lo, int hi) {
    const int a = blk_.axisBetween(lo, hi);
    const bool hiAbove = blk_.digit(hi, a) > blk_.digit(lo, a);
    state_[cell_[lo]] = static_cast<std::uint8_t>(kPairedBase + 2 * a + (hiAbove ? 0 : 1));
    state_[cell_[hi]] = static_cast<std::uint8_t>(kPairedBase + 2 * a + (hiAbove ? 1 : 0));
    stamp(lo);
    stamp(hi);
    ++seq_;
  }
  int unsettledFaces(int id, int& which) const {
    int n = 0;
    for (int f : blk_.faces[id])
      if (owned_[f] && !settled_[f]) {
        ++n;
        which = f;
      }
    return n;
  }
  void queueReadyCofaces(int id) {
    int w;
    for (int c : blk_.cofaces[id])
      if (owned_[c] && !settled_[c] && unsettledFaces(c, w) == 1) one_.push_back(c);
  }
  void pairOut() {
    const int ctr = blk_.centre;
    int delta = -1;
    std::uint64_t best = 0;
    for (int c : blk_.cofaces[ctr]) {
      if (!owned_[c]) continue;
      const std::uint64_t m = r_[blk_.members[c][0]];
      if (delta < 0 || m < best) {
        best = m;
        delta = c;
      }
    }
    one_.clear();
    zero_.clear();
    std::size_t oneAt = 0, zeroAt = 0;
    if (delta < 0) {
      critical(ctr);
    } else {
      pair(ctr, delta);
      for (int c : blk_.cofaces[ctr])
        if (owned_[c] && c != delta) zero_.push_back(c);
      queueReadyCofaces(delta);
    }
    while (oneAt < one_.size() || zeroAt < zero_.size()) {
      while (oneAt < one_.size()) {
        const int a = one_[oneAt++];
        if (settled_[a]) continue;
        int f = -1;
        if (unsettledFaces(a, f) == 0) {
          zero_.push_back(a);
          continue;
        }
        pair(f, a);
        queueReadyCofaces(a);
        queueReadyCofaces(f);
      }
      while (zeroAt < zero_.size()) {
        const int c = zero_[zeroAt++];
        if (settled_[c]) continue;
        critical(c);
        queueReadyCofaces(c);
        break;
      }
    }
  }
};

// Every owner settles the cells it owns, on the threads: each cell has one
// owner, so no two write the same byte, and the gradient does not depend on
// how the owners are split.
inline Gradient buildGradient(const WrappedLattice& g, const std::vector<std::uint32_t>& rank) {
  Gradient out;
  out.state.assign(g.cells, kAbsent);
  out.order.assign(g.cells, 0);
  const GridBlock blk(g.axes);
  const std::size_t grain = cappedGrain(std::size_t(1) << 14);
  const std::size_t tasks = static_cast<std::size_t>((g.slots + grain - 1) / grain);
  std::vector<Counts> part(tasks);
  const WorkStage stage("gradient", g.slots);
  parallelFor(tasks, [&](std::size_t t) {
    Settler s(g, rank, blk, out, part[t]);
    const std::uint64_t from = t * grain, to = std::min<std::uint64_t>(g.slots, from + grain);
    for (std::uint64_t slot = from; slot < to; ++slot) {
      if ((slot & 4095) == 0) interruptPoint();
      if (rank[slot] != kNoRank) s.settle(slot);
    }
    countWork(to - from);
  });
  for (const Counts& c : part) {
    out.topDim = std::max(out.topDim, c.topDim);
    out.critical += c.critical;
    out.unsettled += c.unsettled;
  }
  return out;
}

// The Morse complex on the wrapped lattice: critical cells in filtration
// order and their boundaries by gradient paths, as GridMorseComplex has them.
class WrappedComplex {
 public:
  WrappedComplex(const WrappedLattice& lattice, const Gradient& gradient, const std::vector<std::uint32_t>& ranks)
      : g(lattice), grad(gradient), rank(ranks) {}

  // The face of c's partner pairing: the axis and the side it lies on.
  std::uint64_t partner(std::uint64_t c, int& a, int& side) const {
    const int s = grad.state[c] - kPairedBase;
    a = s >> 1;
    side = (s & 1) ? -1 : 1;
    const long xa = static_cast<long>((c / g.stride[a]) % static_cast<std::uint64_t>(g.n[a]));
    return g.step(c, xa, a, side);
  }

  struct Critical {
    std::vector<std::uint64_t> cells;
    std::vector<std::uint32_t> ranks;
    std::vector<std::uint32_t> slots;  // with locations: the owner's value slot
  };
  std::vector<Critical> criticalCells(bool located = false) const {
    const std::size_t dims = static_cast<std::size_t>(g.axes) + 1;
    const std::size_t grain = cappedGrain(std::size_t(1) << 20);
    const std::size_t runs = static_cast<std::size_t>((g.cells + grain - 1) / grain);
    struct Item {
      std::uint32_t key;
      std::uint64_t cell;
    };
    std::vector<std::vector<std::vector<Item>>> found(runs, std::vector<std::vector<Item>>(dims));
    parallelFor(runs, [&](std::size_t r) {
      const std::uint64_t from = r * grain, to = std::min<std::uint64_t>(g.cells, from + grain);
      long x[kGridMaxAxes];
      for (std::uint64_t c = from; c < to; ++c) {
        if (grad.state[c] != kCritical) continue;
        g.coords(c, x);
        int k = 0;
        for (int a = 0; a < g.axes; ++a) k += static_cast<int>(x[a] & 1);
        found[r][static_cast<std::size_t>(k)].push_back(
            Item{static_cast<std::uint32_t>(ownerKeyAt(g, rank, x) >> 32), c});
      }
    });
    std::vector<Critical> out(dims);
    for (std::size_t k = 0; k < dims; ++k) {
      std::vector<Item> all;
      for (std::size_t r = 0; r < runs; ++r) {
        all.insert(all.end(), found[r][k].begin(), found[r][k].end());
        std::vector<Item>().swap(found[r][k]);
      }
      radixSortByKey(all);  // stable: lattice order within a rank
      out[k].cells.resize(all.size());
      out[k].ranks.resize(all.size());
      for (std::size_t i = 0; i < all.size(); ++i) {
        out[k].cells[i] = all[i].cell;
        out[k].ranks[i] = all[i].key;
      }
      if (!located) continue;
      out[k].slots.resize(all.size());
      parallelRanges(all.size(), std::size_t(1) << 14, [&](std::size_t from, std::size_t to) {
        long x[kGridMaxAxes];
        for (std::size_t i = from; i < to; ++i) {
          g.coords(out[k].cells[i], x);
          out[k].slots[i] = static_cast<std::uint32_t>(ownerKeyAt(g, rank, x));
        }
      });
    }
    return out;
  }

  // Per vertex: the critical vertex (its place in critVertices) its
  // gradient path descends to.
  std::vector<std::uint32_t> vertexRoots(const std::vector<std::uint64_t>& critVertices) const {
    constexpr std::uint32_t kNone = UINT32_MAX;
    std::vector<std::uint32_t> root(g.vertices, kNone);
    long x[kGridMaxAxes];
    for (std::size_t i = 0; i < critVertices.size(); ++i) {
      g.coords(critVertices[i], x);
      root[g.vertexIndex(x)] = static_cast<std::uint32_t>(i);
    }
    std::vector<std::uint64_t> path;
    for (std::uint64_t v = 0; v < g.vertices; ++v) {
      if (root[v] != kNone) continue;
      // vertex index back to its lattice cell
      std::uint64_t c = 0, rest = v;
      for (int a = 0; a < g.axes; ++a) {
        c += 2 * (rest % static_cast<std::uint64_t>(g.vext[a])) * g.stride[a];
        rest /= static_cast<std::uint64_t>(g.vext[a]);
      }
      if (grad.state[c] == kAbsent) continue;
      path.clear();
      std::uint64_t u = v, uc = c;
      while (root[u] == kNone) {
        if (path.size() == g.vertices) throw std::logic_error("a vertex gradient path does not end");
        path.push_back(u);
        int a = 0, side = 0;
        const std::uint64_t edge = partner(uc, a, side);
        const long xe = static_cast<long>((edge / g.stride[a]) % static_cast<std::uint64_t>(g.n[a]));
        uc = g.step(edge, xe, a, side);
        g.coords(uc, x);
        u = g.vertexIndex(x);
      }
      for (std::uint64_t w : path) root[w] = root[u];
    }
    return root;
  }

  // Each critical facet's two sides: where the upward gradient paths of the
  // top cubes beyond it end, a critical top cube by its place in critTops,
  // or kGround where a path meets an absent cube or the end of a plain axis.
  static constexpr std::uint32_t kGround = UINT32_MAX;
  std::vector<std::uint32_t> facetSides(const std::vector<std::uint64_t>& critTops,
                                        const std::vector<std::uint64_t>& critFacets) const {
    constexpr std::uint32_t kUnknown = kGround - 1;
    std::vector<std::uint32_t> target(g.tops, kUnknown);
    long x[kGridMaxAxes];
    for (std::size_t i = 0; i < critTops.size(); ++i) {
      g.coords(critTops[i], x);
      target[g.topIndex(x)] = static_cast<std::uint32_t>(i);
    }
    std::vector<std::uint64_t> path;
    // the target of the top cube at lattice cell c
    const auto settle = [&](std::uint64_t c) {
      g.coords(c, x);
      std::uint64_t t = g.topIndex(x);
      path.clear();
      std::uint32_t r;
      while ((r = target[t]) == kUnknown) {
        if (grad.state[c] == kAbsent) {
          r = kGround;
          break;
        }
        if (path.size() == g.tops) throw std::logic_error("an upward gradient path does not end");
        path.push_back(t);
        int a = 0, side = 0;
        const std::uint64_t facet = partner(c, a, side);
        const long xf = static_cast<long>((facet / g.stride[a]) % static_cast<std::uint64_t>(g.n[a]));
        if (g.at(a, xf + side) < 0) {
          r = kGround;
          break;
        }
        c = g.step(facet, xf, a, side);
        g.coords(c, x);
        t = g.topIndex(x);
      }
      target[t] = r;
      for (std::uint64_t w : path) target[w] = r;
      return r;
    };
    std::vector<std::uint32_t> sides(2 * critFacets.size());
    for (std::size_t i = 0; i < critFacets.size(); ++i) {
      const std::uint64_t f = critFacets[i];
      g.coords(f, x);
      int a = 0;
      while (x[a] & 1) ++a;
      const long xa = x[a];
      for (const int side : {-1, 1})
        sides[2 * i + (side < 0 ? 0 : 1)] = g.at(a, xa + side) < 0 ? kGround : settle(g.step(f, xa, a, side));
    }
    return sides;
  }

  // Over Z/2: the critical cells one dimension down that an odd number of
  // gradient paths from c reach, as the plain grid's flowFrom finds them.
  void boundary(std::uint64_t c0, std::vector<std::uint64_t>& out) {
    heap.clear();
    const std::size_t start = out.size();
    auto pushFaces = [&](std::uint64_t q, std::uint64_t except) {
      long x[kGridMaxAxes];
      g.coords(q, x);
      for (int a = 0; a < g.axes; ++a) {
        if (!(x[a] & 1)) continue;
        const long xa = x[a];
        for (const int side : {-1, 1}) {
          const std::uint64_t f = g.step(q, xa, a, side);
          if (f == except) continue;
          x[a] = g.at(a, xa + side);
          heap.push(Entry{ownerKeyAt(g, rank, x), grad.order[f], f});
        }
        x[a] = xa;
      }
    };
    const int dim = g.dimOf(c0);
    pushFaces(c0, UINT64_MAX);
    heap.run(
        g.cells, [](const Entry& a, const Entry& b) { return a.cell == b.cell; },
        [&](const Entry& e) {
          const std::uint64_t h = e.cell;
          if (grad.state[h] == kCritical) {
            out.push_back(h);
            return;
          }
          int a = 0, side = 0;
          const std::uint64_t q = partner(h, a, side);
          if (g.dimOf(q) == dim) pushFaces(q, h);
        });
    keepOddOnce(out, start);
  }

  // Over Z/p: the same with the signed lattice incidences, across axis a
  // (-1)^(the cell's extent axes before a), negated at the low side; a face
  // h met with coefficient l and paired with q one up flows on as
  // -l <dq, h> <dq, f> to q's other faces f.
  void signedBoundary(std::uint64_t c0, const PrimeField& f, std::vector<ZpTerm<std::uint64_t>>& out) {
    if (zheap.prime().p != f.p) zheap = CoefficientFlow<Entry>(f);
    zheap.clear();
    const std::size_t start = out.size();
    // except: the face that flows in, lying on side exceptSide of q across axis exceptAxis
    auto pushFaces = [&](std::uint64_t q, std::uint64_t except, int exceptAxis, int exceptSide, std::uint32_t l) {
      long x[kGridMaxAxes];
      g.coords(q, x);
      std::uint32_t lq = l;
      if (except != UINT64_MAX) {
        bool parity = false;
        for (int b = 0; b < exceptAxis; ++b) parity = parity != static_cast<bool>(x[b] & 1);
        const bool minusOne = parity != (exceptSide < 0);  // <dq, except> = -1
        lq = minusOne ? l : f.neg(l);
      }
      const std::uint32_t minus = f.neg(lq);
      bool odd = false;
      for (int a = 0; a < g.axes; ++a) {
        if (!(x[a] & 1)) continue;
        const long xa = x[a];
        for (const int side : {-1, 1}) {
          const std::uint64_t h = g.step(q, xa, a, side);
          if (h == except) continue;
          x[a] = g.at(a, xa + side);
          zheap.push(Entry{ownerKeyAt(g, rank, x), grad.order[h], h}, (odd != (side < 0)) ? minus : lq);
        }
        x[a] = xa;
        odd = !odd;
      }
    };
    const int dim = g.dimOf(c0);
    pushFaces(c0, UINT64_MAX, 0, 0, 1);
    zheap.run(
        g.cells, [](const Entry& a, const Entry& b) { return a.cell == b.cell; },
        [&](const Entry& e, std::uint32_t l) {
          const std::uint64_t h = e.cell;
          if (grad.state[h] == kCritical) {
            out.push_back({h, l});
            return;
          }
          int a = 0, side = 0;
          const std::uint64_t q = partner(h, a, side);
          if (g.dimOf(q) == dim) pushFaces(q, h, a, -side, l);  // h lies on the side of q opposite to q's from h
        });
    combineTerms(out, f, start);
  }

 private:
  struct Entry {
    std::uint64_t key;
    std::uint8_t order;
    std::uint64_t cell;
    bool operator<(const Entry& o) const { return key != o.key ? key < o.key : order < o.order; }
  };
  const WrappedLattice& g;
  const Gradient& grad;
  const std::vector<std::uint32_t>& rank;
  GradientFlow<Entry> heap;
  CoefficientFlow<Entry> zheap{PrimeField{3}};
};

// The Morse chains the reduction asks for, a dimension's next batch found
// ahead on the threads, each walk with a finder of its own (made by
// makeFinder: scratch and a complex that only reads what the walks share).
// The reduction stays serial and asks for each chain once, so the pairs are
// the same at every thread count.
template <class Term, class MakeFinder>
class AheadChains {
 public:
  AheadChains(const std::vector<std::size_t>& counts, const MakeFinder& makeFinder)
      : counts_(counts), make_(makeFinder) {}

  // Chain of critical k-cell i onto col, which arrives empty.
  void take(int k, std::size_t i, std::vector<Term>& col) {
    if (k != dim_ || i < first_ || i >= first_ + cols_.size()) refill(k, i);
    col.swap(cols_[i - first_]);
  }

 private:
  void refill(int k, std::size_t i) {
    const std::size_t n = std::min(counts_[static_cast<std::size_t>(k)] - i, cappedGrain(std::size_t(1) << 14));
    cols_.assign(n, {});
    dim_ = k;
    first_ = i;
    const std::size_t grain = std::max<std::size_t>(1, std::min<std::size_t>(256, n / (8 * threadCount() + 1)));
    parallelRanges(n, grain, [&](std::size_t b, std::size_t e) {
      auto find = make_();
      for (std::size_t s = b; s < e; ++s) find(k, i + s, cols_[s]);
    });
  }

  const std::vector<std::size_t>& counts_;
  const MakeFinder& make_;
  int dim_ = -1;
  std::size_t first_ = 0;
  std::vector<std::vector<Term>> cols_;
};

// Each interval of dimension k once more in dimension k + 1: the grid times
// a circle of one vertex and one loop. Located, both copies name the same
// cubes (the circle's coordinate is 0).
template <class BT>
void timesCircle(Diagram<BT>& d) {
  const long top = d.topDim;
  d.setTopDim(top + 1);
  for (long k = top; k >= 0; --k) {
    const auto& below = d.intervals[static_cast<std::size_t>(k)];
    auto& here = d.intervals[static_cast<std::size_t>(k + 1)];
    here.insert(here.end(), below.begin(), below.end());
    if (!d.located) continue;
    const auto& from = d.at[static_cast<std::size_t>(k)];
    auto& to = d.at[static_cast<std::size_t>(k + 1)];
    to.insert(to.end(), from.begin(), from.end());
  }
}

// The lattice of the axes of gv kept: an axis taken out (a wrapped one of
// one value, a circle; with values on vertices a plain one of one vertex,
// nothing) has one value, so the value slots keep their numbers.
template <class BT, class V>
WrappedLattice wrappedLattice(const GridValues<BT, V>& gv, unsigned wrap, int& circles) {
  WrappedLattice g;
  g.onVertices = gv.onVertices;
  circles = 0;
  std::uint64_t slotStride = 1;
  for (std::size_t i = 0; i < gv.extents.size(); ++i) {
    const long e = gv.extents[i];
    const bool w = i < 32 && ((wrap >> i) & 1) != 0;
    if (e == 1 && (w || gv.onVertices)) {
      circles += w ? 1 : 0;
      continue;
    }
    const int a = g.axes++;
    g.wrap[a] = w;
    g.ext[a] = e;
    g.n[a] = w ? 2 * e : gv.onVertices ? 2 * e - 1 : 2 * e + 1;
    g.vext[a] = (g.n[a] + 1) / 2;
    g.text[a] = g.n[a] / 2;
    g.slotStride[a] = slotStride;
    slotStride *= static_cast<std::uint64_t>(e);
  }
  for (int a = 0; a < g.axes; ++a) {
    g.stride[a] = g.cells;
    g.vertexStride[a] = g.vertices;
    g.topStride[a] = g.tops;
    if (!mulFits(g.cells, static_cast<std::uint64_t>(g.n[a]), g.cells) ||
        !mulFits(g.tops, static_cast<std::uint64_t>(g.text[a]), g.tops) ||
        !mulFits(g.vertices, static_cast<std::uint64_t>(g.vext[a]), g.vertices))
      throw MemoryBudgetExceeded(UINT64_MAX);
  }
  g.slots = slotStride;
  return g;
}

}  // namespace periodic_detail

// Whether periodicGridPersistence takes the grid: at most 4 axes once the
// wrapped axes of one value (and, with values on vertices, the axes of one
// vertex) are taken out.
template <class BT, class V>
bool periodicGridFits(const GridValues<BT, V>& gv, unsigned wrap) {
  int kept = 0;
  for (std::size_t a = 0; a < gv.extents.size(); ++a) {
    const bool w = a < 32 && ((wrap >> a) & 1) != 0;
    if (gv.extents[a] > 1 || (!w && !gv.onVertices)) ++kept;
  }
  return kept <= kGridMaxAxes;
}

// The persistence of the grid with the axes of `wrap` (bit i: axis i)
// periodic, the same intervals as the explicit store buildGridStore makes of
// it. maxDim >= 0: only H0 .. H(maxDim) are asked for; those above may be
// missing. located: each interval also names the cube (vertex) whose value
// is its birth and the one whose value is its death, the owner the gradient
// gave its critical cell, as on the plain grid. cycles > 0: a
// representative cycle of each of the `cycles` most persistent finite
// intervals of each dimension (periodic_cycles.h).
template <class BT, class V>
Diagram<BT> periodicGridPersistence(const GridValues<BT, V>& gv, unsigned wrap, std::ostream& progress,
                                    long maxDim = -1, bool located = false, std::size_t cycles = 0) {
  using namespace periodic_detail;
  Diagram<BT> out;
  out.located = located;
  if (located) out.slotExtents = gv.extents;
  out.setTopDim(0);
  const auto noCycles = [&] {  // an empty result still has its files of cycles when they are asked for
    out.withCycles = cycles > 0;
    out.cycleAxes = static_cast<int>(gv.extents.size());
    if (cycles > 0) out.cycles.assign(out.intervals.size(), {});
  };
  std::uint64_t slots = gv.extents.empty() ? 0 : 1;
  for (long e : gv.extents) {
    if (e <= 0) {
      slots = 0;
      break;
    }
    if (!mulFits(slots, static_cast<std::uint64_t>(e), slots)) throw MemoryBudgetExceeded(0);
  }
  if (slots == 0) {
    out.finish();
    noCycles();
    return out;
  }
  if (gv.values.size() != slots) throw std::invalid_argument("grid values do not match the extents");
  if (!gv.present.empty() && gv.present.size() != gv.values.size())
    throw std::invalid_argument("grid presence does not match the values");
  if (!periodicGridFits(gv, wrap)) throw std::invalid_argument("the grid fast path takes at most 4 axes");

  int circles = 0;
  const WrappedLattice g = wrappedLattice(gv, wrap, circles);
  std::uint64_t bytes = 0;
  if (!mulFits(g.cells, 2, bytes) || bytes + 8 * slots + 4 * (g.vertices + g.tops) > memoryBudgetBytes() ||
      slots >= kNoRank)
    throw MemoryBudgetExceeded(g.cells);

  std::vector<std::uint32_t> rank;
  rankGridValues(gv, out.births, rank);
  if (out.births.empty()) {
    out.finish();
    noCycles();
    return out;
  }
  if (g.axes == 0) {
    const auto first = std::find(rank.begin(), rank.end(), 0u) - rank.begin();
    out.addEssential(0, out.births[0], located ? static_cast<std::uint64_t>(first) : Diagram<BT>::kNoSlot);
  } else {
    progress << "\nPeriodic grid of " << g.cells << " cells, " << out.births.size() << " distinct births";
    const Gradient grad = buildGradient(g, rank);
    if (grad.unsettled != 0) throw std::logic_error("grid gradient left owned cells unsettled");
    out.setTopDim(grad.topDim < 0 ? 0 : grad.topDim);
    progress << "\nGradient: " << grad.critical << " critical cells";
    const int d = g.axes;
    WrappedComplex mc(g, grad, rank);
    std::vector<WrappedComplex::Critical> crit = mc.criticalCells(located);
    const auto birth = [&](std::uint32_t r) { return out.births[r]; };
    const auto slotOf = [&](int k, std::size_t i) -> std::uint64_t {
      return located ? crit[static_cast<std::size_t>(k)].slots[i] : Diagram<BT>::kNoSlot;
    };
    using Slot = std::function<std::uint64_t(std::uint32_t)>;
    const Slot vertexAt = [&](std::uint32_t i) { return slotOf(0, i); };
    const Slot edgeAt = [&](std::uint32_t i) { return slotOf(1, i); };
    PeriodicSources sources;  // filled only when cycles are asked for
    CycleSources* const src = cycles > 0 ? &sources.base : nullptr;

    // H0: union-find over the critical edges' ends
    std::vector<std::uint32_t> ends(2 * crit[1].cells.size());
    {
      const std::vector<std::uint32_t> root = mc.vertexRoots(crit[0].cells);
      long x[kGridMaxAxes];
      for (std::size_t i = 0; i < crit[1].cells.size(); ++i) {
        const std::uint64_t e = crit[1].cells[i];
        g.coords(e, x);
        int a = 0;
        while ((x[a] & 1) == 0) ++a;
        const long xa = x[a];
        for (const int side : {-1, 1}) {
          x[a] = g.at(a, xa + side);
          ends[2 * i + (side < 0 ? 0 : 1)] = root[g.vertexIndex(x)];
        }
        x[a] = xa;
      }
    }
    std::vector<char> edgeCreates;
    RankedGraph<BT> lowGraph{out.births, crit[0].ranks, crit[1].ranks, ends};
    if (located) {
      lowGraph.nodeSlot = &vertexAt;
      lowGraph.edgeSlot = &edgeAt;
    }
    using PairSeen = std::function<void(std::uint32_t, std::uint32_t, std::size_t)>;
    const PairSeen lowPair = [&](std::uint32_t younger, std::uint32_t elder, std::size_t e) {
      const std::uint32_t i = static_cast<std::uint32_t>(e);
      src->add({0, crit[0].ranks[younger], crit[1].ranks[i], slotOf(0, younger), slotOf(1, i), younger, elder});
    };
    if (src != nullptr) lowGraph.onPair = &lowPair;
    componentPairs(lowGraph, out, edgeCreates);
    if (src != nullptr) {  // H1's cycles complete their columns with the edges left out
      src->edgeEnds = ends;
      src->edgeCreates = edgeCreates;
    }
    std::vector<std::uint32_t>().swap(ends);
    progress << "\nH0 by union-find: " << crit[0].cells.size() << " critical vertices, " << crit[1].cells.size()
             << " critical edges";

    // H(d-1) on the dual graph: each critical facet is in the Morse
    // coboundary of the (at most two) critical top cubes its upward paths
    // reach, with opposite signs (the torus is orientable), so the
    // reduction of the coboundaries in reverse order is a union-find over
    // every field. Components keep their latest top cube (an absent cube or
    // the end of a plain axis: later than all); a facet joining two pairs
    // with the earlier of their two, and what is left of the top cubes
    // never dies. The facets it leaves go to the reduction below.
    const bool dual = d >= 2 && (maxDim < 0 || maxDim + 1 >= d);
    std::vector<char> facetKilled;
    if (dual) {
      const std::vector<WrappedComplex::Critical>& cr = crit;
      const auto& tops = cr[static_cast<std::size_t>(d)];
      const auto& facets = cr[static_cast<std::size_t>(d - 1)];
      const std::vector<std::uint32_t> sides = mc.facetSides(tops.cells, facets.cells);
      const std::uint32_t nT = static_cast<std::uint32_t>(tops.cells.size());
      UnionFind uf(static_cast<std::size_t>(nT) + 1);  // node nT: the ground
      std::vector<std::uint32_t> latest(static_cast<std::size_t>(nT) + 1);
      for (std::uint32_t i = 0; i <= nT; ++i) latest[i] = i;
      facetKilled.assign(facets.cells.size(), 0);
      for (std::size_t f = facets.cells.size(); f-- > 0;) {
        const std::uint32_t u = sides[2 * f] == WrappedComplex::kGround ? nT : sides[2 * f];
        const std::uint32_t v = sides[2 * f + 1] == WrappedComplex::kGround ? nT : sides[2 * f + 1];
        const std::uint32_t ru = uf.find(u), rv = uf.find(v);
        if (ru == rv) continue;
        const std::uint32_t lu = latest[ru], lv = latest[rv];
        const std::uint32_t dies = std::min(lu, lv), stays = std::max(lu, lv);
        out.addFinite(d - 1, birth(facets.ranks[f]), birth(tops.ranks[dies]), slotOf(d - 1, f), slotOf(d, dies));
        if (src != nullptr)
          src->add({static_cast<std::uint32_t>(d - 1), facets.ranks[f], tops.ranks[dies], slotOf(d - 1, f),
                    slotOf(d, dies), dies, static_cast<std::uint32_t>(f)});
        facetKilled[f] = 1;
        if (stays == lu)
          uf.link(rv, ru);
        else
          uf.link(ru, rv);
      }
      for (std::uint32_t i = 0; i < nT; ++i)
        if (uf.find(i) != uf.find(nT) && latest[uf.find(i)] == i)
          out.addEssential(d, birth(tops.ranks[i]), slotOf(d, i));
      progress << "\nH" << d - 1 << " by union-find on the dual graph: " << nT << " critical top cubes, "
               << facets.cells.size() << " critical " << d - 1 << "-cells";
    }

    // Dimensions 1 .. top in one order: by rank, the lower dimension first
    // on a tie; of the edges only those that close a cycle, of the facets
    // only those the dual graph left.
    const int top = dual ? d - 1 : maxDim >= 0 && maxDim + 1 < d ? static_cast<int>(maxDim) + 1 : d;
    std::vector<std::uint8_t> dims;
    std::vector<std::uint32_t> at;
    std::vector<std::vector<std::pair<std::uint64_t, std::uint32_t>>> named(static_cast<std::size_t>(d) + 1);
    {
      std::vector<std::size_t> next(static_cast<std::size_t>(d) + 1, 0);
      const auto wanted = [&](int k, std::size_t i) {
        return (k != 1 || edgeCreates[i]) && (!dual || k != d - 1 || !facetKilled[i]);
      };
      const auto skip = [&](int k) {
        while (next[k] < crit[k].cells.size() && !wanted(k, next[k])) ++next[k];
      };
      for (int k = 1; k <= top; ++k) skip(k);
      for (;;) {
        int best = 0;
        for (int k = 1; k <= top; ++k)
          if (next[k] < crit[k].cells.size() &&
              (best == 0 || crit[k].ranks[next[k]] < crit[best].ranks[next[best]]))
            best = k;
        if (best == 0) break;
        named[best].emplace_back(crit[best].cells[next[best]], static_cast<std::uint32_t>(dims.size()));
        dims.push_back(static_cast<std::uint8_t>(best));
        at.push_back(static_cast<std::uint32_t>(next[best]++));
        skip(best);
      }
      for (auto& w : named) std::sort(w.begin(), w.end());
    }
    const auto placeOf = [&](int k, std::uint64_t cell) {
      const auto& w = named[static_cast<std::size_t>(k)];
      const auto it = std::lower_bound(w.begin(), w.end(), std::make_pair(cell, std::uint32_t(0)));
      return it != w.end() && it->first == cell ? it->second : UINT32_MAX;
    };
    const auto rankAt = [&](std::uint32_t j) { return crit[dims[j]].ranks[at[j]]; };
    const long p = coefficientModulus();
    std::vector<std::size_t> counts;
    for (const auto& c : crit) counts.push_back(c.cells.size());
    PersistencePairs<std::uint32_t> pp;
    if (p == 2) {
      const auto finder = [&] {
        return [&, w = WrappedComplex(g, grad, rank), faces = std::vector<std::uint64_t>()](
                   int k, std::size_t i, std::vector<std::uint32_t>& col) mutable {
          faces.clear();
          w.boundary(crit[k].cells[i], faces);
          for (std::uint64_t fc : faces) {
            const std::uint32_t at = placeOf(k - 1, fc);
            if (at != UINT32_MAX) col.push_back(at);  // edges that kill a component are left out
          }
        };
      };
      AheadChains<std::uint32_t, decltype(finder)> chains(counts, finder);
      pp = pairsWithClearing<std::uint32_t>(
          dims,
          [&](std::uint32_t j, std::vector<std::uint32_t>& col) {
            if (dims[j] >= 2) chains.take(dims[j], at[j], col);
          },
          Z2Field(), src != nullptr ? &src->reduced : nullptr);
    } else {
      const PrimeField field{static_cast<std::uint32_t>(p)};
      const auto finder = [&] {
        return [&, w = WrappedComplex(g, grad, rank), terms = std::vector<ZpTerm<std::uint64_t>>()](
                   int k, std::size_t i, std::vector<ZpTerm<std::uint32_t>>& col) mutable {
          terms.clear();
          w.signedBoundary(crit[k].cells[i], field, terms);
          for (const ZpTerm<std::uint64_t>& t : terms) {
            const std::uint32_t at = placeOf(k - 1, t.face);
            if (at != UINT32_MAX) col.push_back({at, t.coef});
          }
        };
      };
      AheadChains<ZpTerm<std::uint32_t>, decltype(finder)> chains(counts, finder);
      pp = pairsWithClearing<std::uint32_t>(
          dims,
          [&](std::uint32_t j, std::vector<ZpTerm<std::uint32_t>>& col) {
            if (dims[j] >= 2) chains.take(dims[j], at[j], col);
          },
          field, src != nullptr ? &src->reduced : nullptr, src != nullptr ? &src->reducedCoefs : nullptr);
    }
    const auto slotAt = [&](std::uint32_t j) { return slotOf(dims[j], at[j]); };
    if (src != nullptr) {
      for (std::uint32_t& j : src->reduced.second) j = at[j];  // to places among the cells of the dimension
      for (std::size_t i = 0; i < pp.pairs.size(); ++i) {
        const std::uint32_t lo = pp.pairs[i].first, hi = pp.pairs[i].second;
        src->add({dims[lo], rankAt(lo), rankAt(hi), slotAt(lo), slotAt(hi), static_cast<std::uint32_t>(i), 0});
      }
    }
    for (const auto& pr : pp.pairs)
      out.addFinite(dims[pr.first], birth(rankAt(pr.first)), birth(rankAt(pr.second)), slotAt(pr.first),
                    slotAt(pr.second));
    for (std::uint32_t e : pp.essential)
      if (dims[e] < top || top == d || dual) out.addEssential(dims[e], birth(rankAt(e)), slotAt(e));
    progress << "\nReduction with clearing: " << dims.size() << " critical cells";
    if (cycles > 0) {
      std::vector<int> inputAxis, circleAxis;
      for (std::size_t i = 0; i < gv.extents.size(); ++i) {
        const bool w = i < 32 && ((wrap >> i) & 1) != 0;
        if (gv.extents[i] > 1 || !(w || gv.onVertices))
          inputAxis.push_back(static_cast<int>(i));
        else if (w)
          circleAxis.push_back(static_cast<int>(i));
      }
      for (int c = 0; c < circles; ++c) {
        timesCircle(out);
        sources.timesCircle(c);
      }
      out.finish();
      CycleFinder<WrappedComplex::Critical> finder(g, grad, rank, crit, static_cast<std::uint32_t>(p));
      findPeriodicCycles(out, sources, cycles, finder, g, inputAxis, circleAxis, static_cast<int>(gv.extents.size()));
      progress << "\nRepresentative cycles of "
               << (cycles == SIZE_MAX ? std::string("every finite interval")
                                      : "the " + std::to_string(cycles) +
                                            " most persistent intervals of each dimension");
      return out;
    }
  }
  for (int c = 0; c < circles; ++c) timesCircle(out);
  out.finish();
  noCycles();
  return out;
}

}  // namespace morsehom
