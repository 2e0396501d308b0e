#pragma once
// "cubtop" and "scubtop" files read straight into a grid of values for the
// grid fast path: no cell is made. Numbers are read as the stream readers of
// the explicit store read them (a sign, digits; anything else stops), by the
// shared number reader rather than one formatted extraction per number.
//
// Memory: 4 bytes per top cube (births), 1 more where cubes are absent; a
// sparse file is read twice (its bounding box, then its cubes) and never held.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <istream>
#include <limits>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "base/memory_budget.h"
#include "base/number_tokens.h"
#include "base/memory_error.h"
#include "cubical/grid_lattice.h"
#include "cubical/grid_values.h"

namespace morsehom {

// Whitespace-separated integers, read as operator>> reads them (so the grid
// path stops where the explicit readers stop, with the same message).
class NumberScanner {
 public:
  explicit NumberScanner(std::istream& input) : in(input), tokens(input) {}

  // False where extraction fails: no number, or one past T.
  template <class T>
  bool read(T& out) {
    return tokens.read(out);
  }

  // The token at the current position, for a message ("end of file" at the
  // end), as the explicit readers show it.
  std::string token() {
    in.clear();
    std::streambuf* sb = in.rdbuf();
    int c = sb->sgetc();
    while (c != std::char_traits<char>::eof() && std::isspace(c)) c = sb->snextc();
    std::string t;
    while (c != std::char_traits<char>::eof() && !std::isspace(c) && t.size() < 40) {
      t.push_back(static_cast<char>(c));
      c = sb->snextc();
    }
    return t.empty() ? std::string("end of file") : "\"" + t + "\"";
  }

