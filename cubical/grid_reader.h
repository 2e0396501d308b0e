#pragma once
// "cubtop" and "scubtop" files read straight into a grid of values for the
// grid fast path: no cell is made. Numbers are read as the stream readers of
// the explicit store read them (a sign, digits; anything else stops), by the
// shared number reader rather than one formatted extraction per number.
//
// Memory: 4 bytes per top cube (births), 1 more where cubes are absent; a
// sparse file is read twice (its bounding box, then its cubes) and never held.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <istream>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/input_stream.h"
#include "base/memory_budget.h"
#include "base/number_tokens.h"
#include "base/memory_error.h"
#include "cubical/grid_gradient.h"
#include "cubical/grid_lattice.h"
#include "cubical/grid_values.h"
#include "persistence/union_find.h"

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

// What a first pass over a "scubtop" or "cubmov" file finds: lattice
// dimension N, then per cube N anchor coordinates and a birth (-1: skipped).
struct SparseCubeScan {
  std::size_t axes = 0;
  std::vector<long> lo, hi;  // the bounding box of the anchors
  std::uint64_t count = 0;   // records with a birth, duplicates included
  // Per axis: the records come in nondecreasing order of that coordinate,
  // and no record is born after a record of a later slab along it.
  std::vector<char> slabOrdered;
  std::vector<int> births;  // the distinct births of the records, ascending
};

// A box mostly empty costs more than the cubes themselves.
inline bool fillsDensely(std::uint64_t box, std::uint64_t cubes) { return box <= 8 * cubes + 4096; }

// The slots of the scan's bounding box; false when they leave 64 bits.
inline bool boxSlots(const SparseCubeScan& scan, std::uint64_t& box) {
  box = 1;
  for (std::size_t a = 0; a < scan.axes; ++a)
    if (!mulFits(box, static_cast<std::uint64_t>(scan.hi[a] - scan.lo[a] + 1), box)) return false;
  return true;
}

// As boxSlots, and false too when the cubes do not fill the box densely.
inline bool denseBox(const SparseCubeScan& scan, std::uint64_t& box) {
  return boxSlots(scan, box) && fillsDensely(box, scan.count);
}

namespace grid_reader_detail {

// Calls each() for every complete record with a birth (in one), in file
// order; false when the records stop at anything but the end of the file
// and wholeNumbersOnly asks for the end.
template <class Each>
bool forEachRecord(NumberScanner& s, std::vector<int>& one, bool wholeNumbersOnly, Each&& each) {
  const std::size_t n = one.size() - 1;
  for (;;) {
    bool complete = true;
    for (std::size_t i = 0; i <= n && complete; ++i) complete = s.read(one[i]);
    if (!complete) return !(wholeNumbersOnly && s.token() != "end of file");
    if (one[n] != -1) each();
  }
}

}  // namespace grid_reader_detail

// The first pass. Explicit: the file needs the explicit store (no axis, more
// than 4, or a "scubtop" anchor at INT_MAX, which that store refuses by
// name); with wholeNumbersOnly, also a file whose records stop at anything
// but its end (a real coordinate, say).
inline GridRead scanSparseCubes(std::istream& in, SparseCubeScan& scan, bool wholeNumbersOnly) {
  scan = SparseCubeScan();
  NumberScanner s(in);
  long N = 0;
  if (!s.read(N) || N < 0) return GridRead::Bogus;
  if (N == 0 || N > kGridMaxAxes) return GridRead::Explicit;
  const std::size_t n = static_cast<std::size_t>(N);
  scan.axes = n;
  std::vector<int> one(n + 1, 0);
  scan.lo.assign(n, std::numeric_limits<long>::max());
  scan.hi.assign(n, std::numeric_limits<long>::min());
  scan.slabOrdered.assign(n, 1);
  // per axis: the slab being read, its births, and the latest birth before it
  std::vector<long> slab(n, std::numeric_limits<long>::min());
  std::vector<int> slabMin(n), slabMax(n), earlierMax(n, std::numeric_limits<int>::min());
  bool stepAbove = true;
  std::vector<int>& births = scan.births;
  std::size_t distinctAt = 0;
  const bool whole = grid_reader_detail::forEachRecord(s, one, wholeNumbersOnly, [&]() {
    ++scan.count;
    const int b = one[n];
    for (std::size_t a = 0; a < n; ++a) {
      stepAbove = stepAbove && one[a] != std::numeric_limits<int>::max();
      scan.lo[a] = std::min<long>(scan.lo[a], one[a]);
      scan.hi[a] = std::max<long>(scan.hi[a], one[a]);
      if (!scan.slabOrdered[a]) continue;
      if (one[a] < slab[a]) {
        scan.slabOrdered[a] = 0;
      } else if (one[a] > slab[a]) {
        if (slab[a] != std::numeric_limits<long>::min()) earlierMax[a] = std::max(earlierMax[a], slabMax[a]);
        slab[a] = one[a];
        slabMin[a] = slabMax[a] = b;
      } else {
        slabMin[a] = std::min(slabMin[a], b);
        slabMax[a] = std::max(slabMax[a], b);
      }
      if (scan.slabOrdered[a] && slabMin[a] < earlierMax[a]) scan.slabOrdered[a] = 0;
    }
    // films repeat a birth record after record
    if (births.empty() || births.back() != b) births.push_back(b);
    if (births.size() > 2 * distinctAt + 4096) {
      std::sort(births.begin(), births.end());
      births.erase(std::unique(births.begin(), births.end()), births.end());
      distinctAt = births.size();
    }
  });
  if (!whole) return GridRead::Explicit;
  std::sort(births.begin(), births.end());
  births.erase(std::unique(births.begin(), births.end()), births.end());
  // A "scubtop" anchor needs a lattice point one step above it: the
  // explicit reader refuses the file, naming the coordinate.
  if (!stepAbove && !wholeNumbersOnly) return GridRead::Explicit;
  return GridRead::Ok;
}

