// The engine letters on the explicit store, instantiated once for the
// rows of every family.
#include <iostream>

#include "app/run.h"
#include "morse/engine_choice.h"
#include "persistence/persistence.h"
#include "persistence/store_cycles.h"
#include "persistence/store_diagram.h"

namespace morsehom {

// Runs the chosen engine on the store and reads the diagram from what is left. `shape` holds the
// births and top dimension of the complex as built, so it has to be taken before the engine
// reduces the store. `dropDim` is the dimension whose never-dying classes are left out, -1 for
// none.
template <class BT>
Diagram<BT> explicitDiagram(std::unique_ptr<MComplex<int, BT>>& mc, EngineChoice choice, long dropDim,
                            std::ostream& progress, bool quiet) {
  if (!quiet) progress << " Complex stored with " << mc->totalSize() << " cells!";
  const BuiltShape<BT> shape = builtShape(*mc);
  // `quiet` also decides this: a quiet caller keeps the `lenient` setting it made itself.
  if (!quiet) mc->lenient = true;
  runExplicitEngine(mc, choice, progress);
  progress << "\nComputing Persistence Intervals!";
  return storeDiagram(mc, shape, dropDim);
}

template <class BT>
Diagram<BT> explicitCycleDiagram(std::unique_ptr<MComplex<int, BT>>& mc, EngineChoice choice, long dropDim,
                                 std::ostream& progress, const StoreCellNames<Cell<int, BT>>& names,
                                 std::size_t most) {
  progress << " Complex stored with " << mc->totalSize() << " cells!";
  const BuiltShape<BT> shape = builtShape(*mc);
  mc->lenient = true;
  // The modulus is a prime below 65536, so the cast to 32 bits loses nothing.
  StoreTrail<int, BT> trail(names, static_cast<std::uint32_t>(coefficientModulus()));
  // The trail starts on the complete store and is attached before the engine runs, so that it
  // covers the reduction from its first step.
  trail.passBegins(*mc);
  mc->trail = &trail;
  runExplicitEngine(mc, choice, progress);
  // The trail is a local object; the store must not keep its address after this function returns.
  mc->trail = nullptr;
  progress << "\nComputing Persistence Intervals!";
  return storeCycleDiagram(mc, shape, dropDim, trail, names, most);
}

template <class BT>
int explicitTail(std::unique_ptr<MComplex<int, BT>>& mc, const Run& run, long dropDim) {
  return finish(explicitDiagram(mc, run.choice, dropDim, std::cout, false), run);
}

// The templates are defined in a .cpp file, so other sources can link only against the birth types
// instantiated here, int and double. A further birth type needs its own line for each template.
template Diagram<int> explicitDiagram(std::unique_ptr<MComplex<int, int>>&, EngineChoice, long, std::ostream&,
                                     bool);
template Diagram<double> explicitDiagram(std::unique_ptr<MComplex<int, double>>&, EngineChoice, long,
                                         std::ostream&, bool);
template Diagram<int> explicitCycleDiagram(std::unique_ptr<MComplex<int, int>>&, EngineChoice, long, std::ostream&,
                                          const StoreCellNames<Cell<int, int>>&, std::size_t);
template Diagram<double> explicitCycleDiagram(std::unique_ptr<MComplex<int, double>>&, EngineChoice, long,
                                             std::ostream&, const StoreCellNames<Cell<int, double>>&, std::size_t);
template int explicitTail(std::unique_ptr<MComplex<int, int>>&, const Run&, long);
template int explicitTail(std::unique_ptr<MComplex<int, double>>&, const Run&, long);

Diagram<int> coredMovieDiagram(std::unique_ptr<MComplex<int, int>>& mc, const std::vector<int>& births, long topDim) {
  mc->MorseWrapper_Cored(false, 0.3);
  std::cout << "\nComputing Persistence Intervals!";
  BuiltShape<int> shape;
  // Births and top dimension come from the caller here instead of from `builtShape`, and no engine
  // letter is consulted.
  shape.births = births;
  shape.topDim = topDim;
  return storeDiagram(mc, shape, -1);
}

void runBaryEngine(std::unique_ptr<MComplex<int, int>>& mc, const std::string& letter) {
  onOwnedStore(mc, [&](MComplex<int, int>*& bc) {
    // The match is exact: "a2" differs from the last branch only in the fourth argument, and an
    // unknown or upper-case letter also ends in that last branch.
    if (letter == "r")
      ReduceAndUpdate(bc, false, 0.0, true, std::cout);
    else if (letter == "c")
      CoreduceAndUpdate(bc, false, 0.0, true, std::cout);
    else if (letter == "a2")
      AlternateAndUpdate(bc, false, 0.0, true, true, std::cout);
    else
      AlternateAndUpdate(bc, false, 0.0, false, true, std::cout);
  });
}

}  // namespace morsehom
