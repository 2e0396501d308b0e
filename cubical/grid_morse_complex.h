#pragma once
// The Morse complex of a grid gradient: its critical cells, in filtration
// order, and their boundaries read off by following gradient paths. Nothing
// is stored per cell beyond the gradient; the paths from vertices down to
// critical vertices and from top cubes up to critical top cubes (or outside)
// are memoised in 4 bytes per vertex and per top cube.
//
// The gradient is acyclic, so no walk along it passes more cells than the
// lattice has: a walk that does is on a broken gradient, and stops with
// std::logic_error rather than run on.
#include <algorithm>
#include <cstdint>
#include <atomic>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/interrupt.h"
#include "base/memory_budget.h"
#include "base/parallel.h"
#include "base/prefault.h"
#include "base/radix_sort.h"
#include "cubical/grid_gradient.h"
#include "cubical/grid_lattice.h"
#include "persistence/gradient_flow.h"
#include "persistence/z2_parity.h"
#include "persistence/zp_clearing.h"

namespace morsehom {

// Paths are walked in the settling order, one byte per cell: the 3^axes
// cells of an owner's block must fit in it.
constexpr int gridBlockCells(int axes) { return axes == 0 ? 1 : 3 * gridBlockCells(axes - 1); }
static_assert(gridBlockCells(kGridMaxAxes) <= 255, "a block's settling order does not fit in a byte");

class GridMorseComplex {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  GridMorseComplex(const GridLattice& lattice, const GridGradient& gradient, const std::vector<std::uint32_t>& ranks,
                   bool valuesOnVertices)
      : g(lattice), grad(gradient), rank(ranks), onVertices(valuesOnVertices) {}

  // One on the same gradient with scratch of its own, for another thread:
  // the walks only read what the two share.
  GridMorseComplex worker() const { return GridMorseComplex(g, grad, rank, onVertices); }

  // (birth rank << 32 | owner slot) of a present cell: the filtration order
  // of its owner.
  std::uint64_t ownerKey(std::uint64_t c) const {
    std::uint64_t x[kGridMaxAxes];
    g.coords(c, x);
    return ownerKeyAt(x);
  }
  // The same from the cell's lattice coordinates.
  std::uint64_t ownerKeyAt(const std::uint64_t* x) const {
    std::uint64_t first[kGridMaxAxes];
    bool two[kGridMaxAxes];
    const std::uint64_t* slotStride = onVertices ? g.vertexStride : g.cubeStride;
    std::uint64_t base = 0;
    for (int a = 0; a < g.axes; ++a) {
      const std::uint64_t h = x[a] / 2;
      if (onVertices) {
        first[a] = h;
        two[a] = x[a] & 1;  // an edge along a: vertices h and h + 1
      } else if (x[a] & 1) {
        first[a] = h;
        two[a] = false;
      } else {
        // cubes h - 1 and h, where they exist
        const bool below = h >= 1, above = h < static_cast<std::uint64_t>(g.cubes[a]);
        first[a] = below ? h - 1 : h;
        two[a] = below && above;
      }
      base += first[a] * slotStride[a];
    }
    std::uint64_t best = onVertices ? 0 : UINT64_MAX;
    for (unsigned m = 0; m < (1u << g.axes); ++m) {
      std::uint64_t s = base;
      bool valid = true;
      for (int a = 0; a < g.axes; ++a)
        if (m & (1u << a)) {
          if (!two[a]) {
            valid = false;
            break;
          }
          s += slotStride[a];
        }
      if (!valid) continue;
      const std::uint32_t r = rank[s];
      if (r == kNoRank) continue;
      const std::uint64_t k = (static_cast<std::uint64_t>(r) << 32) | s;
      best = onVertices ? std::max(best, k) : std::min(best, k);
    }
    return best;
  }
  std::uint32_t birthRank(std::uint64_t c) const { return static_cast<std::uint32_t>(ownerKey(c) >> 32); }