inline void reportDuplicate(std::ostream& progress, const std::vector<int>& one) {
  progress << "\nignoring duplicated point...( ";
  for (std::size_t a = 0; a + 1 < one.size(); ++a) progress << one[a] << " ";
  progress << ")";
}

// What a second pass says of a record the first pass did not see: the file
// was rewritten while it was read (never a write outside the grid).
constexpr const char* kFileChanged = "the file changed while it was read";

// The second pass: the cubes land in their bounding box (Explicit where they
// do not fill it densely, unless `sparseToo`: then the box whatever its
// fill, the cubes between them absent). The first record of an anchor keeps
// its birth.
inline GridRead fillSparseCubeGrid(std::istream& in, const SparseCubeScan& scan, GridValues<int>& out,
                                   std::ostream& progress, long& cubes, bool sparseToo = false) {
  out = GridValues<int>();
  cubes = 0;
  if (scan.count == 0) return GridRead::Ok;  // an empty complex
  const std::size_t n = scan.axes;
  std::uint64_t box = 1;
  if (!denseBox(scan, box) && !(sparseToo && boxSlots(scan, box))) return GridRead::Explicit;
  for (std::size_t a = 0; a < n; ++a) out.extents.push_back(scan.hi[a] - scan.lo[a] + 1);
  std::uint64_t bytes;
  if (!mulFits(box, 5, bytes) || bytes > memoryBudgetBytes()) throw MemoryBudgetExceeded(box);
  in.clear();
  in.seekg(0);
  skipByteOrderMark(in);
  if (!in) return GridRead::Explicit;
  out.values.assign(box, 0);
  out.present.assign(box, 0);
  NumberScanner s(in);
  long again = 0;
  if (!s.read(again) || again != static_cast<long>(n)) throw std::runtime_error(kFileChanged);
  std::vector<int> one(n + 1, 0);
  grid_reader_detail::forEachRecord(s, one, false, [&]() {
    std::uint64_t at = 0, stride = 1;
    for (std::size_t a = 0; a < n; ++a) {
      if (one[a] < scan.lo[a] || one[a] > scan.hi[a]) throw std::runtime_error(kFileChanged);
      at += static_cast<std::uint64_t>(one[a] - scan.lo[a]) * stride;
      stride *= static_cast<std::uint64_t>(out.extents[a]);
    }
    if (out.present[at]) return reportDuplicate(progress, one);
    out.present[at] = 1;
    out.values[at] = one[n];
    ++cubes;
  });
  return GridRead::Ok;
}

