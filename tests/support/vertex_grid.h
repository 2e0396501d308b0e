#pragma once
// Grids with values on vertices, built cell by cell into an explicit store
// (a cell is in when all its vertices are, born with the latest of them), so
// that the grid fast path's vertex construction has an independent
// counterpart to be compared with.
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/cell.h"
#include "cubical/grid_values.h"
#include "morse/morse_complex.h"
#include "support/pipeline.h"

namespace reftest {

// Random vertex values: extents up to maxExtent per axis, values from
// `lowest` to `lowest + distinct - 1`, about one vertex in `absentOneIn`
// absent (0: none).
template <class BT>
morsehom::GridValues<BT> randomVertexGrid(std::mt19937& rng, int axes, int maxExtent, int distinct, BT lowest,
                                          int absentOneIn) {
  morsehom::GridValues<BT> g;
  g.onVertices = true;
  std::size_t n = 1;
  for (int a = 0; a < axes; ++a) {
    g.extents.push_back(std::uniform_int_distribution<long>(1, maxExtent)(rng));
    n *= static_cast<std::size_t>(g.extents.back());
  }
  std::uniform_int_distribution<int> value(0, distinct - 1), absent(0, absentOneIn > 0 ? absentOneIn - 1 : 0);
  bool anyAbsent = false;
  std::vector<std::uint8_t> present(n, 1);
  for (std::size_t i = 0; i < n; ++i) {
    g.values.push_back(static_cast<BT>(lowest + static_cast<BT>(value(rng))));
    if (absentOneIn > 0 && absent(rng) == 0) {
      present[i] = 0;
      anyAbsent = true;
    }
  }
  if (anyAbsent) g.present = present;
  return g;
}

template <class BT>
std::string describe(const morsehom::GridValues<BT>& g) {
  std::ostringstream s;
  s << (g.onVertices ? "vertices" : "cubes") << " extents";
  for (long e : g.extents) s << " " << e;
  s << "\nvalues";
  for (std::size_t i = 0; i < g.values.size(); ++i)
    s << " " << ((g.present.empty() || g.present[i]) ? std::to_string(g.values[i]) : std::string("absent"));
  return s.str();
}

// The vertex construction as an explicit store, one cell per lattice position.
template <class BT>
Builder<int, BT> vertexGridBuilder(const morsehom::GridValues<BT>& g) {
  return [g](morsehom::MComplex<int, BT>& mc) {
    using CellT = morsehom::Cell<int, BT>;
    const int d = static_cast<int>(g.extents.size());
    std::vector<long> size(d), stride(d), vstride(d);
    long cells = 1, verts = 1;
    for (int a = 0; a < d; ++a) {
      size[a] = 2 * (g.extents[a] - 1) + 1;
      stride[a] = cells;
      vstride[a] = verts;
      cells *= size[a];
      verts *= g.extents[a];
    }
    std::vector<CellT*> at(static_cast<std::size_t>(cells), nullptr);
    std::vector<std::vector<long>> byDim(static_cast<std::size_t>(d) + 1);
    std::vector<long> x(d);
    for (long c = 0; c < cells; ++c) {
      long rest = c, dim = 0;
      for (int a = 0; a < d; ++a) {
        x[a] = rest % size[a];
        rest /= size[a];
        dim += x[a] & 1;
      }
      // every vertex of the cell: per odd coordinate two choices
      bool present = true, any = false;
      BT birth{};
      for (long m = 0; m < (1L << d) && present; ++m) {
        long v = 0;
        bool valid = true;
        for (int a = 0; a < d; ++a) {
          const bool up = (m >> a) & 1;
          if (up && !(x[a] & 1)) {
            valid = false;
            break;
          }
          v += (x[a] / 2 + (up ? 1 : 0)) * vstride[a];
        }
        if (!valid) continue;
        if (!g.present.empty() && !g.present[v]) present = false;
        if (!any || birth < g.values[v]) birth = g.values[v];
        any = true;
      }
      if (!present) continue;
      CellT* cell = new CellT(dim, 0);
      cell->setBirth(birth);
      at[c] = cell;
      byDim[dim].push_back(c);
    }
    for (int k = 1; k <= d; ++k)
      for (long c : byDim[k]) {
        long rest = c;
        int i = 0;
        for (int a = 0; a < d; ++a) {
          const long xa = rest % size[a];
          rest /= size[a];
          if (!(xa & 1)) continue;
          const int sigma = (i++ % 2 == 0) ? 1 : -1;
          at[c]->addBDLink(at[c - stride[a]], -sigma, true, false);
          at[c]->addBDLink(at[c + stride[a]], sigma, true, false);
        }
      }
    for (const auto& cs : byDim)
      for (long c : cs) mc.insertCell(at[c]);
    return true;
  };
}

}  // namespace reftest
