#pragma once
// The complexes the format files describe, built straight from the numbers
// (all cliques of a point set, all faces of a grid) without the readers' or
// the stores' code, and the check of a reader's output against the
// reference reduction of them with every engine letter and the default path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/format_paths.h"
#include "support/grid_columns.h"
#include "support/pipeline.h"

namespace fmttest {

using namespace morsehom;

using Matrix = std::vector<std::vector<double>>;

// The flag complex of a distance matrix up to maxDim: every vertex set all
// of whose pairs are within the threshold, born at its largest distance.
inline std::vector<reftest::Column<double>> flagColumns(const Matrix& d, long maxDim, double threshold) {
  const int n = static_cast<int>(d.size());
  struct S {
    std::vector<int> v;
    double birth;
  };
  std::vector<S> all;
  for (int mask = 1; mask < (1 << n); ++mask) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i)
      if (mask >> i & 1) v.push_back(i);
    if (static_cast<long>(v.size()) > maxDim + 1) continue;
    double b = 0;
    bool ok = true;
    for (size_t i = 0; i < v.size() && ok; ++i)
      for (size_t j = 0; j < i && ok; ++j) {
        const double x = d[v[i]][v[j]];
        ok = x <= threshold && x != HUGE_VAL;  // an infinite distance is no edge
        b = std::max(b, x);
      }
    if (ok) all.push_back({v, b});
  }
  std::stable_sort(all.begin(), all.end(), [](const S& a, const S& b) {
    return a.birth != b.birth ? a.birth < b.birth : a.v.size() < b.v.size();
  });
  std::map<std::vector<int>, long> index;
  std::vector<reftest::Column<double>> cols;
  for (const S& s : all) {
    reftest::Column<double> c{s.birth, static_cast<long>(s.v.size()) - 1, {}};
    if (s.v.size() > 1)
      for (size_t i = 0; i < s.v.size(); ++i) {
        std::vector<int> f = s.v;
        f.erase(f.begin() + static_cast<long>(i));
        c.faces.push_back(index.at(f));
      }
    std::sort(c.faces.begin(), c.faces.end());
    index[s.v] = static_cast<long>(cols.size());
    cols.push_back(c);
  }
  return cols;
}

// The reference answer of a Rips run reporting H0 .. H(dim).
inline reftest::IntervalSets<double> ripsReference(const Matrix& d, long dim, double threshold) {
  reftest::Persistence<double> p = reftest::reduce(flagColumns(d, dim + 1, threshold));
  reftest::dropInfinite(p, dim + 1);
  return p.intervals;
}

// Every letter and the default path on the flag input: the reference's
// intervals, the same result files.
inline void checkFlag(const FlagInput<double>& f, const reftest::IntervalSets<double>& want, const std::string& what) {
  reftest::QuietCout quiet;
  std::ostringstream progress;
  const Diagram<double> fast = flagDiagram(f, EngineChoice::Fast, progress);
  EXPECT_TRUE(reftest::sameIntervals(reftest::intervalSets(fast), want)) << what << " default path";
  for (EngineChoice c : {EngineChoice::Alternate, EngineChoice::Skip, EngineChoice::Reduce, EngineChoice::Coreduce}) {
    const Diagram<double> d = flagDiagram(f, c, progress);
    EXPECT_TRUE(reftest::sameIntervals(reftest::intervalSets(d), want)) << what << " engine " << int(c);
    EXPECT_TRUE(reftest::sameFiles(d, fast)) << what << " engine " << int(c) << " vs default";
  }
}

inline std::string shortest(double v) {
  std::ostringstream s;
  s << std::setprecision(17) << v;
  return s.str();
}

// The grids' reference complex and the check of every path against it.
using reftest::Grid;
using reftest::gridColumns;

inline void checkGrid(const GridValues<double>& g, const reftest::IntervalSets<double>& want, const std::string& what) {
  reftest::checkGridPaths(g, want, what);
}

}  // namespace fmttest
