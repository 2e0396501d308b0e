/*
 * Draws small random complexes, asks the library for their persistence intervals with a chain for
 * each finite one, and tests those chains on a slow second model of the same complex. The
 * generators feed withCycles, which runs gradient, diagram and chain search in turn; its chains
 * then go to SimplexCheck, which decides by elimination whether a chain bounds at a given time.
 * The library calls take their field from the surrounding modulus scope while the model gets its
 * prime as an argument, so the two must agree. Each generator also returns its input as text for
 * the failure messages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/modulus.h"
#include "base/parallel.h"
#include "formats/off_mesh.h"
#include "persistence/cycle_text.h"
#include "persistence/result_writer.h"
#include "simplicial/flat_cycles.h"
#include "simplicial/flat_persistence.h"
#include "simplicial/owned_gradient.h"
#include "support/thread_counts.h"

using namespace morsehom;

namespace {

using Simplex = std::vector<std::uint32_t>;

// The complex again from the store's vertex rows and births alone (no facet
// rows, no gradient): boundaries by dropping a vertex, membership in the
// boundaries of the complex at a time by elimination over Z/2, or over Z/p
// with the incidence (-1)^i of the facet without vertex i.
class SimplexCheck {
 public:
  // Each row of level k becomes a map key as it stands. Facets are looked up by dropping one
  // vertex, so rows must keep one consistent vertex order and every facet must be present;
  // index.at below throws otherwise.
  explicit SimplexCheck(const FlatSimplices<double>& s) {
    for (std::size_t k = 0; k < s.levels.size(); ++k)
      for (std::size_t j = 0; j < s.count(k); ++j) {
        const std::uint32_t* r = s.vertsOf(k, j);
        born[Simplex(r, r + k + 1)] = s.levels[k].birth[j];
      }
  }
  bool present(const Simplex& x) const { return born.count(x) != 0; }
  double birth(const Simplex& x) const { return born.at(x); }

  // Keeps the facets met an odd number of times: edges {0,1} and {1,2} share vertex 1, which
  // cancels, leaving {0} and {2}. Lone vertices contribute nothing, so a chain of vertices has an
  // empty boundary here.
  static std::vector<Simplex> boundary(const std::vector<Simplex>& chain) {
    std::map<Simplex, int> odd;
    for (const Simplex& x : chain)
      if (x.size() > 1)
        for (std::size_t i = 0; i < x.size(); ++i) {
          Simplex f = x;
          f.erase(f.begin() + static_cast<long>(i));
          odd[f] ^= 1;
        }
    std::vector<Simplex> out;
    for (const auto& [f, o] : odd)
      if (o) out.push_back(f);
    return out;
  }

  // Whether z is the boundary of a chain of simplices of one dimension more
  // born at most at t (strictly before t when `before`).
  bool isBoundaryAt(const std::vector<Simplex>& z, double t, bool before) const {
    // Vertices per simplex, one more than the dimension. z must not be empty, and its simplices
    // must all have this size.
    const std::size_t k = z.front().size();
    std::map<Simplex, std::size_t> index;
    for (const auto& [x, b] : born)
      if (x.size() == k) index.emplace(x, index.size());
    using Row = std::vector<bool>;
    std::map<std::size_t, Row> basis;  // by lowest set place
    // Clears the first set place of v with the basis row keyed by that place. Such a row has
    // nothing set before its key, so the first set place only moves right and the loop ends.
    auto reduce = [&](Row& v) {
      for (;;) {
        const auto at = std::find(v.begin(), v.end(), true);
        if (at == v.end()) return;
        const auto b = basis.find(static_cast<std::size_t>(at - v.begin()));
        if (b == basis.end()) return;
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = v[i] != b->second[i];
      }
    };
    for (const auto& [x, b] : born) {
      if (x.size() != k + 1 || (before ? !(b < t) : !(b <= t))) continue;
      Row v(index.size(), false);
      for (const Simplex& f : boundary({x})) v[index.at(f)] = !v[index.at(f)];
      reduce(v);
      const auto at = std::find(v.begin(), v.end(), true);
      // A row reduced to zero depends on those already kept and adds nothing to the span.
      if (at != v.end()) basis.emplace(static_cast<std::size_t>(at - v.begin()), v);
    }
    Row v(index.size(), false);
    for (const Simplex& x : z) v[index.at(x)] = !v[index.at(x)];
    reduce(v);
    return std::find(v.begin(), v.end(), true) == v.end();
  }

  // A chain over Z/p: each simplex with its residue.
  using Terms = std::map<Simplex, std::uint32_t>;

  // Facet i gets l for even i and p - l for odd i, so l must not exceed p. The triangle {0,1,2}
  // with residue 1 modulo 3 gives {1,2}: 1, {0,2}: 2, {0,1}: 1. Unlike the Z/2 form, a lone vertex
  // yields the empty simplex.
  static Terms boundary(const Terms& chain, std::uint32_t p) {
    Terms sum;
    for (const auto& [x, l] : chain)
      for (std::size_t i = 0; i < x.size(); ++i) {
        Simplex f = x;
        f.erase(f.begin() + static_cast<long>(i));
        std::uint32_t& to = sum[f];
        to = (to + (i % 2 == 0 ? l : p - l)) % p;
      }
    Terms out;
    for (const auto& [f, l] : sum)
      if (l != 0) out.emplace(f, l);
    return out;
  }

  // isBoundaryAt over Z/p, by elimination on rows keyed by their least simplex.
  bool isBoundaryAt(const Terms& z, std::size_t k, double t, bool before, std::uint32_t p) const {
    std::map<Simplex, Terms> basis;
    // Fermat: a^(p - 2) inverts a modulo a prime p. For p = 7 and a = 3 the exponent 5 is binary
    // 101, giving 3 * 4 = 12 = 5, and 3 * 5 = 15 = 1.
    const auto inverse = [p](std::uint64_t a) {
      std::uint64_t r = 1;
      for (std::uint32_t e = p - 2; e > 0; e >>= 1, a = a * a % p)
        if (e & 1) r = r * a % p;
      return r;
    };
    auto reduce = [&](Terms& v) {
      for (;;) {
        if (v.empty()) return;
        const auto b = basis.find(v.begin()->first);
        if (b == basis.end()) return;
        // The factor that cancels v's leading residue. Modulo 5, with 3 in v and 2 in the row, the
        // inverse of 2 is 3 and q = 9 % 5 = 4, so the residue becomes (3 + 5 - 8 % 5) % 5 = 0.
        const std::uint64_t q = v.begin()->second * inverse(b->second.begin()->second) % p;
        for (const auto& [x, l] : b->second) {
          std::uint32_t& to = v[x];
          to = static_cast<std::uint32_t>((to + p - q * l % p) % p);
          // Zero entries must go, because v.begin() is read as the leading term and v.empty() as
          // the test for zero.
          if (to == 0) v.erase(x);
        }
      }
    };
    for (const auto& [x, b] : born) {
      // Here k is the dimension, not the vertex count as in the Z/2 form, so simplices of one
      // dimension more have k + 2 vertices.
      if (x.size() != k + 2 || (before ? !(b < t) : !(b <= t))) continue;
      Terms v = boundary({{x, 1}}, p);
      reduce(v);
      if (!v.empty()) basis.emplace(v.begin()->first, v);
    }
    Terms v = z;
    reduce(v);
    return v.empty();
  }

 private:
  std::map<Simplex, double> born;
};

// Few vertices and few births: many ties, classes in every dimension.
FlatSimplices<double> randomComplex(std::mt19937& rng, std::string& text) {
  TopSimplices<double> tops;
  // 4 to 8 vertices; the draws of four distinct vertices below could not end with fewer than four.
  tops.numVerts = 4 + rng() % 5;
  std::ostringstream s;
  for (std::uint32_t v = 0; v < tops.numVerts; ++v) {  // every vertex a top of its own, as readers make them
    const double b = static_cast<double>(rng() % 4);
    tops.add(&v, 1, b);
    s << v << ':' << b << ' ';
  }
  const int n = 3 + static_cast<int>(rng() % 14);
  for (int t = 0; t < n; ++t) {
    const std::size_t size = 2 + rng() % 3;
    std::vector<std::uint32_t> row;
    while (row.size() < size) {
      const std::uint32_t v = rng() % tops.numVerts;
      if (std::find(row.begin(), row.end(), v) == row.end()) row.push_back(v);
    }
    std::sort(row.begin(), row.end());
    const double b = static_cast<double>(rng() % 4);
    tops.add(row.data(), row.size(), b);
    for (std::uint32_t v : row) s << v << ',';
    s << ':' << b << ' ';
  }
  // hollow tetrahedra, some filled later: classes of H2
  for (int h = static_cast<int>(rng() % 3); h > 0; --h) {
    std::vector<std::uint32_t> q;
    while (q.size() < 4) {
      const std::uint32_t v = rng() % tops.numVerts;
      if (std::find(q.begin(), q.end(), v) == q.end()) q.push_back(v);
    }
    std::sort(q.begin(), q.end());
    // Leaving out corner 0 to 3 gives the four triangles, born at 0 to 2. drop = 4 matches no
    // corner, so the row is the whole tetrahedron, born at 2 to 4 and skipped about one time in
    // three.
    for (std::size_t drop = 0; drop < 5; ++drop) {
      std::vector<std::uint32_t> row;
      for (std::size_t i = 0; i < 4; ++i)
        if (i != drop) row.push_back(q[i]);
      const double b = drop == 4 ? static_cast<double>(2 + rng() % 3) : static_cast<double>(rng() % 3);
      if (drop == 4 && rng() % 3 == 0) continue;
      tops.add(row.data(), row.size(), b);
      for (std::uint32_t v : row) s << v << ',';
      s << ':' << b << ' ';
    }
  }
  text = s.str();
  tops.merge();
  FlatSimplices<double> c = buildFlatSimplices(tops);
  c.lowerBirthsFromTops();
  return c;
}

// A mesh of triangles (and some edges) on few vertices, values with ties.
FlatSimplices<double> randomMesh(std::mt19937& rng, std::string& text) {
  const unsigned nv = 4 + rng() % 6, nf = 2 + rng() % 12;
  std::ostringstream s;
  s << "OFF\n" << nv << ' ' << nf << " 0\n";
  for (unsigned v = 0; v < nv; ++v) s << v << " 0 0 " << rng() % 4 << '\n';
  for (unsigned f = 0; f < nf; ++f) {
    // About one face in four is an edge. Corners stay in the order drawn, so the reader also meets
    // unsorted rows.
    const unsigned corners = rng() % 4 == 0 ? 2 : 3;
    std::vector<unsigned> c;
    while (c.size() < corners) {
      const unsigned v = rng() % nv;
      if (std::find(c.begin(), c.end(), v) == c.end()) c.push_back(v);
    }
    s << corners;
    for (unsigned v : c) s << ' ' << v;
    s << '\n';
  }
  text = s.str();
  std::istringstream in(text);
  return readOffMesh(in);
}

// flatDiagram is handed src, which findFlatCycles then takes with the same s and g, so the calls
// must keep this order and share one gradient.
Diagram<double> withCycles(const FlatSimplices<double>& s, std::size_t most, bool located) {
  OwnedGradient g = ownedGradient(s);
  CycleSources src;
  Diagram<double> d = flatDiagram(s, g, located, &src);
  findFlatCycles(d, src, most, s, g);
  return d;
}

// The marker line before each dimension makes a chain that moves to another dimension change the
// text.
std::string cycleFiles(const Diagram<double>& d) {
  std::string all;
  for (long k = 0; k <= d.topDim; ++k) all += "--\n" + cycleFileText(d, k, ResultForm(), "-1");
  return all;
}

}  // namespace

// Every written chain, checked on the complex built again from the vertex
// rows: k-simplices all in the complex at the birth, zero boundary, not a
// boundary just before the death and one at the death; the intervals those
// of a run without cycles, with locations or without; the same bytes at every thread count; --cycles K
// the lines of a run asking for all that K picks.
TEST(FlatCycles, EveryCycleIsBornAndDiesWithItsInterval) {
  std::mt19937 rng(8128);
  // Counts by dimension, with 3 and above in the last slot.
  std::size_t checked[4] = {0, 0, 0, 0}, checkedZp[4] = {0, 0, 0, 0};
  const std::uint32_t oddPrimes[] = {3, 5, 7};
  for (int trial = 0; trial < 400; ++trial) {
    std::string text;
    const FlatSimplices<double> s = trial % 2 == 0 ? randomComplex(rng, text) : randomMesh(rng, text);
    for (const std::uint32_t p : {2u, oddPrimes[trial % 3]}) {
      // The library calls below take no modulus, so the scope must be open before the first of
      // them.
      const ModulusScope field(p);
      OwnedGradient pg = ownedGradient(s);
      const bool located = trial % 3 == 1;  // locations order the intervals of one birth and death
      const Diagram<double> plain = flatDiagram(s, pg, located);
      const Diagram<double> d = withCycles(s, SIZE_MAX, located);
      ASSERT_TRUE(d.withCycles);
      ASSERT_EQ(plain.topDim, d.topDim) << text;
      for (long k = 0; k <= d.topDim; ++k) EXPECT_EQ(intervalFileText(plain, k), intervalFileText(d, k)) << text;
      const SimplexCheck check(s);
      for (std::size_t k = 0; k < d.intervals.size(); ++k) {
        std::size_t finite = 0;
        for (const auto& iv : d.intervals[k]) finite += iv.finite;
        // One chain for each finite interval and none for the infinite ones, which have no death
        // to test.
        ASSERT_EQ(d.cycles[k].size(), finite) << "dim " << k << ' ' << text;
        for (const auto& c : d.cycles[k]) {
          const auto& iv = d.intervals[k][c.interval];
          ASSERT_TRUE(iv.finite);
          std::vector<Simplex> z;
          // cells is flat, k + 1 vertices to a simplex: for k = 1 the numbers 0 1 1 2 0 2 are
          // three edges.
          for (std::size_t at = 0; at < c.cells.size(); at += k + 1) {
            z.emplace_back(c.cells.begin() + static_cast<long>(at), c.cells.begin() + static_cast<long>(at + k + 1));
            ASSERT_TRUE(check.present(z.back()) && check.birth(z.back()) <= iv.birth)
                << "dim " << k << " simplex born after " << iv.birth << ' ' << text;
          }
          ASSERT_FALSE(z.empty()) << text;
          if (p != 2) {
            ASSERT_EQ(c.coefs.size(), z.size()) << text;
            SimplexCheck::Terms t;
            for (std::size_t i = 0; i < z.size(); ++i) {
              ASSERT_TRUE(c.coefs[i] >= 1 && c.coefs[i] < p) << c.coefs[i] << " mod " << p;
              t[z[i]] = c.coefs[i];
            }
            // A 0-cycle must be two vertices with opposite residues, such as 2 and 3 modulo 5; in
            // higher dimensions the signed facets must cancel.
            EXPECT_TRUE(k == 0 ? z.size() == 2 && (c.coefs[0] + c.coefs[1]) % p == 0
                               : SimplexCheck::boundary(t, p).empty())
                << "dim " << k << " mod " << p << ' ' << text;
            // This check and the next pin the death from both sides: simplices born exactly at
            // iv.death are left out here and let in there.
            EXPECT_FALSE(check.isBoundaryAt(t, k, iv.death, true, p))
                << "dim " << k << " mod " << p << " [" << iv.birth << ", " << iv.death << ") dies early " << text;
            EXPECT_TRUE(check.isBoundaryAt(t, k, iv.death, false, p))
                << "dim " << k << " mod " << p << " [" << iv.birth << ", " << iv.death << ") lives on " << text;
            ++checkedZp[std::min<std::size_t>(k, 3)];
            continue;
          }
          EXPECT_TRUE(c.coefs.empty()) << "Z/2 writes no coefficients";
          EXPECT_TRUE(SimplexCheck::boundary(z).empty() || k == 0) << "dim " << k << ' ' << text;
          if (k == 0) {
            EXPECT_EQ(z.size(), 2u) << text;  // a 0-cycle of reduced homology: an even count
          }
          EXPECT_FALSE(check.isBoundaryAt(z, iv.death, true))
              << "dim " << k << " [" << iv.birth << ", " << iv.death << ") dies early " << text;
          EXPECT_TRUE(check.isBoundaryAt(z, iv.death, false))
              << "dim " << k << " [" << iv.birth << ", " << iv.death << ") lives on " << text;
          ++checked[std::min<std::size_t>(k, 3)];
        }
      }
      // Only every fourth trial, since each thread count repeats the whole computation.
      if (trial % 4 == 0)
        for (unsigned n : reftest::kThreadCounts) {
          ThreadCountScope scope(n, reftest::kSmallGrain);
          EXPECT_EQ(cycleFiles(withCycles(s, SIZE_MAX, located)), cycleFiles(d)) << n << " threads " << text;
        }
      for (const std::size_t most : {std::size_t(1), std::size_t(2)}) {
        const Diagram<double> few = withCycles(s, most, located);
        for (std::size_t k = 0; k < d.intervals.size(); ++k) {
          // The expected text comes from the full run: for each picked interval, in the order
          // mostPersistent returns them, a copy of d is cut down to that one chain and written. A
          // pick without a chain in d adds nothing.
          std::string picked;
          for (const std::size_t i : mostPersistent(d.intervals[k], most))
            for (const auto& c : d.cycles[k])
              if (c.interval == i) {
                Diagram<double> one = d;
                one.cycles[k] = {c};
                picked += cycleFileText(one, static_cast<long>(k), ResultForm(), "-1");
              }
          EXPECT_EQ(cycleFileText(few, static_cast<long>(k), ResultForm(), "-1"), picked)
              << most << " mod " << p << ' ' << text;
        }
      }
    }
  }
  // Guards against generators that leave too little to check. Dimension 3 is not asked for, since
  // no simplex here has the five vertices needed to end such a class. Dimension 2 rests on
  // randomComplex alone, as the meshes hold no tetrahedra.
  for (int k = 0; k <= 2; ++k) {
    EXPECT_GE(checked[k], 20u) << "too few cycles of dimension " << k;
    EXPECT_GE(checkedZp[k], 20u) << "too few cycles over Z/p of dimension " << k;
  }
}
