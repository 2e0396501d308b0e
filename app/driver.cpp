#include "app/driver.h"

#include <cctype>
#include <fstream>
#include <iostream>
#include <string>

#include "cubical/dense_toplex.h"
#include "morse/engine.h"
#include "persistence/persistence.h"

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

// Reduction by engine letter, persistence and the result files.
int commonTail(MC*& mc, const std::string& outName, const std::string& engine, bool drop) {
  std::cout << " Complex stored with " << mc->totalSize() << " cells!";
  mc->lenient = true;
  if (engine == "r")
    ReduceAndUpdate(mc, false, 0.2, false, std::cout);
  else if (engine == "c")
    CoreduceAndUpdate(mc, false, 0.2, false, std::cout);
  else if (engine != "s")
    AlternateAndUpdate(mc, false, 0.2, false, true, std::cout);
  PComplex<int, int> pc;
  std::cout << "\nComputing Persistence Intervals!";
  pc.COMPUTE_INTERVALS(*mc, false, drop);
  pc.makeOutputFiles(outName);
  delete mc;
  mc = nullptr;
  std::cout << "\n\nDone!!! Please consult [" << outName << "*.txt] for results.\n\n";
  return 0;
}

}  // namespace

int runMorsehom(int argc, const char* const* argv) {
  if (argc < 3 || argc > 5) {
    printUsage();
    return -1;
  }
  std::string type = argv[1];
  const std::string file = argv[2];
  const std::string outName = argc > 3 ? argv[3] : "output";
  std::string engine = argc > 4 ? argv[4] : "a";

  std::ifstream in(file);
  if (!in.is_open()) {
    std::cout << "\nUnable to Open File " << file << " for reading!";
    return -2;
  }
  MC* mc = new MC();
  type = folded(type);
  engine = folded(engine);

  if (type == "cubtop") {
    DenseCToplex<int, int> t;
    const bool ok = buildDenseCToplexFromFile(in, *mc, t);
    t.Destroy();
    if (!ok) {
      delete mc;
      return bogus(file);
    }
    return commonTail(mc, outName, engine, false);
  }

  std::cout << "\nThe Data format \"" << type << "\" is currently unsupported.";
  delete mc;
  return 0;
}

}  // namespace morsehom
