#include "app/driver.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/fast_paths.h"
#include "app/options.h"
#include "base/memory_budget.h"
#include "base/memory_error.h"
#include "cubical/cubical_movie.h"
#include "cubical/dense_toplex.h"
#include "cubical/grid_persistence.h"
#include "cubical/grid_reader.h"
#include "cubical/slab_persistence.h"
#include "cubical/sparse_toplex.h"
#include "formats/distance_matrix.h"
#include "formats/image.h"
#include "formats/lower_distance.h"
#include "formats/npy.h"
#include "formats/point_cloud.h"
#include "morse/engine.h"
#include "morse/engine_choice.h"
#include "persistence/persistence.h"
#include "persistence/result_writer.h"
#include "persistence/store_diagram.h"
#include "app/edge_shuffle.h"
#include "rips/flag_from_rips.h"
#include "rips/flag_persistence.h"
#include "rips/growing_balls.h"
#include "rips/matrix_readers.h"
#include "rips/rips_complex.h"
#include "simplicial/dimension_cap.h"
#include "simplicial/flat_persistence.h"
#include "simplicial/flat_simplicial_reader.h"
#include "simplicial/owned_gradient.h"
#include "simplicial/ricci.h"
#include "simplicial/simplicial_toplex.h"

namespace morsehom {

namespace {

using MC = MComplex<int, int>;

std::string folded(const std::string& s) {
  std::string r(s);
  for (char& ch : r) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return r;
}

void printUsage() {
  std::cout.flush();
  std::cerr << "\nIncorrect number of arguments!"
            << "\nUsage: <Program Name> <Input Type> <Input Filename> (optional)<Output Filename> "
               "(optional)<Engine>\n"
            << "Where: \n  1. The acceptable <Input Type> is SimTop, CubTop, Rips, etc... \n"
            << "  2. If <Output Filename> is unspecified, \"output\" will be used with suffixes.\n"
            << "  3. The legal <engine> values are R, C and A for reduction, coreduction and "
               "alternation.\n"
            << "Run morsehom --help for the input types and options.\n";
}

int bogus(const std::string& file) {
  std::cout.flush();
  std::cerr << "\nFile " << file << " exists but contains bogus data\n";
  return -3;
}

// The same, with what a file-format reader found wrong.
int bogus(const std::string& file, const std::string& why) {
  std::cout.flush();
  std::cerr << "\nFile " << file << " exists but contains bogus data: " << why << "\n";
  return -3;
}

// Exit values beyond the first four: a result file that could not be
// written (252), a complex too large for memory (251).
constexpr int kOutputFailed = -4;
constexpr int kOutOfMemory = -5;

struct Run {
  std::string type, file, outName, engine;
  EngineChoice choice;
  int argc;
  const char* const* argv;
  Options options;
  // Output name "-": the intervals go here (standard output) and the
  // progress to standard error.
  std::streambuf* resultsOut = nullptr;
};

// Writes the result files, or the interval lines to standard output; a
// failure is said on standard error.
template <class BT>
bool writeResults(const Diagram<BT>& d, const Run& run) {
  if (run.resultsOut != nullptr) {
    std::ostream out(run.resultsOut);
    errno = 0;
    writeIntervalLines(d, out);
    out.flush();
    // A full disk may show itself only when the buffer is flushed.
    const bool ok = static_cast<bool>(out) && std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!ok) {
      const int e = errno;
      std::cerr << "\nUnable to write to standard output: " << (e != 0 ? std::strerror(e) : "write error") << "\n";
    }
    return ok;
  }
  const WriteResult w = writeResultFiles(d, run.outName, run.file == "-" ? "" : run.file);
  if (!w.ok) {
    std::cout.flush();
    std::cerr << "\n" << w.error << "\n";
  }
  return w.ok;
}

template <class BT>
int finish(const Diagram<BT>& d, const Run& run) {
  if (!writeResults(d, run)) return kOutputFailed;
  if (run.resultsOut != nullptr)
    std::cout << "\n\nDone!!!\n\n";
  else
    std::cout << "\n\nDone!!! Please consult [" << run.outName << "*.txt] for results.\n\n";
  return 0;
}

// Reduction by engine letter, persistence and the result files. dropDim >= 0
// leaves out the classes of that dimension that never die.
template <class BT>
int commonTail(std::unique_ptr<MComplex<int, BT>>& mc, const Run& run, long dropDim) {
  std::cout << " Complex stored with " << mc->totalSize() << " cells!";
  const BuiltShape<BT> shape = builtShape(*mc);
  mc->lenient = true;
  runExplicitEngine(mc, run.choice, std::cout);
  PComplex<int, BT> pc;
  pc.dropNeverDyingInDim = dropDim;
  std::cout << "\nComputing Persistence Intervals!";
  pc.COMPUTE_INTERVALS(*mc, false, false);
  mc.reset();
  return finish(diagramOf(pc, shape), run);
}

// The construction of a Rips complex stops at a maximum dimension; a class
// of that dimension that never dies would have been killed one dimension up.
// Which classes those are is decided on the built complex, before any engine
// runs, so that every engine gives the same intervals.
long ripsDropDim(const MC& mc, long maxDim) {
  if (maxDim < 1) return -1;
  return mc.getTopDim().first >= maxDim ? maxDim : -1;
}

// The default engine and "a" take the flag fast path: the reader stops at the
// neighbour matrix and the clique complex is never built.
template <class Build, class FastRead>
int ripsRow(std::istream& in, const Run& run, Build build, FastRead fastRead) {
  if (run.choice == EngineChoice::Fast) {
    FlagInput<int> flag;
    bool ok;
    {
      RIPS<int, double, int> r;
      ok = fastRead(in, r, flag);
    }
    if (!ok) return bogus(run.file);
    return finish(flagPersistence(flag, std::cout), run);
  }
  auto mc = std::make_unique<MC>();
  long dropDim = -1;
  bool ok;
  {
    RIPS<int, double, int> r;
    ok = build(in, *mc, r);
    if (ok) dropDim = ripsDropDim(*mc, r.maxDimUsed);
  }
  if (!ok) return bogus(run.file);
  return commonTail(mc, run, dropDim);
}

template <class Toplex, class Build>
int plainRow(std::istream& in, const Run& run, Build build) {
  auto mc = std::make_unique<MC>();
  bool ok;
  {
    Toplex t;
    ok = build(in, *mc, t);
  }
  if (!ok) return bogus(run.file);
  return commonTail(mc, run, -1);
}

// True, said on standard error, when the file `name` would be (by any path)
// the input file `input`: the ricci edge births and the bary matrix are
// checked here, the result files of every row also by the writer.
bool isInputFile(const std::string& name, const std::string& input) {
  struct stat in;
  if (input.empty() || ::stat(input.c_str(), &in) != 0 || !detail::sameFile(name, in)) return false;
  std::cout.flush();
  std::cerr << "\nRefusing to write output file " << name << ": it is the input file\n";
  return true;
}

int debugBranch(const Run& run) {
  const char* arg = run.argc > 3 ? run.argv[3] : "output";
  const long n = static_cast<long>(static_cast<int>(std::strtol(arg, nullptr, 10)));
  RIPS<long, long, long> r;
  if (!r.makeRandom_EdgeShuffle(n, true)) {
    std::cout.flush();
    std::cerr << "\nThe experiment on " << n << " vertices needs more memory than this machine has.\n";
    return -3;
  }
  r.ComputePersistence(n, run.engine, true);
  return 0;
}

// The flat store's path: owned gradient, then persistence of the critical
// cells. One progress line per stage.
template <class BT>
Diagram<BT> flatPath(const FlatSimplices<BT>& store) {
  std::cout << "\nBuilt the flat simplicial store." << " Complex stored with " << store.totalCells() << " cells!";
  OwnedGradient g = ownedGradient(store);
  std::cout << "\nMorse gradient: " << g.critical << " critical cells";
  std::cout << "\nComputing Persistence Intervals!";
  return flatDiagram(store, g);
}

int ricciBranch(std::istream& in, const Run& run) {
  if (run.argc < 4) {
    std::cout.flush();
    std::cerr << "\nThe ricci input type needs the edge-birth file as its third argument.";
    printUsage();
    return -1;
  }
  const std::string edgeName = run.argv[3];
  std::cout << " trying to open: " << edgeName;
  std::ifstream edges(edgeName);
  if (run.choice == EngineChoice::Fast) {
    FlatRead<double> r;
    if (!readFlatRicci(in, edges, r)) return -3;
    return writeResults(flatPath(r.store), run) ? 0 : kOutputFailed;
  }
  auto rc = std::make_unique<MComplex<int, double>>();
  SToplex<int, long, double> t;
  if (!t.makeRicci(in, edges).second) {
    // births were never spread: no result would be right
    t.Destroy(true);
    return -3;
  }
  t.writeComplex(*rc);
  const BuiltShape<double> shape = builtShape(*rc);
  runExplicitEngine(rc, run.choice, std::cout);
  PComplex<int, double> pc;
  std::cout << "\nComputing Persistence Intervals!";
  pc.COMPUTE_INTERVALS(*rc, false, false);
  rc.reset();
  const Diagram<double> d = diagramOf(pc, shape);
  for (const std::string& n : resultFileNames(d, run.outName))
    if (isInputFile(n, edgeName)) return kOutputFailed;
  return writeResults(d, run) ? 0 : kOutputFailed;
}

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

int baryBranch(std::istream& in, const Run& run) {
  std::ofstream matrix(baryName(run.file), std::ios::out | std::ios::trunc);
  if (run.choice == EngineChoice::Fast && run.engine != "a2") {
    FlatRead<int> r;
    if (!readFlatToplex(in, false, false, false, r)) {
      matrix << "\n File Error! \n";
      return -1;
    }
    std::cout << "\n\n******* Unreduced size of original: " << r.store.totalCells();
    const OwnedGradient g = ownedGradient(r.store);
    std::cout << "\nMorse gradient: " << g.critical << " critical cells";
    matrix << "\n";
    return 0;
  }
  auto t = std::make_unique<SToplex<int, double, int>>();  // freed also when the reader throws
  if (!t->makeFromFile(in, false, false, false).second) {
    matrix << "\n File Error! \n";
    return -1;
  }
  auto* bc = new MC();
  t->writeComplex(*bc);
  std::cout << "\n\n******* Unreduced size of original: " << bc->totalSize();
  bc->lenient = true;
  if (run.engine == "r")
    ReduceAndUpdate(bc, false, 0.0, true, std::cout);
  else if (run.engine == "c")
    CoreduceAndUpdate(bc, false, 0.0, true, std::cout);
  else if (run.engine == "a2")
    AlternateAndUpdate(bc, false, 0.0, true, true, std::cout);
  else
    AlternateAndUpdate(bc, false, 0.0, false, true, std::cout);
  delete bc;
  t.reset();
  // One empty row, padded to the width of the last row (0).
  matrix << "\n";
  return 0;
}

// Back to the start of the input, for a second reader.
bool rewind(std::istream& in) {
  in.clear();
  in.seekg(0);
  return static_cast<bool>(in);
}

// The rows of the Betti table and the interval files follow the cubes read,
// not the store the window coreductions leave.
int movieBranch(std::istream& in, const Run& run) {
  const MovieShape read = movieShapeOf<double>(in);
  if (!rewind(in)) return bogus(run.file);
  CToplex<int, double, int> t;
  std::unique_ptr<MC> movie(t.readMovie(in));
  if (movie == nullptr) {
    t.Destroy();
    return bogus(run.file);
  }
  movie->MorseWrapper_Cored(false, 0.3);
  PComplex<int, int> pc;
  std::cout << "\nComputing Persistence Intervals!";
  pc.COMPUTE_INTERVALS(*movie, false, false);
  BuiltShape<int> shape;
  shape.births = read.births;
  shape.topDim = read.topDim;
  movie.reset();
  t.Destroy();
  const Diagram<int> d = diagramOf(pc, shape);
  if (!writeResults(d, run)) return kOutputFailed;
  std::cout << bettiFileText(d);
  std::cout << "\n\nDone!!! Please consult [" << run.outName << "*.txt] for results.\n\n";
  return 0;
}

int cubtopExplicit(std::istream& in, const Run& run) {
  return plainRow<DenseCToplex<int, int>>(in, run, [](std::istream& i, MC& m, DenseCToplex<int, int>& t) {
    const bool ok = buildDenseCToplexFromFile(i, m, t);
    t.Destroy();
    return ok;
  });
}

int scubtopExplicit(std::istream& in, const Run& run) {
  return plainRow<CToplex<int, int, int>>(in, run, [](std::istream& i, MC& m, CToplex<int, int, int>& t) {
    const bool ok = buildCToplexFromFile(i, m, t);
    t.Destroy();
    return ok;
  });
}

// The grid fast path: the file straight into a grid of births, then the
// persistence of its critical cells. Files the grid cannot take (more than 4
// axes, clusters of cubes too scattered for boxes of their own) go to the
// explicit store.
int gridRow(std::istream& in, const Run& run, int (*explicitRow)(std::istream&, const Run&)) {
  std::vector<GridValues<int>> grids(1);
  long count = 0;
  GridRead r;
  if (run.type == "cubtop") {
    r = readCubtopGrid(in, grids[0], std::cerr, count);
  } else {
    SparseCubeScan scan;
    r = scanSparseCubes(in, scan, false);
    if (r == GridRead::Ok) r = fillSparseCubeGrids(in, scan, grids, std::cout, count);
  }
  if (r == GridRead::Explicit) {
    if (!rewind(in)) return bogus(run.file);
    return explicitRow(in, run);
  }
  closeIfFile(in);
  if (r == GridRead::Bogus) return bogus(run.file);
  std::cout << "\nRead " << count << " birth times from Input File";
  const Diagram<int> d = gridsPersistence(grids, std::cout);
  std::cout << "\nComputed Persistence Intervals!";
  return finish(d, run);
}

// A movie on the grid fast path: a file that comes frame slab by frame slab
// is read a window of slabs at a time; any other goes into one grid.
int movieGridRow(std::istream& in, const Run& run) {
  SparseCubeScan scan;
  GridRead r = scanSparseCubes(in, scan, true);
  if (r == GridRead::Explicit) {
    if (!rewind(in)) return bogus(run.file);
    return movieBranch(in, run);
  }
  if (r == GridRead::Bogus) {
    closeIfFile(in);
    return bogus(run.file);
  }
  long count = 0;
  Diagram<int> d;
  const int axis = slabAxisOf(scan);
  if (axis >= 0 && rewind(in)) {
    SparseCubeSlabs slabs(in, scan, axis, std::cout);
    SlabMorseComplex<int> mc(slabs.extents(), scan.births, SlabMorseComplex<int>::defaultSlabsPerWindow(slabs.extents()));
    try {
      mc.read(slabs);
    } catch (const std::runtime_error& e) {  // records the first pass did not see
      closeIfFile(in);
      return bogus(run.file, e.what());
    }
    closeIfFile(in);
    count = slabs.cubes();
    std::cout << "\n Read " << count << " top dimensional cubes from file!";
    d = mc.persistence(std::cout);
  } else {
    std::vector<GridValues<int>> grids;
    r = fillSparseCubeGrids(in, scan, grids, std::cout, count);
    if (r == GridRead::Explicit) {
      if (!rewind(in)) return bogus(run.file);
      return movieBranch(in, run);
    }
    closeIfFile(in);
    std::cout << "\n Read " << count << " top dimensional cubes from file!";
    d = gridsPersistence(grids, std::cout);
  }
  std::cout << "\nComputed Persistence Intervals!";
  if (!writeResults(d, run)) return kOutputFailed;
  std::cout << bettiFileText(d);  // as the movie reader always printed them
  std::cout << "\n\nDone!!! Please consult [" << run.outName << "*.txt] for results.\n\n";
  return 0;
}

// The file-format readers: a flag complex or a grid with real births, on the
// fast path by default and on the explicit store for the other letters.
template <class Read>
int flagRow(std::istream& in, const Run& run, Read read) {
  FlagInput<double> f;
  try {
    f = read(in);
  } catch (const FormatError& e) {
    return bogus(run.file, e.what());
  }
  closeIfFile(in);
  std::cout << "\nRead " << f.vertexBirth.size() << " points and " << f.edges.size() << " edges from Input File";
  const Diagram<double> d = run.choice == EngineChoice::Fast ? fastFlagDiagram(f, std::cout)
                                                              : explicitFlagDiagram(f, run.choice, std::cout);
  return finish(d, run);
}

template <class Read>
int formatGridRow(std::istream& in, const Run& run, Read read) {
  GridValues<double> g;
  try {
    g = read(in);
  } catch (const FormatError& e) {
    return bogus(run.file, e.what());
  }
  closeIfFile(in);
  std::cout << "\nRead " << g.values.size() << " values from Input File";
  const Diagram<double> d = run.choice == EngineChoice::Fast ? fastGridDiagram(g, std::cout)
                                                              : explicitGridDiagram(g, run.choice, std::cout);
  return finish(d, run);
}

int runTable(const Run& run, std::istream& in) {
  const std::string& type = run.type;

  // The input-type table, in its order.
  if (type == "debug") return debugBranch(run);
  const bool fast = run.choice == EngineChoice::Fast;
  if (type == "cubtop") return fast ? gridRow(in, run, cubtopExplicit) : cubtopExplicit(in, run);
  if (type == "scubtop") return fast ? gridRow(in, run, scubtopExplicit) : scubtopExplicit(in, run);
  if (type == "rips")
    return ripsRow(
        in, run, [](std::istream& i, MC& m, RIPS<int, double, int>& r) { return buildRIPSFromFile(i, m, r); },
        [](std::istream& i, RIPS<int, double, int>& r, FlagInput<int>& f) { return flagFromRIPSFile(i, r, f); });
  struct GrowBalls {
    const char* name;
    bool commonRadius, capped, witness;
  };
  static const GrowBalls kGrowBalls[] = {
      {"brips", false, false, false},         {"brips_capped", false, true, false},
      {"brips2", true, true, false},          {"brips_comrad", true, true, false},
      {"brips_comrad_capped", true, true, false}, {"brips_capped_comrad", true, true, false},
      {"brips_witness", true, true, true}};
  for (const GrowBalls& g : kGrowBalls)
    if (type == g.name)
      return ripsRow(
          in, run,
          [&g](std::istream& i, MC& m, RIPS<int, double, int>& r) {
            return buildBRIPSFromFile(i, m, r, g.commonRadius, g.capped, g.witness);
          },
          [&g](std::istream& i, RIPS<int, double, int>& r, FlagInput<int>& f) {
            return flagFromBRIPSFile(i, r, f, g.commonRadius, g.capped, g.witness);
          });
  if (type == "distmat" || type == "corrmat") {
    const bool corr = type == "corrmat";
    return ripsRow(
        in, run,
        [corr](std::istream& i, MC& m, RIPS<int, double, int>& r) { return buildBRIPSFromDistMatrixFile(i, m, r, corr); },
        [corr](std::istream& i, RIPS<int, double, int>& r, FlagInput<int>& f) {
          return flagFromDistMatrixFile(i, r, f, corr);
        });
  }
  if (type == "timeser")
    return ripsRow(
        in, run,
        [](std::istream& i, MC& m, RIPS<int, double, int>& r) { return buildBRIPSFromTimeSeriesFile(i, m, r); },
        [](std::istream& i, RIPS<int, double, int>& r, FlagInput<int>& f) { return flagFromTimeSeriesFile(i, r, f); });
  struct Simplicial {
    const char* name;
    bool fixedDim, readBirths, capped;
  };
  static const Simplicial kSimplicial[] = {
      {"simtop", true, true, false},           {"simtop_static", true, false, false},
      {"nmfsimtop", false, true, false},       {"nmfsimtop_capped", false, true, true},
      {"nmfsimtop_static_capped", false, false, true}, {"nmfsimtop_static", false, false, false}};
  for (const Simplicial& s : kSimplicial)
    if (type == s.name && run.choice == EngineChoice::Fast) {
      FlatRead<int> r;
      const bool ok = readFlatToplex(in, s.readBirths, s.fixedDim, s.capped, r);
      closeIfFile(in);
      if (!ok) return bogus(run.file);
      std::cout << "\nRead " << r.tops << " top simplices from Input File" << (s.fixedDim ? "" : " ");
      return finish(flatPath(r.store), run);
    }
  for (const Simplicial& s : kSimplicial)
    if (type == s.name)
      return plainRow<SToplex<int, double, int>>(
          in, run, [&s](std::istream& i, MC& m, SToplex<int, double, int>& t) {
            return s.fixedDim ? buildSToplexFromFile(i, m, t, s.readBirths, s.capped)
                              : buildNMFSToplexFromFile(i, m, t, s.capped, s.readBirths);
          });
  if (type == "ricci") return ricciBranch(in, run);
  if (type == "bary") return isInputFile(baryName(run.file), run.file) ? kOutputFailed : baryBranch(in, run);
  if (type == "cubmov") return fast ? movieGridRow(in, run) : movieBranch(in, run);

  const RipsOptions rips = run.options.rips();
  const GridOptions grid = run.options.grid();
  if (type == "points") return flagRow(in, run, [&](std::istream& i) { return readPoints(i, rips); });
  if (type == "lower-distance")
    return flagRow(in, run, [&](std::istream& i) { return readLowerDistance(i, rips); });
  if (type == "distance") return flagRow(in, run, [&](std::istream& i) { return readDistanceMatrix(i, rips); });
  if (type == "npy") return formatGridRow(in, run, [&](std::istream& i) { return readNpy(i, grid); });
  if (type == "image") return formatGridRow(in, run, [&](std::istream& i) { return readImage(i, grid); });

  // Not reached: the type was checked against the table first.
  std::cout.flush();
  std::cerr << "\nThe Data format \"" << type << "\" is currently unsupported.\n";
  return -1;
}

// Progress to standard error while the results take standard output.
class ProgressToStderr {
 public:
  explicit ProgressToStderr(bool on) : saved_(on ? std::cout.rdbuf(std::cerr.rdbuf()) : nullptr) {}
  ~ProgressToStderr() {
    if (saved_ != nullptr) std::cout.rdbuf(saved_);
  }
  std::streambuf* results() const { return saved_; }

