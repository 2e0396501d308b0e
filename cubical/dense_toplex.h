#pragma once
// A dense grid of top-dimensional cubes with their faces, every face found
// arithmetically from its addin (the axes it extends along) and its anchor.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <istream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/combinatorics.h"
#include "base/input_stream.h"
#include "base/memory_budget.h"
#include "base/memory_error.h"
#include "core/cell.h"
#include "morse/morse_complex.h"

namespace morsehom {

template <class C, class BT>
class DenseCToplex {
 public:
  using CellT = Cell<C, BT>;
  using Table = std::vector<CellT*>;

  std::vector<Table> cellTables;  // one per addin, in addin order; owns cells until written
  std::vector<long> gridSize;     // vertex positions per axis: extent + 1
  bool facesMade = false;

  DenseCToplex() = default;
  DenseCToplex(const DenseCToplex&) = delete;
  DenseCToplex& operator=(const DenseCToplex&) = delete;
  ~DenseCToplex() { Destroy(); }

  long axes() const { return static_cast<long>(gridSize.size()); }

  void Init(const std::vector<long>& extents) {
    for (long e : extents) gridSize.push_back(e + 1);
    const long n = axes();
    const long addins = n == 0 ? 0 : (1L << n);
    std::vector<long> A, s;
    for (long t = 0; t < addins; ++t) {
      getAddin(t, A);
      shapeOf(A, s);
      long slots = 1;
      for (long x : s) slots *= x;
      cellTables.emplace_back(static_cast<size_t>(slots), nullptr);
    }
  }

  // What one cell of a grid of n axes costs a whole run at its peak (the
  // cell, its chains, the engine's and persistence's share), beside its table
  // slot. Measured as peak resident bytes over cells, slots included, with
  // engine s: 700^2 grid 390, 80^3 448, 30^3 485, 16^4 504; the line below
  // bounds them.
  static std::uint64_t cellBytes(std::size_t n) { return 300 + 64 * static_cast<std::uint64_t>(n); }

  // False when the slot tables of a grid cannot be held in memory; `slots`
  // then names them (UINT64_MAX past 64 bits).
  static bool gridFits(const std::vector<long>& extents, std::uint64_t* slotsOut = nullptr) {
    std::uint64_t slots = 1;
    for (long e : extents)
      if (!mulFits(slots, 2 * static_cast<std::uint64_t>(e) + 1, slots)) slots = UINT64_MAX;
    if (slotsOut != nullptr) *slotsOut = slots;
    if (extents.size() >= 40) return false;  // 2^n addin tables
    std::uint64_t bytes;
    if (!mulFits(slots, sizeof(CellT*), bytes)) return false;
    return bytes <= memoryBudgetBytes();
  }

