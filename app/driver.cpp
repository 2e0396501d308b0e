#include "app/driver.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "cubical/cubical_movie.h"
#include "cubical/dense_toplex.h"
#include "cubical/sparse_toplex.h"
#include "morse/engine.h"
#include "persistence/persistence.h"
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

struct Run {
  std::string type, file, outName, engine;
  int argc;
  const char* const* argv;
};

// Reduction by engine letter, persistence and the result files. dropDim >= 0
// leaves out the classes of that dimension that never die.
int commonTail(MC*& mc, const Run& run, bool drop, long dropDim) {
  std::cout << " Complex stored with " << mc->totalSize() << " cells!";
  mc->lenient = true;
  if (run.engine == "r")
    ReduceAndUpdate(mc, false, 0.2, false, std::cout);
  else if (run.engine == "c")
    CoreduceAndUpdate(mc, false, 0.2, false, std::cout);
  else if (run.engine != "s")
    AlternateAndUpdate(mc, false, 0.2, false, true, std::cout);
  PComplex<int, int> pc;
  pc.dropNeverDyingInDim = dropDim;
  std::cout << "\nComputing Persistence Intervals!";
  pc.COMPUTE_INTERVALS(*mc, false, drop);
  pc.makeOutputFiles(run.outName);
  delete mc;
  mc = nullptr;
  std::cout << "\n\nDone!!! Please consult [" << run.outName << "*.txt] for results.\n\n";
  return 0;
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
int ripsRow(MC*& mc, std::ifstream& in, const Run& run, Build build) {
  long dropDim = -1;
  bool ok;
  {
    RIPS<int, double, int> r;
    ok = build(in, *mc, r);
    if (ok) dropDim = ripsDropDim(*mc, r.maxDimUsed);
  }
  if (!ok) {
    delete mc;
    return bogus(run.file);
  }
  return commonTail(mc, run, false, dropDim);
}

template <class Toplex, class Build>
int plainRow(MC*& mc, std::ifstream& in, const Run& run, Build build) {
  bool ok;
  {
    Toplex t;
    ok = build(in, *mc, t);
  }
  if (!ok) {
    delete mc;
    return bogus(run.file);
  }
  return commonTail(mc, run, false, -1);
}

int debugBranch(MC*& mc, const Run& run) {
  delete mc;
  mc = nullptr;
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

int ricciBranch(MC*& mc, std::ifstream& in, const Run& run) {
  delete mc;
  mc = nullptr;
  if (run.argc < 4) {
    std::cout << "\nThe ricci input type needs the edge-birth file as its third argument.";
    printUsage();
    return -1;
  }
  auto* rc = new MComplex<int, double>();
  SToplex<int, long, double> t;
  const std::string edgeName = run.argv[3];
  std::cout << " trying to open: " << edgeName;
  std::ifstream edges(edgeName);
  if (!t.makeRicci(in, edges).second) {
    // births were never spread: no result would be right
    t.Destroy(true);
    delete rc;
    return -3;
  }
  t.writeComplex(*rc);
  AlternateAndUpdate(rc, false, 0.2, false, false, std::cout);
  PComplex<int, double> pc;
  std::cout << "\nComputing Persistence Intervals!";
  pc.COMPUTE_INTERVALS(*rc, false, false);
  pc.makeOutputFiles(run.outName);
  delete rc;
  pc.destroyCells();
  pc.destroyPersData();
  return 0;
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

int baryBranch(MC*& mc, std::ifstream& in, const Run& run) {
  delete mc;
  mc = nullptr;
  std::ofstream matrix(baryName(run.file), std::ios::out | std::ios::trunc);
  auto* t = new SToplex<int, double, int>();
  if (!t->makeFromFile(in, false, false, false).second) {
    matrix << "\n File Error! \n";
    delete t;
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
  delete t;
  // One empty row, padded to the width of the last row (0).
  matrix << "\n";
  return 0;
}

int movieBranch(MC*& mc, std::ifstream& in, const Run& run) {
  delete mc;
  mc = nullptr;
  CToplex<int, double, int> t;
  MC* movie = t.readMovie(in);
  if (movie == nullptr) {
    t.Destroy();
    return bogus(run.file);
  }
  movie->MorseWrapper_Cored(false, 0.3);
  PComplex<int, int> pc;
  std::cout << "\nComputing Persistence Intervals!";
  pc.COMPUTE_INTERVALS(*movie, false, false);
  pc.makeOutputFiles(run.outName);
  pc.showBetti(std::cout);
  std::cout << "\n\nDone!!! Please consult [" << run.outName << "*.txt] for results.\n\n";
  delete movie;
  t.Destroy();
  return 0;
}

}  // namespace

int runMorsehom(int argc, const char* const* argv) {
  if (argc < 3 || argc > 5) {
    printUsage();
    return -1;
  }
  Run run{argv[1], argv[2], argc > 3 ? argv[3] : "output", argc > 4 ? argv[4] : "a", argc, argv};

  std::ifstream in(run.file);
  if (!in.is_open()) {
    std::cout << "\nUnable to Open File " << run.file << " for reading!";
    return -2;
  }
  MC* mc = new MC();
  run.type = folded(run.type);
  run.engine = folded(run.engine);
  const std::string& type = run.type;

  // The input-type table, in its order.
  if (type == "debug") return debugBranch(mc, run);
  if (type == "cubtop")
    return plainRow<DenseCToplex<int, int>>(mc, in, run, [](std::ifstream& i, MC& m, DenseCToplex<int, int>& t) {
      const bool ok = buildDenseCToplexFromFile(i, m, t);
      t.Destroy();
      return ok;
    });
  if (type == "scubtop")
    return plainRow<CToplex<int, int, int>>(mc, in, run, [](std::ifstream& i, MC& m, CToplex<int, int, int>& t) {
      const bool ok = buildCToplexFromFile(i, m, t);
      t.Destroy();
      return ok;
    });
  if (type == "rips")
    return ripsRow(mc, in, run, [](std::ifstream& i, MC& m, RIPS<int, double, int>& r) {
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
      return ripsRow(mc, in, run, [&g](std::ifstream& i, MC& m, RIPS<int, double, int>& r) {
        return buildBRIPSFromFile(i, m, r, g.commonRadius, g.capped, g.witness);
      });
  if (type == "distmat" || type == "corrmat") {
    const bool corr = type == "corrmat";
    return ripsRow(mc, in, run, [corr](std::ifstream& i, MC& m, RIPS<int, double, int>& r) {
      return buildBRIPSFromDistMatrixFile(i, m, r, corr);
    });
  }
  if (type == "timeser")
    return ripsRow(mc, in, run, [](std::ifstream& i, MC& m, RIPS<int, double, int>& r) {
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
          mc, in, run, [&s](std::ifstream& i, MC& m, SToplex<int, double, int>& t) {
            return s.fixedDim ? buildSToplexFromFile(i, m, t, s.readBirths, s.capped)
                              : buildNMFSToplexFromFile(i, m, t, s.capped, s.readBirths);
          });
  if (type == "ricci") return ricciBranch(mc, in, run);
  if (type == "bary") return baryBranch(mc, in, run);
  if (type == "cubmov") return movieBranch(mc, in, run);

  std::cout << "\nThe Data format \"" << type << "\" is currently unsupported.";
  delete mc;
  return 0;
}

}  // namespace morsehom