 private:
  std::streambuf* saved_;
};

// MORSEHOM_MEMORY_BUDGET=BYTES lowers the memory budget of a run.
void budgetFromEnvironment() {
  const char* v = std::getenv("MORSEHOM_MEMORY_BUDGET");
  if (v == nullptr || *v == '\0') return;
  char* end = nullptr;
  const unsigned long long b = std::strtoull(v, &end, 10);
  if (end != nullptr && *end == '\0' && b > 0) memoryBudgetCeiling() = b;
}

}  // namespace

int runMorsehom(int argc, const char* const* argv) {
  ParsedArgs args;
  std::string error;
  if (!parseArguments(argc, argv, args, error)) {
    std::cout.flush();
    std::cerr << "morsehom: " << error << "\n";
    return -1;
  }
  if (args.help) {
    std::cout << helpText();
    return 0;
  }
  if (args.version) {
    std::cout << versionText();
    return 0;
  }
  if (args.positional.size() < 2 || args.positional.size() > 4) {
    printUsage();
    return -1;
  }
  // The rows read argv[3] themselves (ricci, debug): they see the positional
  // arguments only.
  std::vector<const char*> positional{argc > 0 ? argv[0] : "morsehom"};
  for (const std::string& p : args.positional) positional.push_back(p.c_str());
  const int pargc = static_cast<int>(positional.size());
  Run run{args.positional[0], args.positional[1], pargc > 3 ? positional[3] : "output",
          pargc > 4 ? positional[4] : "a", EngineChoice::Fast, pargc, positional.data(), args.options};
  run.type = folded(run.type);
  run.engine = folded(run.engine);
  run.choice = engineFromLetter(run.engine);
  if (!knownInputType(run.type)) {
    std::cout.flush();
    std::cerr << "morsehom: unknown input type \"" << run.type << "\"; the input types are: " << inputTypeList()
              << "\n";
    return -1;
  }
  if (!optionsFit(run.type, args.options, error)) {
    std::cout.flush();
    std::cerr << "morsehom: " << error << "\n";
    return -1;
  }
  budgetFromEnvironment();
  if (!setThreadCount(args.options.threads, error)) {
    std::cout.flush();
    std::cerr << "morsehom: " << error << "\n";
    return -1;
  }

  const bool fromStdin = run.file == "-";
  std::ifstream file;
  if (!fromStdin) {
    file.open(run.file, std::ios::in | std::ios::binary);
    if (!file.is_open()) {
      std::cout.flush();
      std::cerr << "\nUnable to Open File " << run.file << " for reading!\n";
      return -2;
    }
  }
  std::istream& in = fromStdin ? std::cin : file;
  ProgressToStderr progress(run.outName == "-");
  run.resultsOut = progress.results();
  try {
    return runTable(run, in);
  } catch (const MemoryBudgetExceeded& e) {
    std::cout.flush();
    std::cerr << "\nThe complex needs more memory than this machine has";
    if (e.cells != 0) std::cerr << " (" << e.cells << " cells)";
    std::cerr << ".\n";
    return kOutOfMemory;
  } catch (const std::bad_alloc&) {
    std::cout.flush();
    std::cerr << "\nThe complex needs more memory than this machine has.\n";
    return kOutOfMemory;
  } catch (const std::length_error&) {  // a container asked for more than it can index
    std::cout.flush();
    std::cerr << "\nThe complex needs more memory than this machine has.\n";
    return kOutOfMemory;
  }
}

}  // namespace morsehom
