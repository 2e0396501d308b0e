#pragma once
// The Diagram of a persistence computation over an explicit store. The rows
// of its Betti table and its interval files follow the complex as built, so
// the births and top dimension are taken before any engine runs.
#include <memory>
#include <vector>

#include "base/modulus.h"
#include "core/complex.h"
#include "persistence/diagram.h"
#include "persistence/persistence_complex.h"

namespace morsehom {

// What the result files of a store depend on, read off it as built.
template <class BT>
struct BuiltShape {
  std::vector<BT> births;
  long topDim = 0;  // an empty complex still gets its file of dimension 0
};

template <class C, class BT>
BuiltShape<BT> builtShape(const Complex<C, BT>& store) {
  BuiltShape<BT> shape;
  for (const auto& f : store.frames) {
    bool live = false;
    for (const auto& l : f.second) {
      if (l.first < 0) continue;
      for (const auto* c : l.second)
        if (c != nullptr && c->inComplex) {
          live = true;
          if (l.first > shape.topDim) shape.topDim = l.first;
          break;
        }
    }
    if (live) shape.births.push_back(f.first);
  }
  return shape;
}

template <class C, class BT>
Diagram<BT> diagramOf(const PComplex<C, BT>& pc, const BuiltShape<BT>& shape) {
  Diagram<BT> d;
  d.setTopDim(shape.topDim);
  d.births = shape.births;
  for (const auto& dim : pc.intervals) {
    auto f = pc.finiteIntervals.find(dim.first);
    const std::size_t finite = f == pc.finiteIntervals.end() ? 0 : f->second;
    for (std::size_t i = 0; i < dim.second.size(); ++i) {
      const auto& iv = dim.second[i];
      if (i < finite)
        d.addFinite(dim.first, iv.first, iv.second);
      else
        d.addEssential(dim.first, iv.first);
    }
  }
  d.finish();
  return d;
}

// The persistence of a store after its engine ran, with the shape it had as
// built; frees the store. dropDim >= 0 leaves out the classes of that
// dimension that never die.
template <class C, class BT, template <class, class> class Store>
Diagram<BT> storeDiagram(std::unique_ptr<Store<C, BT>>& store, const BuiltShape<BT>& shape, long dropDim) {
  PComplex<C, BT> pc;
  pc.dropNeverDyingInDim = dropDim;
  pc.modulus = coefficientModulus();
  pc.COMPUTE_INTERVALS(*store, false, false);
  store.reset();
  return diagramOf(pc, shape);
}

}  // namespace morsehom
