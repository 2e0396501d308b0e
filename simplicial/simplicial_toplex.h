#pragma once
// A simplicial complex given by its top simplices: one Simplex per distinct
// vertex set, every face down to the vertices, births spread from cofaces.
//
// Points: every point a toplex's simplices refer to belongs to `pointPool`
// (hand new points to `ownPoint`). `vertices` is only an index and never
// releases anything. `writeComplex` shares the pool with the Morse complex, so
// the points are released after the last cell that names them, and only once.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <istream>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/combinatorics.h"
#include "base/input_stream.h"
#include "base/memory_budget.h"
#include "base/point.h"
#include "morse/morse_complex.h"
#include "simplicial/dimension_cap.h"
#include "simplicial/simplex_records.h"
#include "simplicial/simplex.h"

namespace morsehom {

// What one simplex of k vertices costs a whole run at its peak (reader,
// engine and persistence together). Measured as peak resident bytes over
// cells: triangulated square 665 (engine s, 2.2 vertices a cell on average),
// tetrahedral cube 723 (s, 2.6), one simplex of dimension 14 / 16 / 18 1052 /
// 1055 / 1102 (engine a, 7.5 / 8.5 / 9.5); the line below bounds them all.
constexpr std::uint64_t kSimplexBytes = 610;
constexpr std::uint64_t kSimplexBytesPerVertex = 60;

inline std::uint64_t simplexBytes(std::uint64_t vertices) {
  return kSimplexBytes + kSimplexBytesPerVertex * vertices;
}

// The bytes of the faces with 1 to maxVerts vertices of one simplex of n
// vertices, or UINT64_MAX when they leave 64 bits.
inline std::uint64_t closureBytes(std::uint64_t n, std::uint64_t maxVerts) {
  return closureBytes(n, maxVerts, kSimplexBytes, kSimplexBytesPerVertex);
}

// Dimensions from the highest down.
struct decnum {
  bool operator()(const long& a, const long& b) const { return a > b; }
};

// Vertex sets compared as sequences, vertices by address.
template <class PS>
struct VertexSetLess {
  using VertexSet = typename Simplex<int, PS, int>::VertexSet;
  bool operator()(const VertexSet& a, const VertexSet& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), ptcomp<PS>());
  }
};

template <class C, class PS, class BT>
class SToplex {
 public:
  using SimplexT = Simplex<C, PS, BT>;
  using PointT = Point<PS>;
  using VertexSet = typename SimplexT::VertexSet;
  // hash -> simplex. Hashed buckets rather than a tree: a solid of a million
  // tetrahedra makes millions of lookups, and a tree walk misses the cache at
  // every level. Nothing inserts into a multimap while walking that same one.
  using SimpMMap = std::unordered_multimap<long, SimplexT*>;
  using SimpMap = std::map<long, SimpMMap*, decnum>;
  using BirthMap = std::map<VertexSet, BT, VertexSetLess<PS>>;
  using LabelMap = std::map<PointT*, long, ptcomplex<PS>>;
  using ReadResult = std::pair<long, bool>;

  SimpMap simpMap;  // owns the multimaps; the simplices until written
  long topDim = 0;   // hash parameter, fixed before the first simplex is stored
  long numVerts = 0; // hash parameter, likewise
  std::set<PointT*, ptcomp<PS>> vertices;  // an index only: the pool owns the points
  std::shared_ptr<PointPool<PS>> pointPool = std::make_shared<PointPool<PS>>();

  SToplex() = default;
  SToplex(const SToplex&) = delete;
  SToplex& operator=(const SToplex&) = delete;
  // Simplices never handed to a Morse complex (a failed read) are still ours.
  virtual ~SToplex() { Destroy(true); }

  PointT* ownPoint(PointT* p) { return p == nullptr ? p : pointPool->take(p); }

  // Frees the multimaps, and the simplices too when asked, unless they were
  // handed to a Morse complex (which owns them then). The toplex's share of
  // the points is dropped; a Morse complex written to keeps them alive.
  void Destroy(bool deleteCells) {
    vertices.clear();
    for (auto& e : simpMap) {
      if (e.second == nullptr) continue;
      if (deleteCells && !written)
        for (auto& s : *e.second) delete s.second;
      delete e.second;
    }
    simpMap.clear();
    pointPool = std::make_shared<PointPool<PS>>();
  }

  // The sum of the vertices' keys, each spread over 64 bits first: a set of
  // vertices then collides with another only by chance. (A modulus sized from
  // the vertex count and dimension piled the faces of one large simplex into
  // a few thousand buckets, which every lookup then walked.) A facet's sum is
  // its simplex's less one key, so facets are found without building them.
  static std::uint64_t mixedKey(const PointT* v) {
    return static_cast<std::uint64_t>(v->hashKey) * 0x9E3779B97F4A7C15ull;
  }
  static std::uint64_t keySum(const VertexSet& vs) {
    std::uint64_t h = 0;
    for (const PointT* v : vs) h += mixedKey(v);
    return h;
  }
  static long hashOfSum(std::uint64_t sum) { return static_cast<long>(sum >> 1); }

