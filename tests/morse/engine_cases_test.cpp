#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "morse/engine.h"
#include "support/pipeline.h"

using namespace morsehom;
using CellT = Cell<int, int>;
using MC = MComplex<int, int>;

namespace {

// Small hand-made complexes. Cells are inserted in the order made, so the
// first vertex made sits in slot 0.
class Small {
 public:
  MC* mc = new MC();
  ~Small() { delete mc; }
  CellT* cell(long dim, int birth) {
    auto* c = new CellT(dim, 0);
    c->setBirth(birth);
    made.push_back(c);
    return c;
  }
  static void link(CellT* coface, CellT* face, int coef) { coface->addBDLink(face, coef, true, false); }
  void insertAll() {
    for (CellT* c : made) mc->insertCell(c);
  }
  // The live cells, lowest dimension first.
  std::vector<CellT*> live() const {
    std::vector<CellT*> r;
    for (auto& f : mc->frames)
      for (auto& l : f.second)
        for (CellT* c : l.second)
          if (c && c->inComplex) r.push_back(c);
    return r;
  }
  std::vector<CellT*> made;
};

void hollowTriangle(Small& s, std::vector<CellT*>& v, std::vector<CellT*>& e) {
  for (int i = 0; i < 3; ++i) v.push_back(s.cell(0, 0));
  for (int i = 0; i < 3; ++i) e.push_back(s.cell(1, 0));
  Small::link(e[0], v[0], -1), Small::link(e[0], v[1], 1);
  Small::link(e[1], v[1], -1), Small::link(e[1], v[2], 1);
  Small::link(e[2], v[0], -1), Small::link(e[2], v[2], 1);
}

// A graph of one birth: vertices 0..n-1 and an edge per pair given.
std::vector<CellT*> graph(Small& s, long n, const std::vector<std::pair<int, int>>& edges,
                          std::vector<CellT*>& e) {
  std::vector<CellT*> v;
  for (long i = 0; i < n; ++i) v.push_back(s.cell(0, 0));
  for (const auto& ab : edges) {
    e.push_back(s.cell(1, 0));
    Small::link(e.back(), v[ab.first], -1), Small::link(e.back(), v[ab.second], 1);
  }
  return v;
}

// The faces of every cell as made, before an engine replaces them.
std::map<const CellT*, std::vector<const CellT*>> facesAsMade(const Small& s) {
  std::map<const CellT*, std::vector<const CellT*>> r;
  for (const CellT* c : s.made)
    for (const auto& t : c->bd.links) r[c].push_back(t.first);
  return r;
}

// The cells of a generator chain with an odd coefficient.
std::set<const CellT*> oddTerms(const CellT* c) {
  std::set<const CellT*> r;
  if (c->kgen)
    for (const auto& t : c->kgen->links)
      if (t.second % 2 != 0) r.insert(t.first);
  return r;
}

}  // namespace

TEST(Coreduction, FreeVertexEdgePairLeavesNothing) {
  Small s;
  CellT* v = s.cell(0, 0);
  CellT* e = s.cell(1, 0);
  Small::link(e, v, -1);
  s.insertAll();
  s.mc->lenient = true;
  const MC::Count r = s.mc->CoReduce(0, -1, true, false);
  EXPECT_EQ(r, MC::Count(1, -1));
  EXPECT_EQ(s.mc->totalSize(), 0);
}

TEST(Coreduction, EdgeWithTwoVerticesLeavesOneVertex) {
  Small s;
  CellT* u = s.cell(0, 0);
  CellT* v = s.cell(0, 0);
  CellT* e = s.cell(1, 0);
  Small::link(e, u, -1), Small::link(e, v, 1);
  s.insertAll();
  s.mc->lenient = true;
  s.mc->MorseCoreduce(false, false);
  const auto live = s.live();
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0], v) << "u, in the lower slot, goes with the edge as a free pair";
  EXPECT_FALSE(live[0]->critical) << "the frame is closed";
}

TEST(Coreduction, FilledTriangleLeavesOneVertex) {
  Small s;
  std::vector<CellT*> v, e;
  hollowTriangle(s, v, e);
  CellT* t = s.cell(2, 0);
  Small::link(t, e[0], 1), Small::link(t, e[1], 1), Small::link(t, e[2], -1);
  s.insertAll();
  s.mc->lenient = true;
  s.mc->MorseCoreduce(false, false);
  const auto live = s.live();
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0]->getDim(), 0);
  EXPECT_TRUE(live[0]->bd.empty());
}

