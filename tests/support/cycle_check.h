#pragma once
// An independent check of a written cycle on a small grid: the doubled
// lattice built again from the values alone (no gradient, no Morse
// complex), each cell born as the grid's rule says, and membership in the
// boundaries of the complex at a time decided by elimination over Z/2.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/grid_values.h"

namespace reftest {

class LatticeCheck {
 public:
  explicit LatticeCheck(const morsehom::GridValues<double>& g) : axes(static_cast<int>(g.extents.size())) {
    for (long e : g.extents) size.push_back(g.onVertices ? 2 * e - 1 : 2 * e + 1);
    cells = 1;
    for (long s : size) cells *= static_cast<std::size_t>(s);
    born.assign(cells, NAN);
    for (std::size_t c = 0; c < cells; ++c) born[c] = birthOf(g, coords(c));
  }

  std::size_t cellAt(const std::vector<std::uint64_t>& x) const {
    std::size_t c = 0, m = 1;
    for (int a = 0; a < axes; ++a) {
      c += static_cast<std::size_t>(x[a]) * m;
      m *= static_cast<std::size_t>(size[a]);
    }
    return c;
  }
  bool inside(const std::vector<std::uint64_t>& x) const {
    for (int a = 0; a < axes; ++a)
      if (x[a] >= static_cast<std::uint64_t>(size[a])) return false;
    return true;
  }
  int dimOf(std::size_t c) const {
    int k = 0;
    for (std::uint64_t v : coords(c)) k += static_cast<int>(v & 1);
    return k;
  }
  bool present(std::size_t c) const { return !std::isnan(born[c]); }
  double birth(std::size_t c) const { return born[c]; }

  // The faces of cell c (one step down on each axis it extends along).
  std::vector<std::size_t> faces(std::size_t c) const {
    std::vector<std::size_t> f;
    std::vector<std::uint64_t> x = coords(c);
    for (int a = 0; a < axes; ++a)
      if (x[a] & 1) {
        x[a] -= 1;
        f.push_back(cellAt(x));
        x[a] += 2;
        f.push_back(cellAt(x));
        x[a] -= 1;
      }
    return f;
  }

  // The boundary of a chain over Z/2, as cells with an odd count.
  std::vector<std::size_t> boundary(const std::vector<std::size_t>& chain) const {
    std::vector<char> odd(cells, 0);
    for (std::size_t c : chain)
      for (std::size_t f : faces(c)) odd[f] ^= 1;
    std::vector<std::size_t> out;
    for (std::size_t c = 0; c < cells; ++c)
      if (odd[c]) out.push_back(c);
    return out;
  }

  // Whether the k-chain z is the boundary of a chain of (k+1)-cells born at
  // most at t (strictly before t when `before`).
  bool isBoundaryAt(const std::vector<std::size_t>& z, int k, double t, bool before) const {
    const std::size_t words = (cells + 63) / 64;
    std::vector<std::vector<std::uint64_t>> basis;  // reduced, each by its lowest set bit
    std::vector<std::size_t> withLow(cells, SIZE_MAX);
    auto reduce = [&](std::vector<std::uint64_t>& v) {
      for (;;) {
        const std::size_t low = lowest(v);
        if (low == SIZE_MAX || withLow[low] == SIZE_MAX) return;
        const std::vector<std::uint64_t>& b = basis[withLow[low]];
        for (std::size_t w = 0; w < words; ++w) v[w] ^= b[w];
      }
    };
    for (std::size_t c = 0; c < cells; ++c) {
      if (dimOf(c) != k + 1 || !present(c)) continue;
      if (before ? !(born[c] < t) : !(born[c] <= t)) continue;
      std::vector<std::uint64_t> v(words, 0);
      for (std::size_t f : faces(c)) v[f / 64] ^= std::uint64_t(1) << (f % 64);
      reduce(v);
      const std::size_t low = lowest(v);
      if (low == SIZE_MAX) continue;
      withLow[low] = basis.size();
      basis.push_back(v);
    }
    std::vector<std::uint64_t> v(words, 0);
    for (std::size_t c : z) v[c / 64] ^= std::uint64_t(1) << (c % 64);
    reduce(v);
    return lowest(v) == SIZE_MAX;
  }

  int axes;

 private:
  std::vector<std::uint64_t> coords(std::size_t c) const {
    std::vector<std::uint64_t> x(static_cast<std::size_t>(axes));
    for (int a = 0; a < axes; ++a) {
      x[a] = c % static_cast<std::size_t>(size[a]);
      c /= static_cast<std::size_t>(size[a]);
    }
    return x;
  }
  static std::size_t lowest(const std::vector<std::uint64_t>& v) {
    for (std::size_t w = 0; w < v.size(); ++w)
      if (v[w] != 0)
        for (int b = 0; b < 64; ++b)
          if (v[w] >> b & 1) return w * 64 + static_cast<std::size_t>(b);
    return SIZE_MAX;
  }
  // Top cubes: the least value of the present cubes the cell lies in.
  // Vertices: the largest of its vertices, absent with any of them.
  static double birthOf(const morsehom::GridValues<double>& g, const std::vector<std::uint64_t>& x) {
    const std::size_t n = g.extents.size();
    std::vector<std::vector<long>> choice(n);
    for (std::size_t a = 0; a < n; ++a) {
      const long h = static_cast<long>(x[a] / 2);
      if (g.onVertices) {
        choice[a] = (x[a] & 1) ? std::vector<long>{h, h + 1} : std::vector<long>{h};
      } else if (x[a] & 1) {
        choice[a] = {h};
      } else {
        if (h >= 1) choice[a].push_back(h - 1);
        if (h < g.extents[a]) choice[a].push_back(h);
      }
    }
    double best = NAN;
    std::vector<std::size_t> pick(n, 0);
    for (;;) {
      std::size_t slot = 0, m = 1;
      for (std::size_t a = 0; a < n; ++a) {
        slot += static_cast<std::size_t>(choice[a][pick[a]]) * m;
        m *= static_cast<std::size_t>(g.extents[a]);
      }
      const double v = g.values[slot];
      const bool absent = std::isnan(v) || (!g.present.empty() && g.present[slot] == 0);
      if (g.onVertices) {
        if (absent) return NAN;
        if (std::isnan(best) || v > best) best = v;
      } else if (!absent && (std::isnan(best) || v < best)) {
        best = v;
      }
      std::size_t a = 0;
      while (a < n && ++pick[a] == choice[a].size()) pick[a++] = 0;
      if (a == n) break;
    }
    return best;
  }

  std::vector<long> size;
  std::size_t cells = 0;
  std::vector<double> born;
};

}  // namespace reftest
