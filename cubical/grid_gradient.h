#pragma once
// A discrete gradient on a cubical grid in one pass over its owners.
//
// Owners: with values on top cubes a cell is born with its least top coface,
// and that coface, least in (birth, index) order, owns it; with values on
// vertices a cell is born with its greatest vertex, which owns it. Either
// way the cells an owner owns lie in the 3^d block around its lattice point
// and share its birth. Pairs are made only among one owner's cells, so both
// cells of a pair have one birth, and every gradient path either moves to an
// owner earlier in that order or stays inside one owner's cells, where it
// moves to an earlier pair (the pairing inside a block only pairs a cell when
// all its other faces there are settled); the gradient is therefore acyclic.
//
// Inside a block the two constructions are one problem seen from the owner:
// local level (digits other than 1) is the cell's dimension around a vertex
// and its codimension around a top cube, and the owner pairs with the level-1
// cell towards its steepest member first, then cells pair with their last
// unsettled level face.
//
// The owners are settled by blocks of consecutive planes of the last axis,
// in parallel. A block reads only its owners' ranks and one plane of owners
// beyond each side, and writes the cells its owners own into a buffer of its
// own, so a block could as well run in another process; the blocks' buffers
// are merged into the gradient. Each cell has one owner, so the gradient does
// not depend on how the owners are split.
//
// State: 2 bytes per lattice cell (state, and the order in which the owner
// settled it, used to walk gradient paths in a topological order); while it
// is made, 2 bytes per cell of each block in flight.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "base/default_init.h"
#include "base/interrupt.h"
#include "base/parallel.h"
#include "base/work_meter.h"
#include "cubical/grid_lattice.h"

namespace morsehom {

// Per lattice cell: kAbsent, kCritical, or paired: partner one stride up
// (kPairedBase + 2a) or down (kPairedBase + 2a + 1) on axis a.
constexpr std::uint8_t kAbsent = 0;
constexpr std::uint8_t kCritical = 1;
constexpr std::uint8_t kPairedBase = 2;
constexpr std::uint32_t kNoRank = UINT32_MAX;

struct GridGradient {
  ByteArray state;
  // Settling order inside the owner's block, counted so that a gradient path
  // inside one block always goes to a smaller number.
  ByteArray order;
  int topDim = -1;                // largest dimension of a present cell
  std::uint64_t critical = 0;     // critical cells
  std::uint64_t unsettled = 0;    // owned cells left without a state: a fault, never expected

  std::uint64_t partner(std::uint64_t c, const GridLattice& g) const {
    const int s = state[c] - kPairedBase;
    return (s & 1) ? c - g.stride[s >> 1] : c + g.stride[s >> 1];
  }
};

// What one block of owners reads: the ranks of the owner slots
// [rankBase, rankBase + ranks.size()), which hold its owners [ownerBegin,
// ownerEnd) and one plane of owners beyond each side (rank: per owner slot,
// the rank of its birth among the distinct births, kNoRank when absent).
struct GridBlockInput {
  std::uint64_t ownerBegin = 0, ownerEnd = 0;
  std::uint64_t rankBase = 0;
  const std::uint32_t* ranks = nullptr;
  std::uint64_t rankCount = 0;
};

// What one block writes: state and order of the lattice cells [cellBase,
// cellBase + state.size()); a cell its owners do not own stays kAbsent.
struct GridBlockOutput {
  std::uint64_t cellBase = 0;
  std::vector<std::uint8_t> state, order;
  int topDim = -1;
  std::uint64_t critical = 0, unsettled = 0;
};

namespace grid_gradient_detail {

// The lattice seen from an owner slot, the same for every block.
struct OwnerFrame {
  const GridLattice& g;
  bool onVertices;
  GridBlock blk;
  long ownerExt[kGridMaxAxes] = {1, 1, 1, 1};
  std::uint64_t ownerStride[kGridMaxAxes] = {0, 0, 0, 0};
  std::uint64_t slots = 0;
  std::vector<std::int64_t> cellOff, slotOff;  // of every local id
  std::vector<int> digits;                     // local id * kGridMaxAxes + axis

