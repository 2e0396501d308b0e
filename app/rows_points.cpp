// The distance formats (points, lower-distance, distance): a flag complex
// with real births, on the flag fast path by default and on the explicit
// store for the other letters.
#include <iostream>
#include <memory>

#include "app/format_paths.h"
#include "app/input_types.h"
#include "base/input_stream.h"
#include "formats/distance_matrix.h"
#include "formats/lower_distance.h"
#include "formats/point_cloud.h"
#include "rips/flag_persistence.h"
#include "rips/flag_store.h"

namespace morsehom {

Diagram<double> flagDiagram(const FlagInput<double>& f, EngineChoice choice, std::ostream& progress) {
  if (choice == EngineChoice::Fast) return flagPersistence(f, progress);
  auto mc = std::make_unique<MComplex<int, double>>();
  buildFlagStore(f, *mc);
  const long drop = f.droppedDimension(mc->getTopDim().first);
  return explicitDiagram(mc, choice, drop, progress);
}

namespace {

template <class Read>
int flagRow(std::istream& in, const Run& run, Read read) {
  FlagInput<double> f;
  try {
    f = read(in, run.options.rips());
  } catch (const FormatError& e) {
    return bogus(run.file, e.what());
  }
  closeIfFile(in);
  std::cout << "\nRead " << f.vertexBirth.size() << " points and " << f.edges.size() << " edges from Input File";
  return finish(flagDiagram(f, run.choice, std::cout), run);
}

}  // namespace

int runPoints(std::istream& in, const Run& run) { return flagRow(in, run, readPoints); }
int runLowerDistance(std::istream& in, const Run& run) { return flagRow(in, run, readLowerDistance); }
int runDistance(std::istream& in, const Run& run) {
  return flagRow(in, run, [](std::istream& i, const RipsOptions& o) { return readDistanceMatrix(i, o); });
}

}  // namespace morsehom
