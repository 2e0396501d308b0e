#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "rips/matrix_readers.h"
#include "rips/rips_complex.h"
#include "support/pipeline.h"

using namespace morsehom;

namespace {

using Rips = RIPS<int, double, int>;
using Coords = std::vector<double>;
using Key = std::vector<Coords>;  // the vertices' coordinates, sorted
using Reader = std::function<std::pair<long, bool>(Rips&, std::istream&)>;

const Reader kRips = [](Rips& r, std::istream& in) { return r.makeFromFile(in); };
Reader growBalls(bool common, bool capped, bool witness) {
  return [=](Rips& r, std::istream& in) { return r.makeFromFile_GrowBalls(in, common, capped, witness); };
}
const Reader kBrips = growBalls(false, false, false);
const Reader kBripsCapped = growBalls(false, true, false);
const Reader kBripsCommon = growBalls(true, true, false);
const Reader kWitness = growBalls(true, true, true);
const Reader kDistmat = [](Rips& r, std::istream& in) { return r.makeFromDistMatrixFile(in, false); };
const Reader kCorrmat = [](Rips& r, std::istream& in) { return r.makeFromDistMatrixFile(in, true); };
const Reader kTimeser = [](Rips& r, std::istream& in) { return r.makeFromTimeSeriesFile(in); };

// What a reader made of a text: every simplex by its vertices, with its birth.
struct Built {
  long count = 0;
  bool ok = false;
  std::multimap<Key, int> births;
  std::map<long, long> perDim;
  long maxDimUsed = -1;
  std::string printed;
  bool unset = false;  // some simplex was left without a birth

  int at(const Key& k) const {
    auto it = births.find(k);
    return it == births.end() ? INT_MIN : it->second;
  }
  bool has(const Key& k) const { return births.count(k) != 0; }
};

Built build(const Reader& read, const std::string& text) {
  Built b;
  Rips r;
  MComplex<int, int> mc;
  {
    reftest::QuietCout quiet;
    std::istringstream in(text);
    const auto res = read(r, in);
    b.count = res.first;
    b.ok = res.second;
    b.printed = quiet.text();
  }
  b.maxDimUsed = r.maxDimUsed;
  for (const auto& e : r.simpMap) {
    for (const auto& s : *e.second) {
      Key k;
      for (const auto* p : s.second->verts) k.push_back(p->coords);
      std::sort(k.begin(), k.end());
      b.births.emplace(k, s.second->birth);
      b.perDim[s.second->getDim()] += 1;
      if (!s.second->birthSet) b.unset = true;
    }
  }
  r.writeComplex(mc);  // the store frees the cells and, after them, the points
  return b;
}

long total(const Built& b) {
  long n = 0;
  for (const auto& d : b.perDim) n += d.second;
  return n;
}

// ---- "rips"

TEST(RipsReader, WorkedTriangle) {
  const Built b = build(kRips, "2\n0 0 1 3\n1 0 1 5\n0 1 1 4\n");
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.count, 3);
  EXPECT_EQ(b.maxDimUsed, 2);
  EXPECT_EQ(b.perDim, (std::map<long, long>{{0, 3}, {1, 3}, {2, 1}}));
  EXPECT_EQ(b.at({{0, 0}}), 3);
  EXPECT_EQ(b.at({{1, 0}}), 5);
  EXPECT_EQ(b.at({{0, 1}}), 4);
  EXPECT_EQ(b.at({{0, 0}, {1, 0}}), 5);
  EXPECT_EQ(b.at({{0, 0}, {0, 1}}), 4);
  EXPECT_EQ(b.at({{0, 1}, {1, 0}}), 5);
  EXPECT_EQ(b.at({{0, 0}, {0, 1}, {1, 0}}), 5);
  EXPECT_FALSE(b.unset);
}