// Cubes too scattered for one box: each cluster of cubes that share a
// vertex gets a box of its own. No cell lies in two clusters, so the
// persistence of the file is the union of theirs. Explicit where the boxes
// are themselves mostly empty (a long diagonal of cubes, say). The records
// are held while the clusters are found: about 60 bytes a cube.
// origins, when given, receives each box's least anchor.
inline GridRead fillSparseCubeClusters(std::istream& in, const SparseCubeScan& scan,
                                       std::vector<GridValues<int>>& out, std::ostream& progress, long& cubes,
                                       std::vector<std::vector<long>>* origins = nullptr) {
  out.clear();
  cubes = 0;
  const std::size_t n = scan.axes;
  std::uint64_t bytes;
  if (!mulFits(scan.count, 64, bytes) || bytes > memoryBudgetBytes()) throw MemoryBudgetExceeded(scan.count);
  in.clear();
  in.seekg(0);
  skipByteOrderMark(in);
  if (!in) return GridRead::Explicit;
  NumberScanner s(in);
  long again = 0;
  if (!s.read(again) || again != static_cast<long>(n)) throw std::runtime_error(kFileChanged);
  using Key = std::array<int, kGridMaxAxes>;
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      std::uint64_t h = 0x9e3779b97f4a7c15ull;
      for (int x : k) h = (h ^ static_cast<std::uint32_t>(x)) * 0x100000001b3ull;
      return static_cast<std::size_t>(h ^ (h >> 29));
    }
  };
  std::unordered_map<Key, std::uint32_t, KeyHash> at;
  at.reserve(static_cast<std::size_t>(scan.count));
  std::vector<Key> anchor;
  std::vector<int> birth;
  std::vector<int> one(n + 1, 0);
  grid_reader_detail::forEachRecord(s, one, false, [&]() {
    Key k{};
    for (std::size_t a = 0; a < n; ++a) k[a] = one[a];
    if (!at.emplace(k, static_cast<std::uint32_t>(anchor.size())).second) return reportDuplicate(progress, one);
    anchor.push_back(k);
    birth.push_back(one[n]);
  });
  cubes = static_cast<long>(anchor.size());
  // clusters: cubes one step apart on every axis share a vertex
  UnionFind uf(anchor.size());
  long steps = 1;
  for (std::size_t a = 0; a < n; ++a) steps *= 3;
  for (std::uint32_t i = 0; i < anchor.size(); ++i)
    for (long m = steps / 2 + 1; m < steps; ++m) {  // half the offsets: the other half finds them
      Key k = anchor[i];
      bool inRange = true;
      long r = m;
      for (std::size_t a = 0; a < n; ++a, r /= 3) {
        const long y = static_cast<long>(k[a]) + r % 3 - 1;
        inRange = inRange && y >= std::numeric_limits<int>::min() && y <= std::numeric_limits<int>::max();
        k[a] = static_cast<int>(y);
      }
      if (!inRange) continue;
      const auto it = at.find(k);
      if (it == at.end()) continue;
      std::uint32_t x = uf.find(i), y = uf.find(it->second);
      if (x != y) uf.link(std::max(x, y), std::min(x, y));
    }
  std::unordered_map<Key, std::uint32_t, KeyHash>().swap(at);
  std::vector<std::uint32_t> cluster(anchor.size());
  std::vector<Key> lo, hi;
  for (std::uint32_t i = 0; i < anchor.size(); ++i) {
    const std::uint32_t root = uf.find(i);
    if (root == i) {  // a root is the least cube of its cluster: met first
      cluster[i] = static_cast<std::uint32_t>(lo.size());
      lo.push_back(anchor[i]);
      hi.push_back(anchor[i]);
    } else {
      cluster[i] = cluster[root];
    }
    Key& l = lo[cluster[i]];
    Key& h = hi[cluster[i]];
    for (std::size_t a = 0; a < n; ++a) {
      l[a] = std::min(l[a], anchor[i][a]);
      h[a] = std::max(h[a], anchor[i][a]);
    }
  }
  std::vector<std::uint64_t> members(lo.size(), 0);
  for (std::uint32_t c : cluster) ++members[c];
  std::uint64_t total = 0;
  out.resize(lo.size());
  for (std::size_t c = 0; c < lo.size(); ++c) {
    std::uint64_t box = 1;
    for (std::size_t a = 0; a < n; ++a) {
      const long e = static_cast<long>(hi[c][a]) - lo[c][a] + 1;
      out[c].extents.push_back(e);
      if (!mulFits(box, static_cast<std::uint64_t>(e), box)) return GridRead::Explicit;
    }
    if (!fillsDensely(box, members[c]) || !addFits(total, box, total)) return GridRead::Explicit;
  }
  if (total > 16 * scan.count + 4096) return GridRead::Explicit;
  if (!mulFits(total, 5, bytes) || bytes > memoryBudgetBytes()) throw MemoryBudgetExceeded(total);
  for (std::size_t c = 0; c < lo.size(); ++c) {
    std::uint64_t box = 1;
    for (long e : out[c].extents) box *= static_cast<std::uint64_t>(e);
    out[c].values.assign(box, 0);
    out[c].present.assign(box, 0);
  }
  for (std::uint32_t i = 0; i < anchor.size(); ++i) {
    GridValues<int>& g = out[cluster[i]];
    std::uint64_t pos = 0, stride = 1;
    for (std::size_t a = 0; a < n; ++a) {
      pos += static_cast<std::uint64_t>(static_cast<long>(anchor[i][a]) - lo[cluster[i]][a]) * stride;
      stride *= static_cast<std::uint64_t>(g.extents[a]);
    }
    g.present[pos] = 1;
    g.values[pos] = birth[i];
  }
  if (origins != nullptr) {
    origins->clear();
    for (const Key& l : lo) origins->emplace_back(l.begin(), l.begin() + static_cast<long>(n));
  }
  return GridRead::Ok;
}

