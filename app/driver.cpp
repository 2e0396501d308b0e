#include "app/driver.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "base/memory_error.h"
#include "cubical/cubical_movie.h"
#include "cubical/dense_toplex.h"
#include "cubical/sparse_toplex.h"
#include "morse/engine.h"
#include "morse/engine_choice.h"
#include "persistence/persistence.h"
#include "persistence/result_writer.h"
#include "persistence/store_diagram.h"
#include "rips/edge_shuffle.h"
#include "rips/growing_balls.h"
#include "rips/matrix_readers.h"
#include "rips/rips_complex.h"
#include "simplicial/dimension_cap.h"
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
  std::cout << "\nIncorrect number of arguments!"
            << "\nUsage: <Program Name> <Input Type> <Input Filename> (optional)<Output Filename> "
               "(optional)<Engine>\n"
            << "Where: \n  1. The acceptable <Input Type> is SimTop, CubTop, Rips, etc... \n"
            << "  2. If <Output Filename> is unspecified, \"output\" will be used with suffixes.\n"
            << "  3. The legal <engine> values are R, C and A for reduction, coreduction and "
               "alternation.";
}

int bogus(const std::string& file) {
  std::cout << "\nFile " << file << " exists but contains bogus data";
  return -3;
}

// Exit values beyond the design's four: a result file that could not be
// written (252), a complex too large for memory (251).
constexpr int kOutputFailed = -4;
constexpr int kOutOfMemory = -5;

struct Run {
  std::string type, file, outName, engine;
  EngineChoice choice;
  int argc;
  const char* const* argv;
};

// Writes the result files; a failure is said on standard error.
template <class BT>
bool writeResults(const Diagram<BT>& d, const Run& run) {
  const WriteResult w = writeResultFiles(d, run.outName, run.file);
  if (!w.ok) std::cerr << "\n" << w.error << "\n";
  return w.ok;
}

template <class BT>
int finish(const Diagram<BT>& d, const Run& run) {
  if (!writeResults(d, run)) return kOutputFailed;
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

template <class Build>
int ripsRow(std::istream& in, const Run& run, Build build) {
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
    std::cout << "\nThe experiment on " << n << " vertices needs more memory than this machine has.";
    return -3;
  }
  r.ComputePersistence(n, run.engine, true);
  return 0;
}

int ricciBranch(std::istream& in, const Run& run) {
  if (run.argc < 4) {
    std::cout << "\nThe ricci input type needs the edge-birth file as its third argument.";
    printUsage();
    return -1;
  }
  auto rc = std::make_unique<MComplex<int, double>>();
  SToplex<int, long, double> t;
  const std::string edgeName = run.argv[3];
  std::cout << " trying to open: " << edgeName;
  std::ifstream edges(edgeName);
  if (!t.makeRicci(in, edges).second) {
    // births were never spread: no result would be right
    t.Destroy(true);
    return -3;
  }
  t.writeComplex(*rc);
  const BuiltShape<double> shape = builtShape(*rc);
  if (run.choice == EngineChoice::Fast) {
    MComplex<int, double>* store = rc.get();
    AlternateAndUpdate(store, false, 0.2, false, false, std::cout);  // no refiling: the store stays
  } else {
    runExplicitEngine(rc, run.choice, std::cout);
  }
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

int movieBranch(std::istream& in, const Run& run) {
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
  for (const auto& row : pc.betti) shape.births.push_back(row.first);
  shape.topDim = movie->getTopDim().first;
  movie.reset();
  t.Destroy();
  const Diagram<int> d = diagramOf(pc, shape);
  if (!writeResults(d, run)) return kOutputFailed;
  std::cout << bettiFileText(d);
  std::cout << "\n\nDone!!! Please consult [" << run.outName << "*.txt] for results.\n\n";
  return 0;
}

int runTable(const Run& run, std::istream& in) {
  const std::string& type = run.type;

  // The input-type table, in its order.
  if (type == "debug") return debugBranch(run);
  if (type == "cubtop")
    return plainRow<DenseCToplex<int, int>>(in, run, [](std::istream& i, MC& m, DenseCToplex<int, int>& t) {
      const bool ok = buildDenseCToplexFromFile(i, m, t);
      t.Destroy();
      return ok;
    });
  if (type == "scubtop")
    return plainRow<CToplex<int, int, int>>(in, run, [](std::istream& i, MC& m, CToplex<int, int, int>& t) {
      const bool ok = buildCToplexFromFile(i, m, t);
      t.Destroy();
      return ok;
    });
  if (type == "rips")
    return ripsRow(in, run, [](std::istream& i, MC& m, RIPS<int, double, int>& r) {
      return buildRIPSFromFile(i, m, r);
    });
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
      return ripsRow(in, run, [&g](std::istream& i, MC& m, RIPS<int, double, int>& r) {
        return buildBRIPSFromFile(i, m, r, g.commonRadius, g.capped, g.witness);
      });
  if (type == "distmat" || type == "corrmat") {
    const bool corr = type == "corrmat";
    return ripsRow(in, run, [corr](std::istream& i, MC& m, RIPS<int, double, int>& r) {
      return buildBRIPSFromDistMatrixFile(i, m, r, corr);
    });
  }
  if (type == "timeser")
    return ripsRow(in, run, [](std::istream& i, MC& m, RIPS<int, double, int>& r) {
      return buildBRIPSFromTimeSeriesFile(i, m, r);
    });
  struct Simplicial {
    const char* name;
    bool fixedDim, readBirths, capped;
  };
  static const Simplicial kSimplicial[] = {
      {"simtop", true, true, false},           {"simtop_static", true, false, false},
      {"nmfsimtop", false, true, false},       {"nmfsimtop_capped", false, true, true},
      {"nmfsimtop_static_capped", false, false, true}, {"nmfsimtop_static", false, false, false}};
  for (const Simplicial& s : kSimplicial)
    if (type == s.name)
      return plainRow<SToplex<int, double, int>>(
          in, run, [&s](std::istream& i, MC& m, SToplex<int, double, int>& t) {
            return s.fixedDim ? buildSToplexFromFile(i, m, t, s.readBirths, s.capped)
                              : buildNMFSToplexFromFile(i, m, t, s.capped, s.readBirths);
          });
  if (type == "ricci") return ricciBranch(in, run);
  if (type == "bary") return isInputFile(baryName(run.file), run.file) ? kOutputFailed : baryBranch(in, run);
  if (type == "cubmov") return movieBranch(in, run);

  std::cout << "\nThe Data format \"" << type << "\" is currently unsupported.";
  return 0;
}

}  // namespace

int runMorsehom(int argc, const char* const* argv) {
  if (argc < 3 || argc > 5) {
    printUsage();
    return -1;
  }
  Run run{argv[1], argv[2], argc > 3 ? argv[3] : "output", argc > 4 ? argv[4] : "a",
          EngineChoice::Fast, argc, argv};

  std::ifstream in(run.file);
  if (!in.is_open()) {
    std::cout << "\nUnable to Open File " << run.file << " for reading!";
    return -2;
  }
  run.type = folded(run.type);
  run.engine = folded(run.engine);
  run.choice = engineFromLetter(run.engine);
  try {
    return runTable(run, in);
  } catch (const MemoryBudgetExceeded& e) {
    std::cout.flush();
    std::cerr << "\nThe complex needs more memory than this machine has (" << e.cells << " cells).\n";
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