  // Critical cells of each dimension, in (birth, lattice position) order.
  struct Critical {
    std::vector<std::uint64_t> cells;
    std::vector<std::uint32_t> ranks;
  };
  // Found by runs of the lattice on the threads, counted first and then
  // written where their counts put them, so each dimension's cells are in
  // lattice order; a stable radix sort by rank finishes the order.
  std::vector<Critical> criticalCells() const {
    struct Item {
      std::uint32_t key;  // birth rank
      std::uint64_t cell;
    };
    const std::size_t dims = static_cast<std::size_t>(g.axes) + 1;
    const std::uint64_t grain = cappedGrain(std::size_t(1) << 20);
    const std::size_t runs = static_cast<std::size_t>((g.cells + grain - 1) / grain);
    // odometer over run r of the lattice: the dimension follows the odd coordinates
    const auto scan = [&](std::size_t r, auto&& seen) {
      const std::uint64_t from = r * grain, to = std::min<std::uint64_t>(g.cells, from + grain);
      std::uint64_t x[kGridMaxAxes] = {0, 0, 0, 0};
      g.coords(from, x);
      int dim = 0;
      for (int a = 0; a < g.axes; ++a) dim += static_cast<int>(x[a] & 1);
      for (std::uint64_t c = from; c < to; ++c) {
        if (c != from) {
          int a = 0;
          while (a < g.axes && x[a] + 1 == g.size[a]) {
            dim -= static_cast<int>(x[a] & 1);
            x[a] = 0;
            ++a;
          }
          ++x[a];
          dim += (x[a] & 1) ? 1 : -1;
        }
        if (grad.state[c] == kCritical) seen(dim, c);
      }
    };
    std::vector<std::uint64_t> at(runs * dims + dims, 0);  // [r * dims + k]: run r's first place in dimension k
    parallelFor(runs, [&](std::size_t r) { scan(r, [&](int k, std::uint64_t) { ++at[(r + 1) * dims + k]; }); });
    for (std::size_t r = 0; r < runs; ++r)
      for (std::size_t k = 0; k < dims; ++k) at[(r + 1) * dims + k] += at[r * dims + k];
    std::vector<std::vector<Item>> byDim(dims);
    for (std::size_t k = 0; k < dims; ++k) resizePrefaulted(byDim[k], at[runs * dims + k]);
    parallelFor(runs, [&](std::size_t r) {
      std::uint64_t* next = at.data() + r * dims;
      scan(r, [&](int k, std::uint64_t c) { byDim[k][next[k]++] = Item{birthRank(c), c}; });
    });
    std::vector<Critical> out(dims);
    for (std::size_t k = 0; k < dims; ++k) {
      std::vector<Item>& in = byDim[k];
      radixSortByKey(in);
      resizePrefaulted(out[k].cells, in.size());
      resizePrefaulted(out[k].ranks, in.size());
      parallelRanges(in.size(), std::size_t(1) << 16, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) {
          out[k].ranks[i] = in[i].key;
          out[k].cells[i] = in[i].cell;
        }
      });
      std::vector<Item>().swap(in);
    }
    return out;
  }

  // The axis along which edge e extends, and the one across facet f.
  int edgeAxis(std::uint64_t e) const { return firstAxis(e, 1); }
  int facetAxis(std::uint64_t f) const { return firstAxis(f, 0); }

  // Per vertex position: the critical vertex its gradient path descends to,
  // by its place in `critVertices`; kNone for an absent vertex.
  std::vector<std::uint32_t> vertexRoots(const std::vector<std::uint64_t>& critVertices) const {
    std::vector<std::uint32_t> root;
    assignPrefaulted(root, g.vertexCount, kNone);
    constexpr std::uint32_t kPending = kNone - 1;
    parallelRanges(g.vertexCount, std::size_t(1) << 18, [&](std::size_t from, std::size_t to) {
      for (std::uint64_t v = from; v < to; ++v)
        if (grad.state[g.vertexCell(v)] != kAbsent) root[v] = kPending;
    });
    for (std::size_t i = 0; i < critVertices.size(); ++i) root[g.vertexOf(critVertices[i])] = static_cast<std::uint32_t>(i);
    settleVertexPaths(root, kPending);
    return root;
  }

  // Every vertex whose root is `pending` takes the root of the vertex its
  // gradient path reaches first that has one; false where that is kNone.
  // In parallel over blocks of vertices: a root is a function of the
  // gradient alone, so a value once written is final and two walks that
  // meet write the same; the stores and loads are relaxed atomics, and a
  // walk may repeat part of another's, never change it.
  bool settleVertexPaths(std::vector<std::uint32_t>& root, std::uint32_t pending) const {
    std::uint32_t* const at = root.data();
    const auto load = [at](std::uint64_t i) { return __atomic_load_n(at + i, __ATOMIC_RELAXED); };
    std::atomic<bool> dangling{false};
    parallelRanges(g.vertexCount, std::size_t(1) << 16, [&](std::size_t from, std::size_t to) {
      std::vector<std::uint64_t> path;
      for (std::uint64_t v = from; v < to; ++v) {
        if (load(v) != pending) continue;
        path.clear();
        std::uint64_t u = v;
        std::uint32_t r;
        while ((r = load(u)) == pending) {
          if (path.size() == g.vertexCount) throw std::logic_error("a vertex gradient path does not end");
          path.push_back(u);
          const std::uint64_t c = g.vertexCell(u);
          const std::uint64_t edge = grad.partner(c, g);
          u = g.vertexOf(2 * edge - c);
        }
        if (r == kNone) {
          dangling = true;
          return;
        }
        for (std::uint64_t w : path) __atomic_store_n(at + w, r, __ATOMIC_RELAXED);
      }
    });
    return !dangling;
  }

  // One step up the gradient from top-cube slot u: through the facet it is
  // paired with to the cube beyond (u becomes that slot, true), or out of the
  // box across that facet on axis a, through its upper side or not (false).
  bool stepUp(std::uint64_t& u, int& a, bool& upper) const {
    const std::uint64_t c = g.cubeCell(u);
    const std::uint64_t facet = grad.partner(c, g);
    a = (grad.state[c] - kPairedBase) >> 1;
    const std::uint64_t xa = (facet / g.stride[a]) % g.size[a];
    upper = xa != 0;
    if (xa == 0 || xa + 1 == g.size[a]) return false;
    u = g.cubeOf(2 * facet - c);
    return true;
  }

  // The same for the whole box's upward paths (first = 0), in parallel as
  // above: `leave` must give the same value from every thread.
  template <class Leave>
  void settleCubePathsInParallel(std::vector<std::uint32_t>& target, std::uint32_t unknown, Leave&& leave) const {
    std::uint32_t* const at = target.data();
    const auto load = [at](std::uint64_t i) { return __atomic_load_n(at + i, __ATOMIC_RELAXED); };
    parallelRanges(g.cubeCount, std::size_t(1) << 16, [&](std::size_t from, std::size_t to) {
      std::vector<std::uint64_t> path;
      for (std::uint64_t t = from; t < to; ++t) {
        if ((t & 0xffff) == 0) interruptPoint();
        if (load(t) != unknown) continue;
        path.clear();
        std::uint64_t u = t;
        std::uint32_t result;
        for (;;) {
          if ((result = load(u)) != unknown) break;
          if (path.size() == g.cubeCount) throw std::logic_error("an upward gradient path does not end");
          path.push_back(u);
          int a = 0;
          bool upper = false;
          if (!stepUp(u, a, upper)) {
            result = leave(u, a, upper);
            break;
          }
        }
        for (std::uint64_t w : path) __atomic_store_n(at + w, result, __ATOMIC_RELAXED);
      }
    });
  }

  // Upward paths: every top-cube slot from `first` on whose target is
  // `unknown` takes the target of the first slot on its gradient path that
  // has one. A path that leaves the box across the facet on axis a takes
  // leave(slot it leaves from, a, whether through the upper side); one that
  // goes below `first` is a fault.
  template <class T, class Leave>
  void settleCubePaths(std::vector<T>& target, T unknown, std::uint64_t first, Leave&& leave) const {
    std::vector<std::uint64_t> path;
    for (std::uint64_t t = first; t < g.cubeCount; ++t) {
      interruptPoint();
      if (target[t] != unknown) continue;
      path.clear();
      std::uint64_t u = t;
      T result = unknown;
      for (;;) {
        if (target[u] != unknown) {
          result = target[u];
          break;
        }
        if (u < first) throw std::logic_error("an upward gradient path went back a slab");
        if (path.size() == g.cubeCount) throw std::logic_error("an upward gradient path does not end");
        path.push_back(u);
        int a = 0;
        bool upper = false;
        if (!stepUp(u, a, upper)) {
          result = leave(u, a, upper);
          break;
        }
      }
      for (std::uint64_t w : path) target[w] = result;
    }
  }

  // The Morse boundary of critical cell c: the critical cells one dimension
  // down reached by an odd number of gradient paths, appended to `out` in
  // lattice order.
  void morseBoundary(std::uint64_t c, std::vector<std::uint64_t>& out) {
    flowFrom(c, UINT64_MAX, out, [](std::uint64_t) { return false; });
  }

  // The same for the faces of q other than skip: with skip the cell paired
  // with q, the critical cells that skip flows to. A cell for which
  // known(cell) says true is one whose flow the caller knows (and has
  // collected): no path goes on from it. Cells are taken in decreasing
  // (owner, settling order), a topological order of the paths, so every cell
  // a path passes through has all its paths counted before it is passed on.
  template <class Known>
  void flowFrom(std::uint64_t q0, std::uint64_t skip, std::vector<std::uint64_t>& out, Known&& known) {
    heap.clear();
    const std::size_t start = out.size();
    auto pushFaces = [&](std::uint64_t q, std::uint64_t except) {
      std::uint64_t x[kGridMaxAxes];
      g.coords(q, x);
      for (int a = 0; a < g.axes; ++a) {
        if (!(x[a] & 1)) continue;
        for (const int side : {-1, 1}) {
          const std::uint64_t f = side < 0 ? q - g.stride[a] : q + g.stride[a];
          if (f == except) continue;
          x[a] += side;
          heap.push(Entry{ownerKeyAt(x), grad.order[f], f});
          x[a] -= side;
        }
      }
    };
    const int dim = g.dimOf(q0);
    pushFaces(q0, skip);
    heap.run(
        g.cells, [](const Entry& a, const Entry& b) { return a.cell == b.cell; },
        [&](const Entry& e) {
          const std::uint64_t h = e.cell;
          if (known(h)) return;
          if (grad.state[h] == kCritical) {
            out.push_back(h);
            return;
          }
          const std::uint64_t q = grad.partner(h, g);
          if (g.dimOf(q) == dim) pushFaces(q, h);  // paired with a face: no path goes on
        });
    keepOddOnce(out, start);  // a critical cell popped more than once counts by parity
  }

  // The Morse boundary over Z/p: the critical cells one dimension down with
  // their coefficients, in lattice order, none zero. Faces carry the signed
  // incidences of the lattice: across axis a, (-1)^(the cell's extent axes
  // before a), negated at the low end. A face h met with coefficient l that
  // is paired with a cell q one up leaves the chain as l h - (l / <dq, h>) dq
  // puts it: its flow is -l <dq, h>^-1 <dq, f> on each other face f of q
  // (the incidences are units, +-1, their own inverses); a face paired
  // downwards flows nowhere, a critical one stays. Taken in the order of
  // flowFrom, so each cell's coefficient is whole before it moves on.
  void signedMorseBoundary(std::uint64_t q0, const PrimeField& f, std::vector<ZpTerm<std::uint64_t>>& out) {
    signedFlowFrom(q0, UINT64_MAX, f, out, [](std::uint64_t, std::uint32_t) { return false; });
  }

  // flowFrom over Z/p: the flow of skip (coefficient 1) through q0, the cell
  // it is paired with; without skip, q0's boundary. known(cell, l) takes a
  // cell whose flow the caller knows (and has collected l times): no path
  // goes on from it.
  template <class Known>
  void signedFlowFrom(std::uint64_t q0, std::uint64_t skip, const PrimeField& f,
                      std::vector<ZpTerm<std::uint64_t>>& out, Known&& known) {
    if (zheap.prime().p != f.p) zheap = CoefficientFlow<Entry>(f);
    zheap.clear();
    const std::size_t start = out.size();
    // the faces of q other than `except`; l: the coefficient of except,
    // which gives q's, or q's own when there is no except
    auto pushFaces = [&](std::uint64_t q, std::uint64_t except, std::uint32_t l) {
      std::uint64_t x[kGridMaxAxes];
      g.coords(q, x);
      std::uint32_t lq = l;
      if (except != UINT64_MAX) {
        const bool low = except < q;
        const int a = axisBetween(q, except);
        // -l / <dq, except>, <dq, except> = +-1
        lq = (extentParity(x, a) != low) ? l : f.neg(l);
      }
      const std::uint32_t minus = f.neg(lq);
      bool odd = false;  // extent axes so far: odd count
      for (int a = 0; a < g.axes; ++a) {
        if (!(x[a] & 1)) continue;
        for (const int side : {-1, 1}) {
          const std::uint64_t h = side < 0 ? q - g.stride[a] : q + g.stride[a];
          if (h == except) continue;
          x[a] += side;
          zheap.push(Entry{ownerKeyAt(x), grad.order[h], h}, (odd != (side < 0)) ? minus : lq);
          x[a] -= side;
        }
        odd = !odd;
      }
    };
    const int dim = g.dimOf(q0);
    pushFaces(q0, skip, 1);
    zheap.run(
        g.cells, [](const Entry& a, const Entry& b) { return a.cell == b.cell; },
        [&](const Entry& e, std::uint32_t l) {
          const std::uint64_t h = e.cell;
          if (known(h, l)) return;
          if (grad.state[h] == kCritical) {
            out.push_back({h, l});
            return;
          }
          const std::uint64_t q = grad.partner(h, g);
          if (g.dimOf(q) == dim) pushFaces(q, h, l);
        });
    combineTerms(out, f, start);  // a critical cell met more than once
  }

  // The same boundary, with the flow of every cell passed on the way
  // remembered for later boundaries: a cell's flow is the sum of those of
  // the other faces of the cell it is paired with, found once. Worth it
  // where gradient paths are long and many boundaries cross the same cells.
  void rememberedBoundary(std::uint64_t c, std::vector<std::uint64_t>& out) {
    if (memoBytes() > memoLimit) {  // full: what is remembered still serves
      flowFrom(c, UINT64_MAX, out, [&](std::uint64_t h) {
        const auto it = memo.find(h);
        if (it == memo.end()) return false;
        // critical cells too: flowFrom counts them by parity with its own
        out.insert(out.end(), memoPool.begin() + static_cast<long>(it->second.first),
                   memoPool.begin() + static_cast<long>(it->second.second));
        return true;
      });
      return;
    }
    const std::size_t start = out.size();
    const int dim = g.dimOf(c);
    std::vector<Frame>& stack = frames;  // kept between calls, as `acc`
    acc.clear();
    auto facesOf = [&](std::uint64_t q, std::uint64_t skip, Frame& f) {
      std::uint64_t x[kGridMaxAxes];
      g.coords(q, x);
      f.count = 0;
      for (int a = 0; a < g.axes; ++a)
        if (x[a] & 1)
          for (const std::uint64_t h : {q - g.stride[a], q + g.stride[a]})
            if (h != skip) f.faces[f.count++] = h;
    };
    // the flow of h onto acc, or a frame for it
    auto visit = [&](std::uint64_t h) {
      if (grad.state[h] == kCritical) {
        acc.push_back(h);
        return;
      }
      const std::uint64_t q = grad.partner(h, g);
      if (g.dimOf(q) != dim) return;  // paired with a face: flows nowhere
      const auto it = memo.find(h);
      if (it != memo.end()) {
        acc.insert(acc.end(), memoPool.begin() + it->second.first, memoPool.begin() + it->second.second);
        return;
      }
      if (stack.size() == g.cells) throw std::logic_error("a gradient path does not end");
      stack.emplace_back();
      stack.back().cell = h;
      stack.back().from = acc.size();
      facesOf(q, h, stack.back());
    };
    Frame top;
    facesOf(c, UINT64_MAX, top);
    for (int i = 0; i < top.count; ++i) {
      visit(top.faces[i]);
      while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next < f.count) {
          visit(f.faces[f.next++]);
          continue;
        }
        // its flow is complete: reduce by parity, remember, hand to the frame below
        const std::size_t from = f.from;
        keepOddOnce(acc, from);
        memo.emplace(f.cell, std::make_pair(memoPool.size(), memoPool.size() + (acc.size() - from)));
        memoPool.insert(memoPool.end(), acc.begin() + static_cast<long>(from), acc.end());
        stack.pop_back();
      }
    }
    out.insert(out.end(), acc.begin(), acc.end());
    keepOddOnce(out, start);
  }

  // signedMorseBoundary with the flows of the cells passed remembered, as
  // rememberedBoundary does over Z/2: a cell's flow (with coefficient 1 on
  // it) is found once, from the faces of its partner with their signs, and
  // scaled where it is met again. Once the room for that is spent, walked.
  void signedRememberedBoundary(std::uint64_t c, const PrimeField& f, std::vector<ZpTerm<std::uint64_t>>& out) {
    if (64 * smemo.size() + sizeof(ZpTerm<std::uint64_t>) * smemoPool.size() > memoLimit) {
      signedMorseBoundary(c, f, out);
      return;
    }
    const std::size_t start = out.size();
    const int dim = g.dimOf(c);
    std::vector<SignedFrame>& stack = sframes;
    sacc.clear();
    // the faces of q other than skip, each negative where its coefficient
    // -<dq, skip> <dq, face> (without skip: <dq, face>) is -1
    auto facesOf = [&](std::uint64_t q, std::uint64_t skip, SignedFrame& fr) {
      std::uint64_t x[kGridMaxAxes];
      g.coords(q, x);
      bool flip = false;
      if (skip != UINT64_MAX) flip = extentParity(x, axisBetween(q, skip)) == (skip < q);  // <dq, skip> = +1
      fr.count = 0;
      bool odd = false;
      for (int a = 0; a < g.axes; ++a) {
        if (!(x[a] & 1)) continue;
        for (const int side : {-1, 1}) {
          const std::uint64_t h = side < 0 ? q - g.stride[a] : q + g.stride[a];
          if (h == skip) continue;
          fr.faces[fr.count] = h;
          fr.negative[fr.count++] = (odd != (side < 0)) != flip;  // <dq, h> = -1, or flipped
        }
        odd = !odd;
      }
    };
    auto visit = [&](std::uint64_t h, bool negative) {
      if (grad.state[h] == kCritical) {
        sacc.push_back({h, negative ? f.p - 1 : 1u});
        return;
      }
      const std::uint64_t q = grad.partner(h, g);
      if (g.dimOf(q) != dim) return;
      const auto it = smemo.find(h);
      if (it != smemo.end()) {
        for (std::size_t k = it->second.first; k < it->second.second; ++k)
          sacc.push_back({smemoPool[k].face, negative ? f.neg(smemoPool[k].coef) : smemoPool[k].coef});
        return;
      }
      if (stack.size() == g.cells) throw std::logic_error("a gradient path does not end");
      stack.emplace_back();
      stack.back().cell = h;
      stack.back().from = sacc.size();
      stack.back().scaled = negative;
      facesOf(q, h, stack.back());
    };
    SignedFrame top;
    facesOf(c, UINT64_MAX, top);
    for (int i = 0; i < top.count; ++i) {
      visit(top.faces[i], top.negative[i]);
      while (!stack.empty()) {
        SignedFrame& fr = stack.back();
        if (fr.next < fr.count) {
          const int k = fr.next++;
          visit(fr.faces[k], fr.negative[k]);
          continue;
        }
        // its flow is complete: remember it, then hand it on with its sign
        const std::size_t from = fr.from;
        combineTerms(sacc, f, from);
        smemo.emplace(fr.cell, std::make_pair(smemoPool.size(), smemoPool.size() + (sacc.size() - from)));
        smemoPool.insert(smemoPool.end(), sacc.begin() + static_cast<long>(from), sacc.end());
        if (fr.scaled)
          for (std::size_t k = from; k < sacc.size(); ++k) sacc[k].coef = f.neg(sacc[k].coef);
        stack.pop_back();
      }
    }
    out.insert(out.end(), sacc.begin(), sacc.end());
    combineTerms(out, f, start);
  }

 private:
  // The axis along which neighbours q and h (one stride apart) differ.
  int axisBetween(std::uint64_t q, std::uint64_t h) const {
    const std::uint64_t step = q > h ? q - h : h - q;
    int a = g.axes - 1;
    while (a > 0 && g.stride[a] != step) --a;
    return a;
  }
  // Whether an odd number of q's extent axes (odd coordinates) lie before a.
  static bool extentParity(const std::uint64_t* x, int a) {
    bool odd = false;
    for (int b = 0; b < a; ++b) odd = odd != static_cast<bool>(x[b] & 1);
    return odd;
  }
  int firstAxis(std::uint64_t c, std::uint64_t parity) const {
    std::uint64_t x[kGridMaxAxes] = {0, 0, 0, 0};
    g.coords(c, x);
    int a = 0;
    while ((x[a] & 1) != parity) ++a;
    return a;
  }
  struct Entry {
    std::uint64_t key;
    std::uint8_t order;
    std::uint64_t cell;
    bool operator<(const Entry& o) const { return key != o.key ? key < o.key : order < o.order; }
  };
  const GridLattice& g;
  const GridGradient& grad;
  const std::vector<std::uint32_t>& rank;
  bool onVertices;
  GradientFlow<Entry> heap;  // scratch of morseBoundary, kept between calls
  CoefficientFlow<Entry> zheap{PrimeField{3}};  // of signedMorseBoundary
  // remembered flows: cell -> [from, to) of memoPool
  std::unordered_map<std::uint64_t, std::pair<std::size_t, std::size_t>> memo;
  std::vector<std::uint64_t> memoPool, acc;
  struct Frame {
    std::uint64_t cell;       // the cell whose flow is being found
    std::uint64_t faces[2 * kGridMaxAxes];
    int count = 0, next = 0;  // faces of its partner, other than it
    std::size_t from = 0;     // where its flow starts in `acc`
  };
  std::vector<Frame> frames;
  // the same over Z/p (a field per run: the residues are of one p)
  std::unordered_map<std::uint64_t, std::pair<std::size_t, std::size_t>> smemo;
  std::vector<ZpTerm<std::uint64_t>> smemoPool, sacc;
  struct SignedFrame {
    std::uint64_t cell;
    std::uint64_t faces[2 * kGridMaxAxes];
    bool negative[2 * kGridMaxAxes];
    int count = 0, next = 0;
    std::size_t from = 0;
    bool scaled = false;  // its flow enters the frame below negated
  };
  std::vector<SignedFrame> sframes;
  std::size_t memoBytes() const { return 64 * memo.size() + 8 * memoPool.size(); }
  std::size_t memoLimit = memoryBudgetBytes() / 4;

};

}  // namespace morsehom