  std::pair<long, bool> makeFromFile(std::istream& in) {
    if (!in.good()) return {0, false};
    long d = 0;
    if (!(in >> d) || d <= 0) return {0, false};
    std::vector<long> extents;
    for (long i = 0, want = d; i < want; ++i) {
      long e = 0;
      if (!(in >> e)) return {0, false};
      if (e <= 0) {
        --d;
        continue;
      }
      extents.push_back(e);
    }
    if (d == 0) return {0, false};
    // The births are read before any table is made, and the grid is cut to
    // the box around the cubes present: memory follows the cubes the file
    // holds, not the extents its header names. The cut keeps every cell and
    // the order of the cells.
    std::uint64_t top = 1;
    for (long e : extents)
      if (!mulFits(top, static_cast<std::uint64_t>(e), top)) top = UINT64_MAX;
    std::vector<int> listed;  // one birth per cube the file lists, -1 absent
    for (std::uint64_t p = 0; p < top; ++p) {
      int v;
      if (!(in >> v)) {
        // the cubes read stay; the rest of the grid is absent
        in.clear();
        std::string token;
        in >> token;
        std::cerr << "\nRead " << p << " births of " << top << "; reading stopped at "
                  << (token.empty() ? std::string("end of file") : "\"" + token.substr(0, 40) + "\"")
                  << ", the rest of the grid is absent.\n";
        break;
      }
      listed.push_back(v);
    }
    const std::size_t n = extents.size();
    std::vector<long> lo(n, std::numeric_limits<long>::max()), hi(n, -1);
    long count = 0;
    for (std::size_t p = 0; p < listed.size(); ++p) {
      if (listed[p] == -1) continue;
      ++count;
      std::uint64_t q = p;  // first axis fastest
      for (std::size_t i = 0; i < n; ++i) {
        const long x = static_cast<long>(q % static_cast<std::uint64_t>(extents[i]));
        q /= static_cast<std::uint64_t>(extents[i]);
        lo[i] = std::min(lo[i], x);
        hi[i] = std::max(hi[i], x);
      }
    }
    if (count == 0) return {0, true};  // no cube, no cell
    std::vector<long> box(n);
    for (std::size_t i = 0; i < n; ++i) box[i] = hi[i] - lo[i] + 1;
    // one cube of n axes alone has 3^n cells
    std::uint64_t cubeCells = 1, cubeBytes = 0;
    for (std::size_t i = 0; i < n; ++i)
      if (!mulFits(cubeCells, 3, cubeCells)) cubeCells = UINT64_MAX;
    if (!mulFits(cubeCells, cellBytes(n), cubeBytes) || cubeBytes > plan.budget())
      throw MemoryBudgetExceeded(cubeCells);
    std::uint64_t slots = 0;
    if (!gridFits(box, &slots)) throw MemoryBudgetExceeded(slots);
    plan.charge(slots, sizeof(CellT*));
    plan.charge(static_cast<std::uint64_t>(count), cellBytes(n));
    Init(box);
    Table& tops = cellTables.back();
    for (std::size_t p = 0; p < listed.size(); ++p) {
      if (listed[p] == -1) continue;
      std::uint64_t q = p, at = 0, stride = 1;
      for (std::size_t i = 0; i < n; ++i) {
        const long x = static_cast<long>(q % static_cast<std::uint64_t>(extents[i]));
        q /= static_cast<std::uint64_t>(extents[i]);
        at += static_cast<std::uint64_t>(x - lo[i]) * stride;
        stride *= static_cast<std::uint64_t>(box[i]);
      }
      CellT* c = new CellT(d, 0);
      c->setBirth(listed[p]);
      tops[at] = c;
    }
    std::vector<int>().swap(listed);
    makeFaces(false);  // births as read
    return {count, true};
  }

  bool makeFaces(bool shiftBirths) {
    if (facesMade) return false;
    const long addins = static_cast<long>(cellTables.size());
    prepareIndexing();
    std::vector<long> A, s, x;
    for (long t = addins - 1; t >= 0; --t) {
      getAddin(t, A);
      shapeOf(A, s);
      Table& table = cellTables[t];
      for (long j = 0; j < static_cast<long>(table.size()); ++j) {
        CellT* c = table[j];
        if (c == nullptr) continue;
        // the largest birth has nowhere to go: it stays, tied with the one below
        if (t == addins - 1 && shiftBirths && c->birth < std::numeric_limits<BT>::max())
          c->setBirth(c->birth + 1);
        decompose(j, s, x);
        linkFaces(c, t, A, x);
      }
    }
    facesMade = true;
    return true;
  }

  // Links one cube to its 2k faces, creating those not there yet.
  void makeFaceLinks(CellT* cell, const std::vector<long>& A, const std::vector<long>& x) {
    if (faceAddin.empty()) prepareIndexing();
    linkFaces(cell, getAddinPosFast(A), A, x);
  }

  bool getAddin(long t, std::vector<long>& out) const {
    const long n = axes();
    long acc = 0;
    for (long k = 0; k <= n; ++k) {
      const long next = acc + nChoosek(n, k);
      if (next >= t + 1) return lexicoPos(n, k, t + 1 - acc, out);
      acc = next;
    }
    return false;
  }

  long getAddinPosFast(const std::vector<long>& A) const {
    const long n = axes();
    long pos = 0;
    for (long m = 0; m < static_cast<long>(A.size()); ++m) pos += nChoosek(n, m);
    return pos + lexicoPosRev(n, A);
  }

