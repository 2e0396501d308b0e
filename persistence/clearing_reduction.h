#pragma once
// Persistence pairs over Z/2 of cells given in their linear order, by
// reduction with clearing. The pairs of a fixed order are unique, and the
// reduction of the coboundary matrix finds the same ones as that of the
// boundary matrix, so this reduces coboundaries, which is much cheaper on
// flag and simplicial complexes: dimensions go up from 0, each column is
// reduced from the latest cell down, its pivot is its earliest coface, and a
// cell that is already the pivot of a column one dimension down is skipped
// (clearing: it destroys a class, so its own column reduces to zero).
// A column whose pivot no other column holds yet pairs at once and is kept
// as it stands, in the matrix; only the columns that took additions are
// copied, into one pool.
//
// Bytes: 4 + sizeof(Index) per cell (owner, and the grade pass), 16 per pair,
// plus sizeof(Index) per entry of a reduced column that took additions.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "persistence/coboundary_matrix.h"

namespace morsehom {

template <class Index>
struct PersistencePairs {
  std::vector<std::pair<Index, Index>> pairs;  // (creator, destroyer) positions
  std::vector<Index> essential;                // creators that nothing destroys, in order
};

namespace detail {

// out = a + b over Z/2; both sorted, both start with the same pivot.
template <class Index>
void addColumns(const std::vector<Index>& a, const Index* b, const Index* be, std::vector<Index>& out) {
  out.resize(a.size() + static_cast<std::size_t>(be - b));
  auto x = a.begin() + 1, xe = a.end();
  ++b;
  Index* o = out.data();
  while (x != xe && b != be) {
    if (*x < *b) *o++ = *x++;
    else if (*b < *x) *o++ = *b++;
    else ++x, ++b;
  }
  o = std::copy(x, xe, o);
  o = std::copy(b, be, o);
  out.resize(static_cast<std::size_t>(o - out.data()));
}

}  // namespace detail

// Pairs of the cells of m, in the order they are found: grade by grade
// upwards, creators from the latest down. Essential cells in position order.
template <class Index>
PersistencePairs<Index> pairsOfCoboundaries(const CoboundaryMatrix<Index>& m) {
  constexpr Index none = std::numeric_limits<Index>::max();
  constexpr std::size_t pooled = std::size_t(1) << (sizeof(std::size_t) * 8 - 1);
  const std::size_t n = m.size();
  std::uint8_t top = 0;
  for (std::uint8_t g : m.grades) top = std::max(top, g);

  PersistencePairs<Index> out;
  std::vector<Index> owner(n, none);  // row -> the pair whose reduced column has it as pivot
  // Where each pair's reduced column lies: [from, to) of the matrix's rows,
  // or of the pool when from carries the `pooled` bit.
  std::vector<std::pair<std::size_t, std::size_t>> kept;
  std::vector<Index> pool, work, sum;
  for (std::size_t g = 0; g <= top && n > 0; ++g) {
    for (std::size_t i = n; i-- > 0;) {
      if (m.grades[i] != g || owner[i] != none) continue;  // other grade, or cleared
      const Index* b = m.begin(i);
      const Index* e = m.end(i);
      if (b == e) continue;
      if (owner[*b] == none) {  // pairs as it stands
        owner[*b] = static_cast<Index>(out.pairs.size());
        out.pairs.emplace_back(static_cast<Index>(i), *b);
        kept.emplace_back(m.start[i], m.start[i + 1]);
        continue;
      }
      work.assign(b, e);
      while (!work.empty()) {
        const Index k = owner[work.front()];
        if (k == none) break;
        const auto& o = kept[k];
        const Index* ob = (o.first & pooled) ? pool.data() + (o.first & ~pooled) : m.rows.data() + o.first;
        detail::addColumns(work, ob, ob + (o.second - (o.first & ~pooled)), sum);
        work.swap(sum);
      }
      if (work.empty()) continue;
      owner[work.front()] = static_cast<Index>(out.pairs.size());
      out.pairs.emplace_back(static_cast<Index>(i), work.front());
      kept.emplace_back(pool.size() | pooled, pool.size() + work.size());
      pool.insert(pool.end(), work.begin(), work.end());
    }
  }
  std::vector<bool> paired(n, false);
  for (const auto& p : out.pairs) paired[p.first] = paired[p.second] = true;
  for (std::size_t i = 0; i < n; ++i)
    if (!paired[i]) out.essential.push_back(static_cast<Index>(i));
  return out;
}

// dims[i]: dimension of the cell at position i. boundaryOf(i, out) appends
// the positions of the faces of cell i with an odd coefficient, each once,
// in any order (out arrives empty); it is called once for every cell of
// dimension 1 or more, in position order. Pairs come ordered as a boundary
// reduction from the top dimension down finds them: by the destroyer's
// dimension downwards, then by the destroyer's position.
template <class Index, class Boundary>
PersistencePairs<Index> reduceWithClearing(const std::vector<std::uint8_t>& dims, Boundary&& boundaryOf) {
  BoundaryCollector<Index> bd;
  std::vector<Index> faces;
  for (std::size_t i = 0; i < dims.size(); ++i) {
    if (dims[i] > 0) {
      faces.clear();
      boundaryOf(static_cast<Index>(i), faces);
      for (Index f : faces) bd.face(f);
    }
    bd.endCell(dims[i]);
  }
  const CoboundaryMatrix<Index> m = bd.transpose();
  PersistencePairs<Index> out = pairsOfCoboundaries(m);
  std::sort(out.pairs.begin(), out.pairs.end(),
            [&dims](const std::pair<Index, Index>& a, const std::pair<Index, Index>& b) {
              if (dims[a.second] != dims[b.second]) return dims[a.second] > dims[b.second];
              return a.second < b.second;
            });
  return out;
}

}  // namespace morsehom
