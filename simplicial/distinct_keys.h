#pragma once
// Packed rows (simplicial/vertex_tuples.h's packRow) sorted and made
// distinct by buckets: one pass deals the keys out by their top 16 bits
// (fewer for few keys), then every bucket, a few dozen keys on the store's
// levels and so in cache, is sorted and made distinct apiece, buckets on the
// threads. Two passes over the keys where a least-significant-digit radix
// sort takes one per 16 bits, and the rows are unpacked on the threads too.
// Sorted distinct keys are one answer, so every thread count gives the same
// rows.
//
// Bytes: 8 per key twice (the keys and their buckets), 8 per bucket and
// thread for the counts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

#include "base/parallel.h"

namespace morsehom {

// A key left unset when its buffer is made: the threads that write the keys
// touch the buffer's pages first, not one thread zeroing them ahead.
struct RawKey {
  std::uint64_t v;
  RawKey() {}  // NOLINT: no initialisation is the point
};
using KeyBuffer = std::vector<RawKey>;

// The keys (each below 2^bits) sorted, each once.
inline void sortDistinctKeys(KeyBuffer& keys, unsigned bits) {
  const std::size_t n = keys.size();
  unsigned digit = 1;  // bits of the bucket number: 16, fewer for few keys
  while (digit < 16 && digit < bits && (std::size_t(32) << digit) < n) ++digit;
  const std::size_t kBuckets = std::size_t(1) << digit;
  const unsigned shift = bits > digit ? bits - digit : 0;
  const std::size_t chunks =
      std::max<std::size_t>(1, std::min<std::size_t>(threadCount(), n / cappedGrain(std::size_t(1) << 16)));
  std::vector<std::size_t> at(chunks + 1);
  for (std::size_t c = 0; c <= chunks; ++c) at[c] = n * c / chunks;
  // count[c][d]: chunk c's keys of bucket d, then where the first of them goes
  std::vector<std::size_t> count(chunks * kBuckets, 0);
  parallelFor(chunks, [&](std::size_t c) {
    std::size_t* mine = count.data() + c * kBuckets;
    for (std::size_t i = at[c]; i < at[c + 1]; ++i) ++mine[keys[i].v >> shift];
  });
  std::vector<std::size_t> start(kBuckets + 1, 0);
  for (std::size_t d = 0, next = 0; d < kBuckets; ++d) {
    start[d] = next;
    for (std::size_t c = 0; c < chunks; ++c) {
      const std::size_t k = count[c * kBuckets + d];
      count[c * kBuckets + d] = next;
      next += k;
    }
  }
  start[kBuckets] = n;
  KeyBuffer dealt(n);
  parallelFor(chunks, [&](std::size_t c) {
    std::size_t* to = count.data() + c * kBuckets;
    for (std::size_t i = at[c]; i < at[c + 1]; ++i) dealt[to[keys[i].v >> shift]++] = keys[i];
  });
  // each bucket sorted and made distinct where it lies; then closed up
  std::vector<std::size_t> kept(kBuckets + 1, 0);
  constexpr std::size_t kBucketGrain = 256;
  parallelRanges(kBuckets, kBucketGrain, [&](std::size_t from, std::size_t to) {
    for (std::size_t d = from; d < to; ++d) {
      const auto b = dealt.begin() + static_cast<std::ptrdiff_t>(start[d]);
      const auto e = dealt.begin() + static_cast<std::ptrdiff_t>(start[d + 1]);
      std::sort(b, e, [](const RawKey& x, const RawKey& y) { return x.v < y.v; });
      kept[d + 1] = static_cast<std::size_t>(
          std::unique(b, e, [](const RawKey& x, const RawKey& y) { return x.v == y.v; }) - b);
    }
  });
  for (std::size_t d = 0; d < kBuckets; ++d) kept[d + 1] += kept[d];
  keys.resize(kept[kBuckets]);
  parallelRanges(kBuckets, kBucketGrain, [&](std::size_t from, std::size_t to) {
    for (std::size_t d = from; d < to; ++d)
      std::copy(dealt.begin() + static_cast<std::ptrdiff_t>(start[d]),
                dealt.begin() + static_cast<std::ptrdiff_t>(start[d] + kept[d + 1] - kept[d]),
                keys.begin() + static_cast<std::ptrdiff_t>(kept[d]));
  });
}

// The distinct rows of m vertex ids below 2^b that the keys stand for,
// sorted; the keys are used up.
inline std::vector<std::uint32_t> distinctPackedRows(KeyBuffer& keys, std::size_t m, unsigned b) {
  sortDistinctKeys(keys, static_cast<unsigned>(m * b));
  std::vector<std::uint32_t> rows(keys.size() * m);
  const std::uint64_t mask = b >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << b) - 1;
  parallelRanges(keys.size(), std::size_t(1) << 16, [&](std::size_t from, std::size_t to) {
    for (std::size_t r = from; r < to; ++r) {
      std::uint64_t k = keys[r].v;
      for (std::size_t i = m; i-- > 0;) {
        rows[r * m + i] = static_cast<std::uint32_t>(k & mask);
        k >>= b;
      }
    }
  });
  KeyBuffer().swap(keys);
  return rows;
}

