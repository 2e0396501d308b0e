#pragma once
// The grid and flag fast paths and their explicit cross-checks, as the
// driver calls them for the file-format readers.
#include <memory>
#include <ostream>

#include "app/explicit_complex.h"
#include "cubical/grid_persistence.h"
#include "cubical/grid_values.h"
#include "morse/engine_choice.h"
#include "persistence/diagram.h"
#include "persistence/persistence.h"
#include "persistence/store_diagram.h"
#include "rips/flag_input.h"
#include "rips/flag_persistence.h"


namespace morsehom {

// The never-dying classes of the top dimension a flag complex is built to
// are left out when it reaches that dimension.
template <class BT>
long flagDropDim(const FlagInput<BT>& f, const MComplex<int, BT>& mc) {
  if (!f.dropTopEssential || f.maxDim < 1) return -1;
  return mc.getTopDim().first >= f.maxDim ? f.maxDim : -1;
}

// An explicit store through an engine letter to its diagram; `dropDim` as
// PComplex's.
template <class BT>
Diagram<BT> explicitDiagram(std::unique_ptr<MComplex<int, BT>>& mc, EngineChoice choice, long dropDim,
                            std::ostream& progress) {
  progress << " Complex stored with " << mc->totalSize() << " cells!";
  const BuiltShape<BT> shape = builtShape(*mc);
  mc->lenient = true;
  runExplicitEngine(mc, choice, progress);
  PComplex<int, BT> pc;
  pc.dropNeverDyingInDim = dropDim;
  progress << "\nComputing Persistence Intervals!";
  pc.COMPUTE_INTERVALS(*mc, false, false);
  mc.reset();
  return diagramOf(pc, shape);
}

template <class BT>
Diagram<BT> explicitFlagDiagram(const FlagInput<BT>& f, EngineChoice choice, std::ostream& progress) {
  auto mc = std::make_unique<MComplex<int, BT>>();
  buildFlagStore(f, *mc);
  const long drop = flagDropDim(f, *mc);
  return explicitDiagram(mc, choice, drop, progress);
}

template <class BT>
Diagram<BT> explicitGridDiagram(const GridValues<BT>& g, EngineChoice choice, std::ostream& progress) {
  auto mc = std::make_unique<MComplex<int, BT>>();
  buildGridStore(g, *mc);
  return explicitDiagram(mc, choice, -1, progress);
}

template <class BT>
Diagram<BT> fastFlagDiagram(const FlagInput<BT>& f, std::ostream& progress) {
  return flagPersistence(f, progress);
}

template <class BT>
Diagram<BT> fastGridDiagram(const GridValues<BT>& g, std::ostream& progress) {
  return gridPersistence(g, progress);
}

}  // namespace morsehom
