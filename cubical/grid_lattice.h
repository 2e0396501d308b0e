#pragma once
// The cells of a cubical grid as positions on its (2e+1)^d lattice: a cell is
// a number, its coordinates say which axes it extends along (odd ones) and
// its faces and cofaces are one stride away. No cell is stored.
//
// Also the 3^d block around one lattice point, as local ids: digit 1 on an
// axis is the point itself, 0 and 2 one step down and up. The grid fast path
// runs its per-owner work on such blocks.
#include <cstdint>
#include <vector>

namespace morsehom {

constexpr int kGridMaxAxes = 4;

struct GridLattice {
  int axes = 0;
  long cubes[kGridMaxAxes] = {0, 0, 0, 0};  // top cubes per axis
  std::uint64_t size[kGridMaxAxes] = {1, 1, 1, 1};     // lattice points per axis: 2 cubes + 1
  std::uint64_t stride[kGridMaxAxes] = {0, 0, 0, 0};   // lattice strides
  std::uint64_t cubeStride[kGridMaxAxes] = {0, 0, 0, 0};
  std::uint64_t vertexStride[kGridMaxAxes] = {0, 0, 0, 0};
  std::uint64_t cells = 1, cubeCount = 1, vertexCount = 1;

  // False when a count leaves 64 bits.
  bool init(const std::vector<long>& cubesPerAxis) {
    axes = static_cast<int>(cubesPerAxis.size());
    cells = cubeCount = vertexCount = 1;
    for (int a = 0; a < axes; ++a) {
      cubes[a] = cubesPerAxis[a];
      const std::uint64_t e = static_cast<std::uint64_t>(cubes[a]);
      size[a] = 2 * e + 1;
      stride[a] = cells;
      cubeStride[a] = cubeCount;
      vertexStride[a] = vertexCount;
      if (e > (UINT64_MAX >> 2)) return false;
      if (size[a] != 0 && cells > UINT64_MAX / size[a]) return false;
      cells *= size[a];
      if (e != 0 && cubeCount > UINT64_MAX / e) return false;
      cubeCount *= e;
      if (vertexCount > UINT64_MAX / (e + 1)) return false;
      vertexCount *= e + 1;
    }
    return true;
  }

  void coords(std::uint64_t c, std::uint64_t* x) const {
    for (int a = 0; a < axes; ++a) {
      x[a] = c % size[a];
      c /= size[a];
    }
  }

  int dimOf(std::uint64_t c) const {
    int k = 0;
    for (int a = 0; a < axes; ++a) {
      k += static_cast<int>((c % size[a]) & 1);
      c /= size[a];
    }
    return k;
  }

  std::uint64_t cubeCell(std::uint64_t t) const {
    std::uint64_t c = 0;
    for (int a = 0; a < axes; ++a) {
      const std::uint64_t e = static_cast<std::uint64_t>(cubes[a]);
      c += (2 * (t % e) + 1) * stride[a];
      t /= e;
    }
    return c;
  }
  std::uint64_t vertexCell(std::uint64_t v) const {
    std::uint64_t c = 0;
    for (int a = 0; a < axes; ++a) {
      const std::uint64_t e = static_cast<std::uint64_t>(cubes[a]) + 1;
      c += 2 * (v % e) * stride[a];
      v /= e;
    }
    return c;
  }
  // The cube (vertex) whose lattice point lies at, or just below, c on every axis.
  std::uint64_t cubeOf(std::uint64_t c) const {
    std::uint64_t t = 0;
    for (int a = 0; a < axes; ++a) {
      t += ((c % size[a]) / 2) * cubeStride[a];
      c /= size[a];
    }
    return t;
  }
  std::uint64_t vertexOf(std::uint64_t c) const {
    std::uint64_t v = 0;
    for (int a = 0; a < axes; ++a) {
      v += ((c % size[a]) / 2) * vertexStride[a];
      c /= size[a];
    }
    return v;
  }
};

// The 3^d block around a lattice point, as tables of local ids. The level
// of a local cell is its number of digits other than 1; its level faces
// (one level down) set one of them to 1, its level cofaces set a 1 to 0 or 2.
// Its members are the block points one step away that it touches: for the
// block around a vertex, its other vertices; around a top cube, its other
// top cofaces.
struct GridBlock {
  int axes = 0;
  int count = 1;   // 3^axes
  int centre = 0;  // all digits 1
  std::vector<std::uint8_t> level;
  std::vector<std::vector<int>> faces, cofaces, members;

  explicit GridBlock(int d) : axes(d) {
    for (int a = 0; a < d; ++a) count *= 3;
    centre = (count - 1) / 2;
    level.assign(count, 0);
    faces.assign(count, {});
    cofaces.assign(count, {});
    members.assign(count, {});
    for (int id = 0; id < count; ++id) {
      for (int a = 0; a < d; ++a) {
        if (digit(id, a) != 1) {
          ++level[id];
          faces[id].push_back(withDigit(id, a, 1));
        } else {
          cofaces[id].push_back(withDigit(id, a, 0));
          cofaces[id].push_back(withDigit(id, a, 2));
        }
      }
      for (int o = 0; o < count; ++o) {
        if (o == centre) continue;
        bool touches = true;
        for (int a = 0; a < d && touches; ++a) touches = digit(o, a) == 1 || digit(o, a) == digit(id, a);
        if (touches) members[id].push_back(o);
      }
    }
  }

  int digit(int id, int a) const {
    for (int b = 0; b < a; ++b) id /= 3;
    return id % 3;
  }
  int withDigit(int id, int a, int v) const {
    int m = 1;
    for (int b = 0; b < a; ++b) m *= 3;
    return id + (v - digit(id, a)) * m;
  }
  // The one axis on which two local ids differ.
  int axisBetween(int x, int y) const {
    int a = 0;
    while (digit(x, a) == digit(y, a)) ++a;
    return a;
  }
};

}  // namespace morsehom
