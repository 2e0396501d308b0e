#include <gtest/gtest.h>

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

TEST(Drivers, AlternationStopsOnAnEmptyStore) {
  auto* mc = new MC();
  reftest::QuietCout quiet;
  const long passes = AlternateAndUpdate(mc, false, 0.2, false, true, std::cout);
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(quiet.text(), " \n+++coreductions:  0 --> 0, fraction removed 1 at height 1");
  delete mc;
}
