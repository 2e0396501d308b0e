#pragma once
// A simplicial complex in flat arrays: per dimension k, the simplices as
// sorted rows of k + 1 dense 32-bit vertex ids (lexicographic order, each
// simplex once), their births, and their facets as rows of k + 1 indices
// into dimension k - 1 (entry i: the facet without vertex i). Coboundaries
// are one transpose of a boundary level, made on demand. No object per
// simplex.
//
// Bytes per simplex of dimension k: 8 (k + 1) for the vertex and facet rows
// plus sizeof(BT) for the birth (a tetrahedron 36, a triangle 28, an edge 20,
// a vertex 8 with int births), and 4 bytes per vertex for each level's row
// index. While a level is made, its candidate rows take 8 bytes each twice
// (the radix sort's two buffers), or 4 (k + 1) + 8 where a row does not fit
// 64 bits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

#include "base/combinatorics.h"
#include "base/memory_budget.h"
#include "base/memory_error.h"
#include "base/parallel.h"
#include "base/work_meter.h"
#include "simplicial/distinct_keys.h"
#include "simplicial/vertex_tuples.h"

namespace morsehom {

// The top simplices a reader found: rows of sorted distinct vertex ids, kept
// by vertex count, with a birth each.
template <class BT>
struct TopSimplices {
  std::uint32_t numVerts = 0;
  std::vector<std::vector<std::uint32_t>> rows;  // [n]: rows of n vertices
  std::vector<std::vector<BT>> births;           // [n]: one per row

  void add(const std::uint32_t* t, std::size_t n, const BT& b) {
    if (rows.size() <= n) {
      rows.resize(n + 1);
      births.resize(n + 1);
    }
    rows[n].insert(rows[n].end(), t, t + n);
    births[n].push_back(b);
  }
  std::size_t count() const {
    std::size_t c = 0;
    for (const auto& b : births) c += b.size();
    return c;
  }

  // Equal rows become one, with the least of their births.
  void merge() {
    for (std::size_t n = 1; n < rows.size(); ++n) {
      if (births[n].size() < 2) continue;
      TupleGroups g = groupTuples(rows[n], n, numVerts, true);
      std::vector<BT> least(g.groupStart.size() - 1);
      for (std::size_t k = 0; k + 1 < g.groupStart.size(); ++k) {
        BT b = births[n][g.order[g.groupStart[k]]];
        for (std::size_t i = g.groupStart[k] + 1; i < g.groupStart[k + 1]; ++i)
          b = std::min(b, births[n][g.order[i]]);
        least[k] = b;
      }
      rows[n] = std::move(g.rows);
      births[n] = std::move(least);
    }
  }

  // The skeleton of dimension cap: a row of more than cap + 1 vertices gives
  // way to its faces of cap + 1 vertices, each with the row's birth.
  void capAt(std::size_t maxVerts) {
    if (rows.size() <= maxVerts + 1) return;
    std::vector<std::uint32_t> buf;
    std::vector<std::size_t> pos;
    for (std::size_t n = maxVerts + 1; n < rows.size(); ++n) {
      for (std::size_t r = 0; r < births[n].size(); ++r) {
        const BT b = births[n][r];
        forEachSubset(rows[n].data() + r * n, n, maxVerts, buf, pos,
                      [&](const std::uint32_t* s) { add(s, maxVerts, b); });
      }
    }
    rows.resize(maxVerts + 1);
    births.resize(maxVerts + 1);
    merge();
  }
};

// What a flat complex with these tops plans to hold at most, through the
// whole run; throws MemoryBudgetExceeded when it cannot fit, before anything
// is built. Counted per face of every top, so shared faces are counted more
// than once: an upper bound.
template <class BT>
std::uint64_t planFlatCells(const TopSimplices<BT>& tops, std::uint64_t maxVerts) {
  // A cell of j vertices: its row of vertices and of facets (4 bytes each
  // a vertex), its birth, its share of the sort buffers and of the gradient.
  // Wide cells are most of a complex of high dimension: the rows grow with
  // the dimension, and the plan must grow with them.
  constexpr std::uint64_t kBytesPerCell = 40 + sizeof(BT), kBytesPerVertex = 8;
  std::uint64_t cells = 0, bytes = 0;
  for (std::size_t n = 1; n < tops.births.size(); ++n) {
    const std::uint64_t count = tops.births[n].size();
    std::uint64_t add = 0, addBytes = 0;
    if (!mulFits(closureCells(n, maxVerts), count, add)) add = UINT64_MAX;
    if (!mulFits(closureBytes(n, maxVerts, kBytesPerCell, kBytesPerVertex), count, addBytes)) addBytes = UINT64_MAX;
    cells = cells > UINT64_MAX - add ? UINT64_MAX : cells + add;
    bytes = bytes > UINT64_MAX - addBytes ? UINT64_MAX : bytes + addBytes;
  }
  // a row index per vertex on every level
  std::uint64_t index = 0;
  if (!mulFits(std::uint64_t(tops.numVerts) + 1, 4 * tops.births.size(), index) || !addFits(bytes, index, bytes))
    bytes = UINT64_MAX;
  if (cells >= std::numeric_limits<std::uint32_t>::max() || bytes > memoryBudgetBytes())
    throw MemoryBudgetExceeded(cells);
  return cells;
}

template <class BT>
class FlatSimplices {
 public:
  static constexpr std::uint32_t npos = std::numeric_limits<std::uint32_t>::max();