  OwnerFrame(const GridLattice& lattice, bool vertices) : g(lattice), onVertices(vertices), blk(lattice.axes) {
    const int d = g.axes, L = blk.count;
    for (int a = 0; a < d; ++a) {
      ownerExt[a] = onVertices ? g.cubes[a] + 1 : g.cubes[a];
      ownerStride[a] = onVertices ? g.vertexStride[a] : g.cubeStride[a];
    }
    slots = onVertices ? g.vertexCount : g.cubeCount;
    cellOff.assign(L, 0);
    slotOff.assign(L, 0);
    digits.assign(static_cast<std::size_t>(L) * kGridMaxAxes, 1);
    for (int id = 0; id < L; ++id)
      for (int a = 0; a < d; ++a) {
        const int o = blk.digit(id, a);
        digits[id * kGridMaxAxes + a] = o;
        cellOff[id] += (o - 1) * static_cast<std::int64_t>(g.stride[a]);
        slotOff[id] += (o - 1) * static_cast<std::int64_t>(ownerStride[a]);
      }
  }
  // Owner slots in one plane of the last axis (all of them without axes).
  std::uint64_t plane() const { return g.axes == 0 ? 1 : ownerStride[g.axes - 1]; }
  std::uint64_t planes() const { return g.axes == 0 ? 1 : static_cast<std::uint64_t>(ownerExt[g.axes - 1]); }
  // The lattice cell at the centre of an owner's block.
  std::uint64_t centreOf(std::uint64_t slot) const {
    std::uint64_t c = 0;
    for (int a = 0; a < g.axes; ++a) {
      const std::uint64_t e = static_cast<std::uint64_t>(ownerExt[a]);
      c += (2 * (slot % e) + (onVertices ? 0 : 1)) * g.stride[a];
      slot /= e;
    }
    return c;
  }
  // The lattice cells the owners [begin, end) can own: from one step below
  // the first owner's centre to one step above the last's, in whole planes.
  void cellRange(std::uint64_t begin, std::uint64_t end, std::uint64_t& lo, std::uint64_t& hi) const {
    if (g.axes == 0) {
      lo = 0;
      hi = g.cells;
      return;
    }
    const int z = g.axes - 1;
    const std::uint64_t ps = g.stride[z];
    const std::uint64_t first = 2 * (begin / plane()) + (onVertices ? 0 : 1);
    const std::uint64_t last = 2 * ((end - 1) / plane()) + (onVertices ? 0 : 1);
    lo = (first == 0 ? 0 : first - 1) * ps;
    hi = std::min<std::uint64_t>(last + 2, g.size[z]) * ps;
  }
};

// One owner's work on its 3^d block, with the scratch it reuses.
class OwnerSettler {
 public:
  explicit OwnerSettler(const OwnerFrame& f)
      : f_(f), L_(f.blk.count), r_(L_), cell_(L_), owned_(L_), settled_(L_) {}

  // Settles the cells owner `slot` owns; centre is its lattice cell, x its
  // coordinates.
  void settle(std::uint64_t slot, const long* x, std::uint64_t centre, const GridBlockInput& in,
              GridBlockOutput& out) {
    const std::uint32_t rk = in.ranks[slot - in.rankBase];
    const std::uint64_t key = (static_cast<std::uint64_t>(rk) << 32) | slot;
    seeMembers(slot, x, in);
    const int ownedCount = markOwned(onVerticesKey(key), centre, out);
    seq_ = 0;
    if (ownedCount == 1) {
      critical(f_.blk.centre, out);
      return;
    }
    pairOut(out);
    for (int id = 0; id < L_; ++id)
      if (owned_[id] && !settled_[id]) ++out.unsettled;
  }