// firstRow[v]: the first of the sorted rows (stride m) whose first vertex is
// v or more, for v in [0, numVerts]; each entry written by the row where the
// first vertex steps past it, rows on the threads.
inline void firstRowsOf(const std::vector<std::uint32_t>& rows, std::size_t m, std::uint32_t numVerts,
                        std::vector<std::uint32_t>& firstRow) {
  const std::size_t cnt = m == 0 ? 0 : rows.size() / m;
  firstRow.assign(static_cast<std::size_t>(numVerts) + 1, 0);
  parallelRanges(cnt, std::size_t(1) << 16, [&](std::size_t from, std::size_t to) {
    for (std::size_t j = from; j < to; ++j) {
      const std::size_t v = rows[j * m];
      const std::size_t before = j == 0 ? 0 : static_cast<std::size_t>(rows[(j - 1) * m]) + 1;
      for (std::size_t w = before; w <= v; ++w) firstRow[w] = static_cast<std::uint32_t>(j);
    }
  });
  const std::size_t after = cnt == 0 ? 0 : static_cast<std::size_t>(rows[(cnt - 1) * m]) + 1;
  for (std::size_t w = after; w <= numVerts; ++w) firstRow[w] = static_cast<std::uint32_t>(cnt);
}

namespace distinct_detail {

// A value's bits for hashing, equal values alike (-0 and 0 are one birth).
template <class T>
std::uint64_t bitsOf(const T& x) {
  if constexpr (std::is_floating_point_v<T>) {
    const double d = x == 0 ? 0.0 : static_cast<double>(x);
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
  } else {
    return static_cast<std::uint64_t>(x);
  }
}

// The values of [b, e) each once, the first of equal ones, sorted as the
// stable sort orders them: by a table where they are few (births take a few
// thousand values over millions of cells), by the stable sort where the
// table would grow past a sixteenth of the stretch.
template <class T>
std::vector<T> distinctOfStretch(const T* b, const T* e) {
  const std::size_t n = static_cast<std::size_t>(e - b);
  std::vector<T> out;
  const std::size_t most = std::max<std::size_t>(64, n / 16);
  std::size_t cap = 128;
  std::vector<std::uint32_t> table(cap, UINT32_MAX);  // positions in out
  const auto slotOf = [&](const T& x) {
    std::uint64_t h = bitsOf(x) * 0x9e3779b97f4a7c15ull;
    h ^= h >> 29;
    return static_cast<std::size_t>(h) & (cap - 1);
  };
  for (const T* p = b; p != e; ++p) {
    std::size_t h = slotOf(*p);
    while (table[h] != UINT32_MAX && !(out[table[h]] == *p)) h = (h + 1) & (cap - 1);
    if (table[h] != UINT32_MAX) continue;
    if (out.size() >= most) {  // many values: sorting is cheaper
      out.assign(b, e);
      std::stable_sort(out.begin(), out.end(), std::less<T>());
      out.erase(std::unique(out.begin(), out.end()), out.end());
      return out;
    }
    table[h] = static_cast<std::uint32_t>(out.size());
    out.push_back(*p);
    if (2 * out.size() > cap) {
      cap *= 2;
      table.assign(cap, UINT32_MAX);
      for (std::size_t i = 0; i < out.size(); ++i) {
        std::size_t g = slotOf(out[i]);
        while (table[g] != UINT32_MAX) g = (g + 1) & (cap - 1);
        table[g] = static_cast<std::uint32_t>(i);
      }
    }
  }
  std::stable_sort(out.begin(), out.end(), std::less<T>());
  return out;
}

}  // namespace distinct_detail

// The distinct values of v, sorted: what a stable sort and std::unique
// leave (of equal values, the first in v), by stretches on the threads.
template <class T>
std::vector<T> distinctSorted(const std::vector<T>& v) {
  const std::size_t n = v.size();
  const std::size_t parts =
      std::max<std::size_t>(1, std::min<std::size_t>(threadCount(), n / cappedGrain(std::size_t(1) << 16)));
  std::vector<std::vector<T>> part(parts);
  parallelFor(parts, [&](std::size_t t) {
    part[t] = distinct_detail::distinctOfStretch(v.data() + n * t / parts, v.data() + n * (t + 1) / parts);
  });
  if (parts == 1) return std::move(part[0]);
  std::vector<T> all;  // the stretches in order: of equal values, the earliest stretch's first
  for (const auto& p : part) all.insert(all.end(), p.begin(), p.end());
  parallelStableSort(all.begin(), all.end(), std::less<T>());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  return all;
}

}  // namespace morsehom
