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

// A grid as the test keeps it: values in GridValues order (first axis
// fastest), NaN for absent.
struct Grid {
  std::vector<long> extents;
  std::vector<double> values;
};

// The cubical complex of a grid, cells as per-axis vertex intervals
// [lo, lo + ext], enumerated from the top cubes (values on top cubes) or
// from the vertices (values on vertices).
inline std::vector<reftest::Column<double>> gridColumns(const Grid& g, bool onVertices) {
  const size_t axes = g.extents.size();
  using Key = std::vector<int>;  // lo_0, ext_0, lo_1, ext_1, ...
  std::map<Key, double> birth;
  long count = 1;
  for (long e : g.extents) count *= e;
  auto coords = [&](long p) {
    std::vector<int> x(axes);
    for (size_t i = 0; i < axes; ++i) {
      x[i] = static_cast<int>(p % g.extents[i]);
      p /= g.extents[i];
    }
    return x;
  };
  if (!onVertices) {
    for (long p = 0; p < count; ++p) {
      if (std::isnan(g.values[p])) continue;
      const std::vector<int> x = coords(p);
      // every face of the cube [x, x+1]^axes: per axis lo or hi vertex, or both
      for (long m = 0; m < std::pow(3, axes); ++m) {
        Key k;
        long r = m;
        for (size_t i = 0; i < axes; ++i) {
          const int c = static_cast<int>(r % 3);
          r /= 3;
          k.push_back(x[i] + (c == 1 ? 1 : 0));
          k.push_back(c == 2 ? 1 : 0);
        }
        auto it = birth.find(k);
        if (it == birth.end() || g.values[p] < it->second) birth[k] = g.values[p];
      }
    }
  } else {
    auto value = [&](const std::vector<int>& x) {
      long p = 0, place = 1;
      for (size_t i = 0; i < axes; ++i) {
        if (x[i] < 0 || x[i] >= g.extents[i]) return std::nan("");
        p += x[i] * place;
        place *= g.extents[i];
      }
      return g.values[p];
    };
    for (long p = 0; p < count; ++p) {
      const std::vector<int> x = coords(p);
      for (long s = 0; s < (1L << axes); ++s) {
        double b = -HUGE_VAL;
        bool ok = true;
        for (long corner = 0; corner < (1L << axes) && ok; ++corner) {
          if ((corner & ~s) != 0) continue;
          std::vector<int> y = x;
          for (size_t i = 0; i < axes; ++i) y[i] += (corner >> i) & 1;
          const double v = value(y);
          ok = !std::isnan(v);
          b = std::max(b, v);
        }
        if (!ok) continue;
        Key k;
        for (size_t i = 0; i < axes; ++i) {
          k.push_back(x[i]);
          k.push_back((s >> i) & 1);
        }
        birth[k] = b;
      }
    }
  }
  struct C {
    Key k;
    double b;
    long dim;
  };
  std::vector<C> cells;
  for (const auto& e : birth) {
    long dim = 0;
    for (size_t i = 0; i < axes; ++i) dim += e.first[2 * i + 1];
    cells.push_back({e.first, e.second, dim});
  }
  std::stable_sort(cells.begin(), cells.end(),
                   [](const C& a, const C& b) { return a.b != b.b ? a.b < b.b : a.dim < b.dim; });
  std::map<Key, long> index;
  std::vector<reftest::Column<double>> cols;
  for (const C& c : cells) {
    reftest::Column<double> col{c.b, c.dim, {}};
    for (size_t i = 0; i < axes; ++i) {
      if (c.k[2 * i + 1] == 0) continue;
      for (int side = 0; side < 2; ++side) {
        Key f = c.k;
        f[2 * i] += side;
        f[2 * i + 1] = 0;
        col.faces.push_back(index.at(f));
      }
    }
    std::sort(col.faces.begin(), col.faces.end());
    index[c.k] = static_cast<long>(cols.size());
    cols.push_back(col);
  }
  return cols;
}

inline void checkGrid(const GridValues<double>& g, const reftest::IntervalSets<double>& want, const std::string& what) {
  reftest::QuietCout quiet;
  std::ostringstream progress;
  const Diagram<double> fast = arrayDiagram(g, EngineChoice::Fast, progress);
  EXPECT_TRUE(reftest::sameIntervals(reftest::intervalSets(fast), want)) << what << " default path";
  for (EngineChoice c : {EngineChoice::Alternate, EngineChoice::Skip, EngineChoice::Reduce, EngineChoice::Coreduce}) {
    const Diagram<double> d = arrayDiagram(g, c, progress);
    EXPECT_TRUE(reftest::sameIntervals(reftest::intervalSets(d), want)) << what << " engine " << int(c);
    EXPECT_TRUE(reftest::sameFiles(d, fast)) << what << " engine " << int(c) << " vs default";
  }
}

}  // namespace fmttest
