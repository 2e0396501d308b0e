// The array formats (npy, image): a grid with real births, on the grid fast
// path by default and on the explicit store for the other letters.
#include <iostream>
#include <memory>

#include "app/format_paths.h"
#include "app/input_types.h"
#include "base/input_stream.h"
#include "cubical/grid_persistence.h"
#include "cubical/grid_store.h"
#include "formats/image.h"
#include "formats/npy.h"

namespace morsehom {

Diagram<double> arrayDiagram(const GridValues<double>& g, EngineChoice choice, std::ostream& progress) {
  if (choice == EngineChoice::Fast) return gridPersistence(g, progress);
  auto mc = std::make_unique<MComplex<int, double>>();
  buildGridStore(g, *mc);
  return explicitDiagram(mc, choice, -1, progress);
}

namespace {

template <class Read>
int arrayRow(std::istream& in, const Run& run, Read read) {
  GridValues<double> g;
  try {
    g = read(in, run.options.grid());
  } catch (const FormatError& e) {
    return bogus(run.file, e.what());
  }
  closeIfFile(in);
  std::cout << "\nRead " << g.values.size() << " values from Input File";
  return finish(arrayDiagram(g, run.choice, std::cout), run);
}

}  // namespace

int runNpy(std::istream& in, const Run& run) { return arrayRow(in, run, readNpy); }
int runImage(std::istream& in, const Run& run) { return arrayRow(in, run, readImage); }

}  // namespace morsehom