TEST(Coreduction, HollowTriangleLeavesAVertexAndACycle) {
  Small s;
  std::vector<CellT*> v, e;
  hollowTriangle(s, v, e);
  s.insertAll();
  s.mc->lenient = true;
  s.mc->MorseCoreduce(false, false);
  const auto live = s.live();
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(live[0]->getDim(), 0);
  EXPECT_EQ(live[1]->getDim(), 1);
  EXPECT_TRUE(live[1]->bd.empty()) << "its boundary vanishes after the flow";
  EXPECT_TRUE(live[0]->cb.empty());
}

TEST(Coreduction, KingWithAFaceOfAnotherBirthIsDropped) {
  Small s;
  CellT* old = s.cell(0, 1);   // born earlier: not a Queen for this frame
  CellT* ace = s.cell(0, 2);
  CellT* e = s.cell(1, 2);
  CellT* f = s.cell(1, 2);
  Small::link(e, ace, 1), Small::link(e, old, -1);
  Small::link(f, ace, 1), Small::link(f, old, -1);
  s.insertAll();
  s.mc->lenient = false;
  const MC::Count r = s.mc->CoReduce(2, -1, true, false);
  EXPECT_EQ(r.second, 1);
  EXPECT_EQ(r.first, 0) << "no pair: the only face left of e and f was born at 1";
  EXPECT_TRUE(e->queued) << "a dropped cell keeps its mark";
  EXPECT_TRUE(f->queued);
  EXPECT_TRUE(e->inComplex);
}

TEST(Coreduction, SkipBirthIsNeverPaired) {
  Small s;
  CellT* a = s.cell(0, 1);
  CellT* b = s.cell(0, 3);
  CellT* e = s.cell(1, 3);
  CellT* t = s.cell(1, 3);
  Small::link(e, a, -1), Small::link(e, b, 1);
  Small::link(t, b, -1), Small::link(t, a, 1);
  s.insertAll();
  s.mc->lenient = true;
  s.mc->MorseCoreduceExcept(1, 3, false);
  EXPECT_EQ(s.mc->lsize(3, 0), 1);
  EXPECT_EQ(s.mc->lsize(3, 1), 2) << "cells born at 3 are left alone";
}

TEST(Reduction, PathBecomesTwoVerticesAndOneEdge) {
  Small s;
  CellT* u = s.cell(0, 0);
  CellT* v = s.cell(0, 0);
  CellT* w = s.cell(0, 0);
  CellT* e1 = s.cell(1, 0);
  CellT* e2 = s.cell(1, 0);
  Small::link(e1, u, -1), Small::link(e1, v, 1);
  Small::link(e2, v, -1), Small::link(e2, w, 1);
  s.insertAll();
  s.mc->lenient = true;
  const long pairs = s.mc->MorseReduce(false, false);
  EXPECT_EQ(pairs, 1);
  const auto live = s.live();
  ASSERT_EQ(live.size(), 3u);
  EXPECT_EQ(live[0], u);
  EXPECT_EQ(live[1], w);
  EXPECT_EQ(live[2], e1);
  EXPECT_EQ(e1->bd.size(), 2u);
  EXPECT_EQ(e1->bd.coef(u), -1);
  EXPECT_EQ(e1->bd.coef(w), 1);
  EXPECT_EQ(u->cb.coef(e1), -1) << "the links are mutual again";
  EXPECT_EQ(w->cb.coef(e1), 1);
}

TEST(Reduction, SingleEdgeIsKept) {
  Small s;
  CellT* u = s.cell(0, 0);
  CellT* v = s.cell(0, 0);
  CellT* e = s.cell(1, 0);
  Small::link(e, u, -1), Small::link(e, v, 1);
  s.insertAll();
  s.mc->lenient = true;
  EXPECT_EQ(s.mc->MorseReduce(false, false), 0);
  EXPECT_EQ(s.mc->totalSize(), 3);
  EXPECT_EQ(e->bd.coef(u), -1);
  EXPECT_EQ(e->bd.coef(v), 1);
}

TEST(Reduction, StrictModeDropsCellsWithSeveralCofaces) {
  for (bool lenient : {false, true}) {
    Small s;
    CellT* v = s.cell(0, 0);
    CellT* x = s.cell(0, 0);
    CellT* y = s.cell(0, 0);
    CellT* z = s.cell(0, 0);
    CellT* e1 = s.cell(1, 0);  // slot 0 of the edges: the Ace
    CellT* e2 = s.cell(1, 0);
    CellT* e3 = s.cell(1, 0);
    Small::link(e1, v, -1), Small::link(e1, x, 1);
    Small::link(e2, v, -1), Small::link(e2, y, 1);
    Small::link(e3, v, -1), Small::link(e3, z, 1);
    s.insertAll();
    s.mc->lenient = lenient;
    s.mc->Reduce(0, -1, true, false);
    // v still has the cofaces e2 and e3 when it is popped
    EXPECT_EQ(v->queued, !lenient) << "lenient " << lenient;
  }
}

