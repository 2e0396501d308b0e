#pragma once
// An independent check: a plain column reduction of a boundary matrix over
// Z/2, or over Z/p with the coefficients the builder gave.
// It shares nothing with the program's persistence stage; it only reads the
// cells a builder produced (before any engine ran).
#include <algorithm>
#include <iterator>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "morse/morse_complex.h"

namespace reftest {

template <class BT>
struct Column {
  BT birth;
  long dim;
  std::vector<long> faces;  // indices of faces with a coefficient not 0 mod p (odd for p = 2)
  std::vector<long> coefs = {};  // p > 2: the residues of those coefficients, in [1, p)
};

// Intervals per dimension as a sorted multiset; death -1 for "never dies".
template <class BT>
using IntervalSets = std::map<long, std::vector<std::pair<BT, BT>>>;

template <class BT>
struct Persistence {
  IntervalSets<BT> intervals;                // finite first or not: sorted
  std::vector<BT> births;                    // distinct births of the input
  std::vector<std::pair<BT, long>> infinite; // (birth, dim), kept apart from the -1 marker
  std::vector<std::pair<std::pair<BT, BT>, long>> finite;
};

// Snapshot of every live cell, ordered by (birth, dim, slot).
template <class C, class BT>
std::vector<Column<BT>> snapshot(const morsehom::Complex<C, BT>& store, long p = 2) {
  std::vector<const morsehom::Cell<C, BT>*> cells;
  for (const auto& f : store.frames)
    for (const auto& l : f.second)
      for (const auto* c : l.second)
        if (c != nullptr && c->inComplex) cells.push_back(c);
  std::unordered_map<const void*, long> index;
  for (size_t i = 0; i < cells.size(); ++i) index[cells[i]] = static_cast<long>(i);
  std::vector<Column<BT>> cols;
  for (const auto* c : cells) {
    Column<BT> col{c->birth, c->getDim(), {}};
    std::vector<std::pair<long, long>> terms;
    for (const auto& t : c->getBD().links) {
      const long r = ((static_cast<long>(t.second) % p) + p) % p;
      if (r == 0) continue;
      auto it = index.find(t.first);
      if (it != index.end()) terms.emplace_back(it->second, r);
    }
    std::sort(terms.begin(), terms.end());
    for (const auto& t : terms) {
      col.faces.push_back(t.first);
      if (p > 2) col.coefs.push_back(t.second);
    }
    cols.push_back(std::move(col));
  }
  return cols;
}

// Z/p columns as face -> residue in [1, p).
using ZpColumn = std::map<long, long>;

inline long inverseModP(long a, long p) {  // Fermat, p prime
  long r = 1, b = a % p;
  for (long e = p - 2; e > 0; e >>= 1, b = b * b % p)
    if (e & 1) r = r * b % p;
  return r;
}

// The columns reduced over Z/p (p > 2), as face lists: low pivots, column
// by column, col -= (col's low / other's low) * other.
template <class BT>
std::vector<std::vector<long>> reducedOverZp(const std::vector<Column<BT>>& cols, long p) {
  const long n = static_cast<long>(cols.size());
  std::vector<ZpColumn> r(n);
  std::vector<long> lowOwner(n, -1);
  std::vector<std::vector<long>> faces(n);
  for (long j = 0; j < n; ++j) {
    ZpColumn col;
    for (size_t k = 0; k < cols[j].faces.size(); ++k) col[cols[j].faces[k]] = cols[j].coefs[k];
    while (!col.empty() && lowOwner[col.rbegin()->first] != -1) {
      const ZpColumn& other = r[lowOwner[col.rbegin()->first]];
      const long f = col.rbegin()->second * inverseModP(other.rbegin()->second, p) % p;
      for (const auto& t : other) {
        const long v = ((col[t.first] - f * t.second) % p + p) % p;
        if (v == 0) col.erase(t.first); else col[t.first] = v;
      }
    }
    for (const auto& t : col) faces[j].push_back(t.first);
    if (!col.empty()) lowOwner[col.rbegin()->first] = j;
    r[j] = std::move(col);
  }
  return faces;
}

// Standard reduction with low pivots, over Z/p; zero-length intervals are left out.
template <class BT>
Persistence<BT> reduce(const std::vector<Column<BT>>& cols, long p = 2) {
  Persistence<BT> out;
  const long n = static_cast<long>(cols.size());
  std::vector<std::vector<long>> r(n);
  std::vector<long> lowOwner(n, -1);
  std::vector<bool> paired(n, false), positive(n, false);
  const std::vector<std::vector<long>> overZp = p > 2 ? reducedOverZp(cols, p) : std::vector<std::vector<long>>();
  for (long j = 0; j < n; ++j) {
    std::vector<long> col = p > 2 ? overZp[j] : cols[j].faces;
    while (p == 2 && !col.empty() && lowOwner[col.back()] != -1) {
      const std::vector<long>& other = r[lowOwner[col.back()]];
      std::vector<long> sum;
      std::set_symmetric_difference(col.begin(), col.end(), other.begin(), other.end(),
                                    std::back_inserter(sum));
      col.swap(sum);
    }
    if (col.empty()) {
      positive[j] = true;
    } else {
      const long i = col.back();
      lowOwner[i] = j;
      paired[i] = true;
      if (cols[i].birth < cols[j].birth) {
        out.intervals[cols[i].dim].emplace_back(cols[i].birth, cols[j].birth);
        out.finite.push_back({{cols[i].birth, cols[j].birth}, cols[i].dim});
      }
    }
    r[j] = std::move(col);
  }
  for (long j = 0; j < n; ++j) {
    if (positive[j] && !paired[j]) {
      out.intervals[cols[j].dim].emplace_back(cols[j].birth, BT(-1));
      out.infinite.emplace_back(cols[j].birth, cols[j].dim);
    }
  }
  for (auto& d : out.intervals) std::sort(d.second.begin(), d.second.end());
  for (const auto& c : cols) out.births.push_back(c.birth);
  std::sort(out.births.begin(), out.births.end());
  out.births.erase(std::unique(out.births.begin(), out.births.end()), out.births.end());
  return out;
}

// The k-th persistent Betti number at time t.
template <class BT>
long bettiAt(const Persistence<BT>& p, BT t, long k) {
  long n = 0;
  for (const auto& f : p.finite)
    if (f.second == k && f.first.first <= t && t < f.first.second) ++n;
  for (const auto& i : p.infinite)
    if (i.second == k && i.first <= t) ++n;
  return n;
}

// Drops the classes that never die in dimension dim.
template <class BT>
void dropInfinite(Persistence<BT>& p, long dim) {
  auto& v = p.intervals[dim];
  v.erase(std::remove_if(v.begin(), v.end(), [](const std::pair<BT, BT>& iv) { return iv.second == BT(-1); }),
          v.end());
  p.infinite.erase(std::remove_if(p.infinite.begin(), p.infinite.end(),
                                  [dim](const std::pair<BT, long>& i) { return i.second == dim; }),
                   p.infinite.end());
}

// The pairs of the standard reduction over Z/2 as column indices: (birth,
// death) of every interval of positive length, and the births of those
// that never die; for the tests of locations, which name the cells paired.
struct ReferencePairs {
  std::vector<std::pair<long, long>> finite;
  std::vector<long> essential;
};

template <class BT>
ReferencePairs referencePairs(const std::vector<Column<BT>>& cols) {
  ReferencePairs out;
  const long n = static_cast<long>(cols.size());
  std::vector<std::vector<long>> r(n);
  std::vector<long> lowOwner(n, -1);
  std::vector<bool> paired(n, false);
  for (long j = 0; j < n; ++j) {
    std::vector<long> col = cols[j].faces;
    while (!col.empty() && lowOwner[col.back()] != -1) {
      const std::vector<long>& other = r[lowOwner[col.back()]];
      std::vector<long> sum;
      std::set_symmetric_difference(col.begin(), col.end(), other.begin(), other.end(), std::back_inserter(sum));
      col.swap(sum);
    }
    if (!col.empty()) {
      const long i = col.back();
      lowOwner[i] = j;
      paired[i] = paired[j] = true;
      if (cols[i].birth < cols[j].birth) out.finite.emplace_back(i, j);
    }
    r[j] = std::move(col);
  }
  for (long j = 0; j < n; ++j)
    if (!paired[j]) out.essential.push_back(j);
  return out;
}

// The reductions for the birth types the tests use, compiled once
// (reference_persistence.cpp) instead of in every test file.
#define REFTEST_REFERENCE_INSTANCE(EXTERN, BT)                                                         \
  EXTERN template std::vector<std::vector<long>> reducedOverZp<BT>(const std::vector<Column<BT>>&, long); \
  EXTERN template Persistence<BT> reduce<BT>(const std::vector<Column<BT>>&, long);                       \
  EXTERN template void dropInfinite<BT>(Persistence<BT>&, long);                                          \
  EXTERN template ReferencePairs referencePairs<BT>(const std::vector<Column<BT>>&);
REFTEST_REFERENCE_INSTANCE(extern, int)
REFTEST_REFERENCE_INSTANCE(extern, long)
REFTEST_REFERENCE_INSTANCE(extern, double)

}  // namespace reftest
