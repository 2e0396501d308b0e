// The gradient's owners settled, block by block, in one translation unit.
#include "cubical/grid_gradient.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "base/interrupt.h"
#include "base/parallel.h"
#include "base/work_meter.h"

namespace morsehom {

namespace grid_gradient_detail {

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
GridBlockOutput settleGridBlock(const grid_gradient_detail::OwnerFrame& f, const GridBlockInput& in) {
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
std::uint64_t planesPerBlock(const OwnerFrame& f, unsigned threads) {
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
void mergeBlock(const OwnerFrame& f, const GridBlockOutput& b, GridGradient& out) {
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
// axis per block, 0 to choose by the thread count (then shrinking towards
// the end).
GridGradient buildGridGradient(const GridLattice& g, const std::vector<std::uint32_t>& rank, bool onVertices,
                               std::uint64_t firstOwner, std::uint64_t planes, std::uint64_t endOwner) {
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
  const std::uint64_t P = f.plane(), all = f.planes();
  // Chosen here, the blocks shrink towards the end (none above a 2 * threads-th
  // of what is left), so that the threads finish together: with equal blocks
  // the last ones leave the others idle for as long as one block lasts.
  const bool shrinking = planes == 0;
  const unsigned threads = threadCount();
  if (planes == 0) planes = planesPerBlock(f, threads);
  const std::uint64_t cellsPerPlane = g.axes == 0 ? 1 : std::max<std::uint64_t>(1, 2 * g.stride[g.axes - 1]);
  const std::uint64_t fewest = std::max<std::uint64_t>(1, cappedGrain(std::uint64_t(1) << 18) / cellsPerPlane);
  const std::uint64_t least = std::min(planes, fewest);
  std::vector<std::uint64_t> start(1, 0);  // block b: owner planes [start[b], start[b + 1])
  for (std::uint64_t z = 0; z < all;) {
    std::uint64_t step = planes;
    if (shrinking && threads > 1) step = std::min(planes, std::max(least, (all - z) / (2 * std::uint64_t(threads))));
    z = std::min(all, z + step);
    start.push_back(z);
  }
  const WorkStage stage("gradient", g.cells);
  const std::uint64_t blocks = start.size() - 1;
  std::vector<int> topDim(blocks, -1);
  std::vector<std::uint64_t> critical(blocks, 0), unsettled(blocks, 0);
  parallelFor(blocks, [&](std::size_t b) {
    GridBlockInput in;
    const std::uint64_t z0 = start[b], z1 = start[b + 1];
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