TEST(RipsReader, EdgeCases) {
  // Balls exactly touching do not join.
  Built b = build(kRips, "1\n0 1 1\n2 1 1\n");
  EXPECT_EQ(b.perDim, (std::map<long, long>{{0, 2}}));
  // D = 1 caps the dimension: three overlapping balls give no triangle.
  b = build(kRips, "1\n0 1 1\n0.5 1 2\n1 1 3\n");
  EXPECT_EQ(b.perDim, (std::map<long, long>{{0, 3}, {1, 3}}));
  // Birth -1 drops the record.
  b = build(kRips, "1\n0 1 1\n0.5 1 -1\n");
  EXPECT_EQ(b.count, 1);
  EXPECT_EQ(b.perDim, (std::map<long, long>{{0, 1}}));
  // Equal coordinates are two vertices, joined.
  b = build(kRips, "2\n3 3 1 1\n3 3 1 2\n");
  EXPECT_EQ(b.perDim, (std::map<long, long>{{0, 2}, {1, 1}}));
  EXPECT_EQ(b.at({{3, 3}, {3, 3}}), 2);
  // Only the header: valid and empty.
  b = build(kRips, "3\n");
  EXPECT_TRUE(b.ok);
  EXPECT_EQ(b.count, 0);
  EXPECT_EQ(total(b), 0);
  // A cut-off last record is dropped; one ending exactly at the end is kept.
  b = build(kRips, "1\n0 1 1\n1 1");
  EXPECT_EQ(b.count, 1);
  b = build(kRips, "1\n0 1 1\n1 1 4");
  EXPECT_EQ(b.count, 2);
  // A token that is no number ends the records, keeping those before.
  b = build(kRips, "1\n0 1 1\nx 1 1\n5 1 1\n");
  EXPECT_TRUE(b.ok);
  EXPECT_EQ(b.count, 1);
}

TEST(RipsReader, NegativeRadiusConsumesItsBirth) {
  // Read as "5 1 2" and "5.5 1 3"; had the 7 been left, it would start a record.
  const Built b = build(kRips, "1\n0 -1 7\n5 1 2\n5.5 1 3\n");
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.count, 2);
  EXPECT_EQ(b.at({{5}}), 2);
  EXPECT_EQ(b.at({{5.5}}), 3);
  EXPECT_EQ(b.at({{5}, {5.5}}), 3);
}

TEST(RipsReader, EdgesRiseToTheirVerticesWhateverTheSign) {
  // 0 is a real birth, and so are negative ones; the edge takes the later vertex.
  struct Case {
    int a, b, edge;
  } cases[] = {{0, 0, 0}, {0, 2, 2}, {-5, -3, -3}, {-4, 0, 0}, {7, 1, 7}};
  for (const Case& c : cases) {
    const Built b = build(kRips, "1\n0 1 " + std::to_string(c.a) + "\n1 1 " + std::to_string(c.b));
    EXPECT_EQ(b.at({{0}, {1}}), c.edge) << c.a << " " << c.b;
    EXPECT_FALSE(b.unset);
  }
}

TEST(RipsReader, BogusFiles) {
  for (const char* text : {"", "0\n0 1 1", "-2\n", "x\n0 1 1", "   \n"}) {
    const Built b = build(kRips, text);
    EXPECT_FALSE(b.ok) << "[" << text << "]";
    EXPECT_EQ(total(b), 0);
  }
}

// ---- the neighbour table used directly

TEST(RipsNeighbours, AddVertexAddEdgeAndLookups) {
  RIPS<long, long, long> r;
  EXPECT_EQ(r.addVertex(1), 0);
  EXPECT_EQ(r.addVertex(4), 1);
  EXPECT_EQ(r.addVertex(2), 2);
  EXPECT_EQ(r.points[2]->coords, std::vector<long>{2});
  r.nbrMatrix.emplace_back();  // slot of vertex 1
  // No slot for vertex 2 yet: refused rather than written past the table.
  EXPECT_FALSE(r.addEdge(0, 2, 9));
  r.nbrMatrix.emplace_back();
  EXPECT_FALSE(r.addEdge(1, 1, 9));
  EXPECT_FALSE(r.addEdge(-1, 1, 9));
  EXPECT_FALSE(r.addEdge(0, 3, 9));
  EXPECT_TRUE(r.addEdge(2, 1, 3));  // ends in any order
  EXPECT_TRUE(r.addEdge(2, 0, 0));
  EXPECT_TRUE(r.addEdge(0, 2, 8));  // no duplicate check; the first match answers
  EXPECT_EQ(r.getEdgeBirth(1, 2), 4);  // the later vertex birth wins over 3
  EXPECT_EQ(r.getEdgeBirth(0, 2), 2);
  EXPECT_EQ(r.getEdgeBirth(0, 1), -1);  // absent row
  EXPECT_EQ(r.getEdgeBirth(2, 2), -1);
  EXPECT_EQ(r.getEdgeBirth(-1, 2), -1);
  EXPECT_EQ(r.getEdgeBirth(0, 3), -1);
  std::vector<long> nb{99};
  r.getLowerNbrs(2, nb);
  EXPECT_EQ(nb, (std::vector<long>{0, 0, 1}));  // sorted
  r.getLowerNbrs(0, nb);
  EXPECT_TRUE(nb.empty());
  r.getLowerNbrs(3, nb);
  EXPECT_TRUE(nb.empty());
  // The repeated edge {0,2} is built once; the spare copies are freed (ASan).
  r.incRIPS(2);
  long cells = 0;
  for (const auto& e : r.simpMap) cells += static_cast<long>(e.second->size());
  EXPECT_EQ(cells, 3 + 2);
  MComplex<long, long> mc;
  r.writeComplex(mc);
  EXPECT_EQ(mc.totalSize(), 5);
}

