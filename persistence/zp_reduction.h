#pragma once
// Persistence pairs over Z/p, p an odd prime, of cells given in their linear
// order: the coboundary reduction with clearing of clearing_reduction.h,
// with a residue beside every entry. Z/2 keeps its own code there (no
// coefficients at all); the pairs of a field are unique, so both orders of
// reduction, and this and the pivot-row elimination, find the same ones.
//
// Bytes, beside those of clearing_reduction.h: 2 per incidence (its
// residue) in the matrix, 36 per pair (where its column lies, its pivot's
// inverse), and 2 + sizeof(Index) per entry of a column that took additions.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "base/interrupt.h"
#include "base/modulus.h"
#include "persistence/clearing_reduction.h"
#include "persistence/coboundary_matrix.h"

namespace morsehom {

// Coboundaries as in CoboundaryMatrix, with the incidence of every entry.
template <class Index>
struct ZpCoboundaries {
  CoboundaryMatrix<Index> m;
  std::vector<std::uint16_t> coefs;  // beside m.rows, residues in [1, p)
};

// BoundaryCollector with a residue per face.
template <class Index>
class ZpBoundaryCollector {
 public:
  using IndexType = Index;
  explicit ZpBoundaryCollector(PrimeField f) : field(f) { start.push_back(0); }

  void reserve(std::size_t cells, std::size_t terms) {
    grades.reserve(cells);
    start.reserve(cells + 1);
    faces.reserve(terms);
    coefs.reserve(terms);
  }
  std::uint8_t grade(std::size_t i) const { return grades[i]; }
  // coef non-zero modulo p; each face once per cell.
  void face(Index f, long coef) {
    faces.push_back(f);
    coefs.push_back(static_cast<std::uint16_t>(field.of(coef)));
  }
  void endCell(std::uint8_t grade) {
    grades.push_back(grade);
    start.push_back(faces.size());
  }
  ZpCoboundaries<Index> transpose() {
    ZpCoboundaries<Index> out;
    CoboundaryMatrix<Index>& m = out.m;
    const std::size_t n = grades.size();
    m.start.assign(n + 1, 0);
    for (Index f : faces) ++m.start[static_cast<std::size_t>(f) + 1];
    for (std::size_t i = 0; i < n; ++i) m.start[i + 1] += m.start[i];
    m.rows.resize(faces.size());
    out.coefs.resize(faces.size());
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t k = start[i]; k < start[i + 1]; ++k) {
        const std::size_t at = m.start[faces[k]]++;
        m.rows[at] = static_cast<Index>(i);
        out.coefs[at] = coefs[k];
      }
    for (std::size_t i = n; i > 0; --i) m.start[i] = m.start[i - 1];
    m.start[0] = 0;
    std::vector<Index>().swap(faces);
    std::vector<std::uint16_t>().swap(coefs);
    std::vector<std::size_t>().swap(start);
    m.grades = std::move(grades);
    return out;
  }

 private:
  PrimeField field;
  std::vector<std::uint8_t> grades;
  std::vector<std::size_t> start;
  std::vector<Index> faces;
  std::vector<std::uint16_t> coefs;
};

namespace detail {

template <class Index>
struct ZpEntry {
  Index row;
  std::uint32_t coef;
};

// A reduced column: its rows, ascending, and their residues, side by side
// (in the matrix for a column kept as it stands, else in the pool).
template <class Index>
struct ZpColumnView {
  const Index* rows;
  const std::uint16_t* coefs;
  std::size_t size;
};

// out = a - k * b, both sorted by row, with the same pivot (which cancels).
template <class Index>
void subtractColumn(const std::vector<ZpEntry<Index>>& a, std::uint32_t k, const ZpColumnView<Index>& b,
                    const PrimeField& f, std::vector<ZpEntry<Index>>& out) {
  out.clear();
  auto x = a.begin() + 1, xe = a.end();
  std::size_t y = 1;
  while (x != xe && y != b.size) {
    if (x->row < b.rows[y]) {
      out.push_back(*x++);
    } else if (b.rows[y] < x->row) {
      out.push_back({b.rows[y], f.neg(f.mul(k, b.coefs[y]))});
      ++y;
    } else {
      const std::uint32_t v = f.subMul(x->coef, k, b.coefs[y]);
      if (v != 0) out.push_back({x->row, v});
      ++x, ++y;
    }
  }
  out.insert(out.end(), x, xe);
  for (; y != b.size; ++y) out.push_back({b.rows[y], f.neg(f.mul(k, b.coefs[y]))});
}

// pairsByUnionFind over Z/p: it holds where every cell one grade up has no
// face of grade g or two whose incidences cancel (an edge u - v, up to a
// unit), since then the span of its boundary is that of u - v. False
// otherwise: the reduction takes that grade.
template <class Index>
bool zpPairsByUnionFind(const ZpCoboundaries<Index>& z, std::uint8_t g, std::uint32_t p, std::vector<Index>& owner,
                        std::vector<std::pair<Index, Index>>& pairs) {
  const CoboundaryMatrix<Index>& m = z.m;
  std::vector<std::uint32_t> sum(m.size(), 0);  // per coface, its grade-g incidences added up
  for (std::size_t v = 0; v < m.size(); ++v)
    if (m.grades[v] == g)
      for (std::size_t k = m.start[v]; k < m.start[v + 1]; ++k) sum[m.rows[k]] = (sum[m.rows[k]] + z.coefs[k]) % p;
  for (std::uint32_t s : sum)
    if (s != 0) return false;
  return pairsByUnionFind(m, g, owner, pairs);
}

}  // namespace detail

