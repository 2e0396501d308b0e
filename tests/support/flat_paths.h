#pragma once
// The flat store's path on a file's text, as checkAllEngines takes a fast
// path: read, owned gradient, persistence of the critical cells.
#include <sstream>
#include <string>

#include "simplicial/flat_persistence.h"
#include "simplicial/flat_simplicial_reader.h"
#include "simplicial/owned_gradient.h"
#include "simplicial/simplicial_toplex.h"
#include "support/pipeline.h"
#include "support/thread_counts.h"

namespace reftest {

// The simtop / nmfsimtop family, with the reader's three flags.
inline FastPath<int> flatToplexPath(const std::string& text, bool births, bool fixedDim, bool capped) {
  return [text, births, fixedDim, capped](morsehom::Diagram<int>& d) {
    auto run = [&](morsehom::Diagram<int>& out) {
      std::istringstream in(text);
      morsehom::FlatRead<int> r;
      if (!morsehom::readFlatToplex(in, births, fixedDim, capped, r)) return false;
      morsehom::OwnedGradient g = morsehom::ownedGradient(r.store);
      out = morsehom::flatDiagram(r.store, g);
      return true;
    };
    if (!run(d)) return false;
    EXPECT_TRUE(sameFilesAtEveryThreadCount<int>([&] {
      morsehom::Diagram<int> again;
      run(again);
      return again;
    }));
    return true;
  };
}

// "ricci": tetrahedra and edge births.
inline FastPath<double> flatRicciPath(const std::string& tets, const std::string& edges) {
  return [tets, edges](morsehom::Diagram<double>& d) {
    QuietCout quiet;
    auto run = [&](morsehom::Diagram<double>& out) {
      std::istringstream a(tets), b(edges);
      morsehom::FlatRead<double> r;
      if (!morsehom::readFlatRicci(a, b, r)) return false;
      morsehom::OwnedGradient g = morsehom::ownedGradient(r.store);
      out = morsehom::flatDiagram(r.store, g);
      return true;
    };
    if (!run(d)) return false;
    EXPECT_TRUE(sameFilesAtEveryThreadCount<double>([&] {
      morsehom::Diagram<double> again;
      run(again);
      return again;
    }));
    return true;
  };
}

// "ricci" on the explicit store, the letters' side of the same files.
inline Builder<int, double> ricciBuilder(const std::string& tets, const std::string& edges) {
  return [tets, edges](morsehom::MComplex<int, double>& mc) {
    morsehom::SToplex<int, long, double> t;
    std::istringstream a(tets), b(edges);
    if (!t.makeRicci(a, b).second) return false;
    t.writeComplex(mc);
    return true;
  };
}

}  // namespace reftest
