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
// State: 2 bytes per lattice cell (state, and the order in which the owner
// settled it, used to walk gradient paths in a topological order).
#include <cstdint>
#include <vector>

#include "cubical/grid_lattice.h"

namespace morsehom {

// Per lattice cell: kAbsent, kCritical, or paired: partner one stride up
// (kPairedBase + 2a) or down (kPairedBase + 2a + 1) on axis a.
constexpr std::uint8_t kAbsent = 0;
constexpr std::uint8_t kCritical = 1;
constexpr std::uint8_t kPairedBase = 2;
constexpr std::uint32_t kNoRank = UINT32_MAX;

struct GridGradient {
  std::vector<std::uint8_t> state;
  // Settling order inside the owner's block, counted so that a gradient path
  // inside one block always goes to a smaller number.
  std::vector<std::uint8_t> order;
  int topDim = -1;                // largest dimension of a present cell
  std::uint64_t critical = 0;     // critical cells
  std::uint64_t unsettled = 0;    // owned cells left without a state: a fault, never expected

  std::uint64_t partner(std::uint64_t c, const GridLattice& g) const {
    const int s = state[c] - kPairedBase;
    return (s & 1) ? c - g.stride[s >> 1] : c + g.stride[s >> 1];
  }
};

// rank: per owner slot (top cube, or vertex with onVertices), the rank of
// its birth among the distinct births, kNoRank when absent. Owners before
// firstOwner are only seen, not settled: their cells stay absent (a caller
// that settled them already, in an earlier window).
inline GridGradient buildGridGradient(const GridLattice& g, const std::vector<std::uint32_t>& rank, bool onVertices,
                                      std::uint64_t firstOwner = 0) {
  GridGradient out;
  out.state.assign(g.cells, kAbsent);
  out.order.assign(g.cells, 0);
  const int d = g.axes;
  const GridBlock blk(d);
  const int L = blk.count;

  long ownerExt[kGridMaxAxes];
  std::uint64_t ownerStride[kGridMaxAxes];
  for (int a = 0; a < d; ++a) {
    ownerExt[a] = onVertices ? g.cubes[a] + 1 : g.cubes[a];
    ownerStride[a] = onVertices ? g.vertexStride[a] : g.cubeStride[a];
  }
  // lattice and owner-slot offsets of every local id
  std::vector<std::int64_t> cellOff(L), slotOff(L);
  for (int id = 0; id < L; ++id) {
    std::int64_t c = 0, s = 0;
    for (int a = 0; a < d; ++a) {
      const int o = blk.digit(id, a) - 1;
      c += o * static_cast<std::int64_t>(g.stride[a]);
      s += o * static_cast<std::int64_t>(ownerStride[a]);
    }
    cellOff[id] = c;
    slotOff[id] = s;
  }
  const std::uint64_t slots = onVertices ? g.vertexCount : g.cubeCount;
  if (slots == 0) return out;

  std::vector<int> digits(static_cast<std::size_t>(L) * kGridMaxAxes, 1);
  for (int id = 0; id < L; ++id)
    for (int a = 0; a < d; ++a) digits[id * kGridMaxAxes + a] = blk.digit(id, a);
  std::vector<std::uint64_t> r(L);
  std::vector<char> owned(L), settled(L);
  std::vector<std::uint64_t> cell(L);
  // work queues of one block, read from a moving front
  std::vector<int> one, zero;
  std::size_t oneAt = 0, zeroAt = 0;
  long x[kGridMaxAxes] = {0, 0, 0, 0};
  std::uint64_t centreCell = 0;
  for (int a = 0; a < d; ++a) centreCell += (onVertices ? 0 : 1) * g.stride[a];

  for (std::uint64_t slot = 0; slot < slots; ++slot) {
    if (slot != 0) {  // next owner coordinates, first axis fastest
      int a = 0;
      while (a < d && x[a] + 1 == ownerExt[a]) {
        centreCell -= 2 * static_cast<std::uint64_t>(x[a]) * g.stride[a];
        x[a] = 0;
        ++a;
      }
      ++x[a];
      centreCell += 2 * g.stride[a];
    }
    const std::uint32_t rk = rank[slot];
    if (rk == kNoRank || slot < firstOwner) continue;
    const std::uint64_t key = (static_cast<std::uint64_t>(rk) << 32) | slot;
    // Ranks of the block's points seen from this owner: a cell is owned when
    // every member ranks below the owner. Around a vertex an absent or
    // outside member makes the cell absent; around a cube it is no coface.
    bool interior = true;
    for (int a = 0; a < d; ++a) interior = interior && x[a] >= 1 && x[a] + 1 < ownerExt[a];
    for (int o = 0; o < L; ++o) {
      bool inside = true;
      if (!interior)
        for (int a = 0; a < d && inside; ++a) {
          const long y = x[a] + digits[o * kGridMaxAxes + a] - 1;
          inside = y >= 0 && y < ownerExt[a];
        }
      std::uint64_t v;
      if (!inside) {
        v = onVertices ? UINT64_MAX : 0;
      } else {
        const std::uint64_t s = static_cast<std::uint64_t>(static_cast<std::int64_t>(slot) + slotOff[o]);
        const std::uint32_t ro = rank[s];
        if (ro == kNoRank)
          v = onVertices ? UINT64_MAX : 0;
        else {
          const std::uint64_t k = (static_cast<std::uint64_t>(ro) << 32) | s;
          v = onVertices ? k : ~k;
        }
      }
      r[o] = v;
    }
    const std::uint64_t mine = onVertices ? key : ~key;
    int ownedCount = 0;
    for (int id = 0; id < L; ++id) {
      bool own = true;
      for (int o : blk.members[id])
        if (r[o] >= mine) {
          own = false;
          break;
        }
      owned[id] = own;
      settled[id] = 0;
      ownedCount += own;
      cell[id] = static_cast<std::uint64_t>(static_cast<std::int64_t>(centreCell) + cellOff[id]);
      if (own) {
        const int dim = onVertices ? blk.level[id] : d - blk.level[id];
        if (dim > out.topDim) out.topDim = dim;
      }
    }

    int seq = 0;
    auto stamp = [&](int id) {
      out.order[cell[id]] = static_cast<std::uint8_t>(onVertices ? seq : 255 - seq);
      settled[id] = 1;
    };
    auto critical = [&](int id) {
      out.state[cell[id]] = kCritical;
      stamp(id);
      ++seq;
      ++out.critical;
    };
    auto pair = [&](int lo, int hi) {  // hi one level above lo
      const int a = blk.axisBetween(lo, hi);
      const bool hiAbove = blk.digit(hi, a) > blk.digit(lo, a);
      out.state[cell[lo]] = static_cast<std::uint8_t>(kPairedBase + 2 * a + (hiAbove ? 0 : 1));
      out.state[cell[hi]] = static_cast<std::uint8_t>(kPairedBase + 2 * a + (hiAbove ? 1 : 0));
      stamp(lo);
      stamp(hi);
      ++seq;
    };
    auto unsettledFaces = [&](int id, int& which) {
      int n = 0;
      for (int f : blk.faces[id])
        if (owned[f] && !settled[f]) {
          ++n;
          which = f;
        }
      return n;
    };
    auto queueReadyCofaces = [&](int id) {
      int w;
      for (int c : blk.cofaces[id])
        if (owned[c] && !settled[c] && unsettledFaces(c, w) == 1) one.push_back(c);
    };

    const int ctr = blk.centre;
    if (ownedCount == 1) {
      critical(ctr);
      continue;
    }
    // steepest first: the level-1 cell towards the member ranked lowest
    int delta = -1;
    std::uint64_t best = 0;
    for (int c : blk.cofaces[ctr]) {
      if (!owned[c]) continue;
      const std::uint64_t m = r[blk.members[c][0]];
      if (delta < 0 || m < best) {
        best = m;
        delta = c;
      }
    }
    one.clear();
    zero.clear();
    oneAt = zeroAt = 0;
    if (delta < 0) {
      critical(ctr);  // cannot happen with more than one owned cell
    } else {
      pair(ctr, delta);
      for (int c : blk.cofaces[ctr])
        if (owned[c] && c != delta) zero.push_back(c);
      queueReadyCofaces(delta);
    }
    while (oneAt < one.size() || zeroAt < zero.size()) {
      while (oneAt < one.size()) {
        const int a = one[oneAt++];
        if (settled[a]) continue;
        int f = -1;
        if (unsettledFaces(a, f) == 0) {
          zero.push_back(a);
          continue;
        }
        pair(f, a);
        queueReadyCofaces(a);
        queueReadyCofaces(f);
      }
      while (zeroAt < zero.size()) {
        const int c = zero[zeroAt++];
        if (settled[c]) continue;
        critical(c);
        queueReadyCofaces(c);
        break;
      }
    }
    for (int id = 0; id < L; ++id)
      if (owned[id] && !settled[id]) ++out.unsettled;
  }
  return out;
}

}  // namespace morsehom
