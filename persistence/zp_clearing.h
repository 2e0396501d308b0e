#pragma once
// reduceWithClearing (clearing_reduction.h) over Z/p, p an odd prime: the
// same lazy boundaries, asked for in the same order, with a residue beside
// every face. The pairs of a field and an order are unique, so the Z/2 code
// stays as it is and the fast paths choose between the two once, by the
// run's modulus, never inside a loop.
//
// Bytes: as reduceWithClearing, and 4 more per entry of every reduced
// column that destroys a class (its residue).
//
// With `reduced`, pair p's reduced column is handed over as in
// reduceWithClearing, the residue of each entry beside it in *coefs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/interrupt.h"
#include "base/modulus.h"
#include "persistence/clearing_reduction.h"

namespace morsehom {

// The fast paths' coefficients: Z/2 (no residues at all) or a PrimeField.
struct Z2Field {};

// A face of a Morse boundary and its coefficient, a residue in [1, p).
template <class Index>
struct ZpTerm {
  Index face;
  std::uint32_t coef;
  bool operator<(const ZpTerm& o) const { return face < o.face; }
};

// Sorts terms by face from `from` on, adds up the residues of one face and
// drops those that cancel.
template <class Index>
void combineTerms(std::vector<ZpTerm<Index>>& t, const PrimeField& f, std::size_t from = 0) {
  std::sort(t.begin() + static_cast<std::ptrdiff_t>(from), t.end());
  std::size_t o = from;
  for (std::size_t i = from; i < t.size();) {
    ZpTerm<Index> s = t[i];
    for (++i; i < t.size() && t[i].face == s.face; ++i) s.coef = (s.coef + t[i].coef) % f.p;
    if (s.coef != 0) t[o++] = s;
  }
  t.resize(o);
}

// boundaryOf(i, out) appends the faces of cell i with their residues (a
// face may come more than once: its residues are added up). Pairs and
// essential cells as reduceWithClearing gives them.
template <class Index, class Boundary>
PersistencePairs<Index> zpReduceWithClearing(const std::vector<std::uint8_t>& dims, Boundary&& boundaryOf,
                                             const PrimeField& f,
                                             std::pair<std::vector<std::size_t>, std::vector<Index>>* reduced = nullptr,
                                             std::vector<std::uint16_t>* coefs = nullptr) {
  using Term = ZpTerm<Index>;
  constexpr Index none = std::numeric_limits<Index>::max();
  const std::size_t n = dims.size();
  std::uint8_t top = 0;
  for (std::uint8_t d : dims) top = std::max(top, d);
  std::vector<std::vector<Index>> byDim(static_cast<std::size_t>(top) + 1);
  for (std::size_t i = 0; i < n; ++i) byDim[dims[i]].push_back(static_cast<Index>(i));

  std::vector<Index> ownerOfLow(n, none);
  std::vector<Index> slotOf(n, none);
  // kept reduced columns, end to end, and the inverse of each one's pivot
  std::vector<Term> pool;
  std::vector<std::size_t> from(1, 0);
  std::vector<std::uint32_t> pivotInverse;
  std::vector<bool> isLow(n, false);
  std::vector<Term> col, sum;

  PersistencePairs<Index> out;
  for (std::size_t d = top; d >= 1; --d) {
    for (Index j : byDim[d]) {
      interruptPoint();
      if (isLow[j]) continue;
      col.clear();
      boundaryOf(j, col);
      combineTerms(col, f);
      while (!col.empty()) {
        const Index owner = ownerOfLow[col.back().face];
        if (owner == none) break;
        const std::size_t k = slotOf[owner];
        const std::uint32_t q = f.mul(col.back().coef, pivotInverse[k]);
        // col - q * pool[from[k], from[k + 1]); the pivots cancel
        sum.clear();
        auto x = col.begin(), xe = col.end() - 1;
        auto y = pool.begin() + static_cast<std::ptrdiff_t>(from[k]),
             ye = pool.begin() + static_cast<std::ptrdiff_t>(from[k + 1]) - 1;
        while (x != xe && y != ye) {
          if (x->face < y->face) {
            sum.push_back(*x++);
          } else if (y->face < x->face) {
            sum.push_back({y->face, f.neg(f.mul(q, y->coef))});
            ++y;
          } else {
            const std::uint32_t v = f.subMul(x->coef, q, y->coef);
            if (v != 0) sum.push_back({x->face, v});
            ++x, ++y;
          }
        }
        sum.insert(sum.end(), x, xe);
        for (; y != ye; ++y) sum.push_back({y->face, f.neg(f.mul(q, y->coef))});
        col.swap(sum);
      }
      if (col.empty()) continue;
      const Index low = col.back().face;
      ownerOfLow[low] = j;
      isLow[low] = true;
      slotOf[j] = static_cast<Index>(from.size() - 1);
      pivotInverse.push_back(f.inverse(col.back().coef));
      pool.insert(pool.end(), col.begin(), col.end());
      from.push_back(pool.size());
      out.pairs.emplace_back(low, j);
    }
  }
  for (std::size_t i = 0; i < n; ++i)
    if (!isLow[i] && slotOf[i] == none) out.essential.push_back(static_cast<Index>(i));
  if (reduced != nullptr) {
    reduced->first.swap(from);
    reduced->second.resize(pool.size());
    if (coefs != nullptr) coefs->resize(pool.size());
    for (std::size_t i = 0; i < pool.size(); ++i) {
      reduced->second[i] = pool[i].face;
      if (coefs != nullptr) (*coefs)[i] = static_cast<std::uint16_t>(pool[i].coef);
    }
  }
  return out;
}

// The middle dimensions' pairs over the run's field: Z/2 as it always was,
// keeping the reduced columns where asked (reduced: see reduceWithClearing;
// over Z/p their residues in coefs, which Z/2 leaves as it is).
template <class Index, class Boundary>
PersistencePairs<Index> pairsWithClearing(const std::vector<std::uint8_t>& dims, Boundary&& boundaryOf, Z2Field,
                                          std::pair<std::vector<std::size_t>, std::vector<Index>>* reduced = nullptr,
                                          std::vector<std::uint16_t>* = nullptr) {
  return reduceWithClearing<Index>(dims, boundaryOf, reduced);
}
template <class Index, class Boundary>
PersistencePairs<Index> pairsWithClearing(const std::vector<std::uint8_t>& dims, Boundary&& boundaryOf,
                                          const PrimeField& f,
                                          std::pair<std::vector<std::size_t>, std::vector<Index>>* reduced = nullptr,
                                          std::vector<std::uint16_t>* coefs = nullptr) {
  return zpReduceWithClearing<Index>(dims, boundaryOf, f, reduced, coefs);
}

}  // namespace morsehom
