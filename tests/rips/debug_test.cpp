/*
 * Tests a random experiment that starts with n separate vertices at birth 1 and adds one edge per
 * birth until some vertex is joined to all the others. shuffle() runs it inside the fixture's
 * scratch directory, so the tests check both the returned edge list and the files left behind. Up
 * to three vertices, the expected texts are spelled out, with regex groups where an edge's signs
 * and endpoints may vary. Larger graphs are rebuilt from their edge lists and compared with a
 * reference reduction. The last test expects huge vertex counts to be refused.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "persistence/result_writer.h"
#include "rips/edge_shuffle.h"
#include "support/pipeline.h"

using namespace morsehom;

namespace {

using Shuffle = RIPS<long, long, long>;
using Edge = std::tuple<long, long, long>;  // (a, b, birth), a < b

// Runs each test in a fresh directory: the experiment writes into the current one.
class EdgeShuffle : public ::testing::Test {
 protected:
  std::string oldDir, dir;
  void SetUp() override {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    oldDir = buf;
    std::string tmpl = ::testing::TempDir() + "edgeshuffleXXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and tmpl holds the real
    // directory name only after this call.
    ASSERT_NE(mkdtemp(&tmpl[0]), nullptr);
    dir = tmpl;
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  void TearDown() override {
    // Step out of the scratch directory before deleting it. If this fails, the assertion returns
    // and the directory is left in place.
    ASSERT_EQ(chdir(oldDir.c_str()), 0);
    std::system(("rm -rf '" + dir + "'").c_str());
  }
};

// An empty file still counts as existing, because opening it succeeds and nothing is read.
bool exists(const std::string& name) { return std::ifstream(name).good(); }

// A missing file and an empty one both give "", so a test that must tell them apart has to call
// exists() as well.
std::string slurp(const std::string& name) {
  std::ifstream in(name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<Edge> edgesOf(const Shuffle& r) {
  std::vector<Edge> out;
  // Each edge is collected once, from its higher endpoint b. Vertex 0 has no lower neighbours, so
  // the loop starts at 1 and does nothing for an empty graph.
  for (long b = 1; b < r.numPoints(); ++b) {
    std::vector<long> nb;
    r.getLowerNbrs(b, nb);
    for (long a : nb) out.emplace_back(a, b, r.getEdgeBirth(a, b));
  }
  std::sort(out.begin(), out.end(), [](const Edge& x, const Edge& y) { return std::get<2>(x) < std::get<2>(y); });
  return out;
}

// Runs the experiment on n vertices; returns its edges in birth order.
std::vector<Edge> shuffle(long n, std::string base, bool complexFile) {
  reftest::QuietCout quiet;
  Shuffle r;
  EXPECT_TRUE(r.makeRandom_EdgeShuffle(n, true));
  const std::vector<Edge> edges = edgesOf(r);
  std::ofstream complex;
  // Without complexFile the stream is never opened and a null pointer is passed on, so no
  // complex.txt appears. When it is open, the stream's destructor flushes it on return, before any
  // test reads the file.
  if (complexFile) complex.open("complex.txt");
  const Diagram<long> d = edgeShuffleDiagram(r, n, complexFile ? &complex : nullptr);
  EXPECT_TRUE(writeResultFiles(d, base).ok);
  return edges;
}

// The interval files base_0.txt, base_1.txt, ... as sorted multisets.
reftest::IntervalSets<long> readIntervals(const std::string& base) {
  reftest::IntervalSets<long> out;
  // Reading stops at the first missing dimension. An empty file still gets an entry, through
  // out[d], holding no intervals.
  for (long d = 0; exists(base + "_" + std::to_string(d) + ".txt"); ++d) {
    std::ifstream in(base + "_" + std::to_string(d) + ".txt");
    auto& v = out[d];
    for (long b, e; in >> b >> e;) v.emplace_back(b, e);
    std::sort(v.begin(), v.end());
  }
  return out;
}

// The same filtered graph rebuilt from its edge list, as a fresh flag complex.
reftest::Builder<long, long> rebuild(long n, const std::vector<Edge>& edges) {
  // The captures are copies because the builder is called after rebuild() has returned.
  return [n, edges](MComplex<long, long>& mc) {
    Shuffle r;
    // Vertices get birth 1, one before the first edge's birth of 2, which matches the filtration
    // the experiment produces.
    for (long i = 0; i < n; ++i) r.addVertex(1);
    for (long i = 1; i < n; ++i) r.nbrMatrix.emplace_back();
    for (const Edge& e : edges) r.addEdge(std::get<0>(e), std::get<1>(e), std::get<2>(e));
    r.incRIPS(n);
    r.writeComplex(mc);
    return true;
  };
}

// A literal pattern with <C> for a coefficient +-1 and <V> for a slot.
std::regex pattern(const std::string& tmpl) {
  // Each placeholder becomes one capture group, numbered from left to right. Literal brackets are
  // escaped and add no groups, so "(<C>)" turns into "\((-?1)\)". The i += 2 together with the
  // loop's ++i skips the three placeholder characters. A slot is one digit, enough for vertices 0
  // to 9.
  std::string out;
  for (size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl.compare(i, 3, "<C>") == 0) {
      out += "(-?1)";
      i += 2;
    } else if (tmpl.compare(i, 3, "<V>") == 0) {
      out += "([0-9])";
      i += 2;
    } else {
      if (std::string("\\^$.|?*+()[]{}").find(tmpl[i]) != std::string::npos) out += '\\';
      out += tmpl[i];
    }
  }
  return std::regex(out);
}

const std::string kRule = "\n*****************************\n";

std::string frame(long birth, long dim, long count, const std::string& cells) {
  return "\n     >>>***BIRTH " + std::to_string(birth) + ", #Dims: [1] ***<<<" + "\n*** Frame " +
         std::to_string(birth) + ", Dim: " + std::to_string(dim) + "  [" + std::to_string(count) + "]\n" +
         cells + kRule + "---------------------------\n" + kRule;
}

std::string vertices(long n) {
  std::string s;
  for (long i = 0; i < n; ++i) s += "\n   #" + std::to_string(i) + ". [1;0," + std::to_string(i) + "]\n            bd: ";
  return s;
}

// B stands for the birth and is filled in by edgeAt(); the lower-case b in "bd" is untouched. Each
// edge cell adds four groups in the order sign, slot, sign, slot.
const std::string kEdge = "\n   #0. [B;1,0]\n            bd: (<C>)[1;0,<V>] + (<C>)[1;0,<V>] + ";

std::string edgeAt(long birth) { return std::regex_replace(kEdge, std::regex("B"), std::to_string(birth)); }

}  // namespace

TEST_F(EdgeShuffle, NoVertices) {
  shuffle(0, "a", true);
  // Even with no edges to log, the file must be created, which slurp() alone could not show.
  EXPECT_TRUE(exists("edgeloc.txt"));
  EXPECT_EQ(slurp("edgeloc.txt"), "");
  EXPECT_EQ(slurp("complex.txt"), "\n\n ::::Complex:::: [0]\n");
  EXPECT_EQ(slurp("a_0.txt"), "");
  EXPECT_EQ(slurp("a_betti.txt"), "");
}

TEST_F(EdgeShuffle, NegativeCountIsZero) {
  shuffle(-4, "a", true);
  EXPECT_EQ(slurp("edgeloc.txt"), "");
  EXPECT_EQ(slurp("complex.txt"), "\n\n ::::Complex:::: [0]\n");
}

TEST_F(EdgeShuffle, OneVertex) {
  EXPECT_TRUE(shuffle(1, "r", true).empty());
  EXPECT_EQ(slurp("edgeloc.txt"), "");
  EXPECT_EQ(slurp("complex.txt"), "\n\n ::::Complex:::: [1]\n" + frame(1, 0, 1, vertices(1)));
  EXPECT_EQ(slurp("r_0.txt"), "1 -1\n");
  EXPECT_FALSE(exists("r_1.txt"));
  // With no edges the Betti row is the birth followed by a single column, for dimension 0.
  EXPECT_EQ(slurp("r_betti.txt"), "\n 1 1 ");
}

TEST_F(EdgeShuffle, TwoVertices) {
  const auto edges = shuffle(2, "a", true);
  EXPECT_EQ(edges, (std::vector<Edge>{Edge{0, 1, 2}}));
  EXPECT_EQ(slurp("edgeloc.txt"), "");  // the stopping edge is not logged
  std::smatch m;
  // The match results hold iterators into this string, so it must be a named variable that
  // outlives their use.
  const std::string text = slurp("complex.txt");
  ASSERT_TRUE(std::regex_match(text, m,
                               pattern("\n\n ::::Complex:::: [2]\n" + frame(1, 0, 2, vertices(2)) +
                                       frame(2, 1, 1, edgeAt(2)))))
      << text;
  EXPECT_NE(m[1], m[3]);  // +1 and -1
  EXPECT_NE(m[2], m[4]);  // two distinct vertices
  // Two components are born at 1. The edge at birth 2 merges them, ending one as "1 2", while the
  // other never ends and is written with -1.
  EXPECT_EQ(slurp("a_0.txt"), "1 2\n1 -1\n");
  EXPECT_EQ(slurp("a_1.txt"), "");
  EXPECT_EQ(slurp("a_betti.txt"), "\n 1 2 0 \n 2 1 0 ");
}

TEST_F(EdgeShuffle, ThreeVerticesStopAtTheSecondEdge) {
  const auto edges = shuffle(3, "a", true);
  // The first edge gives its endpoints degree 1, short of n - 1 = 2. The second must share a
  // vertex with it, bringing that vertex to 2 and stopping the run.
  ASSERT_EQ(edges.size(), 2u);
  EXPECT_EQ(std::get<2>(edges[0]), 2);
  EXPECT_EQ(std::get<2>(edges[1]), 3);
  // The logged line is the first edge, by its vertex numbers.
  EXPECT_EQ(slurp("edgeloc.txt"), "2. (" + std::to_string(std::get<0>(edges[0])) + ", " +
                                      std::to_string(std::get<1>(edges[0])) + ")\n");
  std::smatch m;
  const std::string text = slurp("complex.txt");
  ASSERT_TRUE(std::regex_match(text, m,
                               pattern("\n\n ::::Complex:::: [3]\n" + frame(1, 0, 3, vertices(3)) +
                                       frame(2, 1, 1, edgeAt(2)) + frame(3, 1, 1, edgeAt(3)))))
      << text;
  EXPECT_NE(m[1], m[3]);
  EXPECT_NE(m[2], m[4]);
  // Groups 5 to 8 belong to the second edge, in the same order as 1 to 4.
  EXPECT_NE(m[5], m[7]);
  EXPECT_NE(m[6], m[8]);
  const std::set<std::string> first{m[2], m[4]}, second{m[6], m[8]};
  std::vector<std::string> shared;
  std::set_intersection(first.begin(), first.end(), second.begin(), second.end(), std::back_inserter(shared));
  EXPECT_EQ(shared.size(), 1u);  // any two edges on three vertices meet
  EXPECT_EQ(slurp("a_0.txt"), "1 2\n1 3\n1 -1\n");
  EXPECT_EQ(slurp("a_1.txt"), "");
  // Each row is a birth, then the Betti numbers for dimensions 0 and 1: three components at birth
  // 1, two at 2 and one at 3, with no loops.
  EXPECT_EQ(slurp("a_betti.txt"), "\n 1 3 0 \n 2 2 0 \n 3 1 0 ");
}

TEST_F(EdgeShuffle, LargerGraphsEndAsConesAndMatchTheReference) {
  for (long n : {4, 5, 6, 7, 8, 9}) {
    const std::vector<Edge> edges = shuffle(n, "x", false);
    ASSERT_FALSE(edges.empty());
    // Births 2, 3, ... in order, each pair once.
    std::set<std::pair<long, long>> pairs;
    for (size_t k = 0; k < edges.size(); ++k) {
      EXPECT_EQ(std::get<2>(edges[k]), static_cast<long>(k) + 2);
      EXPECT_TRUE(pairs.emplace(std::get<0>(edges[k]), std::get<1>(edges[k])).second);
    }
    // The last edge completes a vertex, and only the last one does.
    std::map<long, long> degree;
    long completed = 0;
    for (size_t k = 0; k < edges.size(); ++k) {
      const long a = std::get<0>(edges[k]), b = std::get<1>(edges[k]);
      // The || skips counting b when a is completed. That edge is required to be the last, so the
      // skipped count is not needed again.
      const bool done = ++degree[a] == n - 1 || ++degree[b] == n - 1;
      if (done) {
        ++completed;
        EXPECT_EQ(k + 1, edges.size()) << n;
      }
    }
    EXPECT_EQ(completed, 1) << n;
    // The log holds every edge but the last, in birth order.
    std::string log;
    for (size_t k = 0; k + 1 < edges.size(); ++k)
      log += std::to_string(std::get<2>(edges[k])) + ". (" + std::to_string(std::get<0>(edges[k])) + ", " +
             std::to_string(std::get<1>(edges[k])) + ")\n";
    EXPECT_EQ(slurp("edgeloc.txt"), log);
    EXPECT_FALSE(exists("complex.txt"));
    // The experiment's own result files against an independent reduction of
    // the same flag complex. A cone: one class lives for ever, nothing else.
    const auto s = reftest::runPipeline<long, long>(rebuild(n, edges), "s", false);
    const auto ref = reftest::reduce(s.unreduced);
    EXPECT_TRUE(reftest::sameIntervals(readIntervals("x"), ref.intervals)) << n;
    // Counts endless intervals over all dimensions together. The last edge leaves a vertex
    // adjacent to every other, so each clique extends by that vertex, and any loop born earlier
    // must have ended by then.
    long forever = 0;
    for (const auto& d : ref.intervals)
      for (const auto& iv : d.second) forever += iv.second == -1;
    EXPECT_EQ(forever, 1) << n;
    reftest::checkAllEngines<long, long>(rebuild(n, edges), false, "n = " + std::to_string(n));
    // The sizes share one directory. A leftover x_ file of a higher dimension would be picked up
    // by readIntervals() for the next n.
    std::remove("edgeloc.txt");
    for (long d = 0; d <= n; ++d) std::remove(("x_" + std::to_string(d) + ".txt").c_str());
  }
}

TEST_F(EdgeShuffle, TooManyPairsToHoldIsReportedNotFatal) {
  // With a 64-bit long, 3037000500 is the smallest n whose square exceeds LONG_MAX, though n * (n
  // - 1) still fits. For 2^40 even the halved product, about 2^79, is far out of range.
  for (long n : {1L << 40, 3037000500L, LONG_MAX}) {
    Shuffle r;
    EXPECT_FALSE(r.makeRandom_EdgeShuffle(n, true)) << n;
    // Refusal must leave no trace: no vertices added and no log file created.
    EXPECT_EQ(r.numPoints(), 0) << n;
    EXPECT_FALSE(exists("edgeloc.txt")) << n;
  }
}