  struct Level {
    std::vector<std::uint32_t> verts;     // rows of k + 1 vertex ids, sorted
    std::vector<std::uint32_t> bd;        // rows of k + 1 facet indices (k >= 1)
    std::vector<BT> birth;
    std::vector<std::uint32_t> firstRow;  // rows starting with vertex v: [firstRow[v], firstRow[v + 1])
  };
  // A distinct top simplex of the input (after capping), by its cell.
  struct Top {
    std::uint32_t dim;
    std::uint32_t cell;
  };

  std::uint32_t numVerts = 0;
  std::vector<Level> levels;  // one per dimension 0 .. topDim()
  std::vector<Top> tops;      // in no particular order

  long topDim() const { return static_cast<long>(levels.size()) - 1; }
  std::size_t count(std::size_t k) const { return levels[k].birth.size(); }
  std::uint64_t totalCells() const {
    std::uint64_t n = 0;
    for (const Level& l : levels) n += l.birth.size();
    return n;
  }
  const std::uint32_t* vertsOf(std::size_t k, std::size_t j) const { return levels[k].verts.data() + j * (k + 1); }
  const std::uint32_t* facetsOf(std::size_t k, std::size_t j) const { return levels[k].bd.data() + j * (k + 1); }

  // The index of the simplex with these k + 1 sorted vertices, or npos.
  std::uint32_t find(std::size_t k, const std::uint32_t* t) const {
    if (k >= levels.size() || t[0] >= numVerts) return npos;
    if (k == 0) return t[0];
    const Level& l = levels[k];
    std::size_t lo = l.firstRow[t[0]], hi = l.firstRow[t[0] + 1];
    const std::size_t m = k + 1;
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      const std::uint32_t* r = l.verts.data() + mid * m;
      int c = 0;
      for (std::size_t i = 1; i < m && c == 0; ++i) c = r[i] < t[i] ? -1 : (r[i] > t[i] ? 1 : 0);
      if (c == 0) return static_cast<std::uint32_t>(mid);
      if (c < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    return npos;
  }

  // Cofaces of the k-simplices among the (k + 1)-simplices: the transpose of
  // boundary level k + 1 (cofaces of j: cells[start[j] .. start[j + 1])).
  struct Cofaces {
    std::vector<std::uint32_t> start, cells;
  };
  Cofaces cofaces(std::size_t k) const {
    Cofaces c;
    c.start.assign(count(k) + 1, 0);
    if (k + 1 >= levels.size()) return c;
    const std::vector<std::uint32_t>& bd = levels[k + 1].bd;
    for (std::uint32_t f : bd) ++c.start[f + 1];
    for (std::size_t j = 0; j < count(k); ++j) c.start[j + 1] += c.start[j];
    c.cells.resize(bd.size());
    std::vector<std::uint32_t> fill(c.start.begin(), c.start.end() - 1);
    const std::size_t m = k + 2;
    for (std::size_t e = 0; e < bd.size(); ++e) c.cells[fill[bd[e]]++] = static_cast<std::uint32_t>(e / m);
    return c;
  }

  // Every face's birth the least of its cofaces' (the tops carry theirs).
  void lowerBirthsFromTops() {
    for (std::size_t k = levels.size(); k-- > 1;) {
      const Level& l = levels[k];
      std::vector<BT>& below = levels[k - 1].birth;
      const std::size_t m = k + 1;
      for (std::size_t j = 0; j < l.birth.size(); ++j)
        for (std::size_t i = 0; i < m; ++i) {
          BT& b = below[l.bd[j * m + i]];
          if (l.birth[j] < b) b = l.birth[j];
        }
    }
  }
};

// Builds the closure of the tops (merged, capped already): every face of
// every top once, rows sorted, facets by lookup. A top's cell starts at its
// own birth, every other cell at the largest BT; births are not spread.
template <class BT>
FlatSimplices<BT> buildFlatSimplices(const TopSimplices<BT>& tops) {
  FlatSimplices<BT> s;
  s.numVerts = tops.numVerts;
  std::size_t maxN = 0;
  for (std::size_t n = 1; n < tops.births.size(); ++n)
    if (!tops.births[n].empty()) maxN = n;
  if (maxN == 0) return s;
  s.levels.resize(maxN);
  const BT unset = std::numeric_limits<BT>::max();
  {
    auto& v = s.levels[0];
    v.verts.resize(s.numVerts);
    std::iota(v.verts.begin(), v.verts.end(), std::uint32_t(0));
    v.birth.assign(s.numVerts, unset);
  }
  std::vector<std::uint32_t> cand;
  const unsigned bits = vertexBits(s.numVerts);
  const WorkStage stage("flat store", 2 * (maxN - 1), "levels");  // the faces, then the facets, of each level
  for (std::size_t m = 2; m <= maxN; ++m) {
    countWork(1);
    // Faces of m vertices, repeats included: each top's at a place of its
    // own, so the tops are taken in parallel and the order is the serial one.
    std::vector<std::size_t> firstOf(maxN + 2, 0);  // where the faces of the tops of n vertices start
    std::vector<std::size_t> perTop(maxN + 1, 0);
    for (std::size_t n = m; n <= maxN; ++n) {
      std::uint64_t c = 1;
      for (std::size_t i = 0; i < m; ++i) c = c * (n - i) / (i + 1);
      perTop[n] = static_cast<std::size_t>(c);
      firstOf[n + 1] = firstOf[n] + perTop[n] * tops.births[n].size();
    }
    for (std::size_t n = 0; n < m; ++n) firstOf[n + 1] = firstOf[n];
    const std::size_t total = firstOf[maxN + 1];
    const auto eachFace = [&](auto&& put) {
      for (std::size_t n = m; n <= maxN; ++n)
        parallelRanges(tops.births[n].size(), std::size_t(1) << 14, [&](std::size_t from, std::size_t to) {
          std::vector<std::uint32_t> b;
          std::vector<std::size_t> p;
          std::size_t at = firstOf[n] + from * perTop[n];
          for (std::size_t r = from; r < to; ++r)
            forEachSubset(tops.rows[n].data() + r * n, n, m, b, p, [&](const std::uint32_t* t) { put(at++, t); });
        });
    };
    auto& l = s.levels[m - 1];
    if (m * bits <= 64) {  // straight to packed keys
      KeyBuffer keys(total);
      eachFace([&](std::size_t at, const std::uint32_t* t) { keys[at].v = packRow(t, m, bits); });
      l.verts = distinctPackedRows(keys, m, bits);
    } else {
      cand.resize(total * m);
      eachFace([&](std::size_t at, const std::uint32_t* t) { std::copy(t, t + m, cand.data() + at * m); });
      l.verts = groupTuples(cand, m, s.numVerts, false).rows;
      std::vector<std::uint32_t>().swap(cand);
    }
    const std::size_t cnt = l.verts.size() / m;
    l.birth.assign(cnt, unset);
    firstRowsOf(l.verts, m, s.numVerts, l.firstRow);
  }
  std::vector<std::uint32_t>().swap(cand);
  // facets: row without entry i, looked up one level down (rows in parallel)
  for (std::size_t k = 1; k < maxN; ++k) {
    countWork(1);
    auto& l = s.levels[k];
    const std::size_t m = k + 1, cnt = l.birth.size();
    l.bd.resize(cnt * m);
    parallelRanges(cnt, std::size_t(1) << 14, [&](std::size_t from, std::size_t to) {
      std::vector<std::uint32_t> facet(m);
      for (std::size_t j = from; j < to; ++j) {
        const std::uint32_t* r = l.verts.data() + j * m;
        for (std::size_t i = 0; i < m; ++i) {
          std::size_t w = 0;
          for (std::size_t x = 0; x < m; ++x)
            if (x != i) facet[w++] = r[x];
          l.bd[j * m + i] = s.find(k - 1, facet.data());
        }
      }
    });
  }
  // The tops are distinct: each finds a cell of its own (tops in parallel).
  std::size_t topCount = 0;
  for (std::size_t n = 1; n <= maxN; ++n) topCount += tops.births[n].size();
  s.tops.resize(topCount);
  for (std::size_t n = 1, at = 0; n <= maxN; at += tops.births[n].size(), ++n)
    parallelRanges(tops.births[n].size(), std::size_t(1) << 14, [&, at, n](std::size_t from, std::size_t to) {
      for (std::size_t r = from; r < to; ++r) {
        const std::uint32_t j = s.find(n - 1, tops.rows[n].data() + r * n);
        s.tops[at + r] = {static_cast<std::uint32_t>(n - 1), j};
        BT& b = s.levels[n - 1].birth[j];
        if (tops.births[n][r] < b) b = tops.births[n][r];
      }
    });
  return s;
}

// The birth types the readers give, compiled once (flat_persistence_*.cpp).
extern template FlatSimplices<int> buildFlatSimplices<int>(const TopSimplices<int>&);
extern template FlatSimplices<double> buildFlatSimplices<double>(const TopSimplices<double>&);

}  // namespace morsehom