// One box when the cubes fill it densely enough, else their clusters.
inline GridRead fillSparseCubeGrids(std::istream& in, const SparseCubeScan& scan, std::vector<GridValues<int>>& out,
                                    std::ostream& progress, long& cubes,
                                    std::vector<std::vector<long>>* origins = nullptr) {
  std::uint64_t box;
  if (scan.count != 0 && !denseBox(scan, box)) return fillSparseCubeClusters(in, scan, out, progress, cubes, origins);
  out.assign(1, GridValues<int>());
  if (origins != nullptr) origins->assign(1, scan.count != 0 ? scan.lo : std::vector<long>(scan.axes, 0));
  return fillSparseCubeGrid(in, scan, out[0], progress, cubes);
}

// A "scubtop" (or "cubmov") file into a grid: both passes.
inline GridRead readSparseCubeGrid(std::istream& in, GridValues<int>& out, std::ostream& progress, long& cubes,
                                   bool wholeNumbersOnly = false) {
  out = GridValues<int>();
  cubes = 0;
  SparseCubeScan scan;
  const GridRead r = scanSparseCubes(in, scan, wholeNumbersOnly);
  if (r != GridRead::Ok) return r;
  return fillSparseCubeGrid(in, scan, out, progress, cubes);
}

// The axis a file comes slab by slab along (the longest such, the last on a
// tie), or -1; none when the box is too sparse for a grid.
inline int slabAxisOf(const SparseCubeScan& scan) {
  std::uint64_t box;
  if (scan.count == 0 || !denseBox(scan, box)) return -1;
  int best = -1;
  for (std::size_t a = 0; a < scan.axes; ++a)
    if (scan.slabOrdered[a] && (best < 0 || scan.hi[a] - scan.lo[a] >= scan.hi[best] - scan.lo[best]))
      best = static_cast<int>(a);
  return best;
}

// The cubes of a file that comes slab by slab along one axis, read a few
// slabs at a time (only those slabs' records are held) as ranks among the
// scan's births. Cells are laid out with that axis last, the others in
// their order. The stream must stand at the file's start.
class SparseCubeSlabs {
 public:
  SparseCubeSlabs(std::istream& input, const SparseCubeScan& sc, int slabAxis, std::ostream& out)
      : scan(sc), axis(static_cast<std::size_t>(slabAxis)), progress(out), s(input) {
    long again = 0;
    s.read(again);
    one.assign(scan.axes + 1, 0);
    std::uint64_t stride = 1;
    stride_.assign(scan.axes, 0);
    for (std::size_t a = 0; a < scan.axes; ++a) {
      if (a == axis) continue;
      stride_[a] = stride;
      extents_.push_back(scan.hi[a] - scan.lo[a] + 1);
      stride *= static_cast<std::uint64_t>(extents_.back());
    }
    slabCubes = stride;
    extents_.push_back(scan.hi[axis] - scan.lo[axis] + 1);
  }

  // Top cubes per axis, the slab axis last.
  const std::vector<long>& extents() const { return extents_; }
  long cubes() const { return cubes_; }

  void operator()(long first, long count, std::uint32_t* ranks) {
    std::fill(ranks, ranks + static_cast<std::uint64_t>(count) * slabCubes, kNoRank);
    for (;;) {
      if (!held) {
        bool complete = true;
        for (std::size_t i = 0; i <= scan.axes && complete; ++i) complete = s.read(one[i]);
        if (!complete) return;
        if (one[scan.axes] == -1) continue;
        held = true;
      }
      const long slab = one[axis] - scan.lo[axis];
      if (slab >= first + count) return;  // the next window's
      if (slab < first) throw std::runtime_error(kFileChanged);
      std::uint64_t at = static_cast<std::uint64_t>(slab - first) * slabCubes;
      for (std::size_t a = 0; a < scan.axes; ++a)
        if (a != axis) at += static_cast<std::uint64_t>(one[a] - scan.lo[a]) * stride_[a];
      held = false;
      if (ranks[at] != kNoRank) {
        reportDuplicate(progress, one);
        continue;
      }
      const auto it = std::lower_bound(scan.births.begin(), scan.births.end(), one[scan.axes]);
      if (it == scan.births.end() || *it != one[scan.axes]) throw std::runtime_error(kFileChanged);
      ranks[at] = static_cast<std::uint32_t>(it - scan.births.begin());
      ++cubes_;
    }
  }

 private:
  const SparseCubeScan& scan;
  std::size_t axis;
  std::ostream& progress;
  NumberScanner s;
  std::vector<int> one;
  std::vector<std::uint64_t> stride_;
  std::vector<long> extents_;
  std::uint64_t slabCubes = 1;
  long cubes_ = 0;
  bool held = false;  // `one` holds a record not placed yet
};

}  // namespace morsehom