// pairsOfCoboundaries over Z/p: the same order of work, the same clearing.
template <class Index>
PersistencePairs<Index> zpPairsOfCoboundaries(const ZpCoboundaries<Index>& z, PrimeField f) {
  using Entry = detail::ZpEntry<Index>;
  constexpr Index none = std::numeric_limits<Index>::max();
  const CoboundaryMatrix<Index>& m = z.m;
  const std::size_t n = m.size();
  std::uint8_t top = 0, bottom = std::numeric_limits<std::uint8_t>::max();
  for (std::uint8_t g : m.grades) top = std::max(top, g), bottom = std::min(bottom, g);

  PersistencePairs<Index> out;
  std::vector<Index> owner(n, none);  // row -> the pair whose reduced column has it as pivot
  // Each pair's reduced column: in the matrix when it paired as it stood,
  // else [from, to) of the pool; and the inverse of its pivot's residue.
  std::vector<detail::ZpColumnView<Index>> kept;
  std::vector<std::pair<std::size_t, std::size_t>> pooled;  // per kept column: from, to; or none
  std::vector<std::uint32_t> pivotInverse;
  std::vector<Index> poolRows;
  std::vector<std::uint16_t> poolCoefs;
  std::vector<Entry> work, sum;
  constexpr std::size_t inMatrix = std::numeric_limits<std::size_t>::max();
  std::size_t first = bottom;
  if (n > 0 && detail::zpPairsByUnionFind(z, bottom, f.p, owner, out.pairs)) {
    // columns of the lowest grade are never added
    kept.resize(out.pairs.size(), detail::ZpColumnView<Index>{nullptr, nullptr, 0});
    pooled.resize(out.pairs.size(), {inMatrix, 0});
    pivotInverse.resize(out.pairs.size());
    ++first;
  }
  const auto columnOf = [&](Index k) {
    if (pooled[k].first == inMatrix) return kept[k];
    return detail::ZpColumnView<Index>{poolRows.data() + pooled[k].first, poolCoefs.data() + pooled[k].first,
                                       pooled[k].second - pooled[k].first};
  };
  for (std::size_t g = first; g <= top && n > 0; ++g) {
    for (std::size_t i = n; i-- > 0;) {
      interruptPoint();
      if (m.grades[i] != g || owner[i] != none) continue;  // other grade, or cleared
      const std::size_t b = m.start[i], e = m.start[i + 1];
      if (b == e) continue;
      if (owner[m.rows[b]] == none) {  // pairs as it stands
        owner[m.rows[b]] = static_cast<Index>(out.pairs.size());
        out.pairs.emplace_back(static_cast<Index>(i), m.rows[b]);
        kept.push_back({m.rows.data() + b, z.coefs.data() + b, e - b});
        pooled.emplace_back(inMatrix, 0);
        pivotInverse.push_back(f.inverse(z.coefs[b]));
        continue;
      }
      work.clear();
      for (std::size_t k = b; k < e; ++k) work.push_back({m.rows[k], z.coefs[k]});
      while (!work.empty()) {
        const Index k = owner[work.front().row];
        if (k == none) break;
        detail::subtractColumn(work, f.mul(work.front().coef, pivotInverse[k]), columnOf(k), f, sum);
        work.swap(sum);
      }
      if (work.empty()) continue;
      owner[work.front().row] = static_cast<Index>(out.pairs.size());
      out.pairs.emplace_back(static_cast<Index>(i), work.front().row);
      kept.push_back({nullptr, nullptr, 0});
      pooled.emplace_back(poolRows.size(), poolRows.size() + work.size());
      pivotInverse.push_back(f.inverse(work.front().coef));
      for (const Entry& t : work) {
        poolRows.push_back(t.row);
        poolCoefs.push_back(static_cast<std::uint16_t>(t.coef));
      }
    }
  }
  std::vector<bool> paired(n, false);
  for (const auto& pr : out.pairs) paired[pr.first] = paired[pr.second] = true;
  for (std::size_t i = 0; i < n; ++i)
    if (!paired[i]) out.essential.push_back(static_cast<Index>(i));
  return out;
}

// Both index widths, compiled once (persistence/reductions.cpp).
extern template PersistencePairs<std::uint32_t> zpPairsOfCoboundaries<std::uint32_t>(
    const ZpCoboundaries<std::uint32_t>&, PrimeField);
extern template PersistencePairs<std::uint64_t> zpPairsOfCoboundaries<std::uint64_t>(
    const ZpCoboundaries<std::uint64_t>&, PrimeField);

}  // namespace morsehom
