// The simplicial rows (the simtop family, ricci, bary): the flat store with
// its owned gradient by default, the simplicial toplex's explicit store for
// the other letters.
#include <fstream>
#include <iostream>
#include <memory>

#include "app/input_types.h"
#include "base/input_stream.h"
#include "persistence/result_set.h"
#include "persistence/result_writer.h"
#include "formats/off_mesh.h"
#include "simplicial/dimension_cap.h"
#include "simplicial/flat_cycles.h"
#include "simplicial/flat_store.h"
#include "simplicial/flat_persistence.h"
#include "simplicial/flat_simplicial_reader.h"
#include "simplicial/owned_gradient.h"
#include "simplicial/ricci.h"
#include "simplicial/simplicial_toplex.h"

namespace morsehom {

// The matrix file is named after the input file: its first "." within the
// file name (not a directory) starts the four characters "_bmat.txt"
// replaces; a name without one gets "_bmat.txt" appended.
std::string baryName(const std::string& file) {
  const size_t slash = file.rfind('/');
  const size_t from = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = file.find('.', from);
  if (dot == std::string::npos) return file + "_bmat.txt";
  std::string name = file;
  name.replace(dot, 4, "_bmat.txt");
  return name;
}

namespace {

using MC = MComplex<int, int>;

// The flat store's path: owned gradient, then persistence of the critical
// cells. One progress line per stage.
template <class BT>
Diagram<BT> flatPath(const FlatSimplices<BT>& store, bool located, std::size_t cycles) {
  std::cout << "\nBuilt the flat simplicial store." << " Complex stored with " << store.totalCells() << " cells!";
  OwnedGradient g = ownedGradient(store);
  std::cout << "\nMorse gradient: " << g.critical << " critical cells";
  std::cout << "\nComputing Persistence Intervals!";
  if (cycles == 0) return flatDiagram(store, g, located);
  CycleSources sources;
  Diagram<BT> d = flatDiagram(store, g, located, &sources);
  findFlatCycles(d, sources, cycles, store, g);
  return d;
}

// The matrix file is written as a result set of one file, once the input has
// been read.
int baryMatrix(const Run& run) {
  ResultSet set;
  std::string error;
  // One empty row, padded to the width of the last row (0).
  if (!set.add(baryName(run.file), "\n", error) || !set.commit(error)) {
    std::cout.flush();
    std::cerr << "\n" << error << "\n";
    return kOutputFailed;
  }
  return 0;
}

int baryRow(std::istream& in, const Run& run) {
  if (run.choice == EngineChoice::Fast && run.engine != "a2") {
    FlatRead<int> r;
    if (!readFlatToplex(in, false, false, false, r)) return bogus(run.file);
    std::cout << "\n\n******* Unreduced size of original: " << r.store.totalCells();
    const OwnedGradient g = ownedGradient(r.store);
    std::cout << "\nMorse gradient: " << g.critical << " critical cells";
    return baryMatrix(run);
  }
  auto t = std::make_unique<SToplex<int, double, int>>();  // freed also when the reader throws
  if (!t->makeFromFile(in, false, false, false).second) return bogus(run.file);
  auto bc = std::make_unique<MC>();
  t->writeComplex(*bc);
  std::cout << "\n\n******* Unreduced size of original: " << bc->totalSize();
  bc->lenient = true;
  runBaryEngine(bc, run.engine);
  bc.reset();
  t.reset();
  return baryMatrix(run);
}

}  // namespace

int runSimplicial(std::istream& in, const Run& run) {
  const bool fixedDim = (run.variant & kFixedDim) != 0, births = (run.variant & kBirths) != 0,
             capped = (run.variant & kCapped) != 0;
  if (run.choice == EngineChoice::Fast) {
    FlatRead<int> r;
    const bool ok = readFlatToplex(in, births, fixedDim, capped, r);
    closeIfFile(in);
    if (!ok) return bogus(run.file);
    std::cout << "\nRead " << r.tops << " top simplices from Input File" << (fixedDim ? "" : " ");
    return finish(flatPath(r.store, run.options.locations, run.options.cycles), run);
  }
  if (run.options.cycles > 0) {  // the flat store's simplices name the cells, as on the default engine
    FlatRead<int> r;
    const bool ok = readFlatToplex(in, births, fixedDim, capped, r);
    closeIfFile(in);
    if (!ok) return bogus(run.file);
    std::cout << "\nRead " << r.tops << " top simplices from Input File" << (fixedDim ? "" : " ");
    auto mc = std::make_unique<MC>();
    StoreCellNames<Cell<int, int>> names;
    buildStoreFromFlat(r.store, *mc, &names);
    r.store = FlatSimplices<int>();
    return finish(explicitCycleDiagram(mc, run.choice, -1, std::cout, names, run.options.cycles), run);
  }
  auto mc = std::make_unique<MC>();
  bool ok;
  {
    SToplex<int, double, int> t;
    ok = fixedDim ? buildSToplexFromFile(in, *mc, t, births, capped)
                    : buildNMFSToplexFromFile(in, *mc, t, capped, births);
  }
  if (!ok) return bogus(run.file);
  return explicitTail(mc, run, -1);
}

int runRicci(std::istream& in, const Run& run) {
  if (run.argc < 4) {
    std::cout.flush();
    std::cerr << "\nThe ricci input type needs the edge-birth file as its third argument.";
    printUsage();
    return kUsage;
  }
  const std::string edgeName = run.argv[3];
  std::cout << " trying to open: " << edgeName;
  std::ifstream edges(edgeName);
  skipByteOrderMark(edges);
  if (run.choice == EngineChoice::Fast) {
    FlatRead<double> r;
    if (!readFlatRicci(in, edges, r, run.options.locations || run.options.cycles > 0)) return kBogus;
    Diagram<double> d = flatPath(r.store, run.options.locations, run.options.cycles);
    d.vertexNames = std::move(r.labels);
    return writeResults(d, run) ? 0 : kOutputFailed;
  }
  if (run.options.cycles > 0) {  // as simtop: the flat store's simplices, by their labels
    FlatRead<double> r;
    if (!readFlatRicci(in, edges, r, true)) return kBogus;
    std::cout << "\nBuilt the flat simplicial store." << " Complex stored with " << r.store.totalCells() << " cells!";
    auto mc = std::make_unique<MComplex<int, double>>();
    StoreCellNames<Cell<int, double>> names;
    buildStoreFromFlat(r.store, *mc, &names);
    r.store = FlatSimplices<double>();
    Diagram<double> d = explicitCycleDiagram(mc, run.choice, -1, std::cout, names, run.options.cycles);
    d.vertexNames = std::move(r.labels);
    for (const std::string& n : resultFileNames(d, run.outName, run.form))
      if (isInputFile(n, edgeName)) return kOutputFailed;
    return writeResults(d, run) ? 0 : kOutputFailed;
  }
  auto rc = std::make_unique<MComplex<int, double>>();
  SToplex<int, long, double> t;
  if (!t.makeRicci(in, edges).second) {
    // births were never spread: no result would be right
    t.Destroy(true);
    return kBogus;
  }
  t.writeComplex(*rc);
  const Diagram<double> d = explicitDiagram(rc, run.choice, -1, std::cout, true);
  for (const std::string& n : resultFileNames(d, run.outName, run.form))
    if (isInputFile(n, edgeName)) return kOutputFailed;
  return writeResults(d, run) ? 0 : kOutputFailed;
}

int runBary(std::istream& in, const Run& run) {
  return isInputFile(baryName(run.file), run.file) ? kOutputFailed : baryRow(in, run);
}

// A mesh's lower star: the flat store's path by default, the explicit
// store for the other letters.
int runOff(std::istream& in, const Run& run) {
  FlatSimplices<double> s;
  try {
    s = readOffMesh(in);
  } catch (const FormatError& e) {
    return bogus(run.file, e.what());
  }
  closeIfFile(in);
  if (run.choice == EngineChoice::Fast) return finish(flatPath(s, run.options.locations, run.options.cycles), run);
  auto mc = std::make_unique<MComplex<int, double>>();
  if (run.options.cycles == 0) {
    buildStoreFromFlat(s, *mc);
    s = FlatSimplices<double>();
    return finish(explicitDiagram(mc, run.choice, -1, std::cout), run);
  }
  StoreCellNames<Cell<int, double>> names;
  buildStoreFromFlat(s, *mc, &names);
  s = FlatSimplices<double>();
  return finish(explicitCycleDiagram(mc, run.choice, -1, std::cout, names, run.options.cycles), run);
}

}  // namespace morsehom
