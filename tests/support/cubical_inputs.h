#pragma once
// Cubical inputs shared by the cubical test suites.
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cubical/dense_toplex.h"
#include "cubical/grid_persistence.h"
#include "cubical/grid_reader.h"
#include "cubical/slab_persistence.h"
#include "cubical/sparse_toplex.h"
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

// The grid fast path on a sparse cube file, as the program runs it (one box,
// or a box per cluster of scattered cubes); false where the file needs the
// explicit store.
inline FastPath<int> sparseFast(const std::string& text) {
  return [text](morsehom::Diagram<int>& d) {
    std::istringstream in(text);
    morsehom::SparseCubeScan scan;
    if (morsehom::scanSparseCubes(in, scan, false) != morsehom::GridRead::Ok) return false;
    std::vector<morsehom::GridValues<int>> grids;
    std::ostringstream quiet;
    long cubes = 0;
    if (morsehom::fillSparseCubeGrids(in, scan, grids, quiet, cubes) != morsehom::GridRead::Ok) return false;
    d = morsehom::gridsPersistence(grids, quiet);
    return true;
  };
}

// Builds a sparse cube file into a fresh store, as "scubtop" does.
inline Builder<int, int> sparseBuilder(const std::string& text) {
  return [text](morsehom::MComplex<int, int>& mc) {
    std::istringstream in(text);
    morsehom::CToplex<int, int, int> t;
    if (!t.makeFromFile(in).second) return false;
    t.writeComplex(mc, false);
    t.Destroy();
    return true;
  };
}

// The movie path on a sparse cube file whose records come slab by slab,
// `slabsPerWindow` slabs at a time (0: the program's choice); false where
// the file does not come so.
inline FastPath<int> slabFast(const std::string& text, long slabsPerWindow) {
  return [text, slabsPerWindow](morsehom::Diagram<int>& d) {
    std::istringstream in(text);
    morsehom::SparseCubeScan scan;
    if (morsehom::scanSparseCubes(in, scan, true) != morsehom::GridRead::Ok) return false;
    const int axis = morsehom::slabAxisOf(scan);
    if (axis < 0) return false;
    in.clear();
    in.seekg(0);
    std::ostringstream quiet;
    morsehom::SparseCubeSlabs slabs(in, scan, axis, quiet);
    const long w = slabsPerWindow > 0 ? slabsPerWindow
                                      : morsehom::SlabMorseComplex<int>::defaultSlabsPerWindow(slabs.extents());
    morsehom::SlabMorseComplex<int> mc(slabs.extents(), scan.births, w);
    mc.read(slabs);
    d = mc.persistence(quiet);
    return true;
  };
}

}  // namespace reftest