 private:
  const OwnerFrame& f_;
  const int L_;
  std::vector<std::uint64_t> r_, cell_;
  std::vector<char> owned_, settled_;
  std::vector<int> one_, zero_;  // work queues, read from a moving front
  int seq_ = 0;

  std::uint64_t onVerticesKey(std::uint64_t key) const { return f_.onVertices ? key : ~key; }

  // Ranks of the block's points seen from this owner: a cell is owned when
  // every member ranks below the owner. Around a vertex an absent or outside
  // member makes the cell absent; around a cube it is no coface.
  void seeMembers(std::uint64_t slot, const long* x, const GridBlockInput& in) {
    const int d = f_.g.axes;
    const std::uint64_t none = f_.onVertices ? UINT64_MAX : 0;
    bool interior = true;
    for (int a = 0; a < d; ++a) interior = interior && x[a] >= 1 && x[a] + 1 < f_.ownerExt[a];
    for (int o = 0; o < L_; ++o) {
      bool inside = true;
      if (!interior)
        for (int a = 0; a < d && inside; ++a) {
          const long y = x[a] + f_.digits[o * kGridMaxAxes + a] - 1;
          inside = y >= 0 && y < f_.ownerExt[a];
        }
      r_[o] = none;
      if (!inside) continue;
      const std::uint64_t s = static_cast<std::uint64_t>(static_cast<std::int64_t>(slot) + f_.slotOff[o]);
      const std::uint32_t ro = in.ranks[s - in.rankBase];
      if (ro != kNoRank) r_[o] = onVerticesKey((static_cast<std::uint64_t>(ro) << 32) | s);
    }
  }

  int markOwned(std::uint64_t mine, std::uint64_t centre, GridBlockOutput& out) {
    int ownedCount = 0;
    for (int id = 0; id < L_; ++id) {
      bool own = true;
      for (int o : f_.blk.members[id])
        if (r_[o] >= mine) {
          own = false;
          break;
        }
      owned_[id] = own;
      settled_[id] = 0;
      ownedCount += own;
      cell_[id] = static_cast<std::uint64_t>(static_cast<std::int64_t>(centre) + f_.cellOff[id]) - out.cellBase;
      if (own) out.topDim = std::max(out.topDim, f_.onVertices ? f_.blk.level[id] : f_.g.axes - f_.blk.level[id]);
    }
    return ownedCount;
  }

  void stamp(int id, GridBlockOutput& out) {
    out.order[cell_[id]] = static_cast<std::uint8_t>(f_.onVertices ? seq_ : 255 - seq_);
    settled_[id] = 1;
  }
  void critical(int id, GridBlockOutput& out) {
    out.state[cell_[id]] = kCritical;
    stamp(id, out);
    ++seq_;
    ++out.critical;
  }
  void pair(int lo, int hi, GridBlockOutput& out) {  // hi one level above lo
    const GridBlock& blk = f_.blk;
    const int a = blk.axisBetween(lo, hi);
    const bool hiAbove = blk.digit(hi, a) > blk.digit(lo, a);
    out.state[cell_[lo]] = static_cast<std::uint8_t>(kPairedBase + 2 * a + (hiAbove ? 0 : 1));
    out.state[cell_[hi]] = static_cast<std::uint8_t>(kPairedBase + 2 * a + (hiAbove ? 1 : 0));
    stamp(lo, out);
    stamp(hi, out);
    ++seq_;
  }
  int unsettledFaces(int id, int& which) const {
    int n = 0;
    for (int f : f_.blk.faces[id])
      if (owned_[f] && !settled_[f]) {
        ++n;
        which = f;
      }
    return n;
  }
  void queueReadyCofaces(int id) {
    int w;
    for (int c : f_.blk.cofaces[id])
      if (owned_[c] && !settled_[c] && unsettledFaces(c, w) == 1) one_.push_back(c);
  }

