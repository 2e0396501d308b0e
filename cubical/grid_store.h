#pragma once
// The explicit store of a grid of values, for the engine letters that run
// on one: every cube of the grid as a Cell.
//
// Memory: one Cell per cube (morse/store_budget.h), 8 bytes per grid cell
// position while linking.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/grid_values.h"
#include "formats/grid_options.h"
#include "morse/morse_complex.h"
#include "morse/store_budget.h"
#include "persistence/store_cell_names.h"

namespace morsehom {

// Every cube of the grid with a present top cube (values on top cubes: born
// with the earliest of them) or with all its vertices present (values on
// vertices: born with the latest of them). Along an axis of `periodic`
// (bit i: axis i) the last cubes meet the first: e positions of vertices and
// e of edges, the last edge closing the circle (with e = 1 a loop, whose
// two ends cancel). `names`: each cell's lattice coordinates too.
template <class BT>
void buildGridStore(const GridValues<BT>& g, MComplex<int, BT>& mc, unsigned periodic = 0,
                    StoreCellNames<Cell<int, BT>>* names = nullptr) {
  using CellT = Cell<int, BT>;
  const std::size_t axes = g.extents.size();
  std::uint64_t cells = 0;
  if (!formats::gridCells(g.extents, g.onVertices, cells)) throw MemoryBudgetExceeded(UINT64_MAX);
  checkStoreCells(cells);
  // Positions along axis i: 0 .. span[i]-1; even ones are vertex positions.
  std::vector<long> span(axes), place(axes), valuePlace(axes);
  long total = 1, values = 1;
  auto wraps = [&](std::size_t i) { return i < 32 && ((periodic >> i) & 1) != 0; };
  for (std::size_t i = 0; i < axes; ++i) {
    span[i] = wraps(i) ? 2 * g.extents[i] : g.onVertices ? 2 * g.extents[i] - 1 : 2 * g.extents[i] + 1;
    place[i] = total;
    total *= span[i];
    valuePlace[i] = values;
    values *= g.extents[i];
  }
  auto present = [&](long v) { return g.present.empty() || g.present[static_cast<std::size_t>(v)] != 0; };
  std::vector<CellT*> at(static_cast<std::size_t>(total), nullptr);
  struct Owner {  // the cells until the store has them
    std::vector<CellT*>& cells;
    ~Owner() {
      for (CellT* c : cells) delete c;
    }
  } owner{at};
  std::vector<long> x(axes);
  std::vector<std::size_t> free;  // axes along which the cell touches several values
  for (long p = 0; p < total; ++p) {
    long r = p;
    free.clear();
    long base = 0, dim = 0;
    for (std::size_t i = 0; i < axes; ++i) {
      x[i] = r % span[i];
      r /= span[i];
      const bool odd = x[i] % 2 == 1;
      dim += odd ? 1 : 0;
      if (g.onVertices) {
        base += (x[i] / 2) * valuePlace[i];
        if (odd) free.push_back(i);
      } else {
        // top cube t spans positions 2t .. 2t+2
        if (odd) {
          base += (x[i] / 2) * valuePlace[i];
        } else {
          free.push_back(i);
        }
      }
    }
    bool any = false, all = true;
    BT birth = BT();
    for (long m = 0; m < (1L << free.size()); ++m) {
      long v = base;
      bool inside = true;
      for (std::size_t k = 0; k < free.size(); ++k) {
        const std::size_t i = free[k];
        const bool second = (m >> k) & 1;
        if (g.onVertices) {
          if (second) v += (x[i] / 2 + 1 == g.extents[i] ? -(x[i] / 2) : 1) * valuePlace[i];  // past the end: wrapped
        } else {
          long t = x[i] / 2 - (second ? 0 : 1);  // the cube below or above
          if (wraps(i)) t = (t + g.extents[i]) % g.extents[i];
          if (t < 0 || t >= g.extents[i]) {
            inside = false;
            break;
          }
          v += t * valuePlace[i];
        }
      }
      if (!inside) continue;
      if (!present(v)) {
        all = false;
        continue;
      }
      const BT b = g.values[static_cast<std::size_t>(v)];
      if (!any)
        birth = b;
      else
        birth = g.onVertices ? std::max(birth, b) : std::min(birth, b);
      any = true;
    }
    if (!any || (g.onVertices && !all)) continue;
    auto* c = new CellT(dim, 0);
    c->setBirth(birth);
    at[static_cast<std::size_t>(p)] = c;
  }
  // Faces come before their cofaces in position order along every axis,
  // but not overall: link once every cell exists.
  for (long p = 0; p < total; ++p) {
    CellT* c = at[static_cast<std::size_t>(p)];
    if (c == nullptr) continue;
    long r = p, seen = 0;
    for (std::size_t i = 0; i < axes; ++i) {
      x[i] = r % span[i];
      r /= span[i];
    }
    for (std::size_t i = 0; i < axes; ++i) {
      if (x[i] % 2 == 0) continue;
      const int sigma = seen % 2 == 0 ? 1 : -1;
      ++seen;
      const long up = x[i] + 1 == span[i] ? p - x[i] * place[i] : p + place[i];
      if (up == p - place[i]) continue;  // a loop: its two ends cancel
      c->addBDLink(at[static_cast<std::size_t>(p - place[i])], -sigma, true, false);
      c->addBDLink(at[static_cast<std::size_t>(up)], sigma, true, false);
    }
  }
  if (names != nullptr) names->axes = static_cast<int>(axes);
  for (CellT*& c : at)
    if (c != nullptr) {
      if (names != nullptr) {
        long r = &c - at.data();
        for (std::size_t i = 0; i < axes; ++i) {
          x[i] = r % span[i];
          r /= span[i];
        }
        names->add(c, x.begin(), x.end());
      }
      mc.insertCell(c);
      c = nullptr;
    }
}

}  // namespace morsehom
