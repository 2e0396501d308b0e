// The random edge-shuffle experiment on n vertices, n the third argument.
#include <cstdlib>
#include <iostream>

#include "app/edge_shuffle.h"
#include "app/input_types.h"

namespace morsehom {

int runDebug(std::istream&, const Run& run) {
  const char* arg = run.argc > 3 ? run.argv[3] : "output";
  const long n = static_cast<long>(static_cast<int>(std::strtol(arg, nullptr, 10)));
  RIPS<long, long, long> r;
  if (!r.makeRandom_EdgeShuffle(n, true)) {
    std::cout.flush();
    std::cerr << "\nThe experiment on " << n << " vertices needs more memory than this machine has.\n";
    return kBogus;
  }
  r.ComputePersistence(n, run.engine, true);
  return 0;
}

}  // namespace morsehom
