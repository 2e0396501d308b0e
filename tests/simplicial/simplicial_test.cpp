/*
 * Tests how SToplex reads, caps, builds, hands over and releases simplices whose vertices are
 * coordinate points. Reading and capping tests parse a short text, look single cells up by
 * coordinates, count cells per dimension and run a structural check over the whole complex. Cells
 * stay with the toplex until Destroy(true) frees them or writeComplex passes them to an MComplex,
 * while their points sit in a shared pool that weak pointers watch here. The last test covers the
 * file wrappers, with their messages and the closing of the stream.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "simplicial/dimension_cap.h"
#include "simplicial/simplicial_toplex.h"
#include "support/pipeline.h"

using namespace morsehom;

namespace {

using Toplex = SToplex<int, double, int>;
using Simp = Toplex::SimplexT;
using Coords = std::vector<double>;

// The count covers distinct listed simplices after any capping. A listed simplex counts even when
// it is a face of another one.
struct Read {
  long count;
  bool ok;
};

Read readInto(Toplex& t, const std::string& text, bool births, bool fixedDim, bool capped) {
  std::istringstream in(text);
  const auto r = t.makeFromFile(in, births, fixedDim, capped);
  return {r.first, r.second};
}

// The stored simplex spanned by the vertices with these coordinates.
Simp* at(const Toplex& t, const std::vector<Coords>& pts) {
  // Coordinates are compared exactly, which works because the tests use small whole numbers that a
  // double holds without rounding. The result is null if the toplex has no vertices or one of the
  // points is unknown.
  Toplex::VertexSet vs;
  auto v = t.simpMap.find(0);
  if (v == t.simpMap.end()) return nullptr;
  for (const Coords& c : pts) {
    Point<double>* hit = nullptr;
    for (const auto& e : *v->second)
      if (e.second->verts.size() == 1 && (*e.second->verts.begin())->coords == c)
        hit = *e.second->verts.begin();
    if (hit == nullptr) return nullptr;
    vs.insert(hit);
  }
  return t.isIn(vs);
}

std::map<long, long> cellsByDim(const Toplex& t) {
  // Every dimension present in simpMap gets an entry, even one with no simplices, so comparing
  // with an expected map also catches an empty dimension left behind.
  std::map<long, long> n;
  for (const auto& e : t.simpMap) n[e.first] = static_cast<long>(e.second->size());
  return n;
}

// Every simplex is stored once, has all its facets with the alternating
// signs of its vertex order (mirrored in the facets' coboundaries), is born
// no earlier than its faces, and its boundary of boundary vanishes.
template <class C, class PS, class BT>
::testing::AssertionResult wellFormed(const SToplex<C, PS, BT>& t) {
  using S = Simplex<C, PS, BT>;
  using CellT = Cell<C, BT>;
  long total = 0;
  for (const auto& e : t.simpMap) {
    for (const auto& entry : *e.second) {
      const S* s = entry.second;
      ++total;
      if (s->getDim() != e.first) return ::testing::AssertionFailure() << "filed under wrong dim";
      // The lookup must return this very object, so a second copy of the same vertex set would be
      // caught here.
      if (t.isIn(s->verts) != s) return ::testing::AssertionFailure() << "not found by isIn";
      if (!s->birthSet) return ::testing::AssertionFailure() << "birth unset";
      // A vertex has no facets, so the checks below do not apply to it.
      if (s->getDim() == 0) {
        if (!s->bd.empty()) return ::testing::AssertionFailure() << "vertex with faces";
        continue;
      }
      // A simplex of dimension n has n + 1 facets, one for each vertex left out.
      if (static_cast<long>(s->bd.size()) != s->getDim() + 1)
        return ::testing::AssertionFailure() << "boundary size " << s->bd.size();
      std::map<const CellT*, long> dd;
      long k = 0;
      // The facet without the k-th vertex has sign +1 for even k and -1 for odd k. For a triangle
      // a b c in set order that gives +bc, -ac, +ab.
      for (auto* v : s->verts) {
        auto facet = s->verts;
        facet.erase(v);
        const S* f = t.isIn(facet);
        if (f == nullptr) return ::testing::AssertionFailure() << "facet missing";
        const C want = k % 2 == 0 ? 1 : -1;
        // The const_cast only fits the pointer type that coef takes.
        const C got = s->bd.coef(const_cast<S*>(f));
        if (got != want) return ::testing::AssertionFailure() << "sign " << got << " at " << k;
        if (f->cb.coef(const_cast<S*>(s)) != want)
          return ::testing::AssertionFailure() << "coboundary not mirrored";
        if (s->birth < f->birth) return ::testing::AssertionFailure() << "face born later";
        // Each face two dimensions down is reached through two facets with opposite signs. In a b
        // c, vertex c gets +1 through bc and -1 through ac, so the sum must be 0. Summing in long
        // keeps it independent of the range of C.
        for (const auto& g : f->bd.links) dd[g.first] += static_cast<long>(want) * g.second;
        ++k;
      }
      for (const auto& x : dd)
        if (x.second != 0) return ::testing::AssertionFailure() << "bd bd != 0";
    }
  }
  if (total != t.size()) return ::testing::AssertionFailure() << "size mismatch";
  return ::testing::AssertionSuccess();
}

std::string tempPath(const std::string& name) {
  return ::testing::TempDir() + "/simp_" + name + ".txt";
}

}  // namespace

// ---------------------------------------------------------------- reading

TEST(SToplexRead, TriangleListedTwiceKeepsTheSmallerBirth) {
  Toplex t;
  // The header gives the dimension and the coordinates per point, and each record is three points
  // and a birth. The second record lists the same points in another order, so one triangle
  // remains, at min(5, 2) = 2.
  const Read r = readInto(t, "2 2  0 0 1 0 0 1 5\n 1 0 0 0 0 1 2", true, true, false);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(cellsByDim(t), (std::map<long, long>{{2, 1}, {1, 3}, {0, 3}}));
  EXPECT_EQ(at(t, {{0, 0}, {1, 0}, {0, 1}})->birth, 2);
  EXPECT_TRUE(wellFormed(t));
  t.Destroy(true);
}

TEST(SToplexRead, SharedEdgeIsOneCellWithTwoSignedCofaces) {
  Toplex t;
  // The shared edge takes min(7, 3) = 3, while the edge found only in the first triangle stays at
  // 7. Two triangles with one edge in common have 5 edges and 4 vertices.
  ASSERT_TRUE(readInto(t, "2 2  0 0 1 0 0 1 7   1 0 0 1 1 1 3", true, true, false).ok);
  EXPECT_EQ(cellsByDim(t), (std::map<long, long>{{2, 2}, {1, 5}, {0, 4}}));
  Simp* shared = at(t, {{1, 0}, {0, 1}});
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->birth, 3);
  EXPECT_EQ(shared->cb.size(), 2u);
  EXPECT_EQ(at(t, {{0, 0}, {1, 0}})->birth, 7);
  EXPECT_EQ(at(t, {{1, 1}})->birth, 3);
  EXPECT_TRUE(wellFormed(t));  // the signs follow each triangle's vertex order
  t.Destroy(true);
}

TEST(SToplexRead, BirthZeroIsARealBirth) {
  Toplex t;
  ASSERT_TRUE(readInto(t, "2 2  0 0 1 0 0 1 0   1 0 0 1 1 1 5", true, true, false).ok);
  EXPECT_EQ(at(t, {{1, 0}, {0, 1}})->birth, 0);  // not overwritten by the later triangle
  EXPECT_EQ(at(t, {{1, 0}})->birth, 0);
  EXPECT_EQ(at(t, {{1, 1}, {0, 1}})->birth, 5);
  EXPECT_TRUE(wellFormed(t));
  t.Destroy(true);
}

TEST(SToplexRead, EqualCoordinatesAreOneVertex) {
  Toplex t;
  // Three edges form a closed loop, so the six points read are three vertices. Vertex 1 lies on
  // the edges born at 4 and 6 and takes 4; vertex 0 takes min(4, 5).
  ASSERT_TRUE(readInto(t, "1 1  0 1 4  1 2 6  2 0 5", true, true, false).ok);
  EXPECT_EQ(cellsByDim(t), (std::map<long, long>{{1, 3}, {0, 3}}));
  EXPECT_EQ(t.numVerts, 3);
  EXPECT_EQ(at(t, {{1}})->birth, 4);
  EXPECT_EQ(at(t, {{0}})->birth, 4);
  EXPECT_TRUE(wellFormed(t));
  t.Destroy(true);
}

TEST(SToplexRead, MixedDimensionsAndSkippedRecords) {
  Toplex t;
  // a vertex, a skipped record, an edge; then an edge cut off before its birth
  const Read r = readInto(t, "1  0 5 7  -1  1 5 6 9  1 8 9", true, false, false);
  ASSERT_TRUE(r.ok);
  // Vertex 5 is a face of edge 5 6 but was listed itself, so it counts as well. The cut edge
  // leaves neither of its vertices behind.
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(cellsByDim(t), (std::map<long, long>{{1, 1}, {0, 2}}));
  // Its own record says 7 and the edge says 9, and the smaller one holds.
  EXPECT_EQ(at(t, {{5}})->birth, 7);
  EXPECT_EQ(at(t, {{6}})->birth, 9);
  EXPECT_EQ(at(t, {{5}, {6}})->birth, 9);
  EXPECT_TRUE(wellFormed(t));
  t.Destroy(true);
}

TEST(SToplexRead, VertexRepeatedInARecordCountsOnce) {
  Toplex t;
  // The header promises triangles, but the points 3 3 4 span only an edge, so an edge is all that
  // is stored.
  ASSERT_TRUE(readInto(t, "2 1  3 3 4 2", true, true, false).ok);
  EXPECT_EQ(cellsByDim(t), (std::map<long, long>{{1, 1}, {0, 2}}));
  EXPECT_TRUE(wellFormed(t));
  t.Destroy(true);
}

TEST(SToplexRead, StaticTypesBornAtZero) {
  for (bool fixed : {true, false}) {
    Toplex t;
    // Without births a record ends with its last point, and the next number already belongs to the
    // next record.
    const std::string text = fixed ? "3 1  0 1 2 3  2 3 4 5" : "1  3 0 1 2 3  1 7 8  0 9";
    ASSERT_TRUE(readInto(t, text, false, fixed, false).ok);
    for (const auto& e : t.simpMap)
      for (const auto& s : *e.second) {
        EXPECT_TRUE(s.second->birthSet);
        EXPECT_EQ(s.second->birth, 0);
      }
    EXPECT_TRUE(wellFormed(t));
    t.Destroy(true);
  }
}

struct HeaderCase {
  const char* text;
  bool fixedDim;
  bool capped;
  bool ok;
};

class SToplexHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(SToplexHeader, AcceptsOrRejects) {
  const HeaderCase& c = GetParam();
  Toplex t;
  const Read r = readInto(t, c.text, true, c.fixedDim, c.capped);
  EXPECT_EQ(r.ok, c.ok) << '"' << c.text << '"';
  // A rejected header must leave nothing half built: the count is 0 and no simplex is stored.
  if (!r.ok) {
    EXPECT_EQ(r.count, 0);
    EXPECT_TRUE(t.simpMap.empty());
  }
  t.Destroy(true);
}

// A header is the dimension if fixed, then the number of coordinates, then the cap if there is
// one. So "2 1" in the last row means two coordinates and cap 1. A cap of 0 is allowed, and so is
// a file with no records.
INSTANTIATE_TEST_SUITE_P(
    Headers, SToplexHeader,
    ::testing::Values(HeaderCase{"-1 2 0 0 3", true, false, false},  // negative dimension
                      HeaderCase{"2 0 0 0 0 3", true, false, false},  // no coordinates
                      HeaderCase{"2 -2", true, false, false},
                      HeaderCase{"2", true, false, false},  // header cut off
                      HeaderCase{"", true, false, false}, HeaderCase{"", false, false, false},
                      HeaderCase{"x", false, false, false},
                      HeaderCase{"2 -1 0 0 1", false, true, false},  // negative cap
                      HeaderCase{"2", false, true, false},           // cap missing
                      HeaderCase{"2 2", true, false, true},          // no records: valid
                      HeaderCase{"2 1", false, true, true}, HeaderCase{"2 0", false, true, true}));

TEST(SToplexRead, EmptyFileWithHeaderIsAnEmptyComplex) {
  Toplex t;
  const Read r = readInto(t, "2 2\n", true, true, false);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.count, 0);
  MComplex<int, int> mc;
  t.writeComplex(mc);
  EXPECT_EQ(mc.totalSize(), 0);
}

TEST(SToplexRead, RecordCutOffInsideAPointIsDropped) {
  Toplex t;
  // The second edge has one full point and half of another. The whole record goes, including the
  // finished point (5,5), so only two vertices remain.
  const Read r = readInto(t, "1 2  0 0 1 1 3  5 5 6", true, true, false);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(cellsByDim(t), (std::map<long, long>{{1, 1}, {0, 2}}));
  t.Destroy(true);
}

// ---------------------------------------------------------------- capping

struct CapCase {
  const char* why;
  const char* text;  // nmfsimtop_capped: N, cap, records
  // Simplices above the cap are replaced by their faces at the cap, and those are what is counted:
  // one tetrahedron under cap 1 counts as 6 edges.
  long count;
  std::map<long, long> cells;
};

class SToplexCap : public ::testing::TestWithParam<CapCase> {};

TEST_P(SToplexCap, CountsAfterCapping) {
  const CapCase& c = GetParam();
  Toplex t;
  const Read r = readInto(t, c.text, true, false, true);
  ASSERT_TRUE(r.ok) << c.why;
  EXPECT_EQ(r.count, c.count) << c.why;
  EXPECT_EQ(cellsByDim(t), c.cells) << c.why;
  EXPECT_TRUE(wellFormed(t)) << c.why;
  t.Destroy(true);
}

// Two tetrahedra sharing a triangle leave 4 + 4 - 1 = 7 triangles, 6 + 6 - 3 = 9 edges and 5
// vertices. In the last case the listed edge 0 1 counts next to the 4 triangles, giving 5, without
// adding a cell.
INSTANTIATE_TEST_SUITE_P(
    Caps, SToplexCap,
    ::testing::Values(
        CapCase{"cap 1, tetrahedron", "1 1  3 0 1 2 3 4", 6, {{1, 6}, {0, 4}}},
        CapCase{"cap 2, tetrahedra sharing a triangle", "1 2  3 0 1 2 3 2  3 1 2 3 4 5", 7,
                {{2, 7}, {1, 9}, {0, 5}}},
        CapCase{"cap at the top", "1 3  3 0 1 2 3 2  1 7 8 1", 2, {{3, 1}, {2, 4}, {1, 7}, {0, 6}}},
        CapCase{"cap above the top", "1 9  2 0 1 2 2", 1, {{2, 1}, {1, 3}, {0, 3}}},
        CapCase{"cap 0", "1 0  2 0 1 2 6  1 2 3 4  0 9 1", 5, {{0, 5}}},
        CapCase{"listed face below the cap stays", "1 2  3 0 1 2 3 4  1 0 1 2", 5,
                {{2, 4}, {1, 6}, {0, 4}}}));

TEST(SToplexCapBirths, FacesTakeTheLeastBirthOfTheirSources) {
  Toplex t;
  // two tetrahedra sharing 1 2 3, capped at 2; the triangle 0 1 2 is also listed
  ASSERT_TRUE(readInto(t, "1 2  3 0 1 2 3 5  3 1 2 3 4 2  2 0 1 2 3", true, false, true).ok);
  // This triangle lies in both tetrahedra and takes min(5, 2) = 2. Triangle 0 1 2 takes min(5, 3)
  // = 3 from its own record, and 0 1 3 has only the first tetrahedron, at 5.
  EXPECT_EQ(at(t, {{1}, {2}, {3}})->birth, 2);
  EXPECT_EQ(at(t, {{0}, {1}, {2}})->birth, 3);
  EXPECT_EQ(at(t, {{0}, {1}, {3}})->birth, 5);
  EXPECT_EQ(at(t, {{1}, {2}, {4}})->birth, 2);
  t.Destroy(true);

  Toplex v;  // cap 0: each vertex at the least birth of the simplices holding it
  ASSERT_TRUE(readInto(v, "1 0  2 0 1 2 6  1 2 3 4", true, false, true).ok);
  // Vertex 0 is held only by the triangle born at 6, while vertex 2 is also on the edge born at 4.
  EXPECT_EQ(at(v, {{0}})->birth, 6);
  EXPECT_EQ(at(v, {{2}})->birth, 4);
  EXPECT_EQ(at(v, {{3}})->birth, 4);
  v.Destroy(true);
}

// With positive births the cap keeps every remaining cell's birth.
TEST(SToplexCapBirths, SkeletonOfTheUncappedComplex) {
  std::mt19937 rng(77);
  for (int trial = 0; trial < 40; ++trial) {
    const long cap = std::uniform_int_distribution<long>(0, 3)(rng);
    std::ostringstream body;
    const int records = std::uniform_int_distribution<int>(1, 6)(rng);
    for (int i = 0; i < records; ++i) {
      const int d = std::uniform_int_distribution<int>(0, 4)(rng);
      body << d;
      for (int j = 0; j <= d; ++j) body << " " << std::uniform_int_distribution<int>(0, 6)(rng);
      body << " " << std::uniform_int_distribution<int>(1, 5)(rng) << "\n";
    }
    Toplex full, capped;
    // Both toplexes read the same records; only the header of the second one carries the cap.
    ASSERT_TRUE(readInto(full, "1 " + body.str(), true, false, false).ok);
    ASSERT_TRUE(readInto(capped, "1 " + std::to_string(cap) + " " + body.str(), true, false, true).ok);
    EXPECT_TRUE(wellFormed(capped));
    long expected = 0;
    for (const auto& e : full.simpMap) {
      if (e.first > cap) continue;
      for (const auto& s : *e.second) {
        ++expected;
        // Each toplex has points of its own, so a cell is matched through its coordinates and not
        // through its point pointers.
        std::vector<Coords> pts;
        for (auto* p : s.second->verts) pts.push_back(p->coords);
        const Simp* c = at(capped, pts);
        ASSERT_NE(c, nullptr) << body.str();
        EXPECT_EQ(c->birth, s.second->birth) << body.str();
      }
    }
    // Every full cell up to the cap was found above, so equal totals show that the capped complex
    // holds nothing more.
    EXPECT_EQ(capped.size(), expected) << body.str();
    full.Destroy(true);
    capped.Destroy(true);
  }
}

// ---------------------------------------------------------------- toplex operations

TEST(SToplexOps, BuildsUpwardsWithAddCoface) {
  Toplex t;
  std::vector<Point<double>*> p;
  for (int i = 0; i < 3; ++i) {
    // The toplex takes ownership of each point. Coordinates and a distinct hash key are filled in
    // before any simplex is made from it.
    auto* q = t.ownPoint(new Point<double>());
    q->coords = {double(i)};
    q->hashKey = 10 + i;
    p.push_back(q);
  }
  // No reader runs here, so the vertex count and top dimension are set by hand before the first
  // insertion.
  t.numVerts = 3;
  t.topDim = 2;
  for (int i = 0; i < 3; ++i) {
    auto* v = new Simp(p[i]);
    v->setBirth(i + 1);
    ASSERT_TRUE(t.insertVertex(v));
  }
  Toplex::VertexSet e01{p[0], p[1]}, e12{p[1], p[2]}, e02{p[0], p[2]}, tri{p[0], p[1], p[2]};
  Simp* notAVertex = new Simp(e01);
  // A refused insertion does not take the simplex over, so the same object can be passed to
  // addCoface next.
  EXPECT_FALSE(t.insertVertex(notAVertex));
  EXPECT_TRUE(t.addCoface(notAVertex));
  Simp* again = new Simp(e01);
  EXPECT_FALSE(t.addCoface(again));  // already stored; still ours
  delete again;
  EXPECT_TRUE(t.addCoface(new Simp(e12)));
  Simp* early = new Simp(tri);
  // False has two meanings here. A duplicate is not stored and must be deleted by the caller,
  // whereas a simplex with a missing facet is stored and belongs to the toplex. Only isIn tells
  // them apart.
  EXPECT_FALSE(t.addCoface(early));  // facet 0 2 missing: stored, partly linked
  EXPECT_EQ(t.isIn(tri), early);
  EXPECT_TRUE(t.addCoface(new Simp(e02)));
  EXPECT_EQ(t.isIn(e12)->birth, 3);  // the later of its vertices
  EXPECT_EQ(t.isIn(e01)->birth, 2);
  t.Destroy(true);
}

TEST(SToplexOps, EverySimplexIsFiledUnderItsHash) {
  Toplex t;
  // The four points of the second record lie on one line, which the reader accepts: they need only
  // be distinct to span a tetrahedron.
  ASSERT_TRUE(readInto(t, "3 2  0 0 1 0 0 1 1 1 1   5 5 6 6 7 7 8 8 2", true, true, false).ok);
  for (const auto& e : t.simpMap)
    for (const auto& s : *e.second) {
      EXPECT_GE(s.first, 0);
      EXPECT_EQ(s.first, t.simpHash(s.second->verts));
      EXPECT_EQ(t.isIn(s.second->verts), s.second);
    }
  t.Destroy(true);
}

TEST(SToplexOps, TriangleWritesSevenCells) {
  Toplex t;
  ASSERT_TRUE(readInto(t, "2 2  0 0 1 0 0 1 3", true, true, false).ok);
  MComplex<int, int> mc;
  t.writeComplex(mc);
  EXPECT_EQ(mc.totalSize(), 7);
  // All seven cells are born at 3, the first argument; the second is the dimension.
  EXPECT_EQ(mc.lsize(3, 2), 1);
  EXPECT_EQ(mc.lsize(3, 1), 3);
  EXPECT_EQ(mc.lsize(3, 0), 3);
  t.Destroy(true);  // the cells belong to mc now: nothing may be freed here
}

// The points outlive the toplex as long as cells refer to them, and go with
// the last cell.
TEST(SToplexOps, PointsLiveExactlyAsLongAsTheCells) {
  // A weak pointer watches the pool without keeping it alive.
  std::weak_ptr<PointPool<double>> pool;
  auto* mc = new MComplex<int, int>();
  {
    Toplex t;
    // Nine points are read, but only (0,0), (1,0), (0,1) and (9,9) are distinct, so the pool holds
    // four.
    ASSERT_TRUE(readInto(t, "2 2  0 0 1 0 0 1 3  0 0 1 0 0 1 4  9 9 1 0 0 1 5", true, true, false).ok);
    pool = t.pointPool;
    EXPECT_EQ(t.pointPool->size(), 4u);  // duplicates were released at once
    t.writeComplex(*mc);
  }
  ASSERT_FALSE(pool.expired());
  double sum = 0;
  for (const auto& f : mc->frames)
    for (const auto& l : f.second)
      for (const auto* c : l.second)
        for (auto* p : static_cast<const Simp*>(c)->verts) sum += p->coords[0];
  EXPECT_GT(sum, 0);
  // the engine re-files the cells into a new store; the points follow
  {
    reftest::QuietCout quiet;
    AlternateAndUpdate(mc, false, 0.2, false, true, std::cout);
  }
  EXPECT_FALSE(pool.expired());
  delete mc;
  EXPECT_TRUE(pool.expired());
}

TEST(SToplexOps, UnwrittenToplexReleasesEverything) {
  std::weak_ptr<PointPool<double>> pool;
  {
    Toplex t;
    ASSERT_TRUE(readInto(t, "3 1  0 1 2 3 1", true, true, false).ok);
    pool = t.pointPool;
    t.Destroy(true);
    // The toplex is still in scope, so Destroy itself must give up the pool and not leave that to
    // the destructor.
    EXPECT_TRUE(pool.expired());
    EXPECT_TRUE(t.simpMap.empty());
  }
}

// ---------------------------------------------------------------- wrappers

TEST(SToplexWrappers, MessagesAndClosedStream) {
  const std::string path = tempPath("wrap");
  {
    // The block closes the file before it is opened for reading. Later blocks reuse the path,
    // since opening for output truncates it.
    std::ofstream f(path);
    f << "2 2  0 0 1 0 0 1 3\n";
  }
  {
    std::ifstream in(path);
    MComplex<int, int> mc;
    Toplex t;
    reftest::QuietCout quiet;
    ASSERT_TRUE(buildSToplexFromFile(in, mc, t, true, false));
    EXPECT_FALSE(in.is_open());
    // The output is compared as a whole, so every newline and space counts; the second wrapper
    // prints a space after "File" that this one does not.
    EXPECT_EQ(quiet.text(),
              "\nRead 1 top simplices from Input File"
              "\nWriting Cell Complex From Simplicial Complex\nDone!");
    EXPECT_EQ(mc.totalSize(), 7);
  }
  {
    std::ofstream f(path);
    // The header is just the number of coordinates. The triangle gives 7 cells and the separate
    // point (5,5) one more, hence 8 below.
    f << "2  2 0 0 1 0 0 1 3  0 5 5 1\n";
  }
  {
    std::ifstream in(path);
    MComplex<int, int> mc;
    Toplex t;
    reftest::QuietCout quiet;
    ASSERT_TRUE(buildNMFSToplexFromFile(in, mc, t, false, true));
    EXPECT_FALSE(in.is_open());
    EXPECT_EQ(quiet.text(),
              "\nRead 2 top simplices from Input File "
              "\nWriting Cell Complex From Non-manifold simplicial Complex\nDone!");
    EXPECT_EQ(mc.totalSize(), 8);
  }
  {
    std::ofstream f(path);
    f << "-2 2\n";
  }
  {
    std::ifstream in(path);
    MComplex<int, int> mc;
    Toplex t;
    reftest::QuietCout quiet;
    // A negative dimension is refused without printing anything, yet the stream must still be
    // closed.
    EXPECT_FALSE(buildSToplexFromFile(in, mc, t, true, false));
    EXPECT_FALSE(in.is_open());
    EXPECT_EQ(quiet.text(), "");
  }
  std::remove(path.c_str());
}
