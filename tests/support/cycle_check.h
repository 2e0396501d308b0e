#pragma once
// An independent check of a written cycle on a small grid: the doubled
// lattice built again from the values alone (no gradient, no Morse
// complex), each cell born as the grid's rule says, and membership in the
// boundaries of the complex at a time decided by elimination over Z/2, or
// over Z/p with the cubical signs (the face across axis a has (-1)^(the
// cell's extent axes before a), negated at the low end). Along an axis
// that wraps (bit a of `wrap`) the lattice has 2e positions, the last
// cells' upper faces at position 0.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/grid_values.h"

namespace reftest {

class LatticeCheck {
 public:
  explicit LatticeCheck(const morsehom::GridValues<double>& g, unsigned wrap = 0)
      : axes(static_cast<int>(g.extents.size())), wraps_(wrap) {
    for (int a = 0; a < axes; ++a) {
      const long e = g.extents[static_cast<std::size_t>(a)];
      size.push_back(wraps(a) ? 2 * e : g.onVertices ? 2 * e - 1 : 2 * e + 1);
    }
    cells = 1;
    for (long s : size) cells *= static_cast<std::size_t>(s);
    born.assign(cells, NAN);
    for (std::size_t c = 0; c < cells; ++c) born[c] = birthOf(g, coords(c), wrap);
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
  std::size_t cellCount() const { return cells; }
  std::vector<std::uint64_t> coordinatesOf(std::size_t c) const { return coords(c); }

  // The faces of cell c (one step down on each axis it extends along).
  std::vector<std::size_t> faces(std::size_t c) const {
    std::vector<std::size_t> f;
    for (const auto& [face, sign] : signedFaces(c)) f.push_back(face);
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
  // The reduced boundaries of one time are kept for the next chain asked
  // about at it, as over Z/p below.
  bool isBoundaryAt(const std::vector<std::size_t>& z, int k, double t, bool before) const {
    const std::size_t words = (cells + 63) / 64;
    const auto key = std::make_tuple(k, t, before);
    auto it = bitBases.find(key);
    if (it == bitBases.end()) {
      BitBasis b;
      b.withLow.assign(cells, SIZE_MAX);
      for (std::size_t c = 0; c < cells; ++c) {
        if (dimOf(c) != k + 1 || !present(c)) continue;
        if (before ? !(born[c] < t) : !(born[c] <= t)) continue;
        std::vector<std::uint64_t> v(words, 0);
        for (std::size_t f : faces(c)) v[f / 64] ^= std::uint64_t(1) << (f % 64);
        reduceBits(v, b);
        const std::size_t low = lowest(v);
        if (low == SIZE_MAX) continue;
        b.withLow[low] = b.rows.size();
        b.rows.push_back(v);
      }
      it = bitBases.emplace(key, std::move(b)).first;
    }
    std::vector<std::uint64_t> v(words, 0);
    for (std::size_t c : z) v[c / 64] ^= std::uint64_t(1) << (c % 64);
    reduceBits(v, it->second);
    return lowest(v) == SIZE_MAX;
  }

  // A chain over Z/p: cells with residues in [1, p), each cell once.
  using Terms = std::vector<std::pair<std::size_t, std::uint32_t>>;

  // The faces of cell c with their incidences, +1 or -1.
  std::vector<std::pair<std::size_t, int>> signedFaces(std::size_t c) const {
    std::vector<std::pair<std::size_t, int>> f;
    std::vector<std::uint64_t> x = coords(c);
    int sign = 1;
    for (int a = 0; a < axes; ++a)
      if (x[a] & 1) {
        const std::uint64_t at = x[a];
        x[a] = at - 1;
        f.emplace_back(cellAt(x), -sign);
        x[a] = at + 1 == static_cast<std::uint64_t>(size[a]) ? 0 : at + 1;  // only a wrapped axis ends on a cell
        f.emplace_back(cellAt(x), sign);
        x[a] = at;
        sign = -sign;
      }
    return f;
  }

  // The boundary of a chain over Z/p: the faces whose residues do not cancel.
  Terms boundary(const Terms& chain, std::uint32_t p) const {
    std::map<std::size_t, std::uint32_t> sum;
    for (const auto& [c, l] : chain)
      for (const auto& [f, s] : signedFaces(c)) sum[f] = (sum[f] + (s > 0 ? l : p - l)) % p;
    Terms out;
    for (const auto& [f, l] : sum)
      if (l != 0) out.emplace_back(f, l);
    return out;
  }

  // isBoundaryAt over Z/p; the reduced boundaries of one time are kept for
  // the next chain asked about at it.
  bool isBoundaryAt(const Terms& z, int k, double t, bool before, std::uint32_t p) const {
    const auto key = std::make_tuple(k, t, before, p);
    auto it = bases.find(key);
    if (it == bases.end()) {
      Basis b;
      for (std::size_t c = 0; c < cells; ++c) {
        if (dimOf(c) != k + 1 || !present(c)) continue;
        if (before ? !(born[c] < t) : !(born[c] <= t)) continue;
        Terms v;
        std::map<std::size_t, std::uint32_t> sum;  // a loop of one cube meets one face twice
        for (const auto& [f, s] : signedFaces(c)) sum[f] = (sum[f] + (s > 0 ? 1u : p - 1)) % p;
        for (const auto& [f, l] : sum)
          if (l != 0) v.emplace_back(f, l);
        reduceModP(v, b, p);
        if (!v.empty()) b.emplace(v.front().first, v);
      }
      it = bases.emplace(key, std::move(b)).first;
    }
    Terms v = z;
    std::sort(v.begin(), v.end());
    reduceModP(v, it->second, p);
    return v.empty();
  }

  int axes;

 private:
  bool wraps(int a) const { return ((wraps_ >> a) & 1) != 0; }
  unsigned wraps_;
  using Basis = std::map<std::size_t, Terms>;  // reduced rows by their first cell
  mutable std::map<std::tuple<int, double, bool, std::uint32_t>, Basis> bases;
  struct BitBasis {
    std::vector<std::vector<std::uint64_t>> rows;  // reduced, each by its lowest set bit
    std::vector<std::size_t> withLow;              // per cell, the row whose lowest bit it is
  };
  mutable std::map<std::tuple<int, double, bool>, BitBasis> bitBases;

  static void reduceBits(std::vector<std::uint64_t>& v, const BitBasis& b) {
    for (;;) {
      const std::size_t low = lowest(v);
      if (low == SIZE_MAX || b.withLow[low] == SIZE_MAX) return;
      const std::vector<std::uint64_t>& r = b.rows[b.withLow[low]];
      for (std::size_t w = 0; w < v.size(); ++w) v[w] ^= r[w];
    }
  }

  static std::uint32_t inverse(std::uint32_t a, std::uint32_t p) {  // a^(p-2)
    std::uint64_t r = 1, b = a;
    for (std::uint32_t e = p - 2; e > 0; e >>= 1, b = b * b % p)
      if (e & 1) r = r * b % p;
    return static_cast<std::uint32_t>(r);
  }
  // v less multiples of the basis rows until its first cell starts none.
  static void reduceModP(Terms& v, const Basis& b, std::uint32_t p) {
    for (;;) {
      if (v.empty()) return;
      const auto at = b.find(v.front().first);
      if (at == b.end()) return;
      const Terms& r = at->second;
      const std::uint64_t q = std::uint64_t(v.front().second) * inverse(r.front().second, p) % p;
      Terms out;
      std::size_t i = 0, j = 0;
      while (i < v.size() || j < r.size()) {
        if (j == r.size() || (i < v.size() && v[i].first < r[j].first)) {
          out.push_back(v[i++]);
        } else {
          const std::uint32_t minus = static_cast<std::uint32_t>((p - q * r[j].second % p) % p);
          if (i < v.size() && v[i].first == r[j].first) {
            const std::uint32_t x = (v[i].second + minus) % p;
            if (x != 0) out.emplace_back(v[i].first, x);
            ++i;
          } else if (minus != 0) {
            out.emplace_back(r[j].first, minus);
          }
          ++j;
        }
      }
      v.swap(out);
    }
  }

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
  // Along a wrapped axis the neighbours are taken modulo the extent.
  static double birthOf(const morsehom::GridValues<double>& g, const std::vector<std::uint64_t>& x, unsigned wrap) {
    const std::size_t n = g.extents.size();
    std::vector<std::vector<long>> choice(n);
    for (std::size_t a = 0; a < n; ++a) {
      const long h = static_cast<long>(x[a] / 2), e = g.extents[a];
      const bool w = ((wrap >> a) & 1) != 0;
      if (g.onVertices) {
        choice[a] = (x[a] & 1) ? std::vector<long>{h, w ? (h + 1) % e : h + 1} : std::vector<long>{h};
      } else if (x[a] & 1) {
        choice[a] = {h};
      } else {
        if (h >= 1 || w) choice[a].push_back(h >= 1 ? h - 1 : e - 1);
        if (h < e) choice[a].push_back(h);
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
