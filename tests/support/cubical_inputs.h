#pragma once
// Cubical inputs shared by the cubical test suites.
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cubical/dense_toplex.h"
#include "cubical/grid_persistence.h"
#include "cubical/grid_reader.h"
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

// The grid fast path on a dense grid file, as the program runs it.
inline FastPath<int> denseFast(const std::string& text) {
  return [text](morsehom::Diagram<int>& d) {
    std::istringstream in(text);
    morsehom::GridValues<int> g;
    std::ostringstream quiet;
    long read = 0;
    if (morsehom::readCubtopGrid(in, g, quiet, read) != morsehom::GridRead::Ok) return false;
    d = morsehom::gridPersistence(g, quiet);
    return true;
  };
}

// The grid fast path on a sparse cube file; false where the file needs the
// explicit store.
inline FastPath<int> sparseFast(const std::string& text) {
  return [text](morsehom::Diagram<int>& d) {
    std::istringstream in(text);
    morsehom::GridValues<int> g;
    std::ostringstream quiet;
    long cubes = 0;
    const morsehom::GridRead r = morsehom::readSparseCubeGrid(in, g, quiet, cubes);
    if (r != morsehom::GridRead::Ok) return false;
    d = morsehom::gridPersistence(g, quiet);
    return true;
  };
}

}  // namespace reftest
