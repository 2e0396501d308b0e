// The file formats' rows: the distance formats (points, lower-distance,
// distance) as flag complexes and the array formats (npy, image) as grids,
// with real births; the fast paths by default, the explicit stores for the
// other letters.
#include <algorithm>
#include <iostream>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "app/format_paths.h"
#include "app/input_types.h"
#include "base/input_stream.h"
#include "cubical/grid_limits.h"
#include "cubical/grid_persistence.h"
#include "cubical/grid_store.h"
#include "cubical/periodic_grid.h"
#include "app/volume_path.h"
#include "cubical/whole_grid.h"
#include "formats/binary_lower_distance.h"
#include "formats/dipha_distance.h"
#include "formats/dipha_image.h"
#include "formats/distance_matrix.h"
#include "formats/perseus.h"
#include "formats/raw_volume.h"
#include "formats/sparse_distance.h"
#include "formats/tiff_image.h"
#include "formats/image.h"
#include "formats/lower_distance.h"
#include "formats/npy.h"
#include "formats/point_cloud.h"
#include "rips/flag_persistence.h"
#include "rips/flag_store.h"

namespace morsehom {

Diagram<double> flagDiagram(const FlagInput<double>& f, EngineChoice choice, std::ostream& progress, bool located,
                            std::size_t cycles) {
  if (choice == EngineChoice::Fast) return flagPersistence(f, progress, located, nullptr, cycles);
  auto mc = std::make_unique<MComplex<int, double>>();
  if (cycles == 0) {
    buildFlagStore(f, *mc);
    const long drop = f.droppedDimension(mc->getTopDim().first);
    return explicitDiagram(mc, choice, drop, progress);
  }
  StoreCellNames<Cell<int, double>> names;
  buildFlagStore(f, *mc, &names);
  const long drop = f.droppedDimension(mc->getTopDim().first);
  return explicitCycleDiagram(mc, choice, drop, progress, names, cycles);
}

Diagram<double> arrayDiagram(const GridValues<double>& g, EngineChoice choice, std::ostream& progress,
                             unsigned periodic, long maxDim, bool located, std::size_t cycles) {
  if (choice == EngineChoice::Fast && periodic == 0) return gridPersistence(g, progress, maxDim, located, cycles);
  if (choice == EngineChoice::Fast && periodic != 0) {
    if (periodicGridFits(g, periodic)) return periodicGridPersistence(g, periodic, progress, maxDim, located, cycles);
    if (located || cycles > 0) throw std::invalid_argument("the grid fast path takes at most 4 axes");
  }
  auto mc = std::make_unique<MComplex<int, double>>();
  if (cycles == 0) {
    buildGridStore(g, *mc, periodic);
    return explicitDiagram(mc, choice, -1, progress);
  }
  StoreCellNames<Cell<int, double>> names;
  buildGridStore(g, *mc, periodic, &names);
  return explicitCycleDiagram(mc, choice, -1, progress, names, cycles);
}

namespace {

// The grid limits (--threshold, --superlevel) of npy and image, as values
// changed before the path, and the axes --periodic wraps (named slowest
// first, as NumPy's shape); distances take their threshold in the reader.
unsigned limitValues(FlagInput<double>&, const Run&) { return 0; }
unsigned limitValues(RipsGraph&, const Run&) { return 0; }
unsigned limitValues(GridValues<double>& g, const Run& run) {
  applyGridLimits(g, run.options.gridLimits());
  if ((run.options.given & kOptPeriodic) == 0) return 0;
  return periodicAxes(run.options.periodic, g.extents.size(), true);
}

void sayRead(const FlagInput<double>& f) {
  std::cout << "\nRead " << f.vertexBirth.size() << " points and " << f.edges.size() << " edges from Input File";
}
void sayRead(const RipsGraph& r) {
  std::cout << "\nRead " << r.input.vertexBirth.size() << " points and " << r.graph.edgeCount()
            << " edges from Input File";
}
void sayRead(const GridValues<double>& g) { std::cout << "\nRead " << g.values.size() << " values from Input File"; }

// The fast path takes the reader's edges over: they are freed once its
// neighbour lists hold them.
Diagram<double> pathOf(FlagInput<double>& f, const Run& run, unsigned) {
  if (run.choice == EngineChoice::Fast)
    return flagPersistence(std::move(f), std::cout, run.options.locations, nullptr, run.options.cycles);
  return flagDiagram(f, run.choice, std::cout, run.options.locations, run.options.cycles);
}
// The explicit stores take an edge list, listed again from the lists.
Diagram<double> pathOf(RipsGraph& r, const Run& run, unsigned) {
  if (run.choice == EngineChoice::Fast)
    return flagGraphPersistence(r.input, r.graph, std::cout, run.options.locations, nullptr, run.options.cycles);
  r.input.edges = r.graph.edgeList();
  r.graph = NeighbourLists<double>();
  return flagDiagram(r.input, run.choice, std::cout, run.options.locations, run.options.cycles);
}
Diagram<double> pathOf(const GridValues<double>& g, const Run& run, unsigned periodic) {
  return arrayDiagram(g, run.choice, std::cout, periodic, run.form.maxDim, run.options.locations,
                      run.options.cycles);
}

// --cocycles: taken by the distance formats only, on the flag path.
int flagWithCocycles(const FlagInput<double>& f, const Run& run) {
  FlagCocycles<double> cocycles;
  const Diagram<double> d = flagPersistence(f, std::cout, run.options.locations, &cocycles, run.options.cycles);
  return finishWithCocycles(d, cocycles, run);
}
int flagWithCocycles(RipsGraph& r, const Run& run) {
  FlagCocycles<double> cocycles;
  const Diagram<double> d =
      flagGraphPersistence(r.input, r.graph, std::cout, run.options.locations, &cocycles, run.options.cycles);
  return finishWithCocycles(d, cocycles, run);
}
int flagWithCocycles(const GridValues<double>&, const Run&) { return kUsage; }

// A reader's complex (bad data: its message, 253), then the letter's path.
template <class Read, class Options>
int formatRow(std::istream& in, const Run& run, Read read, const Options& options) {
  decltype(read(in, options)) input;
  try {
    input = read(in, options);
  } catch (const FormatError& e) {
    return bogus(run.file, e.what());
  }
  closeIfFile(in);
  computing(run);
  unsigned periodic = 0;
  try {
    periodic = limitValues(input, run);
  } catch (const std::domain_error& e) {
    return bogus(run.file, e.what());
  }
  sayRead(input);
  if (run.options.cocycles) return flagWithCocycles(input, run);
  return finish(pathOf(input, run, periodic), run);
}

}  // namespace

int runPoints(std::istream& in, const Run& run) { return formatRow(in, run, readPointsGraph, run.options.rips()); }
int runLowerDistance(std::istream& in, const Run& run) {
  return formatRow(in, run, readLowerDistanceGraph, run.options.rips());
}
int runDistance(std::istream& in, const Run& run) {
  const auto read = [](std::istream& i, const RipsOptions& o) { return readDistanceMatrixGraph(i, o); };
  return formatRow(in, run, read, run.options.rips());
}
// --periodic and the locations name an array's axes as its shape does, in
// either order: a Fortran-order array's first axis is the grid's first, not
// its last.
int runNpy(std::istream& in, const Run& run) {
  Run shaped = run;
  const auto read = [&shaped](std::istream& i, const GridOptions& o) {
    bool fortran = false;
    GridValues<double> g = readNpy(i, o, &fortran);
    if (fortran) {
      shaped.form.slowestFirst = false;
      std::reverse(shaped.options.periodic.begin(), shaped.options.periodic.end());
    }
    return g;
  };
  return formatRow(in, shaped, read, run.options.grid());
}
int runImage(std::istream& in, const Run& run) { return formatRow(in, run, readImage, run.options.grid()); }

int runSparseDistance(std::istream& in, const Run& run) {
  return formatRow(in, run, readSparseDistance, run.options.rips());
}
int runDiphaDistance(std::istream& in, const Run& run) {
  return formatRow(in, run, readDiphaDistance, run.options.rips());
}
int runBinaryLowerDistance(std::istream& in, const Run& run) {
  return formatRow(in, run, readBinaryLowerDistance, run.options.rips());
}
int runPerseus(std::istream& in, const Run& run) { return formatRow(in, run, readPerseus, run.options.grid()); }
int runTiff(std::istream& in, const Run& run) { return formatRow(in, run, readTiff, run.options.grid()); }

namespace {

// A binary volume: by the slab path when its slabs come in order of their
// values (and the default engine runs on top-cube values), else whole.
int volumeRow(std::istream& in, const Run& run, formats::NpyHeader (*header)(std::istream&, const Run&),
              const char* claim, const char* what) {
  const GridOptions grid = run.options.grid();
  formats::NpyHeader h;
  Diagram<double> d;
  try {
    h = header(in, run);
    // A cycle may span the whole volume: with --cycles it is read whole,
    // where that fits, even when its slabs come in order.
    if (run.options.cycles > 0) {
      const std::uint64_t need = wholeGridBytes(formats::gridExtents(h), grid.onVertices, sizeof(double));
      const std::uint64_t budget = memoryBudgetBytes();
      if (need > budget) {
        closeIfFile(in);
        std::cout.flush();
        std::cerr << "morsehom: --cycles " << wholeGridTooLarge(std::string("the ") + what, need, budget) << "\n";
        return kUsage;
      }
    }
    if (run.choice == EngineChoice::Fast && !grid.onVertices && run.options.cycles == 0 &&
        slabVolumeDiagram(in, h, claim, what, d, std::cout, 0, run.options.locations)) {
      closeIfFile(in);
      return finish(d, run);
    }
  } catch (const FormatError& e) {
    return bogus(run.file, e.what());
  }
  const auto read = [&](std::istream& i, const GridOptions& o) { return formats::readGridValues(i, h, o, claim, what); };
  return formatRow(in, run, read, grid);
}

}  // namespace

int runDiphaImage(std::istream& in, const Run& run) {
  return volumeRow(
      in, run, [](std::istream& i, const Run&) { return formats::readDiphaImageHeader(i); }, "the header announces",
      "image");
}
int runRaw(std::istream& in, const Run& run) {
  return volumeRow(
      in, run, [](std::istream&, const Run& r) { return formats::rawHeader(r.options.raw); },
      "--shape and --dtype announce", "volume");
}

}  // namespace morsehom