TEST(RipsNeighbours, UnwrittenComplexIsFreed) {
  // Built and never handed over: the complex frees its own simplices (LSan).
  reftest::QuietCout quiet;
  Rips r;
  std::istringstream in("2\n0 0 1 1\n1 0 1 1\n0 1 1 1\n");
  EXPECT_TRUE(r.makeFromFile(in).second);
}

// ---- growing balls

TEST(GrowBalls, WorkedCappedExample) {
  const Built b = build(kBripsCapped, "2\n1 0.5 4 1\n0 0 0.5\n3 0 0.5\n0 0.2 0.5\n");
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.count, 3);
  EXPECT_EQ(b.maxDimUsed, 1);
  EXPECT_EQ(b.perDim, (std::map<long, long>{{0, 3}, {1, 3}}));
  for (const Key& v : {Key{{0, 0}}, Key{{3, 0}}, Key{{0, 0.2}}}) EXPECT_EQ(b.at(v), 1);
  EXPECT_EQ(b.at({{0, 0}, {0, 0.2}}), 1);
  EXPECT_EQ(b.at({{0, 0}, {3, 0}}), 2);
  EXPECT_EQ(b.at({{0, 0.2}, {3, 0}}), 3);
  EXPECT_EQ(b.printed, "\n #points read: 3\nnbr matrix made: ");
}

TEST(GrowBalls, StepRule) {
  struct Case {
    const char* header;  // distScale step maxSteps
    int birth;           // INT_MIN: no edge
  } cases[] = {
      {"1 0.5 2", 2},  {"1 0.5 5", 2},  {"1 0.5 1", INT_MIN}, {"1 0.5 0", INT_MIN},
      {"2 0.5 5", 1},  // distance halved: ceil(0.5) = 1
      {"1 10 1", 1},   // a long step: ceil(0.1) = 1
  };
  for (const Case& c : cases) {
    const Built b = build(kBrips, std::string("1\n") + c.header + "\n0 0.5\n3 0.5\n");
    ASSERT_TRUE(b.ok) << c.header;
    EXPECT_EQ(b.at({{0}, {3}}), c.birth) << c.header;
  }
  // Overlapping balls: born with the vertices.
  const Built b = build(kBrips, "1\n1 1 0\n0 2\n3 2\n");
  EXPECT_EQ(b.at({{0}, {3}}), 1);
  EXPECT_FALSE(b.unset);
}

TEST(GrowBalls, FirstOfEqualPositionsWins) {
  // Radius 0.1 gives t = ceil(1.9) = 2 for the pair {0, 4}; radius 2 would give 1.
  const Built b = build(kBrips, "1\n1 1 5\n0 0.1\n0 2\n4 0.1\n");
  EXPECT_EQ(b.count, 2);
  EXPECT_EQ(b.at({{0}, {4}}), 2);
}

TEST(GrowBalls, DimensionFromTheFileOrFromD) {
  const std::string pts = "0 0 1\n1 0 1\n0 1 1\n";
  EXPECT_EQ(build(kBrips, "2\n1 1 3\n" + pts).perDim[2], 1);
  EXPECT_EQ(build(kBripsCapped, "2\n1 1 3 1\n" + pts).perDim.count(2), 0u);
  // Negative maxDim: vertices only, and the cut is at dimension 0.
  const Built b = build(kBripsCapped, "2\n1 1 3 -4\n" + pts);
  EXPECT_EQ(b.perDim, (std::map<long, long>{{0, 3}}));
  EXPECT_EQ(b.maxDimUsed, 0);
  // A huge maxDim neither overflows the hash nor cuts anything.
  EXPECT_EQ(build(kBripsCapped, "2\n1 1 3 9000000000000000000\n" + pts).perDim[2], 1);
}