  long simpHash(const VertexSet& vs) const { return hashOfSum(keySum(vs)); }

  SimplexT* isIn(const VertexSet& vs) const {
    const long d = static_cast<long>(vs.size()) - 1;
    auto e = simpMap.find(d);
    if (e == simpMap.end() || e->second == nullptr) return nullptr;
    auto range = e->second->equal_range(simpHash(vs));
    for (auto it = range.first; it != range.second; ++it) {
      const VertexSet& w = it->second->verts;
      if (w.size() == vs.size() && std::equal(w.begin(), w.end(), vs.begin())) return it->second;
    }
    return nullptr;
  }

  // The stored facet of `vs` without `v`; `sum` is keySum(vs).
  SimplexT* facetIn(const VertexSet& vs, const PointT* v, std::uint64_t sum) const {
    const long d = static_cast<long>(vs.size()) - 2;
    auto e = simpMap.find(d);
    if (e == simpMap.end() || e->second == nullptr) return nullptr;
    auto range = e->second->equal_range(hashOfSum(sum - mixedKey(v)));
    for (auto it = range.first; it != range.second; ++it) {
      const VertexSet& w = it->second->verts;
      if (static_cast<long>(w.size()) != d + 1) continue;
      auto a = w.begin();
      bool same = true;
      for (auto b = vs.begin(); b != vs.end() && same; ++b) {
        if (*b == v) continue;
        same = a != w.end() && *a == *b;
        ++a;
      }
      if (same && a == w.end()) return it->second;
    }
    return nullptr;
  }

  // No duplicate check: the Rips builders make each vertex once.
  bool insertVertex(SimplexT*& s) {
    if (s == nullptr || s->getDim() != 0) return false;
    listOf(0).emplace(simpHash(s->verts), s);
    return true;
  }

  // Stores s above facets that are already stored.
  bool addCoface(SimplexT* s) {
    if (s == nullptr) return false;
    if (isIn(s->verts) != nullptr) return false;
    const std::uint64_t sum = keySum(s->verts);
    listOf(s->getDim()).emplace(hashOfSum(sum), s);
    long k = 0;
    for (PointT* v : s->verts) {
      SimplexT* f = facetIn(s->verts, v, sum);
      if (f == nullptr) return false;
      f->addCBLink(s, static_cast<C>(k % 2 == 0 ? 1 : -1), true, true);
      ++k;
    }
    return true;
  }

  bool buildTopSimpMap(const std::vector<SimplexT*>& tops, bool fillVertices) {
    vertices.clear();
    if (tops.empty() || tops.front() == nullptr) return false;
    std::set<PointT*, ptcomplex<PS>> distinct;
    for (SimplexT* s : tops) {
      if (s == nullptr) continue;
      topDim = std::max(topDim, s->getDim());
      distinct.insert(s->verts.begin(), s->verts.end());
    }
    if (fillVertices) vertices.insert(distinct.begin(), distinct.end());
    numVerts = static_cast<long>(distinct.size());
    for (SimplexT* s : tops)
      if (s != nullptr) listOf(s->getDim()).emplace(simpHash(s->verts), s);
    return true;
  }

  bool makeFacesOf(SimplexT* s, bool updateBirths) {
    if (s == nullptr) return false;
    if (s->getDim() == 0) return true;
    const std::uint64_t sum = keySum(s->verts);
    long k = 0;
    for (PointT* v : s->verts) {
      SimplexT* f = facetIn(s->verts, v, sum);
      if (f == nullptr) {
        VertexSet facet = s->verts;
        facet.erase(v);
        f = newFace(facet);
        listOf(f->getDim()).emplace(hashOfSum(sum - mixedKey(v)), f);
      }
      s->addBDLink(f, static_cast<C>(k % 2 == 0 ? 1 : -1), true, updateBirths);
      ++k;
    }
    s->facesAdded = true;
    return true;
  }

  // Highest dimension first: a facet made while dimension d is walked lands in
  // d - 1, which this same walk reaches later.
  bool addSimpFaces(bool updateBirths) {
    for (auto& e : simpMap) {
      if (e.second == nullptr) continue;
      for (auto& s : *e.second) makeFacesOf(s.second, updateBirths);
    }
    return true;
  }

  // Highest dimension first. The cells then belong to mc.
  void writeComplex(MComplex<C, BT>& mc) const {
    for (const auto& e : simpMap) {
      if (e.second == nullptr) continue;
      for (const auto& s : *e.second) mc.insertCell(s.second);
    }
    mc.adopt(pointPool);
    written = true;
  }

  long size() const {
    long n = 0;
    for (const auto& e : simpMap)
      if (e.second != nullptr) n += static_cast<long>(e.second->size());
    return n;
  }

  // The reader of the simtop / nmfsimtop family (defined below).
  ReadResult makeFromFile(std::istream& in, bool readBirths, bool fixedDim, bool capped);

  // Replaces every top simplex above the cap by its faces of the cap
  // dimension (simplicial/dimension_cap.h).
  long capDimension(BirthMap& topBirths, long cap) { return capToDimension(topBirths, cap); }

