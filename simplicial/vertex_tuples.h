#pragma once
// Sets of sorted vertex tuples of one length, kept as one flat array of
// fixed stride: sorted and made distinct by a radix sort of packed keys where
// a tuple fits 64 bits, by a comparison sort of row numbers otherwise.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "base/parallel.h"

namespace morsehom {

// Bits that hold every vertex id below n (at least 1).
inline unsigned vertexBits(std::uint64_t n) {
  unsigned b = 1;
  while (b < 32 && (std::uint64_t(1) << b) < n) ++b;
  return b;
}

// LSD radix sort with 16-bit digits over the low `bits` bits; a digit that
// every key shares costs one counting pass and no move. Long arrays are cut
// into one chunk per thread: each counts its digits, and the counts say
// where each chunk's keys of each digit go, so the order is the serial one.
inline void radixSortKeys(std::vector<std::uint64_t>& keys, unsigned bits) {
  constexpr std::size_t kDigits = 65536;
  const std::size_t n = keys.size();
  const std::size_t chunks =
      std::max<std::size_t>(1, std::min<std::size_t>(threadCount(), n / cappedGrain(std::size_t(1) << 16)));
  std::vector<std::size_t> at(chunks + 1);
  for (std::size_t c = 0; c <= chunks; ++c) at[c] = n * c / chunks;
  std::vector<std::uint64_t> tmp(n);
  std::vector<std::size_t> count(chunks * kDigits);
  for (unsigned shift = 0; shift < bits; shift += 16) {
    parallelFor(chunks, [&](std::size_t c) {
      std::size_t* mine = count.data() + c * kDigits;
      std::fill(mine, mine + kDigits, std::size_t(0));
      for (std::size_t i = at[c]; i < at[c + 1]; ++i) ++mine[(keys[i] >> shift) & 0xffff];
    });
    bool single = false;
    std::size_t next = 0;
    for (std::size_t d = 0; d < kDigits; ++d) {
      std::size_t all = 0;
      for (std::size_t c = 0; c < chunks; ++c) {
        const std::size_t k = count[c * kDigits + d];
        count[c * kDigits + d] = next + all;
        all += k;
      }
      single = single || all == n;
      next += all;
    }
    if (single) continue;
    parallelFor(chunks, [&](std::size_t c) {
      std::size_t* to = count.data() + c * kDigits;
      for (std::size_t i = at[c]; i < at[c + 1]; ++i) tmp[to[(keys[i] >> shift) & 0xffff]++] = keys[i];
    });
    keys.swap(tmp);
  }
}

// Rows of m vertex ids below 2^b as one 64-bit key each (m * b <= 64), the
// first entry in the highest bits: keys order as rows do.
inline std::uint64_t packRow(const std::uint32_t* t, std::size_t m, unsigned b) {
  std::uint64_t k = 0;
  for (std::size_t i = 0; i < m; ++i) k = (k << b) | t[i];
  return k;
}

// Sorts the keys, drops repeats, and writes the rows they stand for.
inline std::vector<std::uint32_t> distinctRows(std::vector<std::uint64_t>& keys, std::size_t m, unsigned b) {
  radixSortKeys(keys, static_cast<unsigned>(m * b));
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::vector<std::uint32_t> rows(keys.size() * m);
  const std::uint64_t mask = b == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << b) - 1;
  for (std::size_t r = 0; r < keys.size(); ++r) {
    std::uint64_t k = keys[r];
    for (std::size_t i = m; i-- > 0;) {
      rows[r * m + i] = static_cast<std::uint32_t>(k & mask);
      k >>= b;
    }
  }
  std::vector<std::uint64_t>().swap(keys);
  return rows;
}

// Distinct rows of one length, and which input rows made each of them.
struct TupleGroups {
  std::vector<std::uint32_t> rows;        // the distinct rows, sorted, stride m
  std::vector<std::size_t> order;         // input row numbers, grouped by distinct row
  std::vector<std::size_t> groupStart;    // group g is order[groupStart[g] .. groupStart[g+1])
};

// Sorts and groups rows of length m over vertex ids below numVerts. With
// wantGroups false only `rows` is filled (the faces of the store need no more).
inline TupleGroups groupTuples(const std::vector<std::uint32_t>& rows, std::size_t m, std::uint64_t numVerts,
                               bool wantGroups) {
  TupleGroups g;
  const std::size_t n = m == 0 ? 0 : rows.size() / m;
  const unsigned b = vertexBits(numVerts);
  if (m * b <= 64 && !wantGroups) {
    std::vector<std::uint64_t> keys(n);
    for (std::size_t r = 0; r < n; ++r) keys[r] = packRow(rows.data() + r * m, m, b);
    g.rows = distinctRows(keys, m, b);
    return g;
  }
  std::vector<std::size_t> perm(n);
  std::iota(perm.begin(), perm.end(), std::size_t(0));
  const std::uint32_t* base = rows.data();
  auto less = [base, m](std::size_t a, std::size_t c) {
    const std::uint32_t* x = base + a * m;
    const std::uint32_t* y = base + c * m;
    for (std::size_t i = 0; i < m; ++i)
      if (x[i] != y[i]) return x[i] < y[i];
    return a < c;  // stable: the first of equal rows leads its group
  };
  if (threadCount() > 1)  // a total order: the stable sort on the threads gives std::sort's result
    parallelStableSort(perm.begin(), perm.end(), less);
  else
    std::sort(perm.begin(), perm.end(), less);
  auto same = [base, m](std::size_t a, std::size_t c) {
    return std::memcmp(base + a * m, base + c * m, m * sizeof(std::uint32_t)) == 0;
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (i == 0 || !same(perm[i], perm[i - 1])) {
      if (wantGroups) g.groupStart.push_back(i);
      g.rows.insert(g.rows.end(), base + perm[i] * m, base + perm[i] * m + m);
    }
  }
  if (wantGroups) {
    g.groupStart.push_back(n);
    g.order = std::move(perm);
  }
  return g;
}

// Calls emit(subset) for every m-subset of the n entries of `t`, in
// lexicographic order of positions; `buf` receives each subset.
template <class Emit>
void forEachSubset(const std::uint32_t* t, std::size_t n, std::size_t m, std::vector<std::uint32_t>& buf,
                   std::vector<std::size_t>& pos, Emit&& emit) {
  if (m == 0 || m > n) return;
  pos.resize(m);
  buf.resize(m);
  for (std::size_t i = 0; i < m; ++i) pos[i] = i;
  for (;;) {
    for (std::size_t i = 0; i < m; ++i) buf[i] = t[pos[i]];
    emit(buf.data());
    std::size_t i = m;
    while (i > 0 && pos[i - 1] == n - m + (i - 1)) --i;
    if (i == 0) return;
    ++pos[i - 1];
    for (std::size_t j = i; j < m; ++j) pos[j] = pos[j - 1] + 1;
  }
}

}  // namespace morsehom
