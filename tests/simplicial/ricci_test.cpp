/*
 * Builds small labelled complexes with makeRicci, which reads a list of top simplices and a list
 * of edge births and spreads those births to the other cells. Most tests feed both texts through
 * one helper that also captures standard output, then look cells up by vertex label and check that
 * no face is born after a coface. Later tests write the complex into an MComplex, compare its
 * intervals, and run random inputs through every engine against a reference. Where the cells stay
 * with the toplex, Destroy(true) comes last, after the final look at a cell.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "simplicial/flat_persistence.h"
#include "simplicial/flat_simplicial_reader.h"
#include "simplicial/owned_gradient.h"
#include "simplicial/ricci.h"
#include "simplicial/simplicial_toplex.h"
#include "support/flat_paths.h"
#include "support/pipeline.h"

using namespace morsehom;

namespace {

using Ricci = SToplex<int, long, double>;
using Simp = Ricci::SimplexT;

using reftest::CinFrom;

// The result pair holds the number of distinct top simplices and a success flag; out is what was
// printed during the call.
struct RicciRun {
  std::pair<long, bool> result;
  std::string out;
};

// The captured text is copied into the result while quiet is still alive, so callers can compare
// it after the capture has ended.
RicciRun run(Ricci& t, const std::string& tets, const std::string& edges) {
  std::istringstream a(tets), b(edges);
  reftest::QuietCout quiet;
  RicciRun r;
  r.result = t.makeRicci(a, b);
  r.out = quiet.text();
  return r;
}

// Vertex sets hold Point pointers, so each label is first turned into the stored point by scanning
// the dimension 0 simplices. The result is null when there are no vertices or a label is unknown.
Simp* at(const Ricci& t, const std::vector<long>& labels) {
  auto v = t.simpMap.find(0);
  if (v == t.simpMap.end()) return nullptr;
  Ricci::VertexSet vs;
  for (long l : labels) {
    Point<long>* hit = nullptr;
    for (const auto& e : *v->second)
      if ((*e.second->verts.begin())->coords[0] == l) hit = *e.second->verts.begin();
    if (hit == nullptr) return nullptr;
    vs.insert(hit);
  }
  return t.isIn(vs);
}

// A missing cell yields -99, which matches no birth expected here, so the comparison fails instead
// of dereferencing null.
double birthOf(const Ricci& t, const std::vector<long>& labels) {
  const Simp* s = at(t, labels);
  return s == nullptr ? -99 : s->birth;
}

// No face born after a coface.
::testing::AssertionResult monotone(const Ricci& t) {
  // Checking direct faces is enough, since the order carries over from one dimension to the next.
  // Equal births pass.
  for (const auto& e : t.simpMap)
    for (const auto& s : *e.second)
      for (const auto& f : s.second->bd.links)
        if (s.second->birth < f.first->birth)
          return ::testing::AssertionFailure() << "face born after coface at dim " << e.first;
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(Ricci, TetrahedronSpreadsDownAndUp) {
  CinFrom none("");
  Ricci t;
  // Each vertex takes the least birth of its edges and each higher cell the greatest of its faces.
  // Vertex 3 gets min(2, 4, 6) = 2, triangle 1 2 3 gets max(1, 2, 4) = 4.
  const RicciRun r = run(t, "3\n1 2 3 4\n", "1 2 1.0\n1 3 2.0\n1 4 3.0\n2 3 4.0\n2 4 5.0\n3 4 6.0\n");
  ASSERT_TRUE(r.result.second);
  EXPECT_EQ(r.result.first, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(birthOf(t, {1}), 1.0);
  EXPECT_EQ(birthOf(t, {2}), 1.0);
  EXPECT_EQ(birthOf(t, {3}), 2.0);
  EXPECT_EQ(birthOf(t, {4}), 3.0);
  EXPECT_EQ(birthOf(t, {1, 2, 3}), 4.0);
  EXPECT_EQ(birthOf(t, {2, 3, 4}), 6.0);
  EXPECT_EQ(birthOf(t, {1, 2, 3, 4}), 6.0);
  EXPECT_TRUE(monotone(t));
  t.Destroy(true);
}

// An edge without a record is not left at 0 ahead of its vertices.
TEST(Ricci, EdgeWithoutBirthTakesItsLaterVertex) {
  CinFrom none("");
  Ricci t;
  // Edge 1 3 has no record. Vertex 1 gets 1 from edge 1 2 and vertex 3 gets 2 from edge 2 3, so
  // the edge is born at max(1, 2) = 2.
  const RicciRun r = run(t, "2\n1 2 3\n", "1 2 1.0\n2 3 2.0\n");
  ASSERT_TRUE(r.result.second);
  EXPECT_EQ(birthOf(t, {1, 3}), 2.0);
  EXPECT_EQ(birthOf(t, {3}), 2.0);
  EXPECT_EQ(birthOf(t, {1, 2, 3}), 2.0);
  EXPECT_TRUE(monotone(t));
  EXPECT_EQ(r.out, "");
  t.Destroy(true);
}

TEST(Ricci, ZeroRecordIsIgnoredAndLaterRecordsOverwrite) {
  CinFrom none("");
  Ricci t;
  // Records apply in order: edge 2 3 goes from 4.5 to 1.5, and edge 1 2 keeps nothing from its 0
  // and ends at 0.5. Vertex 2 then takes min(0.5, 1.5).
  const RicciRun r = run(t, "1\n1 2\n2 3\n", "1 2 0\n2 3 4.5\n2 3 1.5\n1 2 0.5\n");
  ASSERT_TRUE(r.result.second);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(birthOf(t, {1, 2}), 0.5);
  EXPECT_EQ(birthOf(t, {2, 3}), 1.5);
  EXPECT_EQ(birthOf(t, {2}), 0.5);
  t.Destroy(true);

  Ricci u;  // a lone zero record: the edge is born with its vertices' spread births
  ASSERT_TRUE(run(u, "1\n1 2\n2 3\n", "1 2 0\n2 3 4.5\n").result.second);
  // Vertex 2 has 4.5 from edge 2 3, and edge 1 2 cannot be born before it.
  EXPECT_EQ(birthOf(u, {1, 2}), 4.5);
  EXPECT_TRUE(monotone(u));
  u.Destroy(true);
}

TEST(Ricci, EdgeNotInTheComplexWarnsAndIsSkipped) {
  CinFrom keys("xy");
  Ricci t;
  // Labels 1 and 4 are both known but share no triangle, so that record only costs a warning and
  // the six after it still count.
  const RicciRun r =
      run(t, "2\n1 2 3\n3 4 5\n", "1 4 7.0\n1 2 1.0\n2 3 1.0\n1 3 1.0\n3 4 2\n4 5 2\n3 5 2\n");
  ASSERT_TRUE(r.result.second);
  EXPECT_EQ(r.result.first, 2);
  EXPECT_EQ(r.out,
            "\n Warning: birth time supplied for edge which is not the face of any "
            "known                    tetrahedron... ignoring!");
  EXPECT_EQ(keys.rest(), "xy");  // a plain message: standard input is left alone
  EXPECT_EQ(birthOf(t, {1, 2, 3}), 1.0);
  EXPECT_EQ(birthOf(t, {3, 4, 5}), 2.0);
  t.Destroy(true);
}

TEST(Ricci, CellsNoBirthReachesAreReported) {
  CinFrom none("");
  Ricci t;
  // The second triangle shares no vertex with the first and has no edge record, so no birth can
  // spread to it. The run still succeeds, and birthSet stays false.
  const RicciRun r = run(t, "2\n1 2 3\n4 5 6\n", "1 2 1.0\n2 3 1.0\n1 3 1.0\n");
  ASSERT_TRUE(r.result.second);
  EXPECT_EQ(r.out,
            "\n init error downwards [0;0,0]\n init error downwards [0;0,0]"
            "\n init error downwards [0;0,0]\n init error upwards [0;2,0]");
  EXPECT_FALSE(at(t, {4, 5, 6})->birthSet);
  EXPECT_TRUE(monotone(t));
  t.Destroy(true);
}

TEST(Ricci, OneLabelTwiceIsNoEdge) {
  CinFrom none("");
  Ricci t;
  const RicciRun r = run(t, "1\n1 2\n", "1 1 9.0\n1 2 3.0\n");
  ASSERT_TRUE(r.result.second);
  EXPECT_NE(r.out.find("Warning"), std::string::npos);
  EXPECT_EQ(birthOf(t, {1}), 3.0);
  t.Destroy(true);
}

struct FailCase {
  const char* why;
  const char* tets;
  const char* edges;
  bool badEdgeStream;
  const char* message;  // expected somewhere in the output ("" for none)
};

class RicciFailure : public ::testing::TestWithParam<FailCase> {};

TEST_P(RicciFailure, ReturnsNotOk) {
  const FailCase& c = GetParam();
  CinFrom none("");
  Ricci t;
  std::istringstream a(c.tets), b(c.edges);
  // An empty edge text is accepted by itself, so this failure has to come from the state of the
  // stream.
  if (c.badEdgeStream) b.setstate(std::ios::failbit);
  reftest::QuietCout quiet;
  const auto r = t.makeRicci(a, b);
  EXPECT_FALSE(r.second) << c.why;
  EXPECT_EQ(r.first, 0) << c.why;
  EXPECT_NE(quiet.text().find(c.message), std::string::npos) << c.why << ": " << quiet.text();
  t.Destroy(true);
}

// A label that no simplex uses is an error, unlike an edge between known labels that is not in the
// complex, which is merely skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, RicciFailure,
    ::testing::Values(
        FailCase{"negative dimension", "-1\n1 2\n", "1 2 1.0", false, ""},
        FailCase{"unknown label", "1\n1 2\n", "1 2 1.0\n1 7 2.0\n", false,
                 "\n Edge location error: Vertex ( 7 ) undefined!"
                 "\n error: unable to read edge birth file!"},
        FailCase{"unreadable edge file", "1\n1 2\n", "", true,
                 "\n unable to read edge file\n error: unable to read edge birth file!"}));

TEST(Ricci, MissingEdgeFileFails) {
  CinFrom none("");
  Ricci t;
  std::istringstream a("1\n1 2\n");
  std::ifstream b(::testing::TempDir() + "/no_such_edge_file.txt");
  reftest::QuietCout quiet;
  EXPECT_FALSE(t.makeRicci(a, b).second);
  t.Destroy(true);
}

TEST(Ricci, RepeatedTetrahedronIsOneTopAndCutRecordIsDropped) {
  CinFrom none("");
  Ricci t;
  // The second record is the first in reverse order, and the third ends after two of its four
  // labels. One tetrahedron remains, with 4 + 6 + 4 + 1 = 15 cells.
  const RicciRun r = run(t, "3\n1 2 3 4\n4 3 2 1\n5 6", "1 2 1.0");
  ASSERT_TRUE(r.result.second);
  EXPECT_EQ(r.result.first, 1);
  EXPECT_EQ(t.size(), 15);
  t.Destroy(true);
}

TEST(Ricci, InheritNeedsTheDimension) {
  CinFrom none("");
  Ricci t;
  ASSERT_TRUE(run(t, "0\n1\n2\n", "").result.second);
  EXPECT_FALSE(t.inheritBirths(1));  // vertices only
  EXPECT_TRUE(t.inheritBirths(0));
  t.Destroy(true);
}

TEST(Ricci, WrittenComplexGivesTheIntervals) {
  CinFrom none("");
  // The toplex is local to the builder, but its cells outlive it because writeComplex hands them
  // to mc.
  auto build = [](MComplex<int, double>& mc) {
    Ricci t;
    std::istringstream a("2\n1 2 3\n"), b("1 2 1.0\n2 3 2.0\n1 3 3.0\n");
    if (!t.makeRicci(a, b).second) return false;
    t.writeComplex(mc);
    return true;
  };
  auto r = reftest::runPipeline<int, double>(build, "a", false);
  ASSERT_TRUE(r.built);
  EXPECT_EQ(r.cellsBefore, 7);
  // vertex 3 at 2 merges at once (no interval); the loop closes at 3 and is filled at 3
  const reftest::IntervalSets<double> want{{0, {{1.0, -1}}}};
  EXPECT_TRUE(reftest::sameIntervals(r.intervals, want));
}

// Random labelled complexes with random edge births (some missing, some 0,
// some naming non-edges): a filtration comes out, and every engine agrees
// with the reference on it.
TEST(RicciAgreement, EveryEngineMatchesTheReference) {
  std::mt19937 rng(9090);
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const double births[] = {0, 0.5, 1, 1.5, 2.25, 3, -1.5};
  for (int trial = 0; trial < 40; ++trial) {
    const int D = uni(1, 3);
    std::ostringstream tets, edges;
    tets << D << "\n";
    // Edges are drawn only from labels that occur in a simplex, since an unknown label would make
    // the read fail.
    std::set<int> used;
    const int records = uni(1, 6);
    for (int r = 0; r < records; ++r) {
      for (int v = 0; v <= D; ++v) {
        const int l = uni(1, 7);
        used.insert(l);
        tets << l << " ";
      }
      tets << "\n";
    }
    const std::vector<int> labels(used.begin(), used.end());
    const int n = static_cast<int>(labels.size());
    for (int e = uni(1, 12); e > 0; --e) {
      // The two labels may be equal or span no edge; both cases only cause warnings.
      const int a = labels[uni(0, n - 1)], b = labels[uni(0, n - 1)];
      edges << a << " " << b << " " << births[uni(0, 6)] << "\n";
    }
    const std::string tt = tets.str(), et = edges.str();
    const std::string what = tt + "--\n" + et;
    {
      CinFrom none("");
      Ricci t;
      ASSERT_TRUE(run(t, tt, et).result.second) << what;
      EXPECT_TRUE(monotone(t)) << what;
      t.Destroy(true);
    }
    CinFrom none("");
    reftest::checkAllEngines<int, double>(reftest::ricciBuilder(tt, et), false, what, -1,
                                          reftest::flatRicciPath(tt, et));
    if (HasFailure()) return;
  }
}