// Generator tracking, coreduction: the Ace adds itself to what its cell
// collected as a coface of the Queens before, so every critical edge of a
// graph ends with a cycle through itself (over Z/2, on the faces as made).
TEST(Generators, CoreductionLeavesEachCriticalEdgeACycle) {
  struct Row {
    const char* graph;
    long vertices;
    std::vector<std::pair<int, int>> edges;
    long cycles;  // independent cycles: critical edges
  };
  const std::vector<Row> rows = {
      {"a triangle", 3, {{0, 1}, {1, 2}, {0, 2}}, 1},
      {"a square and a diagonal", 4, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 2}}, 2},
      {"two triangles at a vertex", 5, {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 2}}, 2},
  };
  for (const Row& row : rows) {
    Small s;
    std::vector<CellT*> e;
    graph(s, row.vertices, row.edges, e);
    const auto faces = facesAsMade(s);
    s.insertAll();
    s.mc->lenient = true;
    s.mc->MorseCoreduce(true, false);
    long criticalEdges = 0;
    for (CellT* c : s.live()) {
      const auto chain = oddTerms(c);
      EXPECT_EQ(chain.count(c), 1u) << row.graph << ": a critical cell is in its own chain";
      if (c->getDim() != 1) continue;
      ++criticalEdges;
      std::map<const CellT*, int> boundary;
      for (const CellT* x : chain) {
        EXPECT_EQ(x->getDim(), 1) << row.graph;
        for (const CellT* f : faces.at(x)) boundary[f] ^= 1;
      }
      for (const auto& b : boundary) EXPECT_EQ(b.second, 0) << row.graph << ": the chain is no cycle";
    }
    EXPECT_EQ(criticalEdges, row.cycles) << row.graph;
  }
}

// Triangles t1 = 012 (the first Ace of reduction) and t2 = 023 sharing the
// edge 02; the edge 23 comes first among the edges.
struct TwoTriangles {
  Small s;
  std::vector<CellT*> e;  // 23, 01, 12, 02, 03
  CellT *t1, *t2;
  TwoTriangles() {
    graph(s, 4, {{2, 3}, {0, 1}, {1, 2}, {0, 2}, {0, 3}}, e);
    t1 = s.cell(2, 0);
    t2 = s.cell(2, 0);
    Small::link(t1, e[1], 1), Small::link(t1, e[2], 1), Small::link(t1, e[3], -1);
    Small::link(t2, e[3], 1), Small::link(t2, e[0], 1), Small::link(t2, e[4], -1);
    s.insertAll();
    s.mc->lenient = true;
  }
};

// Generator tracking, reduction: a pair records its King (the coface) on the
// King's other faces, where the mirror of coreduction would record the Queen.
TEST(Generators, ReductionRecordsTheKingOnItsOtherFaces) {
  TwoTriangles x;
  const MC::Count r = x.s.mc->Reduce(0, x.s.mc->unusedBirth(), false, false);
  EXPECT_EQ(r, MC::Count(1, 1));
  ASSERT_TRUE(x.t1->critical) << "t1, in slot 0, is the Ace";
  EXPECT_EQ(oddTerms(x.t1), std::set<const CellT*>{x.t1});
  EXPECT_FALSE(x.t2->inComplex) << "the shared edge goes with t2";
  for (CellT* other : {x.e[0], x.e[4]}) EXPECT_EQ(oddTerms(other), std::set<const CellT*>{x.t2});
  EXPECT_TRUE(oddTerms(x.e[1]).empty()) << "a face of the Ace collects nothing";
}

// An Ace of reduction starts its chain afresh: the edge 23 collects t2 and
// then is the Ace of the edges; after the pass its chain is itself alone.
TEST(Generators, ReductionAcesStartTheirChainsAfresh) {
  TwoTriangles x;
  x.s.mc->MorseReduce(true, false);
  ASSERT_TRUE(x.e[0]->inComplex) << "the edge 23 is critical";
  for (CellT* c : x.s.live())
    EXPECT_EQ(oddTerms(c), std::set<const CellT*>{c}) << "dimension " << c->getDim();
}

TEST(Drivers, AlternationStopsOnAnEmptyStore) {
  auto* mc = new MC();
  reftest::QuietCout quiet;
  const long passes = AlternateAndUpdate(mc, false, 0.2, false, true, std::cout);
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(quiet.text(), " \n+++coreductions:  0 --> 0, fraction removed 1 at height 1");
  delete mc;
}