  // The ricci input (simplicial/ricci.h).
  ReadResult makeRicci(std::istream& tets, std::istream& edges);
  bool readEdgeBirths(std::istream& edges, LabelMap& labelPoints);
  bool inheritBirths(long d);

 protected:
  mutable bool written = false;  // the simplices belong to a Morse complex now
  MemoryPlan plan;  // charged for every simplex made here

  // A simplex charged to the plan before it is made.
  SimplexT* newFace(const VertexSet& vs) {
    plan.charge(1, simplexBytes(vs.size()));
    return new SimplexT(vs);
  }

  // Refuses a simplex of n vertices whose faces (up to maxVerts vertices)
  // cannot be held at once.
  void requireClosureFits(std::uint64_t n, std::uint64_t maxVerts) const {
    if (closureBytes(n, maxVerts) > plan.budget()) throw MemoryBudgetExceeded(closureCells(n, maxVerts));
  }

  SimpMMap& listOf(long d) {
    SimpMMap*& m = simpMap[d];
    if (m == nullptr) m = new SimpMMap();
    return *m;
  }
};

template <class C, class PS, class BT>
typename SToplex<C, PS, BT>::ReadResult SToplex<C, PS, BT>::makeFromFile(std::istream& in,
                                                                        bool readBirths,
                                                                        bool fixedDim,
                                                                        bool capped) {
  seedPointKeys();
  // Points merged by coordinates as they are read; the token reading is
  // shared with the flat store (simplicial/simplex_records.h).
  struct Sink {
    SToplex& t;
    std::set<PointT*, ptcomplex<PS>> seen;
    BirthMap topBirths;
    VertexSet vs;
    void point(const std::vector<double>& coords) {
      auto* p = new PointT();
      p->hashKey = rand();
      p->coords.reserve(coords.size());
      for (double x : coords) p->coords.push_back(static_cast<PS>(x));
      auto found = seen.find(p);
      if (found != seen.end()) {
        delete p;
        p = *found;
      } else {
        seen.insert(t.ownPoint(p));
      }
      vs.insert(p);
    }
    void record(int b) {
      auto e = topBirths.find(vs);
      if (e == topBirths.end())
        topBirths.emplace(vs, static_cast<BT>(b));
      else if (static_cast<BT>(b) < e->second)
        e->second = static_cast<BT>(b);
      vs.clear();
    }
  } sink{*this, {}, {}, {}};
  ToplexHeader header;
  if (!readToplexRecords(in, readBirths, fixedDim, capped, header, sink)) return {0, false};
  const long cap = header.cap;
  BirthMap& topBirths = sink.topBirths;
  // Every face of a top simplex (up to the cap) becomes a cell: one whose
  // faces cannot all be held is refused before any is made. Shared faces are
  // made once, so the total is charged face by face as they are made.
  const std::uint64_t maxVerts = capped ? static_cast<std::uint64_t>(cap) + 1 : UINT64_MAX;
  for (const auto& e : topBirths) requireClosureFits(e.first.size(), maxVerts);
  if (capped) capDimension(topBirths, cap);
  const long count = static_cast<long>(topBirths.size());
  std::vector<SimplexT*> tops;
  tops.reserve(topBirths.size());
  for (const auto& e : topBirths) plan.charge(1, simplexBytes(e.first.size()));  // before any is made
  for (const auto& e : topBirths) {
    auto* s = new SimplexT(e.first);
    s->setBirth(e.second);
    tops.push_back(s);
  }
  buildTopSimpMap(tops, false);
  addSimpFaces(true);
  return {count, true};
}

// "simtop" and "simtop_static".
inline bool buildSToplexFromFile(std::istream& in, MComplex<int, int>& mc,
                                 SToplex<int, double, int>& t, bool readBirths, bool capped) {
  const std::pair<long, bool> r = t.makeFromFile(in, readBirths, true, capped);
  closeIfFile(in);
  if (!r.second) return false;
  std::cout << "\nRead " << r.first << " top simplices from Input File";
  std::cout << "\nWriting Cell Complex From Simplicial Complex";
  t.writeComplex(mc);
  std::cout << "\nDone!";
  return true;
}

// The "nmfsimtop" family; note the order of the two flags.
inline bool buildNMFSToplexFromFile(std::istream& in, MComplex<int, int>& mc,
                                    SToplex<int, double, int>& t, bool capped, bool readBirths) {
  const std::pair<long, bool> r = t.makeFromFile(in, readBirths, false, capped);
  closeIfFile(in);
  if (!r.second) return false;
  std::cout << "\nRead " << r.first << " top simplices from Input File ";
  std::cout << "\nWriting Cell Complex From Non-manifold simplicial Complex";
  t.writeComplex(mc);
  std::cout << "\nDone!";
  return true;
}

// The simplicial toplex for the readers' types (Ricci's births are real),
// compiled once (simplicial_toplex.cpp).
extern template class SToplex<int, double, int>;
extern template class SToplex<int, long, double>;

}  // namespace morsehom