TEST(GrowBalls, WitnessThinning) {
  const Built b = build(kWitness, "1\n1 0.5 10 0.1 1\n0\n1\n2.5\n3\n");
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.count, 2);
  EXPECT_TRUE(b.has({{0}}));
  EXPECT_TRUE(b.has({{2.5}}));
  EXPECT_EQ(b.perDim.at(0), 2);
  EXPECT_EQ(b.printed,
            "\n #points read: 4\n    witnessing with radius: 2, and #witnesses: 2\nnbr matrix made: ");
}

TEST(GrowBalls, WitnessRadiusNotPositiveChangesNothing) {
  Rips r;
  reftest::QuietCout quiet;
  for (double x : {0.0, 1.0}) {
    auto* p = new Point<double>();
    p->coords = {x};
    r.points.push_back(p);
    r.radii.push_back(0);
  }
  EXPECT_EQ(r.witness(0), 0);
  EXPECT_EQ(r.witness(-1), 0);
  EXPECT_EQ(r.points.size(), 2u);
  EXPECT_EQ(r.witness(5), 1);  // frees the rejected point
  EXPECT_EQ(r.points.size(), 1u);
  r.adoptPoints();
}

TEST(GrowBalls, HeaderFaults) {
  struct Case {
    const Reader* read;
    const char* text;
    bool ok;
  } cases[] = {
      {&kBrips, "0\n1 1 1\n", false},
      {&kBrips, "2\n1 0 3\n", false},                // step 0
      {&kBrips, "2\n1 1 -1\n", false},               // negative maxSteps
      {&kBrips, "2\n-1 1 3\n", false},               // negative distScale
      {&kBrips, "2\n", false},                        // no header: maxSteps stays -1
      {&kBrips, "2\n1 1\n", false},                   // ends before maxSteps
      {&kBrips, "2\n1 1 x\n0 0 1\n", false},          // present but no number
      {&kBrips, "2\nx 1 3\n", false},
      {&kBripsCommon, "2\n1 1 3 y 1\n", false},
      {&kBripsCapped, "2\n1 1 3 z\n", false},
      {&kBripsCapped, "2\n1 1 3", true},              // ends after maxSteps: defaults
      {&kBripsCapped, "2\n1 1 3 1\n", true},
  };
  for (const Case& c : cases) {
    const Built b = build(*c.read, c.text);
    EXPECT_EQ(b.ok, c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(total(b), 0) << c.text;
    }
  }
}

TEST(GrowBalls, ExtremeValuesGiveNoEdgeAndNoUndefinedBehaviour) {
  struct Case {
    const char* text;
    int birth;
  } cases[] = {
      // t far beyond the int range, and beyond maxSteps: no edge.
      {"1\n1 1e-300 2000000000\n0 0\n1 0\n", INT_MIN},
      // maxSteps beyond int: a t that int cannot hold gives no edge...
      {"1\n1 1e-9 9000000000\n0 0\n10 0\n", INT_MIN},
      // ...one that it can is kept.
      {"1\n1 0.5 9000000000\n0 0\n10 0\n", 10},
      // An infinite distance (beyond single precision).
      {"1\n1 1 2000000000\n-1e300 0\n1e300 0\n", INT_MIN},
      // distScale 0: every distance is infinite.
      {"1\n0 1 2000000000\n0 0\n1 0\n", INT_MIN},
      // Huge radii: overlapping.
      {"1\n1 1 0\n0 1e308\n1 1e308\n", 1},
  };
  for (const Case& c : cases) {
    const Built b = build(kBrips, c.text);
    ASSERT_TRUE(b.ok) << c.text;
    EXPECT_EQ(b.count, 2) << c.text;
    int got = INT_MIN;
    for (const auto& e : b.births)
      if (e.first.size() == 2) got = e.second;
    EXPECT_EQ(got, c.birth) << c.text;
  }
}

// ---- distance and correlation matrices