  long getAnchPos(const std::vector<long>& anchor, const std::vector<long>& A) const {
    std::vector<long> s;
    shapeOf(A, s);
    return recompose(anchor, s);
  }

  // Vertices first; the cells then belong to the complex.
  void writeComplex(MComplex<C, BT>& mc, bool clear) {
    for (Table& t : cellTables) {
      for (CellT* c : t)
        if (c != nullptr) mc.insertCell(c);
      if (clear) {
        t.clear();
        t.shrink_to_fit();
      } else {
        for (CellT*& c : t) c = nullptr;
      }
    }
    cellTables.clear();
    cellTables.shrink_to_fit();
  }

  // Releases the tables. Cells handed to a complex are no longer in them;
  // any still here were never handed over and are ours to free.
  void Destroy() {
    for (Table& t : cellTables) {
      for (CellT* c : t) delete c;
      t.clear();
      t.shrink_to_fit();
    }
    cellTables.clear();
    cellTables.shrink_to_fit();
  }

 private:
  // For each addin t and each of its axes i: the face addin and the place
  // values of every addin's shape.
  std::vector<std::vector<long>> faceAddin;
  std::vector<std::vector<long>> place;

  void shapeOf(const std::vector<long>& A, std::vector<long>& s) const {
    s = gridSize;
    for (long a : A) s[a] -= 1;
  }

  void prepareIndexing() {
    const long addins = static_cast<long>(cellTables.size());
    faceAddin.assign(addins, {});
    place.assign(addins, {});
    std::vector<long> A, B, s;
    for (long t = 0; t < addins; ++t) {
      getAddin(t, A);
      shapeOf(A, s);
      makeProd(s, place[t]);
      for (size_t i = 0; i < A.size(); ++i) {
        B = A;
        B.erase(B.begin() + static_cast<long>(i));
        faceAddin[t].push_back(getAddinPosFast(B));
      }
    }
  }

  MemoryPlan plan;  // charged for the tables and every cell made here

  CellT* faceAt(long b, long pos, long dim) {
    CellT*& slot = cellTables[b][pos];
    if (slot == nullptr) {
      plan.charge(1, cellBytes(gridSize.size()));
      slot = new CellT(dim, 0);
      // room for every coface a cell of this dimension can have, grown once
      slot->cb.links.reserve(2 * (gridSize.size() - static_cast<size_t>(dim)));
    }
    return slot;
  }

  void linkFaces(CellT* cell, long t, const std::vector<long>& A, const std::vector<long>& x) {
    const long k = static_cast<long>(A.size());
    cell->bd.links.reserve(cell->bd.links.size() + 2 * static_cast<size_t>(k));
    for (long i = 0; i < k; ++i) {
      const int sigma = (i % 2 == 0) ? 1 : -1;
      const long b = faceAddin[t][i];
      const std::vector<long>& pl = place[b];
      long lower = 0;
      for (size_t j = 0; j < x.size(); ++j) lower += x[j] * pl[j];
      const long upper = lower + pl[A[i]];
      cell->addBDLink(faceAt(b, lower, k - 1), static_cast<C>(-sigma), true, true);
      cell->addBDLink(faceAt(b, upper, k - 1), static_cast<C>(sigma), true, true);
    }
  }
};

// The reader behind "cubtop".
inline bool buildDenseCToplexFromFile(std::istream& in, MComplex<int, int>& mc,
                                      DenseCToplex<int, int>& t) {
  const std::pair<long, bool> r = t.makeFromFile(in);
  closeIfFile(in);
  if (!r.second) return false;
  std::cout << "\nRead " << r.first << " birth times from Input File";
  t.writeComplex(mc, true);
  t.Destroy();
  std::cout << "\nWritten to Cell Complex!";
  return true;
}

// The dense cubical toplex for the readers' types, compiled once (dense_toplex.cpp).
extern template class DenseCToplex<int, int>;

}  // namespace morsehom
