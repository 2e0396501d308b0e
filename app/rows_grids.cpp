// The grid rows (cubtop, scubtop, cubmov): the grid fast path by default, the
// cubical toplexes' explicit stores for the other letters and for the files
// the grid cannot take.
#include <iostream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/input_types.h"
#include "base/kept_input.h"
#include "cubical/cubical_movie.h"
#include "cubical/dense_toplex.h"
#include "cubical/grid_limits.h"
#include "cubical/grid_store.h"
#include "cubical/grid_persistence.h"
#include "cubical/grid_reader.h"
#include "cubical/periodic_grid.h"
#include "cubical/slab_persistence.h"
#include "cubical/sparse_toplex.h"
#include "cubical/whole_grid.h"

namespace morsehom {

namespace {

using MC = MComplex<int, int>;

// A toplex's reader into a fresh store, then the explicit tail.
template <class Toplex, class Build>
int toplexRow(std::istream& in, const Run& run, Build build) {
  auto mc = std::make_unique<MC>();
  bool ok;
  {
    Toplex t;
    ok = build(in, *mc, t);
    t.Destroy();
  }
  if (!ok) return bogus(run.file);
  return explicitTail(mc, run, -1);
}

int cubtopExplicit(std::istream& in, const Run& run) {
  return toplexRow<DenseCToplex<int, int>>(in, run, buildDenseCToplexFromFile);
}

int scubtopExplicit(std::istream& in, const Run& run) {
  return toplexRow<CToplex<int, int, int>>(in, run, buildCToplexFromFile);
}

// Files that take the explicit store, which names no cells yet.
int refuseLocations(std::istream& in, const char* what) {
  closeIfFile(in);
  std::cout.flush();
  std::cerr << "morsehom: --locations takes " << what << ", for now\n";
  return kUsage;
}

// --cycles refused, saying why, before the file is read further.
int refuseCycles(std::istream& in, const std::string& why) {
  closeIfFile(in);
  std::cout.flush();
  std::cerr << "morsehom: --cycles " << why << "\n";
  return kUsage;
}

// The whole file read into grids (r from the second pass): the file closed,
// and the count said as each type says it. False: the file is bogus.
bool cubesRead(std::istream& in, const Run& run, GridRead r, bool film, long count) {
  closeIfFile(in);
  if (r != GridRead::Ok) return false;
  computing(run);
  if (film)
    std::cout << "\n Read " << count << " top dimensional cubes from file!";
  else
    std::cout << "\nRead " << count << " birth times from Input File";
  return true;
}

// With --cycles every cell of a film is needed at once (a cycle may span it
// whole): the cubes go into one grid, or a grid per cluster where they lie
// far apart (their cycles are the union's), not a window of frames at a
// time. Cubes too scattered even for boxes of their own go into one grid over
// their bounding box, the cubes between them absent. Either way the run is
// refused where the grid would not fit the memory budget. `film`: a cubmov
// file, whose rows print the Betti table.
int cyclesOfCubes(std::istream& in, const Run& run, const SparseCubeScan& scan, bool film) {
  std::vector<long> extents;
  for (std::size_t a = 0; a < scan.axes && scan.count != 0; ++a) extents.push_back(scan.hi[a] - scan.lo[a] + 1);
  const std::uint64_t budget = memoryBudgetBytes();
  std::uint64_t box = 0;
  if (scan.count == 0 || denseBox(scan, box)) {
    const std::uint64_t need = wholeGridBytes(extents, false, sizeof(int));
    if (need > budget) return refuseCycles(in, wholeGridTooLarge(film ? "the film" : "the cubes", need, budget));
  }
  std::vector<GridValues<int>> grids;
  std::vector<std::vector<long>> origins;
  long count = 0;
  GridRead r;
  try {
    r = fillSparseCubeGrids(in, scan, grids, std::cout, count, &origins);
    if (r == GridRead::Explicit) {
      const std::uint64_t need = wholeGridBytes(extents, false, sizeof(int));
      if (need > budget)
        return refuseCycles(in, wholeGridTooLarge("the bounding box of cubes too scattered for boxes of their own",
                                                  need, budget));
      grids.assign(1, GridValues<int>());
      origins.assign(1, scan.lo);
      r = fillSparseCubeGrid(in, scan, grids[0], std::cout, count, true);
    }
  } catch (const std::runtime_error& e) {  // records the first pass did not see
    closeIfFile(in);
    return bogus(run.file, e.what());
  }
  if (!cubesRead(in, run, r, film, count)) return bogus(run.file);
  const Diagram<int> d = gridsPersistence(grids, std::cout, film ? -1 : run.form.maxDim, run.options.locations,
                                          origins, run.options.cycles);
  std::cout << "\nComputed Persistence Intervals!";
  return film ? finishWithBetti(d, run) : finish(d, run);
}

// The other letters' cycles of sparse cubes and films, and any letter's past
// 4 axes: the cubes into one grid over their bounding box (the cubes between
// absent), its explicit store, each cell named by its lattice coordinates
// from the least anchor.
int storeCyclesOfCubes(std::istream& in, const Run& run, bool film) {
  SparseCubeScan scan;
  const GridRead first = scanSparseCubes(in, scan, film, std::numeric_limits<std::size_t>::max());
  if (first == GridRead::Explicit)
    return refuseCycles(in, film ? "takes films of one axis or more, their anchors whole numbers, for now"
                                 : "takes sparse cubes of one axis or more, each anchor with a lattice point above it");
  if (first == GridRead::Bogus) {
    closeIfFile(in);
    return bogus(run.file);
  }
  std::vector<long> extents;
  for (std::size_t a = 0; a < scan.axes && scan.count != 0; ++a) extents.push_back(scan.hi[a] - scan.lo[a] + 1);
  // past the grid path's axes only the box's births and presence are held
  // here; the store counts its own cells against the budget as it grows
  std::uint64_t need = 1;
  if (extents.size() <= static_cast<std::size_t>(kGridMaxAxes)) {
    need = wholeGridBytes(extents, false, sizeof(int));
  } else {
    for (long e : extents)
      if (!mulFits(need, static_cast<std::uint64_t>(e), need)) need = UINT64_MAX;
    if (!mulFits(need, sizeof(int) + 1, need)) need = UINT64_MAX;
  }
  const std::uint64_t budget = memoryBudgetBytes();
  if (need > budget) return refuseCycles(in, wholeGridTooLarge(film ? "the film" : "the cubes", need, budget));
  GridValues<int> grid;
  long count = 0;
  GridRead r;
  try {
    r = fillSparseCubeGrid(in, scan, grid, std::cout, count, true);
  } catch (const std::runtime_error& e) {  // records the first pass did not see
    closeIfFile(in);
    return bogus(run.file, e.what());
  }
  if (!cubesRead(in, run, r, film, count)) return bogus(run.file);
  auto mc = std::make_unique<MC>();
  StoreCellNames<Cell<int, int>> names;
  buildGridStore(grid, *mc, 0, &names);
  grid = GridValues<int>();
  // a cube below 0 keeps its coordinates: two's complement, as on the default engine
  for (std::size_t i = 0; i < names.words.size(); ++i)
    names.words[i] += 2 * static_cast<std::uint64_t>(scan.lo[i % scan.axes]);
  const Diagram<int> d = explicitCycleDiagram(mc, run.choice, -1, std::cout, names, run.options.cycles);
  return film ? finishWithBetti(d, run) : finish(d, run);
}

// The grid fast path: the file straight into a grid of births, then the
// persistence of its critical cells. Files the grid cannot take (more than 4
// axes, clusters of cubes too scattered for boxes of their own) go to the
// explicit store.
int gridRow(std::istream& in, const Run& run, bool dense, RowFunction explicitRow) {
  std::vector<GridValues<int>> grids(1);
  std::vector<std::vector<long>> origins;  // sparse cubes: where each grid lies
  long count = 0;
  GridRead r;
  if (dense) {
    const bool periodic = (run.options.given & kOptPeriodic) != 0;
    // with --cycles a grid of any number of axes is read whole: past 4 its
    // cycles come from the explicit store of the grid
    origins.resize(1);
    r = readCubtopGrid(in, grids[0], std::cerr, count, periodic, &origins[0], run.options.cycles > 0);
    const bool wide = r == GridRead::Ok && grids[0].extents.size() > kGridMaxAxes;
    const GridLimits limits = run.options.gridLimits();
    if ((r == GridRead::Explicit || wide) && run.options.locations)
      return refuseLocations(in, "grids of at most 4 axes");
    if ((r == GridRead::Explicit || wide) && (limits.changesValues() || periodic)) {
      closeIfFile(in);
      return bogus(run.file, "--threshold, --superlevel and --periodic take grids of at most 4 axes");
    }
    if (r == GridRead::Ok) {
      unsigned wrap = 0;
      try {
        applyGridLimits(grids[0], limits);
        if (periodic) wrap = periodicAxes(run.options.periodic, grids[0].extents.size(), false);
      } catch (const std::domain_error& e) {
        closeIfFile(in);
        return bogus(run.file, e.what());
      }
      if (run.choice == EngineChoice::Fast && periodic && periodicGridFits(grids[0], wrap)) {
        closeIfFile(in);
        computing(run);
        std::cout << "\nRead " << count << " birth times from Input File";
        const Diagram<int> d =
            periodicGridPersistence(grids[0], wrap, std::cout, run.form.maxDim, run.options.locations,
                                    run.options.cycles);
        grids.clear();
        std::cout << "\nComputed Persistence Intervals!";
        return finish(d, run);
      }
      // the values changed, or faces wrap: the store of the grid, not of the file
      if (run.choice != EngineChoice::Fast || periodic || wide) {
        closeIfFile(in);
        computing(run);
        auto mc = std::make_unique<MComplex<int, int>>();
        if (run.options.cycles == 0) {
          buildGridStore(grids[0], *mc, wrap);
          grids.clear();
          return finish(explicitDiagram(mc, run.choice, -1, std::cout), run);
        }
        StoreCellNames<Cell<int, int>> names;
        buildGridStore(grids[0], *mc, wrap, &names);
        grids.clear();
        // where the box of the present cubes lay in the file, as engine a writes it
        const std::vector<long>& at = origins[0];
        for (std::size_t i = 0; i < names.words.size() && !at.empty(); ++i)
          names.words[i] += 2 * static_cast<std::uint64_t>(at[i % at.size()]);
        return finish(explicitCycleDiagram(mc, run.choice, -1, std::cout, names, run.options.cycles), run);
      }
    }
  } else {
    SparseCubeScan scan;
    r = scanSparseCubes(in, scan, false);
    if (r == GridRead::Explicit && run.options.cycles > 0) {
      if (!rewind(in)) return bogus(run.file);
      return storeCyclesOfCubes(in, run, false);
    }
    if (r == GridRead::Ok && run.options.cycles > 0) return cyclesOfCubes(in, run, scan, false);
    try {
      if (r == GridRead::Ok)
        r = fillSparseCubeGrids(in, scan, grids, std::cout, count, run.options.locations ? &origins : nullptr);
    } catch (const std::runtime_error& e) {  // records the first pass did not see
      closeIfFile(in);
      return bogus(run.file, e.what());
    }
  }
  if (r == GridRead::Explicit && run.options.locations)
    return refuseLocations(in, "sparse cubes of at most 4 axes, in boxes they fill");
  if (r == GridRead::Explicit) {
    if (!rewind(in)) return bogus(run.file);
    return explicitRow(in, run);
  }
  closeIfFile(in);
  if (r == GridRead::Bogus) return bogus(run.file);
  computing(run);
  std::cout << "\nRead " << count << " birth times from Input File";
  const Diagram<int> d =
      gridsPersistence(grids, std::cout, run.form.maxDim, run.options.locations, origins, run.options.cycles);
  std::cout << "\nComputed Persistence Intervals!";
  return finish(d, run);
}

// The rows of the Betti table and the interval files follow the cubes read,
// not the store the window coreductions leave.
int movieExplicit(std::istream& in, const Run& run) {
  const MovieShape read = movieShapeOf<double>(in);
  if (!rewind(in)) return bogus(run.file);
  CToplex<int, double, int> t;
  std::unique_ptr<MC> movie(t.readMovie(in));
  if (movie == nullptr) {
    t.Destroy();
    return bogus(run.file);
  }
  const Diagram<int> d = coredMovieDiagram(movie, read.births, read.topDim);
  t.Destroy();
  return finishWithBetti(d, run);
}

// A film whose records come frame slab by frame slab, read a window of slabs
// at a time; false when the scan found no such axis. With locations only
// along the last axis: there the window's cubes lie in the file's order, so
// ties fall to the same cells as on the whole film.
bool slabDiagram(std::istream& in, const SparseCubeScan& scan, Diagram<int>& d, const Run& run, int& status) {
  const int axis = slabAxisOf(scan);
  const bool located = run.options.locations;
  if (axis < 0 || (located && axis + 1 != static_cast<int>(scan.axes)) || !rewind(in)) return false;
  SparseCubeSlabs slabs(in, scan, axis, std::cout);
  SlabMorseComplex<int> mc(slabs.extents(), scan.births, SlabMorseComplex<int>::defaultSlabsPerWindow(slabs.extents()),
                           located);
  try {
    mc.read(slabs);
  } catch (const std::runtime_error& e) {  // records the first pass did not see
    closeIfFile(in);
    status = bogus(run.file, e.what());
    return true;
  }
  closeIfFile(in);
  std::cout << "\n Read " << slabs.cubes() << " top dimensional cubes from file!";
  d = mc.persistence(std::cout);
  if (located) d.slotBoxes.push_back(Diagram<int>::SlotBox{0, scan.lo, slabs.extents()});
  return true;
}

// A movie on the grid fast path: a window of slabs at a time where the file
// allows it, else one grid, else the explicit store.
int movieGridRow(std::istream& in, const Run& run) {
  SparseCubeScan scan;
  GridRead r = scanSparseCubes(in, scan, true);
  const bool located = run.options.locations;
  if (r == GridRead::Explicit && run.options.cycles > 0) {
    if (!rewind(in)) return bogus(run.file);
    return storeCyclesOfCubes(in, run, true);
  }
  if (r == GridRead::Explicit && located) return refuseLocations(in, "films of at most 4 axes, in boxes they fill");
  if (r == GridRead::Explicit) {
    if (!rewind(in)) return bogus(run.file);
    return movieExplicit(in, run);
  }
  if (r == GridRead::Bogus) {
    closeIfFile(in);
    return bogus(run.file);
  }
  if (run.options.cycles > 0) return cyclesOfCubes(in, run, scan, true);
  Diagram<int> d;
  int status = 0;
  if (slabDiagram(in, scan, d, run, status)) {
    if (status != 0) return status;
  } else {
    std::vector<GridValues<int>> grids;
    std::vector<std::vector<long>> origins;
    long count = 0;
    try {
      r = fillSparseCubeGrids(in, scan, grids, std::cout, count, located ? &origins : nullptr);
    } catch (const std::runtime_error& e) {
      closeIfFile(in);
      return bogus(run.file, e.what());
    }
    if (r == GridRead::Explicit && located) return refuseLocations(in, "films of at most 4 axes, in boxes they fill");
    if (r == GridRead::Explicit) {
      if (!rewind(in)) return bogus(run.file);
      return movieExplicit(in, run);
    }
    closeIfFile(in);
    std::cout << "\n Read " << count << " top dimensional cubes from file!";
    d = gridsPersistence(grids, std::cout, -1, located, origins);
  }
  std::cout << "\nComputed Persistence Intervals!";
  return finishWithBetti(d, run);
}

}  // namespace

// The grid rows may read the file again from its start (the grid path's
// second pass, or the explicit store after the grid's first pass): from a
// pipe they read what was kept of it. A dense grid goes back only past its
// header, so only its first block is kept. The other letters' cycles come
// from the explicit store of the grid read, the same complex as the toplex's.
int runCubtop(std::istream& in, const Run& run) {
  const bool limits = run.options.gridLimits().changesValues() || (run.options.given & kOptPeriodic) != 0;
  if (run.choice != EngineChoice::Fast && !limits && run.options.cycles == 0) return cubtopExplicit(in, run);
  SeekableInput input(in, KeptInputBuf::kBlock);
  return gridRow(input.stream(), run, true, cubtopExplicit);
}

int runScubtop(std::istream& in, const Run& run) {
  if (run.choice != EngineChoice::Fast && run.options.cycles == 0) return scubtopExplicit(in, run);
  SeekableInput input(in);
  if (run.choice != EngineChoice::Fast) return storeCyclesOfCubes(input.stream(), run, false);
  return gridRow(input.stream(), run, false, scubtopExplicit);
}

int runMovie(std::istream& in, const Run& run) {
  SeekableInput input(in);
  if (run.choice != EngineChoice::Fast && run.options.cycles > 0) return storeCyclesOfCubes(input.stream(), run, true);
  return run.choice == EngineChoice::Fast ? movieGridRow(input.stream(), run) : movieExplicit(input.stream(), run);
}

}  // namespace morsehom