TEST(DistMatrix, WorkedExample) {
  const Built b = build(kDistmat, "3\n1 1 5 2\n0 1 4\n1 0 2\n4 2 0\n");
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.count, 3);
  EXPECT_EQ(b.maxDimUsed, 2);
  for (double v : {0, 1, 2}) EXPECT_EQ(b.at({{v}}), 0);
  EXPECT_EQ(b.at({{0}, {1}}), 0);
  EXPECT_EQ(b.at({{1}, {2}}), 1);
  EXPECT_EQ(b.at({{0}, {2}}), 3);
  EXPECT_EQ(b.at({{0}, {1}, {2}}), 3);
  EXPECT_FALSE(b.unset);
}

TEST(DistMatrix, EntriesToBirths) {
  struct Case {
    const Reader* read;
    const char* entry;  // the (1,0) entry of a 2x2 matrix with distScale 1, step 0.5, maxSteps 4
    int birth;
  } cases[] = {
      {&kDistmat, "0.3", 0}, {&kDistmat, "1", 0},  {&kDistmat, "1.2", 1}, {&kDistmat, "3", 4},
      {&kDistmat, "3.01", INT_MIN}, {&kDistmat, "1e300", INT_MIN},
      {&kCorrmat, "1", 0},   {&kCorrmat, "-0.5", 1}, {&kCorrmat, "-1", 2},
  };
  for (const Case& c : cases) {
    const Built b = build(*c.read, std::string("2\n1 0.5 4 1\n9 9\n") + c.entry + " 0\n");
    ASSERT_TRUE(b.ok) << c.entry;
    EXPECT_EQ(b.at({{0}, {1}}), c.birth) << c.entry;
  }
}

TEST(DistMatrix, ShapeOfTheInput) {
  // Only the lower triangle counts.
  Built b = build(kDistmat, "3\n1 1 5 1\n0 0 0\n9 0 0\n9 9 0\n");
  EXPECT_EQ(b.perDim, (std::map<long, long>{{0, 3}}));
  // maxDim 1: no triangle.
  b = build(kDistmat, "3\n1 1 5 1\n0 0 0\n0 0 0\n0 0 0\n");
  EXPECT_EQ(b.perDim, (std::map<long, long>{{0, 3}, {1, 3}}));
  // Cut short: all vertices, edges only from entries read.
  b = build(kDistmat, "3\n1 1 5 2\n0 0 0\n0 0");
  EXPECT_EQ(b.perDim, (std::map<long, long>{{0, 3}, {1, 1}}));
  // Ends right after n: defaults, maxDim 0.
  b = build(kDistmat, "3");
  EXPECT_TRUE(b.ok);
  EXPECT_EQ(b.perDim, (std::map<long, long>{{0, 3}}));
  // n <= 0: valid, empty, the count as read.
  b = build(kDistmat, "-2\n1 1 5 2\n");
  EXPECT_TRUE(b.ok);
  EXPECT_EQ(b.count, -2);
  EXPECT_EQ(total(b), 0);
  // A huge entry against a tiny step: no edge, nothing undefined.
  b = build(kDistmat, "2\n0 1e-300 9000000000000000000 1\n0 0\n1e300 0\n");
  EXPECT_EQ(b.perDim, (std::map<long, long>{{0, 2}}));
}

TEST(DistMatrix, BogusFiles) {
  for (const char* text : {"", "  \n", "x", "2\n-1 1 1 1\n", "2\n1 0 1 1\n", "2\n1 1 -1 1\n",
                           "2\n1 1 1 -1\n", "2\n1 1 x 1\n", "2\n1 1 1 q\n"}) {
    const Built b = build(kDistmat, text);
    EXPECT_FALSE(b.ok) << "[" << text << "]";
    EXPECT_EQ(total(b), 0) << text;
  }
  // a size no memory holds is refused as too large, not as bogus
  EXPECT_THROW(build(kDistmat, "1000000000000000\n1 1 1 1\n"), morsehom::MemoryBudgetExceeded);
}

// ---- time series

TEST(TimeSeries, WorkedExample) {
  const Built b = build(kTimeser, "2\n1 3 0.5 2\n0 1 0 1\n");
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.count, 2);
  EXPECT_EQ(b.maxDimUsed, 2);
  EXPECT_EQ(b.at({{0, 1}}), 1);
  EXPECT_EQ(b.at({{1, 0}}), 1);
  EXPECT_EQ(b.at({{0, 1}, {1, 0}}), 1);
  EXPECT_EQ(b.perDim, (std::map<long, long>{{0, 2}, {1, 1}}));
}

