#pragma once
// The lattice of a grid some of whose axes wrap, the owner of each of its
// cells, and the bytes of its discrete gradient: what the periodic grid's
// persistence (periodic_grid.h) and its cycles (periodic_cycles.h) share.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "cubical/grid_gradient.h"
#include "cubical/grid_lattice.h"

namespace morsehom {

namespace periodic_detail {

constexpr std::uint64_t kAbsentKey = UINT64_MAX;

// The lattice of a grid some axes of which wrap. Along a wrapped axis of e
// values: 2e positions, the upper face of the last being position 0; along
// the others 2e+1 with values on cubes, 2e-1 with values on vertices. Owners
// (the value slots) sit at odd positions on every axis with values on cubes,
// at even ones with values on vertices; slot coordinate: position / 2.
struct WrappedLattice {
  int axes = 0;
  bool onVertices = false;
  long n[kGridMaxAxes] = {1, 1, 1, 1};
  bool wrap[kGridMaxAxes] = {false, false, false, false};
  std::uint64_t stride[kGridMaxAxes] = {0, 0, 0, 0};
  long ext[kGridMaxAxes] = {1, 1, 1, 1};  // value slots per axis
  std::uint64_t slotStride[kGridMaxAxes] = {0, 0, 0, 0};
  long vext[kGridMaxAxes] = {1, 1, 1, 1};  // vertex positions per axis
  std::uint64_t vertexStride[kGridMaxAxes] = {0, 0, 0, 0};
  long text[kGridMaxAxes] = {1, 1, 1, 1};  // top cube positions per axis
  std::uint64_t topStride[kGridMaxAxes] = {0, 0, 0, 0};
  std::uint64_t cells = 1, slots = 1, vertices = 1, tops = 1;

  void coords(std::uint64_t c, long* x) const {
    for (int a = 0; a < axes; ++a) {
      x[a] = static_cast<long>(c % static_cast<std::uint64_t>(n[a]));
      c /= static_cast<std::uint64_t>(n[a]);
    }
  }
  int dimOf(std::uint64_t c) const {
    int k = 0;
    for (int a = 0; a < axes; ++a) {
      k += static_cast<int>((c % static_cast<std::uint64_t>(n[a])) & 1);
      c /= static_cast<std::uint64_t>(n[a]);
    }
    return k;
  }
  // Position y along axis a, wrapped; -1 off a plain axis.
  long at(int a, long y) const {
    if (y >= 0 && y < n[a]) return y;
    if (!wrap[a]) return -1;
    return y < 0 ? y + n[a] : y - n[a];
  }
  // The cell one step from c (at coordinate xa on axis a) towards side.
  std::uint64_t step(std::uint64_t c, long xa, int a, int side) const {
    const long y = xa + side;
    if (y < 0) return c + static_cast<std::uint64_t>(n[a] - 1) * stride[a];
    if (y >= n[a]) return c - static_cast<std::uint64_t>(n[a] - 1) * stride[a];
    return side < 0 ? c - stride[a] : c + stride[a];
  }
  std::uint64_t topIndex(const long* x) const {
    std::uint64_t t = 0;
    for (int a = 0; a < axes; ++a) t += static_cast<std::uint64_t>(x[a] / 2) * topStride[a];
    return t;
  }
  std::uint64_t vertexIndex(const long* x) const {
    std::uint64_t v = 0;
    for (int a = 0; a < axes; ++a) v += static_cast<std::uint64_t>(x[a] / 2) * vertexStride[a];
    return v;
  }
};

// (birth rank << 32 | slot) of the owner of the cell at x: its least top
// coface with values on cubes, its greatest vertex with values on vertices;
// kAbsentKey for a cell not in the complex.
inline std::uint64_t ownerKeyAt(const WrappedLattice& g, const std::vector<std::uint32_t>& rank, const long* x) {
  const long ownerParity = g.onVertices ? 0 : 1;
  std::uint64_t cand[kGridMaxAxes][2];
  int count[kGridMaxAxes] = {0, 0, 0, 0};
  for (int a = 0; a < g.axes; ++a) {
    if ((x[a] & 1) == ownerParity) {
      cand[a][count[a]++] = static_cast<std::uint64_t>(x[a] / 2) * g.slotStride[a];
      continue;
    }
    for (const int side : {-1, 1}) {
      const long y = g.at(a, x[a] + side);
      if (y >= 0) cand[a][count[a]++] = static_cast<std::uint64_t>(y / 2) * g.slotStride[a];
    }
    if (count[a] == 0) return kAbsentKey;
  }
  std::uint64_t best = g.onVertices ? 0 : kAbsentKey;
  unsigned m[kGridMaxAxes] = {0, 0, 0, 0};
  for (;;) {
    std::uint64_t s = 0;
    for (int a = 0; a < g.axes; ++a) s += cand[a][m[a]];
    const std::uint32_t r = rank[s];
    if (r == kNoRank) {
      if (g.onVertices) return kAbsentKey;  // a vertex missing
    } else {
      const std::uint64_t k = (static_cast<std::uint64_t>(r) << 32) | s;
      best = g.onVertices ? std::max(best, k) : std::min(best, k);
    }
    int a = 0;
    while (a < g.axes && m[a] + 1 == static_cast<unsigned>(count[a])) m[a++] = 0;
    if (a == g.axes) break;
    ++m[a];
  }
  return best;
}

struct Counts {
  int topDim = -1;
  std::uint64_t critical = 0, unsettled = 0;
};
struct Gradient : Counts {
  std::vector<std::uint8_t> state, order;  // as GridGradient's
};

}  // namespace periodic_detail

}  // namespace morsehom
