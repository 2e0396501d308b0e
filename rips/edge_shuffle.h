#pragma once
// The persistence of the random edge-shuffle experiment
// (RIPS::makeRandom_EdgeShuffle): the flag complex of its edges, the
// alternation engine, the intervals. The result is a cone: one class lives
// for ever.
#include <iostream>
#include <memory>
#include <ostream>

#include "base/memory_error.h"
#include "morse/engine.h"
#include "morse/engine_choice.h"
#include "persistence/persistence.h"
#include "persistence/store_diagram.h"
#include "rips/rips_complex.h"

namespace morsehom {

// The complex as built is printed to `complexText` when given. Throws
// MemoryBudgetExceeded when the clique expansion does not fit.
template <class C, class PS, class BT>
Diagram<BT> edgeShuffleDiagram(RIPS<C, PS, BT>& r, long maxDim, std::ostream* complexText) {
  if (!r.incRIPS(maxDim)) throw MemoryBudgetExceeded(static_cast<std::uint64_t>(r.numPoints()));
  auto mc = std::make_unique<MComplex<C, BT>>();
  r.writeComplex(*mc);
  if (complexText != nullptr) mc->print(*complexText);
  const BuiltShape<BT> shape = builtShape(*mc);
  onOwnedStore(mc, [](MComplex<C, BT>*& raw) { AlternateAndUpdate(raw, false, 0.5, false, false, std::cout); });
  return storeDiagram(mc, shape, -1);
}

}  // namespace morsehom
