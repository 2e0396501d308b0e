// The cubical readers' passes over a file, compiled once for every reader.
#include "cubical/grid_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <istream>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "base/input_stream.h"
#include "base/memory_budget.h"
#include "base/memory_error.h"
#include "persistence/union_find.h"

namespace morsehom {

namespace {

// The births of -1 as absent cubes, where there are any.
void markAbsent(GridValues<int>& g, bool anyAbsent) {
  // An empty present means that every cell holds a cube, so the marks are built only when some
  // birth is -1. A cell holding -1 keeps that value and is told apart by present[i] == 0.
  g.present.clear();
  if (!anyAbsent) return;
  g.present.assign(g.values.size(), 1);
  for (std::size_t i = 0; i < g.values.size(); ++i)
    if (g.values[i] == -1) g.present[i] = 0;
}

}  // namespace

// Reads a dense grid: the axis count, the extents, then one birth per cell with the first axis
// running fastest and -1 for no cube. The result is cropped to its present cells unless wholeBox
// asks for the full box. On Bogus or Explicit, out may hold only part of the header.
GridRead readCubtopGrid(std::istream& in, GridValues<int>& out, std::ostream& warn, long& readCount,
                        bool wholeBox, std::vector<long>* origin, bool anyAxes) {
  NumberScanner s(in);
  long d = 0;
  readCount = 0;
  if (!in.good() || !s.read(d) || d <= 0) return GridRead::Bogus;
  out = GridValues<int>();
  // want keeps the announced count, because d shrinks with each axis dropped for a nonpositive
  // extent. A header of 3 with extents 4, 0 and 5 consumes all three numbers and leaves d = 2 and
  // extents {4, 5}.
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
  if (d > kGridMaxAxes && !anyAxes) return GridRead::Explicit;
  // The header only names the extents (their product past 64 bits counts as
  // UINT64_MAX, as the explicit reader counts it): memory follows the births
  // the file holds, checked against the budget as the grid grows.
  std::uint64_t top = 1;
  for (long e : out.extents)
    if (!mulFits(top, static_cast<std::uint64_t>(e), top)) top = UINT64_MAX;
  const std::uint64_t budget = memoryBudgetBytes();
  // The reservation is capped at about a million births and a tenth of the budget, so a header
  // naming a huge box cannot claim memory by itself.
  out.values.reserve(static_cast<std::size_t>(std::min<std::uint64_t>({top, 1u << 20, budget / 10})));
  std::uint64_t p = 0;
  for (; p < top; ++p) {
    int v;
    if (!s.read(v)) break;
    // Checked only when the next push_back must reallocate: room for twice the births read so far,
    // at 5 bytes a cell, has to fit the budget.
    if (out.values.size() == out.values.capacity() && 2 * 5 * static_cast<std::uint64_t>(p) > budget)
      throw MemoryBudgetExceeded(top);
    out.values.push_back(v);
  }
  readCount = static_cast<long>(p);
  if (p < top)
    warn << "\nRead " << p << " births of " << top << "; reading stopped at " << s.token()
         << ", the rest of the grid is absent.\n";
  if (wholeBox) {
    // A product that was saturated to UINT64_MAX fails here too, so the narrowing to size_t in the
    // resize below sees only a box that fits the budget.
    if (top > budget / 10) throw MemoryBudgetExceeded(top);
    if (origin != nullptr) origin->assign(out.extents.size(), 0);
    // Cells the file did not reach become -1 and so absent: a 2 by 3 box with four births read
    // gets -1 in cells 4 and 5.
    out.values.resize(static_cast<std::size_t>(top), -1);
    markAbsent(out, std::find(out.values.begin(), out.values.end(), -1) != out.values.end());
    return GridRead::Ok;
  }
  cropToPresent(out, origin);
  return GridRead::Ok;
}

// Shrinks g to the bounding box of its cells other than -1 and stores that box's lowest corner in
// origin. The values may stop short of the product of the extents, and the cells beyond their end
// count as absent.
void cropToPresent(GridValues<int>& g, std::vector<long>* origin) {
  const std::size_t d = g.extents.size();
  if (origin != nullptr) origin->assign(d, 0);
  // Starting with lo at the maximum and hi at -1 lets the first present cell set both bounds on
  // every axis.
  std::vector<long> lo(d, std::numeric_limits<long>::max()), hi(d, -1), x(d, 0);
  bool any = false, anyAbsent = false;
  for (std::size_t i = 0; i < g.values.size(); ++i) {
    // x steps like an odometer along with i: an axis that reaches its extent returns to 0 and
    // carries into the next. With extents 3 and 2, (2, 0) is followed by (0, 1).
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
  // With no cube left, the extents become 0 but keep their number, so the grid's dimension
  // survives; origin stays at zeros.
  if (!any) {
    g.values.clear();
    g.present.clear();
    for (long& e : g.extents) e = 0;
    return;
  }
  // The size is compared as well as the bounds, since a short grid can touch every side of its
  // box: three births in a 2 by 2 box reach both ends of both axes, yet the fourth cell has no
  // value.
  bool whole = g.values.size() == full;
  for (std::size_t a = 0; a < d; ++a) whole = whole && lo[a] == 0 && hi[a] + 1 == g.extents[a];
  if (!whole) {
    std::vector<long> ext(d);
    std::uint64_t n = 1;
    for (std::size_t a = 0; a < d; ++a) {
      ext[a] = hi[a] - lo[a] + 1;
      // This product cannot overflow: the values are a prefix of the box in index order, so the
      // cropped box has fewer than twice as many cells as there are values.
      n *= static_cast<std::uint64_t>(ext[a]);
    }
    std::vector<int> kept(n, -1);
    std::fill(x.begin(), x.end(), 0);
    for (std::size_t i = 0; i < g.values.size(); ++i) {
      if (i != 0)
        for (std::size_t a = 0; a < d && ++x[a] == g.extents[a]; ++a) x[a] = 0;
      if (g.values[i] == -1) continue;
      // The cell's index in the cropped box, first axis fastest. With lo = (1, 2) and a first
      // extent of 3, the cell (2, 3) goes to 1 + 1 * 3 = 4.
      std::uint64_t at = 0, stride = 1;
      for (std::size_t a = 0; a < d; ++a) {
        at += static_cast<std::uint64_t>(x[a] - lo[a]) * stride;
        stride *= static_cast<std::uint64_t>(ext[a]);
      }
      kept[at] = g.values[i];
    }
    g.values.swap(kept);
    g.extents = ext;
    if (origin != nullptr) *origin = lo;
    // Recounted, because cropping may have removed every absent cell, in which case present can
    // stay empty.
    anyAbsent = false;
    for (int v : g.values) anyAbsent = anyAbsent || v == -1;
  }
  markAbsent(g, anyAbsent);
}

// First of two passes over a sparse file: it stores no cubes, only their number, bounds and
// distinct births, and per axis whether births never fall from one slab to a later one. The fill
// functions take this scan and read the records again.
GridRead scanSparseCubes(std::istream& in, SparseCubeScan& scan, bool wholeNumbersOnly) {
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
      // An axis that has failed stays failed, but its bounds above must still be updated for every
      // record.
      if (!scan.slabOrdered[a]) continue;
      if (one[a] < slab[a]) {
        scan.slabOrdered[a] = 0;
      } else if (one[a] > slab[a]) {
        // Before the first slab slabMax is still 0, and folding that in would wrongly fail an axis
        // whose births are all negative.
        if (slab[a] != std::numeric_limits<long>::min()) earlierMax[a] = std::max(earlierMax[a], slabMax[a]);
        slab[a] = one[a];
        slabMin[a] = slabMax[a] = b;
      } else {
        slabMin[a] = std::min(slabMin[a], b);
        slabMax[a] = std::max(slabMax[a], b);
      }
      // Equal births across slabs are allowed. If slab 0 holds births 1 and 4, a 4 in slab 1
      // passes, while a 3 there is below the earlier maximum of 4 and fails the axis.
      if (scan.slabOrdered[a] && slabMin[a] < earlierMax[a]) scan.slabOrdered[a] = 0;
    }
    // films repeat a birth record after record
    if (births.empty() || births.back() != b) births.push_back(b);
    // Duplicates are squeezed out only after the list has outgrown twice its last distinct size
    // plus 4096, which keeps memory near the distinct count without sorting at every record. After
    // 10000 distinct births the next squeeze comes past 24096.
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

// Second pass, into one grid over the scanned bounding box. The stream must be seekable and hold
// the file that gave scan; a different axis count or a cube outside the bounds throws.
GridRead fillSparseCubeGrid(std::istream& in, const SparseCubeScan& scan, GridValues<int>& out,
                            std::ostream& progress, long& cubes, bool sparseToo) {
  out = GridValues<int>();
  cubes = 0;
  if (scan.count == 0) return GridRead::Ok;  // an empty complex
  const std::size_t n = scan.axes;
  std::uint64_t box = 1;
  if (!denseBox(scan, box) && !(sparseToo && boxSlots(scan, box))) return GridRead::Explicit;
  for (std::size_t a = 0; a < n; ++a) out.extents.push_back(scan.hi[a] - scan.lo[a] + 1);
  std::uint64_t bytes;
  if (!mulFits(box, 5, bytes) || bytes > memoryBudgetBytes()) throw MemoryBudgetExceeded(box);
  // The first pass may have left the stream in a failed state, in which seekg would do nothing.
  in.clear();
  in.seekg(0);
  skipByteOrderMark(in);
  if (!in) return GridRead::Explicit;
  out.values.assign(box, 0);
  // Presence is marked apart from the birth here, so -1 is an ordinary birth and the 0 in an
  // unmarked cell means nothing.
  out.present.assign(box, 0);
  NumberScanner s(in);
  long again = 0;
  if (!s.read(again) || again != static_cast<long>(n)) throw std::runtime_error(kFileChanged);
  std::vector<int> one(n + 1, 0);
  grid_reader_detail::forEachRecord(s, one, false, [&]() {
    std::uint64_t at = 0, stride = 1;
    for (std::size_t a = 0; a < n; ++a) {
      // Tested before the index is formed, since a coordinate outside the scanned bounds would
      // lead to a write outside the box.
      if (one[a] < scan.lo[a] || one[a] > scan.hi[a]) throw std::runtime_error(kFileChanged);
      at += static_cast<std::uint64_t>(one[a] - scan.lo[a]) * stride;
      stride *= static_cast<std::uint64_t>(out.extents[a]);
    }
    // The first record of a cube keeps its birth; later ones are reported and not counted in
    // cubes.
    if (out.present[at]) return reportDuplicate(progress, one);
    out.present[at] = 1;
    out.values[at] = one[n];
    ++cubes;
  });
  return GridRead::Ok;
}

// Second pass for cubes scattered too widely for one box: touching cubes are joined into clusters,
// and each cluster gets a grid over its own bounding box. On Explicit, out may already hold
// extents without values.
GridRead fillSparseCubeClusters(std::istream& in, const SparseCubeScan& scan,
                                std::vector<GridValues<int>>& out, std::ostream& progress, long& cubes,
                                std::vector<std::vector<long>>* origins) {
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
    // Axes beyond n stay 0 in every key, so comparing and hashing the whole array is consistent.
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
        // Computed as long because a neighbour of a cube at the end of the int range would
        // overflow; such a neighbour is skipped.
        const long y = static_cast<long>(k[a]) + r % 3 - 1;
        inRange = inRange && y >= std::numeric_limits<int>::min() && y <= std::numeric_limits<int>::max();
        k[a] = static_cast<int>(y);
      }
      if (!inRange) continue;
      const auto it = at.find(k);
      if (it == at.end()) continue;
      std::uint32_t x = uf.find(i), y = uf.find(it->second);
      // The smaller index must remain the root, as the numbering below relies on meeting a root
      // before its members.
      if (x != y) uf.link(std::max(x, y), std::min(x, y));
    }
  // Swapping with an empty map releases the table's memory before the grids are allocated, which
  // clear() need not do.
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
  // Bounds the cells of all clusters together by the number of records: 1000 records allow at most
  // 20096 cells.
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
      // Widened before subtracting, since the difference of two ints can exceed the int range.
      pos += static_cast<std::uint64_t>(static_cast<long>(anchor[i][a]) - lo[cluster[i]][a]) * stride;
      stride *= static_cast<std::uint64_t>(g.extents[a]);
    }
    g.present[pos] = 1;
    g.values[pos] = birth[i];
  }
  if (origins != nullptr) {
    origins->clear();
    // Origins follow the order of out, and only the first n entries of each key are axes of the
    // file.
    for (const Key& l : lo) origins->emplace_back(l.begin(), l.begin() + static_cast<long>(n));
  }
  return GridRead::Ok;
}

}  // namespace morsehom
