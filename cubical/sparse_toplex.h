#pragma once
// A cubical complex from a sparse list of top-dimensional unit cubes of a
// lattice, each given by its lowest corner (its anchor) and its birth. Every
// face is made once and found again by its addin (the axes it extends along)
// and its anchor.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <istream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/input_stream.h"
#include "base/point.h"
#include "core/cell.h"
#include "base/memory_budget.h"
#include "base/type_requirements.h"
#include "morse/morse_complex.h"

namespace morsehom {

// Addins by length, then lexicographically; null first. Transparent, so that
// owned keys are found through plain pointers.
struct addcomp {
  using is_transparent = void;
  using Addin = std::vector<long>;

  bool operator()(const Addin* a, const Addin* b) const {
    if (a == b) return false;
    if (a == nullptr) return true;
    if (b == nullptr) return false;
    if (a->size() != b->size()) return a->size() < b->size();
    return *a < *b;
  }
  bool operator()(const std::unique_ptr<Addin>& a, const std::unique_ptr<Addin>& b) const {
    return (*this)(a.get(), b.get());
  }
  bool operator()(const Addin* a, const std::unique_ptr<Addin>& b) const { return (*this)(a, b.get()); }
  bool operator()(const std::unique_ptr<Addin>& a, const Addin* b) const { return (*this)(a.get(), b); }
};

// Coordinate order on owned anchors, searchable with plain pointers.
template <class PS>
struct AnchorLess {
  using is_transparent = void;
  using P = Point<PS>;
  ptcomplex<PS> less;

  bool operator()(const P* a, const P* b) const { return less(a, b); }
  bool operator()(const std::unique_ptr<P>& a, const std::unique_ptr<P>& b) const {
    return less(a.get(), b.get());
  }
  bool operator()(const P* a, const std::unique_ptr<P>& b) const { return less(a, b.get()); }
  bool operator()(const std::unique_ptr<P>& a, const P* b) const { return less(a.get(), b); }
};

// A cube anchored at x reaches x + 1, which must be a distinct value of PS:
// an integer below its type's maximum (above it the sum would wrap onto far
// anchors), a finite real whose step of 1 is exact (2^52 and beyond rounds it).
template <class PS>
bool hasNextLatticePoint(const PS& x) {
  if constexpr (std::is_floating_point<PS>::value)
    return std::isfinite(x) && std::fabs(x) <= static_cast<PS>(4503599627370496.0);
  else
    return x < std::numeric_limits<PS>::max();
}

template <class C, class PS, class BT>
class CToplex {
  MORSEHOM_CHECK_C(C);
  MORSEHOM_CHECK_PS(PS);
  MORSEHOM_CHECK_BT(BT);

 public:
  using CellT = Cell<C, BT>;
  using PointT = Point<PS>;
  using Addin = std::vector<long>;
  using PointHandle = std::unique_ptr<PointT>;
  // Anchor -> cube. The anchors belong to the table; the cells do not (see unwritten).
  using Table = std::map<PointHandle, CellT*, AnchorLess<PS>>;
  using CubeMap = std::map<std::unique_ptr<Addin>, Table, addcomp>;
  // Records of a file: anchor -> birth.
  using CubeRecords = std::map<PointHandle, int, AnchorLess<PS>>;
  using ReadResult = std::pair<long, bool>;

  CubeMap cubeMap;  // vertices first, top cubes last

  CToplex() = default;
  CToplex(const CToplex&) = delete;
  CToplex& operator=(const CToplex&) = delete;
  ~CToplex() { Destroy(); }

  ReadResult makeFromFile(std::istream& in) {
    long N = 0;
    CubeRecords cubes;
    const ReadResult r = readFileInfo(in, N, cubes);
    if (!r.second) return {0, false};
    requireCubeFits(N, r.first);
    std::vector<PointHandle> anchors;
    std::vector<int> births;
    anchors.reserve(cubes.size());
    births.reserve(cubes.size());
    while (!cubes.empty()) {
      auto node = cubes.extract(cubes.begin());
      births.push_back(node.mapped());
      anchors.push_back(std::move(node.key()));
    }
    buildTopCubeMap(N, std::move(anchors), &births);
    addCubeFaces();
    return {r.first, true};
  }

