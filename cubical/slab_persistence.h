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
// The persistence of the critical cells is then that of the whole grid
// (critical_persistence.h).
//
// Why it holds: with slabs ordered so, a cell of the plane between slabs s
// and s+1 is owned by a cube of slab s whenever one contains it, so every
// cell a window owns, and its pairing, is found inside the window and its
// previous slab; and a path only leaves a window through that plane.
//
// Memory: one window (2 bytes per lattice cell, about 30 bytes per top cube;
// with three axes or more, up to 8 bytes more per cell of flows remembered
// for the window's walks), and with threads the next window while it is
// walked, where the budget holds two; one plane of carried flows, and per
// critical cell found so far its rank plus what persistence needs (edge
// ends, facet sides, Morse boundaries of the dimensions between).
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/memory_budget.h"
#include "base/interrupt.h"
#include "base/memory_error.h"
#include "base/modulus.h"
#include "base/parallel.h"
#include "base/serial_worker.h"
#include "base/work_meter.h"
#include "cubical/grid_gradient.h"
#include "cubical/grid_lattice.h"
#include "cubical/critical_persistence.h"
#include "cubical/grid_morse_complex.h"
#include "cubical/grid_outside.h"
#include "persistence/diagram.h"
#include "persistence/union_find.h"
#include "persistence/z2_parity.h"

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
  // ranks stand for, ascending. located: the diagram names the cube of each
  // birth and death, a slot of the whole grid (16 bytes more per critical
  // cell, and a window holds one slab more).
  SlabMorseComplex(const std::vector<long>& cubesPerAxis, const std::vector<BT>& rankBirths, long slabsPerWindow,
                   bool located = false)
      : cubes(cubesPerAxis), births(rankBirths), perWindow(std::max(1L, slabsPerWindow)), located_(located), cc(0),
        modulus(coefficientModulus()), field{static_cast<std::uint32_t>(modulus == 2 ? 3 : modulus)} {
    d = static_cast<int>(cubes.size());
    if (d == 0 || d > kGridMaxAxes) throw std::invalid_argument("the slab path takes 1 to 4 axes");
    for (long e : cubes) empty = empty || e <= 0;
    if (empty) return;
    if (!whole.init(cubes)) throw MemoryBudgetExceeded(0);
    slabs = cubes[d - 1];
    perWindow = std::min(perWindow, slabs);
    cubesPerSlab = whole.cubeStride[d - 1];
    planeCells = whole.stride[d - 1];
    // one window, planned before anything is allocated
    std::uint64_t lat = 0, cubesIn = 0, bytes = 0;
    const std::uint64_t slabsIn = static_cast<std::uint64_t>(perWindow) + (located_ ? 2 : 1);
    if (!mulFits(planeCells, 2 * slabsIn + 1, lat) || !mulFits(cubesPerSlab, slabsIn, cubesIn) || !mulFits(lat, 3, bytes) ||
        !addFits(bytes, cubesIn * 24, bytes) || !addFits(bytes, planeCells * 16, bytes) ||
        cubesIn >= (std::uint64_t(1) << 32) || bytes > memoryBudgetBytes())
      throw MemoryBudgetExceeded(lat);
    aheadFits = bytes <= memoryBudgetBytes() / 2;
    cc = CriticalCells(d);
    if (located_) {
      slotAt.resize(static_cast<std::size_t>(d) + 1);
      cellAt.resize(slotAt.size());
    }
    used.assign(births.size(), 0);
  }

  // fill(first, count, ranks): the ranks (kNoRank: absent) of `count` slabs
  // from `first`, first axis fastest, slab after slab; called in slab order.
  template <class Fill>
  void read(Fill&& fill) {
    if (empty) return;
    const WorkStage stage("slabs", static_cast<std::uint64_t>(slabs), "slabs");
    // A window's ranks and gradient need only the file: with threads to
    // spare the next one is read and made while this one is walked.
    const unsigned helpers = threadCount();
    const std::atomic<bool>* flag = detail::lentInterruptFlag;
    std::unique_ptr<Window> next = makeWindow(0, fill);
    std::unique_ptr<SerialWorker> maker;  // after `next`, which it writes: it stops first
    if (helpers > 1 && perWindow < slabs && aheadFits) {
      try {
        maker.reset(new SerialWorker());
      } catch (const std::system_error&) {  // no thread to be had: one window after the other
      }
    }
    for (long s0 = 0; s0 < slabs; s0 += perWindow) {
      std::unique_ptr<Window> w = std::move(next);
      const long s1 = s0 + perWindow;
      const bool ahead = s1 < slabs && maker != nullptr;
      if (ahead)
        maker->start([this, s1, helpers, flag, &fill, &next] {
          const ThreadCountForThisThread count(helpers);
          const LentInterruptFlag lent(flag);
          next = makeWindow(s1, fill);
        });
      windowStart = s0;
      window(*w);
      w.reset();  // its room, before the next is taken
      countWork(static_cast<std::uint64_t>(std::min(perWindow, slabs - s0)));
      ++windows;
      if (ahead)
        maker->wait();
      else if (s1 < slabs)
        next = makeWindow(s1, fill);
    }
    if (!pending.empty()) throw std::logic_error("slab path left upward paths unresolved");
  }

  Diagram<BT> persistence(std::ostream& progress);

  // At most this many entries of remembered flows a window (the default:
  // as many as its lattice has cells); past them the walks go on without
  // remembering more, to the same chains.
  void rememberFlowsUpTo(std::size_t entries) { flowRoom = entries; }

  // What read() found, before persistence() spends it (for the tests): the
  // record, and over Z/p the residues beside its chains of dimension k.
  const CriticalCells& record() const { return cc; }
  const std::vector<std::uint32_t>& chainResidues(int k) const { return chainCoef[static_cast<std::size_t>(k)]; }

 private:
  static constexpr std::uint32_t kNone = UINT32_MAX;
  // Where an upward path of a top cube ends: a critical top cube (its index),
  // a node of the outside, or the cube at this place of the next slab.
  static constexpr std::uint64_t kOutside = std::uint64_t(1) << 62;
  static constexpr std::uint64_t kPending = std::uint64_t(2) << 62;
  static constexpr std::uint64_t kTagMask = std::uint64_t(3) << 62;
  static constexpr std::uint64_t kNoTarget = ~std::uint64_t(0);

  // One window of slabs and what is found in it. The window holds the
  // previous window's last slab below its own (`below`), whose cells are
  // that window's: they are seen, not settled again.
  // With `ahead` the ranks end with the next window's first slab, which the
  // last slab's owners see as on the whole grid (their pairs then are the
  // whole grid's, so ties fall to the same cells); it is dropped once the
  // gradient is made.
  struct Window {
    Window(std::vector<long> cubesPerAxis, std::vector<std::uint32_t>&& ranks, std::uint64_t fresh, bool hasBelow,
           bool isLast, bool ahead)
        : below(hasBelow),
          last(isLast),
          L(latticeOf(cubesPerAxis)),
          rank(std::move(ranks)),
          grad(gradientOf(cubesPerAxis, fresh, ahead)),
          mc(L, grad, rank, false) {}
    static GridLattice latticeOf(const std::vector<long>& c) {
      GridLattice l;
      l.init(c);
      return l;
    }
    GridGradient gradientOf(std::vector<long> cubesPerAxis, std::uint64_t fresh, bool ahead) {
      if (!ahead) return buildGridGradient(L, rank, false, fresh);
      ++cubesPerAxis.back();
      // the window's cells come first in the larger lattice: slabs are its slowest axis
      GridGradient g = buildGridGradient(latticeOf(cubesPerAxis), rank, false, fresh, 0, L.cubeCount);
      g.state.resize(L.cells);
      g.order.resize(L.cells);
      rank.resize(L.cubeCount);
      return g;
    }
    bool below, last;
    GridLattice L;
    std::vector<std::uint32_t> rank;  // per top cube of the window
    GridGradient grad;
    GridMorseComplex mc;
    // per dimension: (rank, cell) of this window's critical cells, then
    // (cell, index in the record) to find them by position
    std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> found;
    std::vector<std::vector<std::pair<std::uint64_t, std::uint32_t>>> index;
    std::vector<std::uint32_t> root;        // per vertex: its critical vertex
    std::vector<std::uint32_t> outsideOf;   // per absent cube: its node of the outside
    std::vector<std::uint64_t> target;      // per cube: where its upward path ends
  };

  // The window of n slabs from s0: its ranks (the slab it keeps for the
  // next one noted) and its gradient.
  template <class Fill>
  std::unique_ptr<Window> makeWindow(long s0, Fill& fill) {
    const long n = std::min(perWindow, slabs - s0);
    const bool ahead = located_ && s0 + n < slabs;
    std::vector<std::uint32_t> ranks = windowRanks(s0, n, ahead, fill);
    const std::size_t own = ranks.size() - (ahead ? cubesPerSlab : 0);
    prevRank.assign(ranks.begin() + static_cast<long>(own - cubesPerSlab), ranks.begin() + static_cast<long>(own));
    return std::unique_ptr<Window>(new Window(windowCubes(n + (s0 > 0 ? 1 : 0)), std::move(ranks),
                                              s0 > 0 ? cubesPerSlab : 0, s0 > 0, s0 + n == slabs, ahead));
  }

  void window(Window& w) {
    if (w.grad.unsettled != 0) throw std::logic_error("grid gradient left owned cells unsettled");
    topDim = std::max(topDim, w.grad.topDim);
    indexCritical(w);
    carryRoots(w);
    if (d >= 3) forgetFlows(w);
    storeChains(w);
    if (d >= 2) {
      joinOutside(w);
      settleTargets(w);
      storeFacetSides(w);
      std::vector<std::uint64_t>().swap(w.target);  // the plane's carry needs the room
    }
    if (!w.last) carryPlane(w);
    releaseFlows();
    checkBudget();
  }

  std::vector<long> windowCubes(long slabsIn) const {
    std::vector<long> lc(cubes.begin(), cubes.end() - 1);
    lc.push_back(slabsIn);
    return lc;
  }

  // The ranks of the window's cubes: the carried slab, then n fresh ones,
  // then with `ahead` the next one (read now, kept for the next window).
  template <class Fill>
  std::vector<std::uint32_t> windowRanks(long s0, long n, bool ahead, Fill& fill) {
    const std::size_t fresh = s0 > 0 ? cubesPerSlab : 0;
    const long count = n + (ahead ? 1 : 0);
    std::vector<std::uint32_t> ranks(fresh + cubesPerSlab * static_cast<std::uint64_t>(count), kNoRank);
    if (s0 > 0) std::copy(prevRank.begin(), prevRank.end(), ranks.begin());
    std::uint32_t* at = ranks.data() + fresh;
    long from = s0;
    if (!aheadRank.empty()) {
      std::copy(aheadRank.begin(), aheadRank.end(), at);
      at += cubesPerSlab;
      ++from;
    }
    if (s0 + count > from) fill(from, s0 + count - from, at);
    if (ahead)
      aheadRank.assign(ranks.end() - static_cast<long>(cubesPerSlab), ranks.end());
    else
      std::vector<std::uint32_t>().swap(aheadRank);
    for (std::size_t i = fresh; i < ranks.size(); ++i)
      if (ranks[i] != kNoRank) {
        if (ranks[i] >= used.size()) throw std::logic_error("slab rank out of range");
        used[ranks[i]] = 1;
      }
    return ranks;
  }

  // Lattice cells from which the window's own start: its first plane.
  std::uint64_t ownFrom(const Window& w) const { return w.below ? 2 * planeCells : 0; }
  // A cell of the first plane is the previous window's when a cube of its
  // last slab contains it; nothing below that plane is reached.
  bool earlier(const Window& w, std::uint64_t c) const {
    if (!w.below || c >= 3 * planeCells) return false;
    if (c < 2 * planeCells) throw std::logic_error("slab path reached below its first plane");
    return (w.mc.ownerKey(c) & 0xffffffffu) < cubesPerSlab;
  }

  // This window's critical cells join the record, in filtration order.
  void indexCritical(Window& w) {
    const GridLattice& L = w.L;
    w.found.assign(static_cast<std::size_t>(d) + 1, {});
    w.index.assign(w.found.size(), {});
    for (std::uint64_t c = ownFrom(w); c < L.cells; ++c) {
      if (w.grad.state[c] != kCritical || earlier(w, c)) continue;
      w.found[L.dimOf(c)].emplace_back(w.mc.birthRank(c), c);
    }
    for (std::size_t k = 0; k < w.found.size(); ++k) {
      std::sort(w.found[k].begin(), w.found[k].end());
      std::vector<std::uint32_t>& rank = cc.rank[k];
      const std::size_t base = rank.size();
      if (base + w.found[k].size() >= kNone) throw MemoryBudgetExceeded(base + w.found[k].size());
      // the window's cube slots start a slab early when it holds the one below
      const std::uint64_t slot0 = static_cast<std::uint64_t>(windowStart - (w.below ? 1 : 0)) * cubesPerSlab;
      for (std::size_t i = 0; i < w.found[k].size(); ++i) {
        rank.push_back(static_cast<std::uint32_t>(w.found[k][i].first));
        w.index[k].emplace_back(w.found[k][i].second, static_cast<std::uint32_t>(base + i));
        if (located_) {
          slotAt[k].push_back(slot0 + (w.mc.ownerKey(w.found[k][i].second) & 0xffffffffu));
          cellAt[k].push_back(2 * slot0 / cubesPerSlab * planeCells + w.found[k][i].second);
        }
      }
      std::sort(w.index[k].begin(), w.index[k].end());
    }
  }
  std::uint32_t indexOf(const Window& w, int k, std::uint64_t c) const {
    const auto& v = w.index[static_cast<std::size_t>(k)];
    const auto it = std::lower_bound(v.begin(), v.end(), std::make_pair(c, std::uint32_t(0)));
    if (it == v.end() || it->first != c) throw std::logic_error("slab path lost a critical cell");
    return it->second;
  }

  // Vertices descend to their critical vertex, in this window or, through
  // the carried plane, an earlier one; critical edges store their ends.
  void carryRoots(Window& w) {
    const GridLattice& L = w.L;
    constexpr std::uint32_t kPend = kNone - 1;
    w.root.assign(L.vertexCount, kNone);
    for (std::uint64_t v = 0; v < L.vertexCount; ++v) {
      const std::uint64_t c = L.vertexCell(v);
      if (c < ownFrom(w)) continue;
      if (earlier(w, c))
        w.root[v] = memoRoot[c - 2 * planeCells];
      else if (w.grad.state[c] != kAbsent)
        w.root[v] = w.grad.state[c] == kCritical ? indexOf(w, 0, c) : kPend;
    }
    if (!w.mc.settleVertexPaths(w.root, kPend)) throw std::logic_error("vertex path left the slab window");
    for (const auto& e : w.found[1]) {
      const int a = w.mc.edgeAxis(e.second);
      cc.edgeEnds.push_back(w.root[L.vertexOf(e.second - L.stride[a])]);
      cc.edgeEnds.push_back(w.root[L.vertexOf(e.second + L.stride[a])]);
    }
  }

  // flow: the critical k-cells (record indices, Z/2) that the faces of q
  // other than skip flow to; a path entering the carried plane takes the
  // flow remembered there. Over Z/p, with their residues in flowCoef.
  void flowOf(Window& w, std::uint64_t q, std::uint64_t skip, int k) {
    if (modulus != 2) {
      signedFlowOf(w, q, skip, k);
      return;
    }
    flow.clear();
    if (flowPool.size() > flowPoolLimit(w)) {  // full: the flows remembered still serve
      locals.clear();
      w.mc.flowFrom(q, skip, locals, [&](std::uint64_t h) {
        if (earlier(w, h)) {
          const std::uint64_t p = h - 2 * planeCells;
          flow.insert(flow.end(), memoChain.begin() + memoStart[p], memoChain.begin() + memoStart[p + 1]);
          return true;
        }
        if (flowAt[h] == kNone) return false;
        rememberedOnto(flow, flowAt[h]);
        return true;
      });
      for (std::uint64_t c : locals) flow.push_back(indexOf(w, k, c));
    } else {
      rememberedFlow(w, q, skip, k);
    }
    keepOddOnce(flow);
  }

  // The flow of the faces of q other than skip onto `flow`, by a walk down
  // the gradient that remembers the flow of every k-cell it passes for the
  // rest of the window: the plane's cells and the chains of the window's
  // critical cells cross the same cells again and again. A cell's flow is
  // that of the other faces of the cell it is paired with, found once.
  void rememberedFlow(Window& w, std::uint64_t q, std::uint64_t skip, int k) {
    const GridLattice& L = w.L;
    const auto facesOf = [&](std::uint64_t c, std::uint64_t except, FlowFrame& f) {
      std::uint64_t x[kGridMaxAxes];
      L.coords(c, x);
      f.count = 0;
      for (int a = 0; a < L.axes; ++a)
        if (x[a] & 1)
          for (const std::uint64_t h : {c - L.stride[a], c + L.stride[a]})
            if (h != except) f.faces[f.count++] = h;
    };
    const auto visit = [&](std::uint64_t h) {
      if (earlier(w, h)) {
        const std::uint64_t p = h - 2 * planeCells;
        flow.insert(flow.end(), memoChain.begin() + memoStart[p], memoChain.begin() + memoStart[p + 1]);
        return;
      }
      if (w.grad.state[h] == kCritical) {
        flow.push_back(indexOf(w, k, h));
        return;
      }
      if (flowAt[h] != kNone) {
        rememberedOnto(flow, flowAt[h]);
        return;
      }
      const std::uint64_t up = w.grad.partner(h, L);
      if (L.dimOf(up) != k + 1) return;  // paired with a face: flows nowhere
      if (frames.size() == L.cells) throw std::logic_error("a gradient path does not end");
      frames.emplace_back();
      frames.back().cell = h;
      frames.back().from = flow.size();
      facesOf(up, h, frames.back());
    };
    FlowFrame top;
    facesOf(q, skip, top);
    for (int i = 0; i < top.count; ++i) {
      visit(top.faces[i]);
      while (!frames.empty()) {
        FlowFrame& f = frames.back();
        if (f.next < f.count) {
          visit(f.faces[f.next++]);
          continue;
        }
        // complete: by parity, remembered, and left on the flow of the frame below
        const std::size_t from = f.from;
        keepOddOnce(flow, from);
        if (flowPool.size() + 1 + (flow.size() - from) >= kNone) throw MemoryBudgetExceeded(flowPool.size());
        flowAt[f.cell] = static_cast<std::uint32_t>(flowPool.size());
        flowPool.push_back(static_cast<std::uint32_t>(flow.size() - from));
        flowPool.insert(flowPool.end(), flow.begin() + static_cast<long>(from), flow.end());
        frames.pop_back();
      }
    }
  }
  // rememberedFlow over Z/p onto `terms`: a face's flow is found for
  // coefficient 1 on it, from the faces of its partner with the signs of the
  // lattice's incidences, and taken negated where the face is met with -1.
  void signedRememberedFlow(Window& w, std::uint64_t q, std::uint64_t skip, int k) {
    const GridLattice& L = w.L;
    // the faces of c other than except, each negative where its coefficient
    // -<dc, except> <dc, face> (without except: <dc, face>) is -1
    const auto facesOf = [&](std::uint64_t c, std::uint64_t except, SignedFlowFrame& f) {
      std::uint64_t x[kGridMaxAxes];
      L.coords(c, x);
      bool flip = false;
      if (except != UINT64_MAX) {
        const std::uint64_t step = c > except ? c - except : except - c;
        bool before = false;  // odd extent axes before the one across except
        for (int a = 0; a < L.axes && L.stride[a] != step; ++a) before = before != static_cast<bool>(x[a] & 1);
        flip = before == (except < c);  // <dc, except> = +1
      }
      f.count = 0;
      bool odd = false;
      for (int a = 0; a < L.axes; ++a) {
        if (!(x[a] & 1)) continue;
        for (const int side : {-1, 1}) {
          const std::uint64_t h = side < 0 ? c - L.stride[a] : c + L.stride[a];
          if (h == except) continue;
          f.faces[f.count] = h;
          f.negative[f.count++] = (odd != (side < 0)) != flip;
        }
        odd = !odd;
      }
    };
    const auto visit = [&](std::uint64_t h, bool negative) {
      const auto sign = [&](std::uint32_t coef) { return negative ? field.neg(coef) : coef; };
      if (earlier(w, h)) {
        const std::uint64_t p = h - 2 * planeCells;
        for (std::uint32_t e = memoStart[p]; e < memoStart[p + 1]; ++e) terms.push_back({memoChain[e], sign(memoCoef[e])});
        return;
      }
      if (w.grad.state[h] == kCritical) {
        terms.push_back({indexOf(w, k, h), sign(1)});
        return;
      }
      if (flowAt[h] != kNone) {
        const std::uint32_t at = flowAt[h];
        for (std::uint32_t e = at + 1; e <= at + signedPool[at].face; ++e)
          terms.push_back({signedPool[e].face, sign(signedPool[e].coef)});
        return;
      }
      const std::uint64_t up = w.grad.partner(h, L);
      if (L.dimOf(up) != k + 1) return;  // paired with a face: flows nowhere
      if (signedFrames.size() == L.cells) throw std::logic_error("a gradient path does not end");
      signedFrames.emplace_back();
      signedFrames.back().cell = h;
      signedFrames.back().from = terms.size();
      signedFrames.back().scaled = negative;
      facesOf(up, h, signedFrames.back());
    };
    SignedFlowFrame top;
    facesOf(q, skip, top);
    for (int i = 0; i < top.count; ++i) {
      visit(top.faces[i], top.negative[i]);
      while (!signedFrames.empty()) {
        SignedFlowFrame& f = signedFrames.back();
        if (f.next < f.count) {
          const int n = f.next++;
          visit(f.faces[n], f.negative[n]);
          continue;
        }
        // complete: remembered for coefficient 1, then left on the frame below with its sign
        const std::size_t from = f.from;
        combineTerms(terms, field, from);
        if (signedPool.size() + 1 + (terms.size() - from) >= kNone) throw MemoryBudgetExceeded(signedPool.size());
        flowAt[f.cell] = static_cast<std::uint32_t>(signedPool.size());
        signedPool.push_back({static_cast<std::uint32_t>(terms.size() - from), 0});
        signedPool.insert(signedPool.end(), terms.begin() + static_cast<long>(from), terms.end());
        if (f.scaled)
          for (std::size_t e = from; e < terms.size(); ++e) terms[e].coef = field.neg(terms[e].coef);
        signedFrames.pop_back();
      }
    }
  }

  std::size_t flowPoolLimit(const Window& w) const { return std::min<std::size_t>(flowRoom, w.L.cells); }
  void rememberedOnto(std::vector<std::uint32_t>& out, std::uint32_t at) const {
    const auto from = flowPool.begin() + at + 1;
    out.insert(out.end(), from, from + flowPool[at]);
  }
  void forgetFlows(const Window& w) {
    flowAt.assign(w.L.cells, kNone);
    flowPool.clear();
    signedPool.clear();
  }
  void releaseFlows() {
    std::vector<std::uint32_t>().swap(flowAt);
    std::vector<std::uint32_t>().swap(flowPool);
    std::vector<ZpTerm<std::uint32_t>>().swap(signedPool);
  }

  void signedFlowOf(Window& w, std::uint64_t q, std::uint64_t skip, int k) {
    terms.clear();
    if (2 * signedPool.size() > flowPoolLimit(w)) {  // terms of 8 bytes  // full: the flows remembered still serve
      signedLocals.clear();
      w.mc.signedFlowFrom(q, skip, field, signedLocals, [&](std::uint64_t h, std::uint32_t l) {
        if (earlier(w, h)) {
          const std::uint64_t p = h - 2 * planeCells;
          for (std::uint32_t e = memoStart[p]; e < memoStart[p + 1]; ++e)
            terms.push_back({memoChain[e], field.mul(l, memoCoef[e])});
          return true;
        }
        if (flowAt[h] == kNone) return false;
        const std::uint32_t at = flowAt[h];
        for (std::uint32_t e = at + 1; e <= at + signedPool[at].face; ++e)
          terms.push_back({signedPool[e].face, field.mul(l, signedPool[e].coef)});
        return true;
      });
      for (const ZpTerm<std::uint64_t>& t : signedLocals) terms.push_back({indexOf(w, k, t.face), t.coef});
    } else {
      signedRememberedFlow(w, q, skip, k);
    }
    combineTerms(terms, field);
    flow.clear();
    flowCoef.clear();
    for (const ZpTerm<std::uint32_t>& t : terms) {
      flow.push_back(t.face);
      flowCoef.push_back(t.coef);
    }
  }

  // Morse chains of the dimensions between, stored in the record.
  void storeChains(Window& w) {
    for (int k = 2; k <= d - 1; ++k)
      for (const auto& e : w.found[static_cast<std::size_t>(k)]) {
        flowOf(w, e.second, UINT64_MAX, k - 1);
        cc.chain[k].insert(cc.chain[k].end(), flow.begin(), flow.end());
        if (modulus != 2) chainCoef[k].insert(chainCoef[k].end(), flowCoef.begin(), flowCoef.end());
        cc.chainStart[k].push_back(static_cast<std::uint32_t>(cc.chain[k].size()));
      }
  }

  // Components of the outside in this window, as nodes of the whole grid's:
  // a component that meets an absent cube of the carried slab is that
  // cube's node; one that meets the beyond is node 0.
  void joinOutside(Window& w) {
    const GridLattice& L = w.L;
    UnionFind uf = outsideUnion(
        L, [&](std::uint64_t t, std::uint64_t) { return w.rank[t] == kNoRank; },
        [](std::uint64_t) { return true; },  // values on cubes
        OpenPlanes{w.below, !w.last});
    std::vector<std::uint32_t> nodeOfRoot(L.cubeCount + 1, kNone);
    nodeOfRoot[uf.find(static_cast<std::uint32_t>(L.cubeCount))] = 0;
    if (w.below)
      for (std::uint64_t t = 0; t < cubesPerSlab; ++t) {
        if (w.rank[t] != kNoRank) continue;
        std::uint32_t& n0 = nodeOfRoot[uf.find(static_cast<std::uint32_t>(t))];
        if (n0 == kNone)
          n0 = prevOutside[t];
        else
          outside.joinKeepingLeast(n0, prevOutside[t]);  // node 0, the beyond, stays a root
      }
    w.outsideOf.assign(L.cubeCount, kNone);
    for (std::uint64_t t = 0; t < L.cubeCount; ++t) {
      if (w.rank[t] != kNoRank) continue;
      std::uint32_t& n0 = nodeOfRoot[uf.find(static_cast<std::uint32_t>(t))];
      if (n0 == kNone) {
        if (outside.size() >= kNone) throw MemoryBudgetExceeded(outside.size());
        n0 = outside.add();
      }
      w.outsideOf[t] = n0;
    }
  }

  // Where each top cube's upward path ends; paths that left earlier windows
  // through the plane go on from this window's first slab.
  void settleTargets(Window& w) {
    const GridLattice& L = w.L;
    w.target.assign(L.cubeCount, kNoTarget);
    for (std::uint64_t t = 0; t < L.cubeCount; ++t)
      if (w.rank[t] == kNoRank) w.target[t] = kOutside | w.outsideOf[t];
    for (const auto& e : w.found[static_cast<std::size_t>(d)]) w.target[L.cubeOf(e.second)] = indexOf(w, d, e.second);
    w.mc.settleCubePaths(w.target, kNoTarget, w.below ? cubesPerSlab : 0,
                         [&](std::uint64_t u, int a, bool upper) { return leaving(w, u, a, upper); });
    std::size_t keep = 0;
    for (const Pending& p : pending) {
      const std::uint64_t t = w.target[p.at + cubesPerSlab];
      if ((t & kTagMask) == kPending)
        pending[keep++] = Pending{p.side, t & ~kTagMask};
      else
        cc.facetSides[p.side] = sideOf(t);
    }
    pending.resize(keep);
  }
  // Beyond the box: the outside, or the next window through the open plane.
  std::uint64_t leaving(const Window& w, std::uint64_t cube, int a, bool upper) const {
    return (upper && a == d - 1 && !w.last) ? kPending | (cube % cubesPerSlab) : kOutside;
  }

  // A target as a facet side in the record.
  static std::uint32_t sideOf(std::uint64_t target) {
    const std::uint64_t tag = target & kTagMask, v = target & ~kTagMask;
    if (tag == kPending) return kNone;
    if (v >= kOutsideSide) throw MemoryBudgetExceeded(v);
    return tag == kOutside ? kOutsideSide | static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  }

  void storeFacetSides(Window& w) {
    const GridLattice& L = w.L;
    for (const auto& e : w.found[static_cast<std::size_t>(d - 1)]) {
      const std::uint64_t f = e.second;
      const int a = w.mc.facetAxis(f);
      const std::uint64_t xa = (f / L.stride[a]) % L.size[a];
      const std::uint64_t sides[2] = {
          xa == 0 ? kOutside : w.target[L.cubeOf(f - L.stride[a])],
          xa + 1 == L.size[a] ? leaving(w, L.cubeOf(f - L.stride[a]), a, true) : w.target[L.cubeOf(f + L.stride[a])]};
      for (std::uint64_t s : sides) {
        if (s == kNoTarget) throw std::logic_error("facet side without a target");
        if ((s & kTagMask) == kPending) pending.push_back(Pending{cc.facetSides.size(), s & ~kTagMask});
        cc.facetSides.push_back(sideOf(s));
      }
    }
  }

  // What the next window needs of this one's last plane and slab.
  void carryPlane(Window& w) {
    const GridLattice& L = w.L;
    const std::uint64_t plane = planeCells;
    const std::uint64_t slabsIn = L.cubeCount / cubesPerSlab;
    const std::uint64_t top = 2 * slabsIn * plane;  // the last plane's first cell
    std::vector<std::uint32_t> nextRoot(plane, kNone), nextStart(plane + 1, 0), nextChain, nextCoef;
    for (std::uint64_t p = 0; p < plane; ++p) {
      nextStart[p] = static_cast<std::uint32_t>(nextChain.size());
      const std::uint64_t c = top + p;
      if (w.grad.state[c] == kAbsent) continue;
      const int k = L.dimOf(c);
      if (k == 0) {
        nextRoot[p] = w.root[L.vertexOf(c)];
        continue;
      }
      if (k > d - 2) continue;
      if (w.grad.state[c] == kCritical) {
        nextChain.push_back(indexOf(w, k, c));
        if (modulus != 2) nextCoef.push_back(1);
        continue;
      }
      const std::uint64_t q = w.grad.partner(c, L);
      if (L.dimOf(q) != k + 1) continue;  // paired with a face: flows nowhere
      flowOf(w, q, c, k);
      nextChain.insert(nextChain.end(), flow.begin(), flow.end());
      if (modulus != 2) nextCoef.insert(nextCoef.end(), flowCoef.begin(), flowCoef.end());
      if (nextChain.size() >= kNone) throw MemoryBudgetExceeded(nextChain.size());
    }
    nextStart[plane] = static_cast<std::uint32_t>(nextChain.size());
    memoRoot.swap(nextRoot);
    memoStart.swap(nextStart);
    memoChain.swap(nextChain);
    memoCoef.swap(nextCoef);
    prevOutside.assign(cubesPerSlab, kNone);
    if (d >= 2)
      for (std::uint64_t t = 0; t < cubesPerSlab; ++t) prevOutside[t] = w.outsideOf[(slabsIn - 1) * cubesPerSlab + t];
  }

  // Windows add their critical cells one window after the other, but where
  // a window's last plane and the next one's first hold cells of one birth
  // the whole grid orders them by place. Put in that order, the record pairs
  // as the whole grid does, and so names the same cells on a tie.
  void wholeGridOrder() {
    const std::size_t dims = static_cast<std::size_t>(d) + 1;
    std::vector<std::vector<std::uint32_t>> perm(dims), newIndex(dims);
    for (std::size_t k = 0; k < dims; ++k) {
      const std::vector<std::uint32_t>& r = cc.rank[k];
      std::vector<std::uint32_t>& p = perm[k];
      p.resize(r.size());
      for (std::uint32_t i = 0; i < p.size(); ++i) p[i] = i;
      std::sort(p.begin(), p.end(), [&](std::uint32_t a, std::uint32_t b) {
        return r[a] != r[b] ? r[a] < r[b] : cellAt[k][a] < cellAt[k][b];
      });
      newIndex[k].resize(p.size());
      for (std::uint32_t j = 0; j < p.size(); ++j) newIndex[k][p[j]] = j;
      const auto reorder = [&](auto& v) {
        auto old = v;
        for (std::size_t j = 0; j < p.size(); ++j) v[j] = old[p[j]];
      };
      reorder(cc.rank[k]);
      reorder(slotAt[k]);
      std::vector<std::uint64_t>().swap(cellAt[k]);
    }
    const auto pairsOf = [&](std::vector<std::uint32_t>& two, std::size_t k, const auto& node) {
      const std::vector<std::uint32_t> old = two;
      for (std::size_t j = 0; j < perm[k].size(); ++j)
        for (int e = 0; e < 2; ++e) two[2 * j + e] = node(old[2 * perm[k][j] + e]);
    };
    pairsOf(cc.edgeEnds, 1, [&](std::uint32_t v) { return v == kNone ? v : newIndex[0][v]; });
    if (d >= 2) {
      const std::uint32_t nT = static_cast<std::uint32_t>(newIndex[static_cast<std::size_t>(d)].size());
      pairsOf(cc.facetSides, static_cast<std::size_t>(d - 1),
              [&](std::uint32_t t) { return t < nT ? newIndex[static_cast<std::size_t>(d)][t] : t; });
    }
    for (int k = 2; k <= d - 1; ++k) {
      const std::vector<std::uint32_t> start = cc.chainStart[k], chain = cc.chain[k], coef = chainCoef[k];
      std::vector<std::uint32_t>& st = cc.chainStart[k];
      std::vector<std::uint32_t>& ch = cc.chain[k];
      st.assign(1, 0);
      ch.clear();
      chainCoef[k].clear();
      for (std::uint32_t i : perm[static_cast<std::size_t>(k)]) {
        for (std::uint32_t e = start[i]; e < start[i + 1]; ++e) ch.push_back(newIndex[static_cast<std::size_t>(k - 1)][chain[e]]);
        if (!coef.empty()) chainCoef[k].insert(chainCoef[k].end(), coef.begin() + start[i], coef.begin() + start[i + 1]);
        st.push_back(static_cast<std::uint32_t>(ch.size()));
      }
    }
  }

  void checkBudget() const {
    std::uint64_t b = 4 * (cc.edgeEnds.size() + outside.size() + cc.facetSides.size()) + 16 * pending.size();
    for (int k = 0; k <= d; ++k)
      b += 4 * (cc.rank[k].size() + cc.chainStart[k].size() + cc.chain[k].size() + chainCoef[k].size());
    if (located_) b += 16 * cc.count();
    if (b > memoryBudgetBytes()) throw MemoryBudgetExceeded(cc.count());
  }

  std::vector<long> cubes;
  std::vector<BT> births;
  long perWindow;
  bool located_;
  bool aheadFits = false;  // the budget holds a second window
  // located: per dimension, per critical cell its owner's slot and its place
  // in the whole grid's lattice
  std::vector<std::vector<std::uint64_t>> slotAt, cellAt;
  long windowStart = 0;                            // the first fresh slab of the window being read
  int d = 0;
  bool empty = false;
  GridLattice whole;  // the whole grid, for its shape only
  long slabs = 0;
  std::uint64_t cubesPerSlab = 0;
  std::uint64_t planeCells = 0;  // lattice cells per plane
  long windows = 0;
  int topDim = -1;
  std::vector<char> used;  // ranks some cube has

  // The critical cells found so far. Until every window is read a facet
  // side is a critical top cube, kOutsideSide | a node of the outside, or
  // kNone while its path is pending.
  CriticalCells cc;
  static constexpr std::uint32_t kOutsideSide = std::uint32_t(1) << 31;
  UnionFind outside{1};                 // components of the outside; node 0 the beyond
  struct Pending {
    std::size_t side;  // in cc.facetSides
    std::uint64_t at;  // cube slot in the first slab of the next window
  };
  std::vector<Pending> pending;
  std::vector<std::uint64_t> locals;  // scratch of flowOf
  std::vector<std::uint32_t> flow;
  // The window's remembered flows over Z/2: per lattice cell where its flow
  // (a count, then record indices) starts in flowPool, kNone while not found.
  std::vector<std::uint32_t> flowAt, flowPool;
  std::size_t flowRoom = SIZE_MAX;
  struct FlowFrame {
    std::uint64_t cell;  // the cell whose flow is being found
    std::uint64_t faces[2 * kGridMaxAxes];
    int count = 0, next = 0;  // faces of its partner, other than it
    std::size_t from = 0;     // where its flow starts in `flow`
  };
  std::vector<FlowFrame> frames;
  // Over Z/p, flowAt names where a flow starts in signedPool: a count (in
  // face), then its terms, for coefficient 1 on the cell.
  std::vector<ZpTerm<std::uint32_t>> signedPool;
  struct SignedFlowFrame {
    std::uint64_t cell;
    std::uint64_t faces[2 * kGridMaxAxes];
    bool negative[2 * kGridMaxAxes];
    int count = 0, next = 0;
    std::size_t from = 0;  // where its flow starts in `terms`
    bool scaled = false;   // its flow enters the frame below negated
  };
  std::vector<SignedFlowFrame> signedFrames;

  // Carried from the window before, across the plane where the next begins.
  std::vector<std::uint32_t> prevRank;     // its last slab (kept by makeWindow)
  std::vector<std::uint32_t> aheadRank;    // located: the next window's first slab, read already
  std::vector<std::uint32_t> prevOutside;  // the outside node of each absent cube of that slab
  std::vector<std::uint32_t> memoRoot;     // per plane position: a vertex's critical vertex
  std::vector<std::uint32_t> memoStart, memoChain;  // per plane position: a k-cell's critical k-cells

  // Over Z/p (modulus > 2): the residues beside cc.chain, memoChain and flow.
  long modulus;
  PrimeField field;
  std::vector<std::vector<std::uint32_t>> chainCoef = std::vector<std::vector<std::uint32_t>>(kGridMaxAxes + 1);
  std::vector<std::uint32_t> memoCoef, flowCoef;
  std::vector<ZpTerm<std::uint64_t>> signedLocals;
  std::vector<ZpTerm<std::uint32_t>> terms;
};

