#pragma once
// Cubical inputs shared by the cubical test suites.
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cubical/dense_toplex.h"
#include "support/pipeline.h"

namespace reftest {

using Cube = std::pair<std::vector<int>, int>;  // anchor, birth

// A sparse cube file (the scubtop / cubmov layout).
inline std::string cubesFile(long N, const std::vector<Cube>& cubes) {
  std::ostringstream f;
  f << N << "\n";
  for (const Cube& c : cubes) {
    for (int x : c.first) f << x << " ";
    f << c.second << "\n";
  }
  return f.str();
}

// Builds a dense grid file into a fresh store.
inline Builder<int, int> denseBuilder(const std::string& text) {
  return [text](morsehom::MComplex<int, int>& mc) {
    std::istringstream in(text);
    morsehom::DenseCToplex<int, int> t;
    if (!t.makeFromFile(in).second) return false;
    t.writeComplex(mc, true);
    t.Destroy();
    return true;
  };
}

}  // namespace reftest