TEST(TimeSeries, Windows) {
  // b = 1: equal values merge; births in steps of the distance.
  Built b = build(kTimeser, "1\n1 10 0 1\n0 0 3 0 3\n");
  EXPECT_EQ(b.count, 2);
  EXPECT_EQ(b.at({{0}, {3}}), 2);  // ceil(3 / 2)
  // b equal to the number of values: one point; b = 0: one point without coordinates.
  b = build(kTimeser, "3\n1 1 1 1\n1 2 3");
  EXPECT_EQ(b.count, 1);
  b = build(kTimeser, "0\n1 1 1 1\n1 2 3\n");
  EXPECT_EQ(b.count, 1);
  EXPECT_TRUE(b.has({{}}));
  // A trailing newline adds no value; a non-number ends the series.
  b = build(kTimeser, "1\n1 1 0 1\n1\n2\n");
  EXPECT_EQ(b.count, 2);
  b = build(kTimeser, "1\n1 1 0 1\n1 2 x 3\n");
  EXPECT_EQ(b.count, 2);
}

TEST(TimeSeries, BogusFiles) {
  for (const char* text : {"", "2", "2\n", "3\n1 1 1 1\n1 2", "2\n0 1 1 1\n1 2", "2\n1 -1 1 1\n1 2",
                           "2\n1 1 -1 1\n1 2", "2\n1 1 1 -1\n1 2", "-1\n1 1 1 1\n1 2",
                           "x\n1 1 1 1\n1 2", "2\n1 x 1 1\n1 2"}) {
    const Built b = build(kTimeser, text);
    EXPECT_FALSE(b.ok) << "[" << text << "]";
    EXPECT_EQ(total(b), 0) << text;
  }
}

// ---- the wrappers, through real files

class RipsWrappers : public ::testing::Test {
 protected:
  std::string path = ::testing::TempDir() + "rips_wrapper_input.txt";
  void TearDown() override { std::remove(path.c_str()); }
  void write(const std::string& text) { std::ofstream(path) << text; }
};

TEST_F(RipsWrappers, MessagesAndClosing) {
  struct Case {
    std::string text;
    std::function<bool(std::ifstream&, MComplex<int, int>&, Rips&)> call;
    std::string expected;
    long cells;
  } cases[] = {
      {"2\n0 0 1 3\n1 0 1 5\n0 1 1 4\n", buildRIPSFromFile,
       "\nRead 3 point/radius pairs and birth times!\nWriting Cell Complex From RIPS Complex\nDone!", 7},
      {"1\n1 1 3\n0 1\n1 1\n",
       [](std::ifstream& in, MComplex<int, int>& mc, Rips& r) {
         return buildBRIPSFromFile(in, mc, r, false, false, false);
       },
       "\n #points read: 2\nnbr matrix made: \nRead 2 point/radius pairs and birth times!"
       "\nWriting Cell Complex From RIPS Complex\nDone!",
       3},
      {"2\n1 1 1 1\n0 0\n0 0\n",
       [](std::ifstream& in, MComplex<int, int>& mc, Rips& r) {
         return buildBRIPSFromDistMatrixFile(in, mc, r, false);
       },
       "\nRead 2 point/distance pairs!\nDone!", 3},
      {"1\n1 1 1 1\n0 5\n", buildBRIPSFromTimeSeriesFile, "\nRead 2 time series points!\nDone!", 2},
  };
  for (const Case& c : cases) {
    write(c.text);
    std::ifstream in(path);
    MComplex<int, int> mc;
    Rips r;
    reftest::QuietCout quiet;
    EXPECT_TRUE(c.call(in, mc, r));
    EXPECT_FALSE(in.is_open());
    EXPECT_EQ(quiet.text(), c.expected);
    EXPECT_EQ(mc.totalSize(), c.cells);
  }
}

TEST_F(RipsWrappers, BogusFilesPrintNothing) {
  write("0\n");
  std::ifstream in(path);
  MComplex<int, int> mc;
  Rips r;
  reftest::QuietCout quiet;
  EXPECT_FALSE(buildRIPSFromFile(in, mc, r));
  EXPECT_FALSE(in.is_open());
  EXPECT_EQ(quiet.text(), "");
  EXPECT_EQ(mc.totalSize(), 0);
}

}  // namespace
