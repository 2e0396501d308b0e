#pragma once
// The cubical complex of a small grid, built cell by cell as reference
// columns: values on top cubes (a face born at the least of its cofaces) or
// on vertices (a cell at the largest of its vertices); NaN absent. A
// superlevel run takes the largest cofaces and the least vertices instead,
// and orders by decreasing value: its column births are the values negated,
// as the program keeps them. Cells born after a threshold are left out.
// Along a periodic axis vertex e is vertex 0: the last cubes meet the first.
#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/format_paths.h"
#include "support/pipeline.h"
#include "support/reference_persistence.h"

namespace reftest {

struct GridLimitsRef {
  bool superlevel = false;
  bool cut = false;  // cells born after `threshold` are left out
  double threshold = 0;
  unsigned periodic = 0;  // bit i: axis i wraps
};

// A grid as the test keeps it: values in GridValues order (first axis
// fastest), NaN for absent.
struct Grid {
  std::vector<long> extents;
  std::vector<double> values;
};

// The cubical complex of a grid, cells as per-axis vertex intervals
// [lo, lo + ext], enumerated from the top cubes (values on top cubes) or
// from the vertices (values on vertices).
inline std::vector<Column<double>> gridColumns(const Grid& g, bool onVertices, const GridLimitsRef& lim = GridLimitsRef()) {
  const size_t axes = g.extents.size();
  using Key = std::vector<int>;  // lo_0, ext_0, lo_1, ext_1, ...
  std::map<Key, double> birth;
  auto wrap = [&](size_t i, int lo) {
    return ((lim.periodic >> i) & 1) != 0 && lo == g.extents[i] ? 0 : lo;
  };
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
          k.push_back(wrap(i, x[i] + (c == 1 ? 1 : 0)));
          k.push_back(c == 2 ? 1 : 0);
        }
        auto it = birth.find(k);
        if (it == birth.end() || (lim.superlevel ? it->second < g.values[p] : g.values[p] < it->second))
          birth[k] = g.values[p];
      }
    }
  } else {
    auto value = [&](const std::vector<int>& x) {
      long p = 0, place = 1;
      for (size_t i = 0; i < axes; ++i) {
        const int xi = wrap(i, x[i]);
        if (xi < 0 || xi >= g.extents[i]) return std::nan("");
        p += xi * place;
        place *= g.extents[i];
      }
      return g.values[p];
    };
    for (long p = 0; p < count; ++p) {
      const std::vector<int> x = coords(p);
      for (long s = 0; s < (1L << axes); ++s) {
        double b = lim.superlevel ? HUGE_VAL : -HUGE_VAL;
        bool ok = true;
        for (long corner = 0; corner < (1L << axes) && ok; ++corner) {
          if ((corner & ~s) != 0) continue;
          std::vector<int> y = x;
          for (size_t i = 0; i < axes; ++i) y[i] += (corner >> i) & 1;
          const double v = value(y);
          ok = !std::isnan(v);
          b = lim.superlevel ? std::min(b, v) : std::max(b, v);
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
    if (lim.cut && (lim.superlevel ? e.second < lim.threshold : lim.threshold < e.second)) continue;  // born after T
    long dim = 0;
    for (size_t i = 0; i < axes; ++i) dim += e.first[2 * i + 1];
    cells.push_back({e.first, lim.superlevel ? -e.second : e.second, dim});
  }
  std::stable_sort(cells.begin(), cells.end(),
                   [](const C& a, const C& b) { return a.b != b.b ? a.b < b.b : a.dim < b.dim; });
  std::map<Key, long> index;
  std::vector<Column<double>> cols;
  for (const C& c : cells) {
    Column<double> col{c.b, c.dim, {}};
    for (size_t i = 0; i < axes; ++i) {
      if (c.k[2 * i + 1] == 0) continue;
      for (int side = 0; side < 2; ++side) {
        Key f = c.k;
        f[2 * i] = wrap(i, f[2 * i] + side);
        f[2 * i + 1] = 0;
        col.faces.push_back(index.at(f));
      }
    }
    std::sort(col.faces.begin(), col.faces.end());
    // a loop around an axis of one cube: its two ends cancel
    for (size_t j = 0; j + 1 < col.faces.size();)
      if (col.faces[j] == col.faces[j + 1])
        col.faces.erase(col.faces.begin() + static_cast<long>(j), col.faces.begin() + static_cast<long>(j) + 2);
      else
        ++j;
    index[c.k] = static_cast<long>(cols.size());
    cols.push_back(col);
  }
  return cols;
}

// The default path and every engine letter give the reference's intervals
// and the same files (`periodic`: the axes that wrap).
inline void checkGridPaths(const morsehom::GridValues<double>& g, const IntervalSets<double>& want,
                           const std::string& what, unsigned periodic = 0) {
  using namespace morsehom;
  QuietCout quiet;
  std::ostringstream progress;
  const Diagram<double> fast = arrayDiagram(g, EngineChoice::Fast, progress, periodic);
  EXPECT_TRUE(sameIntervals(intervalSets(fast), want)) << what << " default path";
  for (EngineChoice c : {EngineChoice::Alternate, EngineChoice::Skip, EngineChoice::Reduce, EngineChoice::Coreduce}) {
    const Diagram<double> d = arrayDiagram(g, c, progress, periodic);
    EXPECT_TRUE(sameIntervals(intervalSets(d), want)) << what << " engine " << int(c);
    EXPECT_TRUE(sameFiles(d, fast)) << what << " engine " << int(c) << " vs default";
  }
}

}  // namespace reftest
