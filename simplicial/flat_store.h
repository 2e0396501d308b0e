#pragma once
// The explicit store of a flat simplicial complex, for the engine letters
// that run on it: a Cell per simplex, facets linked with signs (-1)^i for
// the facet without the i-th vertex.
#include <cstdint>
#include <memory>
#include <vector>

#include "morse/morse_complex.h"
#include "morse/store_budget.h"
#include "persistence/store_cell_names.h"
#include "simplicial/flat_simplices.h"

namespace morsehom {

// `names`: each simplex's vertices too, in the order of its facets' signs.
template <class BT>
void buildStoreFromFlat(const FlatSimplices<BT>& s, MComplex<int, BT>& mc,
                        StoreCellNames<Cell<int, BT>>* names = nullptr) {
  using CellT = Cell<int, BT>;
  checkStoreCells(s.totalCells());
  std::vector<std::vector<CellT*>> cells(s.levels.size());
  for (std::size_t k = 0; k < s.levels.size(); ++k) {
    cells[k].resize(s.count(k));
    for (std::size_t j = 0; j < s.count(k); ++j) {
      auto c = std::make_unique<CellT>(static_cast<long>(k), 0);
      c->setBirth(s.levels[k].birth[j]);
      if (k > 0) {
        const std::uint32_t* f = s.facetsOf(k, j);
        for (std::size_t i = 0; i <= k; ++i) c->addBDLink(cells[k - 1][f[i]], i % 2 == 0 ? 1 : -1, true, false);
      }
      cells[k][j] = c.get();
      if (names != nullptr) {
        const std::uint32_t* v = s.vertsOf(k, j);
        names->add(c.get(), v, v + k + 1);
      }
      mc.insertCell(c.release());
    }
  }
}

}  // namespace morsehom
