// The random edge-shuffle experiment on n vertices, n the third argument.
// Its result files are named after the engine letter, its log of edges
// (edgeloc.txt) and its complex as built (complex.txt) go to the working
// folder, all through the writers of every other row.
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "app/input_types.h"
#include "rips/edge_shuffle.h"

namespace morsehom {

int runDebug(std::istream&, const Run& run) {
  const char* arg = run.argc > 3 ? run.argv[3] : "output";
  const long n = static_cast<long>(static_cast<int>(std::strtol(arg, nullptr, 10)));
  std::ostringstream edges, complex;
  Diagram<long> d;
  {
    RIPS<long, long, long> r;
    if (!r.makeRandom_EdgeShuffle(n, &edges)) {
      std::cout.flush();
      std::cerr << "\nThe experiment on " << n << " vertices needs more memory than this machine has.\n";
      return kOutOfMemory;
    }
    d = edgeShuffleDiagram(r, n, &complex);
  }
  const std::string input = run.file == "-" ? "" : run.file;
  if (!writeSideFile("edgeloc.txt", edges.str(), input) || !writeSideFile("complex.txt", complex.str(), input))
    return kOutputFailed;
  Run named = run;
  named.outName = run.engine;
  return finish(d, named);
}

}  // namespace morsehom
