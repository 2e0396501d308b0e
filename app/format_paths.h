#pragma once
// The paths of the file formats' complexes, by engine choice: the fast path
// for EngineChoice::Fast, the explicit store and its engine otherwise. The
// rows run these, and the tests hold them against each other.
#include <cstddef>
#include <ostream>

#include "base/flag_input.h"
#include "base/grid_values.h"
#include "morse/engine_letters.h"
#include "persistence/diagram.h"

namespace morsehom {

// `located`: the vertices of each birth and death simplex too (fast path);
// `cycles` > 0: the representative cycles of that many intervals per
// dimension (every engine).
Diagram<double> flagDiagram(const FlagInput<double>& f, EngineChoice choice, std::ostream& progress,
                            bool located = false, std::size_t cycles = 0);
// `periodic`: the axes that wrap (GridLimits::periodic), on the explicit
// store; maxDim >= 0: the fast path may leave out the dimensions above;
// `located`: the cells of each birth and death too; `cycles` > 0: the
// representative cycles of that many intervals per dimension.
Diagram<double> arrayDiagram(const GridValues<double>& g, EngineChoice choice, std::ostream& progress,
                             unsigned periodic = 0, long maxDim = -1, bool located = false,
                             std::size_t cycles = 0);

}  // namespace morsehom