template <class BT>
Diagram<BT> SlabMorseComplex<BT>::persistence(std::ostream& progress) {
  if (coefficientModulus() != modulus) throw std::logic_error("the slab path's modulus changed while it read");
  Diagram<BT> out;
  out.located = located_;
  if (located_) out.slotExtents = cubes;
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
  progress << "\nGrid of " << whole.cells << " cells in " << windows << " windows of " << perWindow
           << " slabs: " << cc.count() << " critical cells";
  if (d >= 2) {  // the outside's components by number, after the tops
    std::vector<std::uint32_t> label(outside.size(), kNone);
    std::uint32_t count = 0;
    for (std::uint32_t x = 0; x < outside.size(); ++x)
      if (outside.find(x) == x) label[x] = count++;
    const std::uint32_t nT = static_cast<std::uint32_t>(cc.rank[static_cast<std::size_t>(d)].size());
    for (std::uint32_t& side : cc.facetSides) {
      if (side == kNone) throw std::logic_error("facet side left unresolved");
      if (side & kOutsideSide) side = nT + label[outside.find(side & ~kOutsideSide)];
    }
    cc.outsideCount = count;
    outside = UnionFind(0);
  }
  if (located_) wholeGridOrder();
  const CriticalSlot slotOf =
      located_ ? CriticalSlot([&](int k, std::uint32_t i) { return slotAt[static_cast<std::size_t>(k)][i]; })
               : CriticalSlot();
  if (modulus == 2) {
    criticalPersistence(
        cc, births,
        [&](int k, std::uint32_t i, const std::vector<std::uint32_t>& where, std::vector<std::uint32_t>& col) {
          cc.appendStoredChain(k, i, where, col);
        },
        out, progress, slotOf);
  } else {
    const auto chainOf = [&](int k, std::uint32_t i, const std::vector<std::uint32_t>& where,
                             std::vector<ZpTerm<std::uint32_t>>& col) {
      const std::vector<std::uint32_t>& st = cc.chainStart[static_cast<std::size_t>(k)];
      const std::vector<std::uint32_t>& ch = cc.chain[static_cast<std::size_t>(k)];
      const std::vector<std::uint32_t>& co = chainCoef[static_cast<std::size_t>(k)];
      for (std::uint32_t e = st[i]; e < st[i + 1]; ++e)
        if (where[ch[e]] != kNone) col.push_back({where[ch[e]], co[e]});
    };
    criticalPersistence(cc, births, chainOf, out, progress, slotOf, nullptr, field);
  }
  out.finish();
  return out;
}

// The slab path for whole-number and real grids, compiled once
// (slab_persistence.cpp); the readers' windows are instantiated where read.
extern template class SlabMorseComplex<int>;
extern template class SlabMorseComplex<double>;

}  // namespace morsehom