  // Header and records; the points end up owned by `cubes`.
  ReadResult readFileInfo(std::istream& in, long& N, CubeRecords& cubes) {
    if (!(in >> N) || N < 0) return {0, false};
    while (in.good()) {
      PointHandle p(new PointT());
      bool complete = true;
      for (long i = 0; i < N && complete; ++i) {
        PS x;
        if (in >> x)
          p->coords.push_back(x);
        else
          complete = false;
      }
      int birth = 0;
      if (!complete || !(in >> birth)) break;
      if (birth == -1) continue;
      for (const PS& x : p->coords)
        if (!hasNextLatticePoint(x)) {
          std::cout << "\nThe anchor coordinate " << x << " has no lattice point one step above it";
          return {0, false};
        }
      p->hashKey = std::rand();
      auto it = cubes.lower_bound(p.get());
      if (it != cubes.end() && !cubes.key_comp()(p.get(), it->first)) {
        std::cout << "\nignoring duplicated point...";
        printCoords(std::cout, *p);
        continue;  // the first record for an anchor keeps its birth
      }
      cubes.emplace_hint(it, std::move(p), birth);
    }
    return {static_cast<long>(cubes.size()), true};
  }

  // Takes every anchor; one top cube per anchor, born at births[j] when the
  // births cover all anchors, else at 0. Anchors must have N coordinates.
  bool buildTopCubeMap(long N, std::vector<PointHandle>&& anchors, const std::vector<int>* births) {
    std::vector<PointHandle> mine(std::move(anchors));
    if (N < 0) return false;
    for (const PointHandle& a : mine)
      if (a == nullptr || static_cast<long>(a->coords.size()) != N) return false;
    const bool useBirths = births != nullptr && births->size() >= mine.size();
    // No cube needs the top addin yet; a huge N without records stays cheap.
    if (mine.empty()) return true;
    if (cubeMap.empty()) {
      std::unique_ptr<Addin> full(new Addin());
      for (long i = 0; i < N; ++i) full->push_back(i);
      cubeMap.emplace(std::move(full), Table());
    }
    Table& top = std::prev(cubeMap.end())->second;
    for (size_t j = 0; j < mine.size(); ++j) {
      auto it = top.lower_bound(mine[j].get());
      if (it != top.end() && !top.key_comp()(mine[j].get(), it->first)) {
        std::cout << "\n >>>> already exists: ";
        printCoords(std::cout, *mine[j]);
        continue;  // no cell was made for it yet
      }
      CellT* c = newCell(N);
      c->setBirth(useBirths ? static_cast<BT>((*births)[j]) : BT(0));
      top.emplace_hint(it, std::move(mine[j]), c);
    }
    return true;
  }

  // Faces of every cube not yet done, down to the vertices. New face tables
  // sort before the one being walked, so the same walk reaches them.
  void addCubeFaces() {
    for (auto pos = cubeMap.rbegin(); pos != cubeMap.rend(); ++pos) {
      if (pos->first->empty()) break;
      for (auto e = pos->second.begin(); e != pos->second.end(); ++e) {
        CellT* c = e->second;
        if (c == nullptr || c->facesAdded) continue;
        singleCubeFaces(pos, e);
        c->facesAdded = true;
      }
    }
  }

  // The 2m facets of one m-cube: boundary = sum over e of (-1)^e (upper_e - lower_e).
  bool singleCubeFaces(typename CubeMap::reverse_iterator position, typename Table::iterator entry) {
    const Addin& A = *position->first;
    const PointT& x = *entry->first;
    CellT* cube = entry->second;
    for (size_t e = 0; e < A.size(); ++e) {
      std::unique_ptr<Addin> faceAddin(new Addin(A));
      faceAddin->erase(faceAddin->begin() + static_cast<long>(e));
      PointHandle lower(new PointT(x));
      PointHandle upper(new PointT(x));
      upper->coords[A[e]] += PS(1);
      insertFacePairOf(cube, std::move(faceAddin), std::move(lower), std::move(upper),
                       e % 2 == 0 ? C(-1) : C(1));
    }
    return true;
  }

  // Finds or makes the facets (faceAddin, lower) and (faceAddin, upper) and
  // links them to cube with coeff and -coeff; keys already present are dropped.
  void insertFacePairOf(CellT* cube, std::unique_ptr<Addin> faceAddin, PointHandle lower,
                        PointHandle upper, C coeff) {
    auto pos = cubeMap.find(faceAddin.get());
    if (pos == cubeMap.end()) pos = cubeMap.emplace(std::move(faceAddin), Table()).first;
    const long dim = static_cast<long>(pos->first->size());
    cube->addBDLink(faceOf(pos->second, std::move(lower), dim), coeff, true, true);
    cube->addBDLink(faceOf(pos->second, std::move(upper), dim), static_cast<C>(-coeff), true, true);
  }

  // Hands every cell to mc, vertices first; every cube must have 2*dim facets.
  void writeComplex(MComplex<C, BT>& mc, bool release) {
    for (auto pos = cubeMap.begin(); pos != cubeMap.end(); ++pos) {
      for (auto& e : pos->second) {
        CellT* c = e.second;
        if (c == nullptr) continue;
        mc.insertCell(c);
        if (static_cast<long>(c->getBD().size()) != 2 * c->getDim()) {
          std::cout << "\n bdsz error: ";
          c->print(std::cout);
        }
      }
      if (release) pos->second.clear();
    }
    if (release) cubeMap.clear();
    unwritten.clear();
  }

