#pragma once
// The ricci input: top simplices by integer vertex labels, births known only
// on edges (a second file), spread down to the vertices and up to the tops.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <istream>
#include <utility>
#include <vector>

#include "base/memory_budget.h"
#include "simplicial/simplex_records.h"
#include "simplicial/simplicial_toplex.h"

namespace morsehom {

template <class C, class PS, class BT>
typename SToplex<C, PS, BT>::ReadResult SToplex<C, PS, BT>::makeRicci(std::istream& tets,
                                                                     std::istream& edges) {
  srand(static_cast<unsigned>(time(nullptr)));
  // The token reading is shared with the flat store (simplicial/simplex_records.h).
  struct Sink {
    SToplex& t;
    LabelMap labelPoints;
    BirthMap tops;
    VertexSet vs;
    void label(long l) {
      auto* p = new PointT();
      p->hashKey = rand();
      p->coords.push_back(static_cast<PS>(l));
      auto found = labelPoints.find(p);
      if (found != labelPoints.end()) {
        delete p;
        p = found->first;
      } else {
        const long seq = static_cast<long>(labelPoints.size());
        labelPoints.emplace(t.ownPoint(p), seq);
      }
      vs.insert(p);
    }
    void record() {
      tops.emplace(vs, BT(0));
      vs.clear();
    }
  } sink{*this, {}, {}, {}};
  long D = 0;
  if (!readRicciTops(tets, D, sink)) return {0, false};
  LabelMap& labelPoints = sink.labelPoints;
  BirthMap& tops = sink.tops;
  // Every face of a top simplex becomes a cell: one whose faces cannot all be
  // held is refused before any is made; the rest are charged as they are made.
  for (const auto& e : tops) this->requireClosureFits(e.first.size(), UINT64_MAX);
  const long count = static_cast<long>(tops.size());
  // Births stay unset here: only the edge file gives real ones.
  std::vector<SimplexT*> simplices;
  simplices.reserve(tops.size());
  for (const auto& e : tops) this->plan.charge(1, simplexBytes(e.first.size()));  // before any is made
  for (const auto& e : tops) simplices.push_back(new SimplexT(e.first));
  buildTopSimpMap(simplices, false);
  addSimpFaces(true);

  if (!readEdgeBirths(edges, labelPoints)) {
    std::cout << "\n error: unable to read edge birth file!";
    return {0, false};
  }
  inheritBirths(1);
  return {count, true};
}

template <class C, class PS, class BT>
bool SToplex<C, PS, BT>::readEdgeBirths(std::istream& edges, LabelMap& labelPoints) {
  if (!edges.good()) {
    std::cout << "\n unable to read edge file";
    return false;
  }
  struct Sink {
    SToplex& t;
    LabelMap& labelPoints;
    PointT key;
    Point<PS>* pointOf(long label) {
      key.coords.assign(1, static_cast<PS>(label));
      auto found = labelPoints.find(&key);
      return found == labelPoints.end() ? nullptr : found->first;
    }
    bool known(long label) {
      if (pointOf(label) != nullptr) return true;
      std::cout << "\n Edge location error: Vertex " << "( " << label << " " << ")"
                << " undefined!";
      return false;
    }
    void edge(long a, long b, double birth) {
      VertexSet vs{pointOf(a), pointOf(b)};
      // A record naming one label twice is no edge.
      SimplexT* e = vs.size() == 2 ? t.isIn(vs) : nullptr;
      if (e == nullptr) {
        std::cout << "\n Warning: birth time supplied for edge which is not the face of any "
                     "known                    tetrahedron... ignoring!";
        return;
      }
      if (birth == 0) return;
      e->setBirth(static_cast<BT>(birth));
    }
  } sink{*this, labelPoints, {}};
  return readRicciEdges(edges, sink) == EdgeRecord::Read;
}

// Unset-ness is explicit (birthSet): a spread birth may well be 0.
template <class C, class PS, class BT>
bool SToplex<C, PS, BT>::inheritBirths(long d) {
  auto here = simpMap.find(d);
  if (here == simpMap.end() || here->second == nullptr) return false;

  for (long k = d - 1; k >= 0; --k) {
    auto e = simpMap.find(k);
    if (e == simpMap.end() || e->second == nullptr) continue;
    for (auto& entry : *e->second) {
      SimplexT* s = entry.second;
      for (const auto& t : s->cb.links) {
        const auto* c = t.first;
        if (c->birthSet && (!s->birthSet || c->birth < s->birth)) s->setBirth(c->birth);
      }
      if (!s->birthSet) {
        std::cout << "\n init error downwards ";
        s->print(std::cout);
      }
    }
  }

  // A cell of dimension d the edge file left out must not come before its
  // own faces: it is born with the latest of them.
  if (d > 0) {
    for (auto& entry : *here->second) {
      SimplexT* s = entry.second;
      if (s->birthSet) continue;
      for (const auto& t : s->bd.links) {
        const auto* f = t.first;
        if (f->birthSet && (!s->birthSet || s->birth < f->birth)) s->setBirth(f->birth);
      }
    }
  }

  const long top = simpMap.empty() ? d : simpMap.begin()->first;
  for (long k = d + 1; k <= top; ++k) {
    auto e = simpMap.find(k);
    if (e == simpMap.end() || e->second == nullptr) continue;
    for (auto& entry : *e->second) {
      SimplexT* s = entry.second;
      for (const auto& t : s->bd.links) {
        const auto* f = t.first;
        if (f->birthSet && (!s->birthSet || s->birth < f->birth)) s->setBirth(f->birth);
      }
      if (!s->birthSet) {
        std::cout << "\n init error upwards ";
        s->print(std::cout);
      }
    }
  }

  // A simplex left unset is filed at birth 0, which may be later than a
  // coface born from a negative edge birth; the engine needs every face born
  // no later than its cofaces, so such a coface moves up to the face.
  for (auto e = simpMap.rbegin(); e != simpMap.rend(); ++e) {
    if (e->second == nullptr) continue;
    for (auto& entry : *e->second) {
      SimplexT* s = entry.second;
      for (const auto& t : s->bd.links)
        if (s->birth < t.first->birth) s->setBirth(t.first->birth);
    }
  }
  return true;
}

}  // namespace morsehom
