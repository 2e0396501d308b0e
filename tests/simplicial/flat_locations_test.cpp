#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/parallel.h"
#include "persistence/location_text.h"
#include "simplicial/flat_persistence.h"
#include "simplicial/flat_simplicial_reader.h"
#include "simplicial/owned_gradient.h"
#include "support/run_program.h"
#include "support/thread_counts.h"

using namespace morsehom;

namespace {

// nmfsimtop records on the points 0 .. 6 of a line: shared faces, repeated
// points within a record, and births from few values (ties everywhere).
std::string randomRecords(std::mt19937& rng) {
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::ostringstream f;
  f << "1\n";
  for (int r = uni(1, 12); r > 0; --r) {
    const int d = uni(0, 3);
    f << d;
    for (int v = 0; v <= d; ++v) f << " " << uni(0, 6);
    f << " " << uni(0, 3) << "\n";
  }
  return f.str();
}

Diagram<int> flatRun(const std::string& text, bool located, FlatRead<int>& r) {
  std::istringstream in(text);
  r = FlatRead<int>();
  EXPECT_TRUE(readFlatToplex(in, true, false, false, r)) << text;
  OwnedGradient g = ownedGradient(r.store);
  return flatDiagram(r.store, g, located);
}

std::string locationTexts(const Diagram<int>& d) {
  std::string all;
  for (long k = 0; k <= d.topDim; ++k) all += locationFileText(d, k, ResultForm()) + "|";
  return all;
}

}  // namespace

// Each reported birth (death) is a simplex of the complex, of the interval's
// dimension (one above), born at the birth (the death) exactly; the
// intervals and their order are those of a run without locations, and
// every thread count writes the same bytes.
TEST(FlatLocations, ReportedSimplicesHoldTheBirthAndDeath) {
  std::mt19937 rng(515);
  for (int trial = 0; trial < 300 && !HasFailure(); ++trial) {
    const std::string text = randomRecords(rng);
    FlatRead<int> r;
    const Diagram<int> plain = flatRun(text, false, r);
    const Diagram<int> d = flatRun(text, true, r);
    const FlatSimplices<int>& s = r.store;
    ASSERT_TRUE(d.simplexLocated) << text;
    ASSERT_EQ(d.intervals.size(), plain.intervals.size()) << text;
    for (std::size_t k = 0; k < d.intervals.size(); ++k) {
      ASSERT_EQ(d.intervals[k].size(), plain.intervals[k].size()) << text;
      for (std::size_t i = 0; i < d.intervals[k].size(); ++i) {
        const auto& iv = d.intervals[k][i];
        EXPECT_EQ(iv.birth, plain.intervals[k][i].birth) << text;
        EXPECT_EQ(iv.finite, plain.intervals[k][i].finite) << text;
        const std::uint64_t* w = d.at[k].data() + i * d.locationStride(k);
        std::vector<std::uint32_t> born(w, w + k + 1);
        const std::uint32_t b = s.find(k, born.data());
        ASSERT_NE(b, FlatSimplices<int>::npos) << text << " dim " << k;
        EXPECT_EQ(s.levels[k].birth[b], iv.birth) << text << " dim " << k;
        if (!iv.finite) continue;
        EXPECT_EQ(iv.death, plain.intervals[k][i].death) << text;
        std::vector<std::uint32_t> dies(w + k + 1, w + 2 * k + 3);
        const std::uint32_t e = s.find(k + 1, dies.data());
        ASSERT_NE(e, FlatSimplices<int>::npos) << text << " dim " << k;
        EXPECT_EQ(s.levels[k + 1].birth[e], iv.death) << text << " dim " << k;
      }
    }
    const std::string first = locationTexts(d);
    for (unsigned n : reftest::kThreadCounts) {
      ThreadCountScope scope(n, reftest::kSmallGrain);
      EXPECT_EQ(locationTexts(flatRun(text, true, r)), first) << text << n << " threads";
    }
  }
}

// Vertices as each input names them: simtop's points numbered from 0 in the
// order the file first gives them, an OFF file's vertex numbers, ricci's
// labels (ascending, negative ones too).
TEST(FlatLocations, VerticesAsTheInputNamesThem) {
  struct Case {
    std::vector<std::string> args;
    std::string input, edges, file, expected;
  } cases[] = {
      // a hollow triangle on points 5, 3, 9 (0, 1, 2), its edges born 1, 2, 3: the loop
      // is born with the last, 9 5
      {{"nmfsimtop", "in.txt", "o", "--locations"},
       "1\n1 5 3 1\n1 3 9 2\n1 9 5 3\n",
       "",
       "o_1_locations.txt",
       "0 2\n"},
      // the surface of a tetrahedron, vertices valued 3, 2, 1, 0: the sphere is born with one
      // of the faces on vertex 0, the one the pairing took
      {{"off", "in.off", "o", "--locations"},
       "OFF\n4 4 6\n0 0 0 3\n1 0 0 2\n0 1 0 1\n0 0 1 0\n3 0 1 2\n3 0 1 3\n3 0 2 3\n3 1 2 3\n",
       "",
       "o_2_locations.txt",
       "0 2 3\n"},
      // a hollow triangle of labels 7, -4, 2: the loop born with its latest edge, -4 7
      {{"ricci", "in.txt", "e.txt", "--locations"},
       "1\n7 -4\n-4 2\n2 7\n",
       "7 -4 5\n-4 2 1\n2 7 2\n",
       "e.txt_1_locations.txt",
       "-4 7\n"},
  };
  for (const Case& c : cases) {
    reftest::ScratchDir dir;
    dir.write(c.args[1], c.input);
    if (!c.edges.empty()) dir.write(c.args[2], c.edges);
    const reftest::ProgramRun r = reftest::runProgram(dir, c.args);
    ASSERT_EQ(r.status, 0) << c.args[0] << r.out;
    EXPECT_EQ(dir.read(c.file), c.expected) << c.args[0];
  }
}
