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

}  // namespace grid_gradient_detail

// Settles the owners of one block, every one of them present in its input.
GridBlockOutput settleGridBlock(const grid_gradient_detail::OwnerFrame& f, const GridBlockInput& in);

// rank: per owner slot (top cube, or vertex with onVertices), the rank of
// its birth among the distinct births, kNoRank when absent. Owners before
// firstOwner are only seen, not settled: their cells stay absent (a caller
// that settled them already, in an earlier window), and so are owners from
// endOwner on (a slab beyond the window). planes: owner planes of the last
// axis per block, 0 to choose by the thread count (then shrinking towards
// the end).
GridGradient buildGridGradient(const GridLattice& g, const std::vector<std::uint32_t>& rank, bool onVertices,
                               std::uint64_t firstOwner = 0, std::uint64_t planes = 0,
                               std::uint64_t endOwner = UINT64_MAX);

}  // namespace morsehom