  // Steepest first: the centre pairs with the level-1 cell towards the member
  // ranked lowest; then cells pair with their last unsettled level face, and
  // where none can, the earliest waiting cell becomes critical.
  void pairOut(GridBlockOutput& out) {
    const GridBlock& blk = f_.blk;
    const int ctr = blk.centre;
    int delta = -1;
    std::uint64_t best = 0;
    for (int c : blk.cofaces[ctr]) {
      if (!owned_[c]) continue;
      const std::uint64_t m = r_[blk.members[c][0]];
      if (delta < 0 || m < best) {
        best = m;
        delta = c;
      }
    }
    one_.clear();
    zero_.clear();
    std::size_t oneAt = 0, zeroAt = 0;
    if (delta < 0) {
      critical(ctr, out);  // cannot happen with more than one owned cell
    } else {
      pair(ctr, delta, out);
      for (int c : blk.cofaces[ctr])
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
        pair(f, a, out);
        queueReadyCofaces(a);
        queueReadyCofaces(f);
      }
      while (zeroAt < zero_.size()) {
        const int c = zero_[zeroAt++];
        if (settled_[c]) continue;
        critical(c, out);
        queueReadyCofaces(c);
        break;
      }
    }
  }
};

}  // namespace grid_gradient_detail

// Settles the owners of one block, every one of them present in its input.
inline GridBlockOutput settleGridBlock(const grid_gradient_detail::OwnerFrame& f, const GridBlockInput& in) {
  GridBlockOutput out;
  if (in.ownerBegin >= in.ownerEnd) return out;
  std::uint64_t hi = 0;
  f.cellRange(in.ownerBegin, in.ownerEnd, out.cellBase, hi);
  out.state.assign(hi - out.cellBase, kAbsent);
  out.order.assign(hi - out.cellBase, 0);
  grid_gradient_detail::OwnerSettler settler(f);
  const int d = f.g.axes;
  long x[kGridMaxAxes] = {0, 0, 0, 0};
  std::uint64_t rest = in.ownerBegin;
  for (int a = 0; a < d; ++a) {
    x[a] = static_cast<long>(rest % static_cast<std::uint64_t>(f.ownerExt[a]));
    rest /= static_cast<std::uint64_t>(f.ownerExt[a]);
  }
  std::uint64_t centre = f.centreOf(in.ownerBegin), counted = centre;
  for (std::uint64_t slot = in.ownerBegin; slot < in.ownerEnd; ++slot) {
    interruptPoint();
    if ((slot & 4095) == 0) countWork(centre - std::exchange(counted, centre));  // lattice cells passed
    if (slot != in.ownerBegin) {  // next owner coordinates, first axis fastest
      int a = 0;
      while (a < d && x[a] + 1 == f.ownerExt[a]) {
        centre -= 2 * static_cast<std::uint64_t>(x[a]) * f.g.stride[a];
        x[a] = 0;
        ++a;
      }
      ++x[a];
      centre += 2 * f.g.stride[a];
    }
    if (in.ranks[slot - in.rankBase] != kNoRank) settler.settle(slot, x, centre, in, out);
  }
  return out;
}

