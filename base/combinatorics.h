#pragma once
// Subset ranking and mixed-radix indexing, shared by the cubical grid, the
// dimension cap and the edge-shuffle experiment. Free of the rest of the program.
#include <climits>
#include <cstdint>
#include <vector>

namespace morsehom {

// C(n, k), exact; 0 when n < k or n < 1 (so C(0, 0) is 0). Saturates at LONG_MAX.
inline long nChoosek(long n, long k) {
  if (n < k || n < 1 || k < 0) return 0;
  long m = k < n - k ? k : n - k;
  if (m == 0) return 1;
  unsigned __int128 x = 1;
  for (long i = 0; i < m; ++i) {
    x = x * static_cast<unsigned __int128>(n - i) / static_cast<unsigned __int128>(i + 1);
    if (x > static_cast<unsigned __int128>(LONG_MAX)) return LONG_MAX;
  }
  return static_cast<long>(x);
}

// The rank-th (from 1) k-subset of {0..n-1} in lexicographic order.
inline bool lexicoPos(long n, long k, long rank, std::vector<long>& out) {
  const long c = nChoosek(n, k);
  if (rank > c || rank < 0) return false;
  out.clear();
  if (n < k || n < 1) return false;
  if (k == 0) return true;
  if (k == 1) {
    out.push_back(rank - 1);
    return true;
  }
  long d = 0;
  long v = 0;
  for (long j = 0; j <= k - 2; ++j) {
    v = (j == 0) ? 0 : out.back() + 1;
    for (;;) {
      const long b = nChoosek(n - 1 - v, k - 1 - j);
      if (d + b >= rank) break;
      d += b;
      ++v;
    }
    out.push_back(v);
  }
  out.push_back(out[k - 2] + (rank - d));
  return true;
}

// How many k-subsets come lexicographically before the ascending list p.
inline long lexicoPosRev(long n, const std::vector<long>& p) {
  const long k = static_cast<long>(p.size());
  if (k == 0 || n < k) return 0;
  if (k == 1) return p[0];
  long sum = 0;
  for (long v = 0; v < p[0]; ++v) sum += nChoosek(n - 1 - v, k - 1);
  for (long j = 0; j <= k - 3; ++j)
    for (long v = p[j] + 1; v < p[j + 1]; ++v) sum += nChoosek(n - 1 - v, k - 2 - j);
  return sum + p[k - 1] - p[k - 2] - 1;
}

inline void decompose(long value, const std::vector<long>& radices, std::vector<long>& out) {
  out.clear();
  for (long r : radices) {
    out.push_back(value % r);
    value /= r;
  }
}

inline void makeProd(const std::vector<long>& radices, std::vector<long>& out) {
  out.assign(radices.size(), 1);
  for (size_t j = 1; j < radices.size(); ++j) out[j] = out[j - 1] * radices[j - 1];
}

inline long recompose(const std::vector<long>& digits, const std::vector<long>& radices) {
  if (digits.size() != radices.size()) return 0;
  std::vector<long> place;
  makeProd(radices, place);
  long v = 0;
  for (size_t i = 0; i < digits.size(); ++i) v += digits[i] * place[i];
  return v;
}

// The faces with 1 to maxVerts vertices of a simplex of n vertices (the
// simplex included), or UINT64_MAX when the count leaves 64 bits: what the
// simplicial stores plan for each top simplex.
inline std::uint64_t closureCells(std::uint64_t n, std::uint64_t maxVerts) {
  std::uint64_t total = 0, c = 1;  // c = n choose j
  for (std::uint64_t j = 1; j <= n && j <= maxVerts; ++j) {
    std::uint64_t next = 0;
    if (__builtin_mul_overflow(c, n - j + 1, &next)) return UINT64_MAX;
    c = next / j;
    if (total > UINT64_MAX - c) return UINT64_MAX;
    total += c;
  }
  return total;
}

// The bytes of the faces with 1 to maxVerts vertices of one simplex of n
// vertices, a face of j vertices costing base + perVertex * j; UINT64_MAX
// when they leave 64 bits.
inline std::uint64_t closureBytes(std::uint64_t n, std::uint64_t maxVerts, std::uint64_t base,
                                  std::uint64_t perVertex) {
  std::uint64_t total = 0, c = 1;  // c = n choose j
  for (std::uint64_t j = 1; j <= n && j <= maxVerts; ++j) {
    std::uint64_t next = 0, bytes = 0;
    if (__builtin_mul_overflow(c, n - j + 1, &next)) return UINT64_MAX;
    c = next / j;
    if (__builtin_mul_overflow(c, base + perVertex * j, &bytes) || __builtin_add_overflow(total, bytes, &total))
      return UINT64_MAX;
  }
  return total;
}

}  // namespace morsehom
