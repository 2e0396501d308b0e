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

// A "cubtop" file: axes d, d extents (an extent below 1 drops its axis),
// then one birth per top cube, first axis fastest, -1 for an absent cube.
// Births that stop early leave the rest of the grid absent, with a warning.
// The grid shrinks to the box of its present cubes, unless `wholeBox`: a
// wrapped axis closes up across the box as written, absent cubes included.
// origin, when given, receives where the grid's first cube lies in the file.
// More than kGridMaxAxes axes: Explicit, unless anyAxes (the grid is read
// whole for the explicit store).
GridRead readCubtopGrid(std::istream& in, GridValues<int>& out, std::ostream& warn, long& readCount,
                        bool wholeBox = false, std::vector<long>* origin = nullptr, bool anyAxes = false);

// Cubes outside the box of the present ones (absent, or never read) are not
// in the complex: the grid shrinks to that box, so they cost nothing. The
// box's least corner goes to origin, when given (0s when nothing is cut), so
// locations and cycles still name the file's cubes.
void cropToPresent(GridValues<int>& g, std::vector<long>* origin = nullptr);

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
GridRead scanSparseCubes(std::istream& in, SparseCubeScan& scan, bool wholeNumbersOnly);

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
GridRead fillSparseCubeGrid(std::istream& in, const SparseCubeScan& scan, GridValues<int>& out,
                            std::ostream& progress, long& cubes, bool sparseToo = false);

// Cubes too scattered for one box: each cluster of cubes that share a
// vertex gets a box of its own. No cell lies in two clusters, so the
// persistence of the file is the union of theirs. Explicit where the boxes
// are themselves mostly empty (a long diagonal of cubes, say). The records
// are held while the clusters are found: about 60 bytes a cube.
// origins, when given, receives each box's least anchor.
GridRead fillSparseCubeClusters(std::istream& in, const SparseCubeScan& scan,
                                std::vector<GridValues<int>>& out, std::ostream& progress, long& cubes,
                                std::vector<std::vector<long>>* origins = nullptr);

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