namespace grid_gradient_detail {

// Owner planes per block: enough blocks to keep every thread busy, a block's
// buffers small next to the gradient (about 4M cells at most), and no block
// so small that starting a thread for it costs more than it saves (256k
// cells at least, unless the tests lower the grain).
inline std::uint64_t planesPerBlock(const OwnerFrame& f, unsigned threads) {
  const std::uint64_t planes = f.planes();
  const std::uint64_t cellsPerPlane = std::max<std::uint64_t>(1, f.g.axes == 0 ? 1 : 2 * f.g.stride[f.g.axes - 1]);
  std::uint64_t n = std::max<std::uint64_t>(1, planes / (4 * static_cast<std::uint64_t>(threads)));
  n = std::min(n, std::max<std::uint64_t>(1, (std::uint64_t(1) << 22) / cellsPerPlane));
  n = std::max<std::uint64_t>(n, cappedGrain(std::uint64_t(1) << 18) / cellsPerPlane);
  return threads <= 1 && planes * cellsPerPlane <= (std::uint64_t(1) << 22) ? planes : n;
}

// A block's output into the gradient: its inner planes are its own, and of
// its first and last plane, which it shares with its neighbours, only the
// cells it settled.
inline void mergeBlock(const OwnerFrame& f, const GridBlockOutput& b, GridGradient& out) {
  const std::uint64_t n = b.state.size();
  if (n == 0) return;
  const std::uint64_t edge = f.g.axes == 0 ? n : std::min<std::uint64_t>(f.g.stride[f.g.axes - 1], n);
  auto some = [&](std::uint64_t from, std::uint64_t to) {
    for (std::uint64_t i = from; i < to; ++i)
      if (b.state[i] != kAbsent) {
        out.state[b.cellBase + i] = b.state[i];
        out.order[b.cellBase + i] = b.order[i];
      }
  };
  if (n <= 2 * edge) {
    some(0, n);
    return;
  }
  some(0, edge);
  std::memcpy(out.state.data() + b.cellBase + edge, b.state.data() + edge, n - 2 * edge);
  std::memcpy(out.order.data() + b.cellBase + edge, b.order.data() + edge, n - 2 * edge);
  some(n - edge, n);
}

}  // namespace grid_gradient_detail

// rank: per owner slot (top cube, or vertex with onVertices), the rank of
// its birth among the distinct births, kNoRank when absent. Owners before
// firstOwner are only seen, not settled: their cells stay absent (a caller
// that settled them already, in an earlier window), and so are owners from
// endOwner on (a slab beyond the window). planes: owner planes of the last
// axis per block, 0 to choose by the thread count.
inline GridGradient buildGridGradient(const GridLattice& g, const std::vector<std::uint32_t>& rank, bool onVertices,
                                      std::uint64_t firstOwner = 0, std::uint64_t planes = 0,
                                      std::uint64_t endOwner = UINT64_MAX) {
  using namespace grid_gradient_detail;
  GridGradient out;
  out.state.resize(g.cells);
  out.order.resize(g.cells);
  parallelRanges(g.cells, std::size_t(1) << 22, [&](std::size_t from, std::size_t to) {
    std::memset(out.state.data() + from, kAbsent, to - from);
    std::memset(out.order.data() + from, 0, to - from);
  });
  const OwnerFrame f(g, onVertices);
  if (f.slots == 0) return out;
  if (planes == 0) planes = planesPerBlock(f, threadCount());
  const WorkStage stage("gradient", g.cells);
  const std::uint64_t P = f.plane(), all = f.planes();
  const std::uint64_t blocks = all / planes + (all % planes != 0);
  std::vector<int> topDim(blocks, -1);
  std::vector<std::uint64_t> critical(blocks, 0), unsettled(blocks, 0);
  parallelFor(blocks, [&](std::size_t b) {
    GridBlockInput in;
    const std::uint64_t z0 = b * planes, z1 = std::min(all, z0 + planes);
    in.ownerBegin = std::max(z0 * P, std::min(firstOwner, z1 * P));
    in.ownerEnd = std::max(in.ownerBegin, std::min(endOwner, z1 * P));
    in.rankBase = (z0 == 0 ? 0 : z0 - 1) * P;
    in.rankCount = std::min(all, z1 + 1) * P - in.rankBase;
    in.ranks = rank.data() + in.rankBase;
    const GridBlockOutput o = settleGridBlock(f, in);
    mergeBlock(f, o, out);
    topDim[b] = o.topDim;
    critical[b] = o.critical;
    unsettled[b] = o.unsettled;
  });
  for (std::uint64_t b = 0; b < blocks; ++b) {
    out.topDim = std::max(out.topDim, topDim[b]);
    out.critical += critical[b];
    out.unsettled += unsettled[b];
  }
  return out;
}

}  // namespace morsehom