 private:
  std::istream& in;
  NumberTokens tokens;
};

enum class GridRead { Ok, Bogus, Explicit };

inline void cropToPresent(GridValues<int>& g);

// A "cubtop" file: axes d, d extents (an extent below 1 drops its axis),
// then one birth per top cube, first axis fastest, -1 for an absent cube.
// Births that stop early leave the rest of the grid absent, with a warning.
inline GridRead readCubtopGrid(std::istream& in, GridValues<int>& out, std::ostream& warn, long& readCount) {
  NumberScanner s(in);
  long d = 0;
  readCount = 0;
  if (!in.good() || !s.read(d) || d <= 0) return GridRead::Bogus;
  out = GridValues<int>();
  for (long i = 0, want = d; i < want; ++i) {
    long e = 0;
    if (!s.read(e)) return GridRead::Bogus;
    if (e <= 0) {
      --d;
      continue;
    }
    out.extents.push_back(e);
  }
  if (d == 0) return GridRead::Bogus;
  if (d > kGridMaxAxes) return GridRead::Explicit;
  // The header only names the extents (their product past 64 bits counts as
  // UINT64_MAX, as the explicit reader counts it): memory follows the births
  // the file holds, checked against the budget as the grid grows.
  std::uint64_t top = 1;
  for (long e : out.extents)
    if (!mulFits(top, static_cast<std::uint64_t>(e), top)) top = UINT64_MAX;
  const std::uint64_t budget = memoryBudgetBytes();
  out.values.reserve(static_cast<std::size_t>(std::min<std::uint64_t>({top, 1u << 20, budget / 10})));
  std::uint64_t p = 0;
  for (; p < top; ++p) {
    int v;
    if (!s.read(v)) break;
    if (out.values.size() == out.values.capacity() && 2 * 5 * static_cast<std::uint64_t>(p) > budget)
      throw MemoryBudgetExceeded(top);
    out.values.push_back(v);
  }
  readCount = static_cast<long>(p);
  if (p < top)
    warn << "\nRead " << p << " births of " << top << "; reading stopped at " << s.token()
         << ", the rest of the grid is absent.\n";
  cropToPresent(out);
  return GridRead::Ok;
}

// Cubes outside the box of the present ones (absent, or never read) are not
// in the complex: the grid shrinks to that box, so they cost nothing.
inline void cropToPresent(GridValues<int>& g) {
  const std::size_t d = g.extents.size();
  std::vector<long> lo(d, std::numeric_limits<long>::max()), hi(d, -1), x(d, 0);
  bool any = false, anyAbsent = false;
  for (std::size_t i = 0; i < g.values.size(); ++i) {
    if (i != 0)
      for (std::size_t a = 0; a < d && ++x[a] == g.extents[a]; ++a) x[a] = 0;
    if (g.values[i] == -1) {
      anyAbsent = true;
      continue;
    }
    any = true;
    for (std::size_t a = 0; a < d; ++a) {
      lo[a] = std::min(lo[a], x[a]);
      hi[a] = std::max(hi[a], x[a]);
    }
  }
  std::uint64_t full = 1;
  for (long e : g.extents)
    if (!mulFits(full, static_cast<std::uint64_t>(e), full)) full = UINT64_MAX;
  if (!any) {
    g.values.clear();
    g.present.clear();
    for (long& e : g.extents) e = 0;
    return;
  }
  bool whole = g.values.size() == full;
  for (std::size_t a = 0; a < d; ++a) whole = whole && lo[a] == 0 && hi[a] + 1 == g.extents[a];
  if (!whole) {
    std::vector<long> ext(d);
    std::uint64_t n = 1;
    for (std::size_t a = 0; a < d; ++a) {
      ext[a] = hi[a] - lo[a] + 1;
      n *= static_cast<std::uint64_t>(ext[a]);
    }
    std::vector<int> kept(n, -1);
    std::fill(x.begin(), x.end(), 0);
    for (std::size_t i = 0; i < g.values.size(); ++i) {
      if (i != 0)
        for (std::size_t a = 0; a < d && ++x[a] == g.extents[a]; ++a) x[a] = 0;
      if (g.values[i] == -1) continue;
      std::uint64_t at = 0, stride = 1;
      for (std::size_t a = 0; a < d; ++a) {
        at += static_cast<std::uint64_t>(x[a] - lo[a]) * stride;
        stride *= static_cast<std::uint64_t>(ext[a]);
      }
      kept[at] = g.values[i];
    }
    g.values.swap(kept);
    g.extents = ext;
    anyAbsent = false;
    for (int v : g.values) anyAbsent = anyAbsent || v == -1;
  }
  g.present.clear();
  if (anyAbsent) {
    g.present.assign(g.values.size(), 1);
    for (std::size_t i = 0; i < g.values.size(); ++i)
      if (g.values[i] == -1) g.present[i] = 0;
  }
}

// A "scubtop" (or "cubmov") file: lattice dimension N, then per cube N
// anchor coordinates and a birth (-1: skipped); the first record of an
// anchor keeps its birth. The cubes land in their bounding box, found in a
// first pass over the file; a second pass fills it, so no record is held.
// Explicit: the file needs the explicit store (no axis, more than 4, cubes
// too scattered for a box, or a "scubtop" anchor at INT_MAX, which that
// store refuses by name); the caller reads it again from the start.
// With wholeNumbersOnly, a file whose records stop at anything but its end
// (a real coordinate, say) is left to the explicit store as well.
inline GridRead readSparseCubeGrid(std::istream& in, GridValues<int>& out, std::ostream& progress, long& cubes,
                                   bool wholeNumbersOnly = false) {
  long N = 0;
  cubes = 0;
  out = GridValues<int>();
  std::size_t n = 0;
  std::vector<int> one;
  // Calls each(record) for every complete record with a birth, in file order.
  auto pass = [&](NumberScanner& s, auto&& each) {
    for (;;) {
      bool complete = true;
      for (std::size_t i = 0; i <= n && complete; ++i) complete = s.read(one[i]);
      if (!complete) return !(wholeNumbersOnly && s.token() != "end of file");
      if (one[n] != -1) each();
    }
  };
  std::vector<long> lo, hi;
  std::uint64_t count = 0;
  {
    NumberScanner s(in);
    if (!s.read(N) || N < 0) return GridRead::Bogus;
    if (N == 0 || N > kGridMaxAxes) return GridRead::Explicit;
    n = static_cast<std::size_t>(N);
    one.assign(n + 1, 0);
    lo.assign(n, std::numeric_limits<long>::max());
    hi.assign(n, std::numeric_limits<long>::min());
    bool stepAbove = true;
    const bool whole = pass(s, [&]() {
      ++count;
      for (std::size_t a = 0; a < n; ++a) {
        stepAbove = stepAbove && one[a] != std::numeric_limits<int>::max();
        lo[a] = std::min<long>(lo[a], one[a]);
        hi[a] = std::max<long>(hi[a], one[a]);
      }
    });
    if (!whole) return GridRead::Explicit;
    // A "scubtop" anchor needs a lattice point one step above it: the
    // explicit reader refuses the file, naming the coordinate.
    if (!stepAbove && !wholeNumbersOnly) return GridRead::Explicit;
  }
  if (count == 0) return GridRead::Ok;  // an empty complex
  std::uint64_t box = 1;
  for (std::size_t a = 0; a < n; ++a) {
    out.extents.push_back(hi[a] - lo[a] + 1);
    if (!mulFits(box, static_cast<std::uint64_t>(hi[a] - lo[a] + 1), box)) return GridRead::Explicit;
  }
  // a box mostly empty costs more than the cubes themselves
  if (box > 8 * count + 4096) return GridRead::Explicit;
  std::uint64_t bytes;
  if (!mulFits(box, 5, bytes) || bytes > memoryBudgetBytes()) throw MemoryBudgetExceeded(box);
  in.clear();
  in.seekg(0);
  if (!in) return GridRead::Explicit;
  out.values.assign(box, 0);
  out.present.assign(box, 0);
  NumberScanner s(in);
  long again = 0;
  s.read(again);
  pass(s, [&]() {
    std::uint64_t at = 0, stride = 1;
    for (std::size_t a = 0; a < n; ++a) {
      at += static_cast<std::uint64_t>(one[a] - lo[a]) * stride;
      stride *= static_cast<std::uint64_t>(out.extents[a]);
    }
    if (out.present[at]) {
      progress << "\nignoring duplicated point...( ";
      for (std::size_t a = 0; a < n; ++a) progress << one[a] << " ";
      progress << ")";
      return;
    }
    out.present[at] = 1;
    out.values[at] = one[n];
    ++cubes;
  });
  return GridRead::Ok;
}

}  // namespace morsehom
