/*
 * Writes random simplicial complexes as text in six layouts and checks that every engine agrees
 * with the reference on each. Records are generated first and then rendered in the layout that the
 * flags of an InputType describe; the same text goes to a builder based on SToplex and to the flat
 * store. Two more tests raise every birth by one and expect the interval ends to move with them,
 * so a birth of 0 cannot pass for a missing one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "simplicial/flat_persistence.h"
#include "simplicial/flat_simplicial_reader.h"
#include "simplicial/owned_gradient.h"
#include "simplicial/simplicial_toplex.h"
#include "support/flat_paths.h"
#include "support/pipeline.h"

using namespace morsehom;

namespace {

// The flags are passed to makeFromFile and must match what render writes: fixedDim puts one
// dimension in the header instead of one in each record, capped adds a cap to the header, and
// births ends each record with a birth.
struct InputType {
  const char* name;
  bool births;
  bool fixedDim;
  bool capped;
};

// There are dim + 1 points, hence none for dimension -1. The birth is drawn even for layouts that
// do not write it.
struct Record {
  int dim;
  std::vector<std::vector<int>> points;
  int birth;
};

// Coordinates from a tiny grid, so that records share vertices and faces;
// some records repeat an earlier one (reordered, with another birth).
std::vector<Record> randomRecords(std::mt19937& rng, int coords, int fixedDim, int maxDim) {
  // A fixedDim of 0 or more applies to every record; a negative one lets each record draw its own
  // dimension from -1 to maxDim.
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<Record> out;
  const int n = uni(2, 12);
  for (int r = 0; r < n; ++r) {
    // After the first record, about one in five is a repeat. The earlier record is copied, so
    // shuffling its points leaves the original as it was.
    if (!out.empty() && uni(0, 4) == 0) {
      Record again = out[uni(0, static_cast<int>(out.size()) - 1)];
      std::shuffle(again.points.begin(), again.points.end(), rng);
      again.birth = uni(0, 4);
      out.push_back(again);
      continue;
    }
    Record rec;
    rec.dim = fixedDim >= 0 ? fixedDim : uni(-1, maxDim);
    for (int v = 0; v <= rec.dim; ++v) {
      std::vector<int> p;
      // One coordinate gives 7 possible points and two give 16, few enough that records often
      // meet. A record may also hold the same point twice.
      for (int c = 0; c < coords; ++c) p.push_back(uni(0, coords == 1 ? 6 : 3));
      rec.points.push_back(p);
    }
    rec.birth = uni(0, 4);
    out.push_back(rec);
  }
  return out;
}

// With fixedDim, a triangle in the plane born at 5 reads "2 2" and then six coordinates and 5.
// Without it, the header is "2" and the record starts with its own 2. The shift is added only
// here, so one set of records can be written with different births.
std::string render(const InputType& type, int coords, int fixedDim, long cap,
                   const std::vector<Record>& recs, int shift = 0) {
  std::ostringstream f;
  if (type.fixedDim) f << fixedDim << " ";
  f << coords;
  if (type.capped) f << " " << cap;
  f << "\n";
  for (const Record& r : recs) {
    if (!type.fixedDim) f << r.dim << "  ";
    if (r.dim < 0) {  // a skipped record is its dimension alone
      f << "\n";
      continue;
    }
    for (const auto& p : r.points)
      for (int x : p) f << x << " ";
    if (type.births) f << " " << r.birth + shift;
    f << "\n";
  }
  return f.str();
}

reftest::Builder<int, int> toplexBuilder(const std::string& text, InputType type) {
  // Text and type are captured by value, and each call parses again, so every run gets a complex
  // of its own.
  return [text, type](MComplex<int, int>& mc) {
    std::istringstream in(text);
    SToplex<int, double, int> t;
    if (!t.makeFromFile(in, type.births, type.fixedDim, type.capped).second) return false;
    t.writeComplex(mc);
    return true;
  };
}

// The flat store's path on the same text.
reftest::FastPath<int> flatPath(const std::string& text, InputType type) {
  return reftest::flatToplexPath(text, type.births, type.fixedDim, type.capped);
}

}  // namespace

class SimplicialAgreement : public ::testing::TestWithParam<InputType> {};

TEST_P(SimplicialAgreement, EveryEngineMatchesTheReference) {
  const InputType type = GetParam();
  // Seeding from the name gives each layout its own sequence of trials, repeatable with the same
  // standard library.
  std::mt19937 rng(std::hash<std::string>()(type.name) % 100000);
  for (int trial = 0; trial < 40; ++trial) {
    const int coords = std::uniform_int_distribution<int>(1, 2)(rng);
    const int dim = type.fixedDim ? std::uniform_int_distribution<int>(0, 3)(rng) : -1;
    // The cap is drawn for every layout, but render writes it only for the capped ones.
    const long cap = std::uniform_int_distribution<long>(0, 3)(rng);
    // some trials with births below zero
    const int shift = trial % 4 == 3 ? -3 : 0;
    // The births 0 to 4 become -3 to 1 in every fourth trial, so they lie on both sides of zero.
    const std::string text =
        render(type, coords, dim, cap, randomRecords(rng, coords, dim, 4), shift);
    reftest::checkAllEngines<int, int>(toplexBuilder(text, type), false,
                                       std::string(type.name) + ":\n" + text, -1, flatPath(text, type));
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Types, SimplicialAgreement,
                         ::testing::Values(InputType{"simtop", true, true, false},
                                           InputType{"simtop_static", false, true, false},
                                           InputType{"nmfsimtop", true, false, false},
                                           InputType{"nmfsimtop_static", false, false, false},
                                           InputType{"nmfsimtop_capped", true, false, true},
                                           InputType{"nmfsimtop_static_capped", false, false,
                                                     true}),
                         [](const ::testing::TestParamInfo<InputType>& i) {
                           // The name becomes part of the test name, so it must be unique and use
                           // only letters, digits and underscores.
                           return std::string(i.param.name);
                         });

// Birth 0 is an ordinary birth: raising every birth by one raises every
// interval end by one.
TEST(SimplicialBirthShift, ZeroBehavesLikeAnyOtherBirth) {
  std::mt19937 rng(4242);
  const InputType types[] = {{"simtop", true, true, false}, {"nmfsimtop", true, false, false}};
  for (int trial = 0; trial < 30; ++trial) {
    const InputType& type = types[trial % 2];
    const int coords = 2;
    const int dim = type.fixedDim ? std::uniform_int_distribution<int>(1, 3)(rng) : -1;
    const auto recs = randomRecords(rng, coords, dim, 3);
    const std::string plain = render(type, coords, dim, 0, recs);
    const std::string raised = render(type, coords, dim, 0, recs, 1);
    auto a = reftest::runPipeline<int, int>(toplexBuilder(plain, type), "a", false);
    auto b = reftest::runPipeline<int, int>(toplexBuilder(raised, type), "a", false);
    ASSERT_TRUE(a.built && b.built);
    EXPECT_EQ(a.cellsBefore, b.cellsBefore);
    // An end of -1 means that the interval never closes, so it is not shifted. Raised births are
    // at least 1, so no real end can equal -1.
    for (auto& d : b.intervals)
      for (auto& iv : d.second) {
        iv.first -= 1;
        if (iv.second != -1) iv.second -= 1;
      }
    EXPECT_TRUE(reftest::sameIntervals(a.intervals, b.intervals)) << plain;
  }
}

TEST(SimplicialBirthShift, TheTrackerExample) {
  const InputType simtop{"simtop", true, true, false};
  // The triangles share the edge from (1,0) to (0,1), which must keep birth 0 when the second
  // arrives at 5. The new vertex merges at 5, and the loop its two edges close is filled at 5 too.
  const std::string plain = "2 2\n0 0 1 0 0 1 0\n1 0 0 1 1 1 5\n";
  const std::string raised = "2 2\n0 0 1 0 0 1 1\n1 0 0 1 1 1 6\n";
  auto a = reftest::runPipeline<int, int>(toplexBuilder(plain, simtop), "a", false);
  auto b = reftest::runPipeline<int, int>(toplexBuilder(raised, simtop), "a", false);
  // one component from 0, nothing else: the second triangle fills no hole
  const reftest::IntervalSets<int> want{{0, {{0, -1}}}};
  EXPECT_TRUE(reftest::sameIntervals(a.intervals, want));
  const reftest::IntervalSets<int> wantRaised{{0, {{1, -1}}}};
  EXPECT_TRUE(reftest::sameIntervals(b.intervals, wantRaised));
}