  // Cubical movies (defined in cubical/cubical_movie.h).
  MComplex<C, BT>* readMovie(std::istream& in);
  void writeComplexExcept(MComplex<C, BT>& mc, const BT& skipBirth, bool release);
  void removeAllBut(const BT& keepBirth);

  // Releases anchors, tables and addins, and the cells never handed to a
  // complex; cells that were handed over are not touched.
  void Destroy() {
    cubeMap.clear();
    for (CellT* c : unwritten) delete c;
    unwritten.clear();
  }

  // Cells made here and not yet handed to a Morse complex.
  size_t unwrittenCount() const { return unwritten.size(); }

  // What one cell of an N-dimensional lattice costs a whole run at its peak:
  // the cell, its table entry and anchor, its chains, and the engine's and
  // persistence's share. Measured as peak resident bytes over cells: 400 x 400
  // squares 506 (engine s), 50^3 cubes 487 (s), a 10-cube and a 12-cube 631
  // and 672 (engine a); the line below bounds them.
  static std::uint64_t cellBytes(long N) {
    return kCubeCellBytes + kCubeCellBytesPerAxis * static_cast<std::uint64_t>(N < 0 ? 0 : N);
  }
  static constexpr std::uint64_t kCubeCellBytes = 470;
  static constexpr std::uint64_t kCubeCellBytesPerAxis = 17;

  // A single N-cube already has 3^N cells; refuse what cannot fit in memory.
  static bool cubeFits(long N, long cubes) {
    if (cubes <= 0) return true;
    std::uint64_t cells = 1;
    for (long i = 0; i < N; ++i)
      if (!mulFits(cells, 3, cells)) return false;
    std::uint64_t bytes;
    if (!mulFits(cells, cellBytes(N), bytes)) return false;
    return bytes <= memoryBudgetBytes();
  }
  // The same, as the out-of-memory status; the cube's cells are named.
  static void requireCubeFits(long N, long cubes) {
    if (cubeFits(N, cubes)) return;
    std::uint64_t cells = 1;
    for (long i = 0; i < N; ++i)
      if (!mulFits(cells, 3, cells)) {
        cells = UINT64_MAX;
        break;
      }
    throw MemoryBudgetExceeded(cells);
  }

  static std::ostream& printCoords(std::ostream& out, const PointT& p) {
    out << "( ";
    for (const PS& x : p.coords) out << x << " ";
    return out << ")";
  }

 private:
  // Never read after a cell is handed over: the complex may have freed it.
  std::deque<CellT*> unwritten;

  MemoryPlan plan;  // charged for every cell made here

  CellT* newCell(long dim) {
    plan.charge(1, cellBytes(static_cast<long>(cubeMap.empty() ? 0 : cubeMap.rbegin()->first->size())));
    unwritten.push_back(nullptr);
    CellT* c = new CellT(dim, 0);
    unwritten.back() = c;
    return c;
  }

  CellT* faceOf(Table& t, PointHandle anchor, long dim) {
    auto it = t.lower_bound(anchor.get());
    if (it != t.end() && !t.key_comp()(anchor.get(), it->first)) return it->second;
    CellT* f = newCell(dim);
    t.emplace_hint(it, std::move(anchor), f);
    return f;
  }

  // Inserts the cells (all, or all not born at skipBirth) into mc, vertices
  // first (cubical/cubical_movie.h).
  void writeCells(MComplex<C, BT>& mc, bool skipping, const BT& skipBirth, bool release);

  // After a partial hand-over: only the cells born at b stay ours.
  void keepUnwrittenBornAt(const BT& b) {
    std::deque<CellT*> kept;
    for (CellT* c : unwritten)
      if (c->birth == b) kept.push_back(c);
    unwritten.swap(kept);
  }
};

// The reader behind "scubtop".
inline bool buildCToplexFromFile(std::istream& in, MComplex<int, int>& mc,
                                 CToplex<int, int, int>& t) {
  const std::pair<long, bool> r = t.makeFromFile(in);
  closeIfFile(in);
  if (!r.second) return false;
  std::cout << "\nRead " << r.first << " birth times from Input File";
  t.writeComplex(mc, false);
  std::cout << "\nWritten to Cell Complex!";
  return true;
}

// The sparse cubical toplex for the readers' types (the movies' anchors are
// real), compiled once (sparse_toplex.cpp).
extern template class CToplex<int, int, int>;
extern template class CToplex<int, double, int>;

}  // namespace morsehom
