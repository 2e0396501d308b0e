#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/memory_budget.h"
#include "base/memory_error.h"
#include "simplicial/dimension_cap.h"
#include "simplicial/distinct_keys.h"
#include "simplicial/flat_persistence.h"
#include "simplicial/flat_simplicial_reader.h"
#include "simplicial/owned_gradient.h"
#include "simplicial/ricci.h"
#include "simplicial/simplicial_toplex.h"
#include "support/flat_paths.h"
#include "support/pipeline.h"
#include "support/engine_agreement.h"
#include "support/run_program.h"
#include "support/thread_counts.h"

using namespace morsehom;

namespace {

struct Form {
  const char* name;
  bool births, fixedDim, capped;
};
const Form kForms[] = {{"simtop", true, true, false},           {"simtop_static", false, true, false},
                       {"nmfsimtop", true, false, false},       {"nmfsimtop_static", false, false, false},
                       {"nmfsimtop_capped", true, false, true}, {"nmfsimtop_static_capped", false, false, true}};

using reftest::CinFrom;

// A block of nx × ny × nz unit cubes, each cut into six tetrahedra along its
// diagonal; births from `birth(vertex ids, index)`.
std::string blockText(int nx, int ny, int nz, const std::function<int(const std::vector<int>&, int)>& birth) {
  static const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  std::ostringstream f;
  f << "3 3\n";
  int index = 0;
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x)
        for (const auto& perm : perms) {
          int p[3] = {x, y, z};
          std::vector<int> ids;
          std::ostringstream pts;
          for (int step = 0; step <= 3; ++step) {
            if (step > 0) ++p[perm[step - 1]];
            pts << p[0] << " " << p[1] << " " << p[2] << "  ";
            ids.push_back(p[0] + (nx + 1) * (p[1] + (ny + 1) * p[2]));
          }
          f << pts.str() << birth(ids, index++) << "\n";
        }
  return f.str();
}

// Random records over a small grid of coordinates (shared vertices and
// faces, repeated records with other births), for any form.
std::string randomText(std::mt19937& rng, const Form& form, int mostRecords = 10) {
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int coords = uni(1, 2), dim = uni(0, 3);
  std::ostringstream f;
  if (form.fixedDim) f << dim << " ";
  f << coords;
  if (form.capped) f << " " << uni(0, 3);
  f << "\n";
  std::vector<std::string> recs;
  for (int r = uni(1, mostRecords); r > 0; --r) {
    std::ostringstream rec;
    const int d = form.fixedDim ? dim : uni(-1, 4);
    if (!form.fixedDim) rec << d << " ";
    for (int v = 0; v <= d; ++v)
      for (int c = 0; c < coords; ++c) rec << (uni(0, 5) == 0 ? "-0" : std::to_string(uni(0, 3))) << " ";
    if (d >= 0 && form.births) rec << uni(-3, 4);
    recs.push_back(rec.str());
    if (uni(0, 3) == 0) recs.push_back(recs[uni(0, static_cast<int>(recs.size()) - 1)]);
  }
  for (const auto& r : recs) f << r << "\n";
  return f.str();
}

// Every face once (rows strictly increasing, each row strictly increasing),
// facet i is the row without entry i, ∂∂ = 0, births never fall from a face
// to a coface, the coboundaries are the boundaries transposed, and every
// cell lies in a top.
template <class BT>
::testing::AssertionResult wellFormed(const FlatSimplices<BT>& s) {
  for (std::size_t k = 0; k < s.levels.size(); ++k) {
    const std::size_t m = k + 1;
    const auto& l = s.levels[k];
    if (l.verts.size() != s.count(k) * m) return ::testing::AssertionFailure() << "row size at " << k;
    for (std::size_t j = 0; j < s.count(k); ++j) {
      const std::uint32_t* r = s.vertsOf(k, j);
      for (std::size_t i = 0; i < m; ++i) {
        if (r[i] >= s.numVerts) return ::testing::AssertionFailure() << "vertex out of range";
        if (i > 0 && r[i - 1] >= r[i]) return ::testing::AssertionFailure() << "row not sorted at " << k;
      }
      if (j > 0 && !std::lexicographical_compare(s.vertsOf(k, j - 1), s.vertsOf(k, j - 1) + m, r, r + m))
        return ::testing::AssertionFailure() << "rows not distinct and sorted at " << k;
      if (s.find(k, r) != j) return ::testing::AssertionFailure() << "find misses a row";
      if (k == 0) continue;
      std::map<std::uint32_t, int> dd;
      for (std::size_t i = 0; i < m; ++i) {
        const std::uint32_t f = l.bd[j * m + i];
        if (f >= s.count(k - 1)) return ::testing::AssertionFailure() << "facet out of range";
        std::vector<std::uint32_t> want(r, r + m);
        want.erase(want.begin() + static_cast<long>(i));
        if (!std::equal(want.begin(), want.end(), s.vertsOf(k - 1, f)))
          return ::testing::AssertionFailure() << "facet " << i << " is not the row without it";
        if (l.birth[j] < s.levels[k - 1].birth[f]) return ::testing::AssertionFailure() << "face born later";
        if (k >= 2)
          for (std::size_t x = 0; x < k; ++x) ++dd[s.levels[k - 1].bd[f * k + x]];
      }
      for (const auto& e : dd)
        if (e.second % 2 != 0) return ::testing::AssertionFailure() << "boundary of boundary at " << k;
    }
    const auto cb = s.cofaces(k);
    const std::size_t above = k + 1 < s.levels.size() ? s.count(k + 1) : 0;
    if (cb.cells.size() != above * (k + 2)) return ::testing::AssertionFailure() << "coface count at " << k;
    for (std::size_t j = 0; j < s.count(k); ++j)
      for (std::uint32_t x = cb.start[j]; x < cb.start[j + 1]; ++x) {
        const std::uint32_t* f = s.facetsOf(k + 1, cb.cells[x]);
        if (std::find(f, f + k + 2, j) == f + k + 2) return ::testing::AssertionFailure() << "coface without j";
      }
  }
  // a cell without a top coface would be an invented one
  std::vector<std::vector<char>> inTop(s.levels.size());
  for (std::size_t k = 0; k < s.levels.size(); ++k) inTop[k].assign(s.count(k), 0);
  for (const auto& t : s.tops) inTop[t.dim][t.cell] = 1;
  for (std::size_t k = s.levels.size(); k-- > 1;)
    for (std::size_t j = 0; j < s.count(k); ++j)
      if (inTop[k][j])
        for (std::size_t i = 0; i <= k; ++i) inTop[k - 1][s.levels[k].bd[j * (k + 1) + i]] = 1;
  for (const auto& level : inTop)
    if (std::find(level.begin(), level.end(), 0) != level.end())
      return ::testing::AssertionFailure() << "a cell in no top";
  return ::testing::AssertionSuccess();
}

// Pairs are mutual, one level apart, a facet of their upper cell, of one
// owner and one birth; the owner is a top containing the cell, no later than
// the owner of any coface; and no gradient path comes back to its start.
template <class BT>
::testing::AssertionResult validGradient(const FlatSimplices<BT>& s, const OwnedGradient& g) {
  std::uint64_t critical = 0;
  for (std::size_t k = 0; k < s.levels.size(); ++k) {
    for (std::size_t j = 0; j < s.count(k); ++j) {
      const std::uint32_t o = g.owner[k][j];
      if (o >= g.ranked.size()) return ::testing::AssertionFailure() << "no owner";
      const auto top = g.ranked[o];
      const std::uint32_t* tv = s.vertsOf(top.first, top.second);
      const std::uint32_t* r = s.vertsOf(k, j);
      if (top.first < k || !std::includes(tv, tv + top.first + 1, r, r + k + 1))
        return ::testing::AssertionFailure() << "owner does not contain the cell";
      if (k > 0)
        for (std::size_t i = 0; i <= k; ++i)
          if (g.owner[k - 1][s.levels[k].bd[j * (k + 1) + i]] > o)
            return ::testing::AssertionFailure() << "face owned later than its coface";
      switch (g.kind[k][j]) {
        case GradientKind::Critical:
          ++critical;
          break;
        case GradientKind::Lower: {
          if (k + 1 >= s.levels.size()) return ::testing::AssertionFailure() << "lower cell at the top";
          const std::uint32_t u = g.partner[k][j];
          if (g.kind[k + 1][u] != GradientKind::Upper || g.partner[k + 1][u] != j)
            return ::testing::AssertionFailure() << "pair not mutual";
          const std::uint32_t* f = s.facetsOf(k + 1, u);
          if (std::find(f, f + k + 2, j) == f + k + 2) return ::testing::AssertionFailure() << "not a facet";
          if (g.owner[k + 1][u] != o) return ::testing::AssertionFailure() << "pair across owners";
          if (s.levels[k + 1].birth[u] != s.levels[k].birth[j])
            return ::testing::AssertionFailure() << "pair across births";
          break;
        }
        case GradientKind::Upper:
          if (k == 0) return ::testing::AssertionFailure() << "upper vertex";
          break;
      }
    }
  }
  if (critical != g.critical) return ::testing::AssertionFailure() << "critical count";
  // acyclic: lower cells of one dimension, an arrow from f to every other
  // lower facet of f's partner; depth-first search for a back arrow
  for (std::size_t k = 0; k + 1 < s.levels.size(); ++k) {
    std::vector<char> state(s.count(k), 0);  // 0 new, 1 on the stack, 2 done
    for (std::uint32_t start = 0; start < s.count(k); ++start) {
      if (g.kind[k][start] != GradientKind::Lower || state[start] != 0) continue;
      std::vector<std::pair<std::uint32_t, std::size_t>> stack{{start, 0}};
      state[start] = 1;
      while (!stack.empty()) {
        auto& top = stack.back();
        const std::uint32_t* f = s.facetsOf(k + 1, g.partner[k][top.first]);
        if (top.second == k + 2) {
          state[top.first] = 2;
          stack.pop_back();
          continue;
        }
        const std::uint32_t next = f[top.second++];
        if (next == top.first || g.kind[k][next] != GradientKind::Lower) continue;
        if (state[next] == 1) return ::testing::AssertionFailure() << "gradient cycle in dimension " << k;
        if (state[next] == 0) {
          state[next] = 1;
          stack.push_back({next, 0});
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Cells per dimension with their births, as sorted lists: the flat store
// against the explicit toplex on the same text.
template <class BT>
std::map<long, std::vector<BT>> birthsByDim(const FlatSimplices<BT>& s) {
  std::map<long, std::vector<BT>> out;
  for (std::size_t k = 0; k < s.levels.size(); ++k) {
    auto& v = out[static_cast<long>(k)];
    v = s.levels[k].birth;
    std::sort(v.begin(), v.end());
  }
  return out;
}
template <class C, class PS, class BT>
std::map<long, std::vector<BT>> birthsByDim(const SToplex<C, PS, BT>& t) {
  std::map<long, std::vector<BT>> out;
  for (const auto& e : t.simpMap) {
    auto& v = out[e.first];
    for (const auto& s : *e.second) v.push_back(s.second->birth);
    std::sort(v.begin(), v.end());
  }
  return out;
}

reftest::FastPath<int> flatPath(const std::string& text, const Form& form) {
  return reftest::flatToplexPath(text, form.births, form.fixedDim, form.capped);
}

// The store, its gradient and the result files the same at every thread
// count, with tasks of a few cells so that the parallel steps split.
::testing::AssertionResult sameAtEveryThreadCount(const std::string& text, const Form& form) {
  auto build = [&](FlatRead<int>& r, OwnedGradient& g) {
    std::istringstream in(text);
    if (!readFlatToplex(in, form.births, form.fixedDim, form.capped, r)) return false;
    g = ownedGradient(r.store);
    return true;
  };
  FlatRead<int> serial;
  OwnedGradient sg;
  {
    ThreadCountScope one(1);
    if (!build(serial, sg)) return ::testing::AssertionFailure() << "unreadable";
  }
  for (unsigned n : reftest::kThreadCounts) {
    ThreadCountScope scope(n, reftest::kSmallGrain);
    FlatRead<int> r;
    OwnedGradient g;
    build(r, g);
    for (std::size_t k = 0; k < serial.store.levels.size(); ++k)
      if (r.store.levels[k].verts != serial.store.levels[k].verts || r.store.levels[k].bd != serial.store.levels[k].bd ||
          r.store.levels[k].birth != serial.store.levels[k].birth)
        return ::testing::AssertionFailure() << "level " << k << " differs at " << n << " threads";
    if (g.owner != sg.owner || g.partner != sg.partner || g.kind != sg.kind || g.cone != sg.cone)
      return ::testing::AssertionFailure() << "gradient differs at " << n << " threads";
  }
  return reftest::sameFilesAtEveryThreadCount<int>([&] {
    Diagram<int> d;
    flatPath(text, form)(d);
    return d;
  });
}

reftest::Builder<int, int> explicitBuild(const std::string& text, const Form& form) {
  return [text, form](MComplex<int, int>& mc) {
    std::istringstream in(text);
    SToplex<int, double, int> t;
    if (!t.makeFromFile(in, form.births, form.fixedDim, form.capped).second) return false;
    t.writeComplex(mc);
    return true;
  };
}

}  // namespace

// ---------------------------------------------------------------- the store

TEST(FlatStore, WellFormedAndAsTheExplicitToplexOnEveryForm) {
  std::mt19937 rng(2718);
  for (const Form& form : kForms)
    for (int trial = 0; trial < 60; ++trial) {
      const std::string text = randomText(rng, form);
      std::istringstream a(text), b(text);
      FlatRead<int> r;
      ASSERT_TRUE(readFlatToplex(a, form.births, form.fixedDim, form.capped, r)) << form.name << "\n" << text;
      SToplex<int, double, int> t;
      const auto tr = t.makeFromFile(b, form.births, form.fixedDim, form.capped);
      ASSERT_TRUE(tr.second);
      EXPECT_EQ(r.tops, tr.first) << form.name << "\n" << text;
      EXPECT_TRUE(wellFormed(r.store)) << form.name << "\n" << text;
      EXPECT_EQ(birthsByDim(r.store), birthsByDim(t)) << form.name << "\n" << text;
      OwnedGradient g = ownedGradient(r.store);
      EXPECT_TRUE(validGradient(r.store, g)) << form.name << "\n" << text;
      if (trial % 10 == 0) {
        EXPECT_TRUE(sameAtEveryThreadCount(text, form)) << form.name << "\n" << text;
      }
      t.Destroy(true);
      if (HasFailure()) return;
    }
}

struct FixtureCase {
  const char* why;
  Form form;
  const char* text;
  std::map<long, long> cells;
  std::map<long, std::vector<int>> births;  // sorted, per dimension
};

class FlatStoreFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(FlatStoreFixture, CellsAndBirths) {
  const FixtureCase& c = GetParam();
  std::istringstream in(c.text);
  FlatRead<int> r;
  ASSERT_TRUE(readFlatToplex(in, c.form.births, c.form.fixedDim, c.form.capped, r)) << c.why;
  std::map<long, long> cells;
  for (std::size_t k = 0; k < r.store.levels.size(); ++k) cells[static_cast<long>(k)] = static_cast<long>(r.store.count(k));
  EXPECT_EQ(cells, c.cells) << c.why;
  if (!c.births.empty()) {
    EXPECT_EQ(birthsByDim(r.store), c.births) << c.why;
  }
  EXPECT_TRUE(wellFormed(r.store)) << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlatStoreFixture,
    ::testing::Values(
        FixtureCase{"a triangle listed twice keeps the lesser birth", kForms[0], "2 2  0 0 1 0 0 1 5\n 1 0 0 0 0 1 2",
                    {{0, 3}, {1, 3}, {2, 1}}, {{0, {2, 2, 2}}, {1, {2, 2, 2}}, {2, {2}}}},
        FixtureCase{"-0 and 0 are one point", kForms[0], "1 2  -0 0 1 1 4  0 -0 2 2 6", {{0, 3}, {1, 2}},
                    {{0, {4, 4, 6}}, {1, {4, 6}}}},
        FixtureCase{"negative births and 0", kForms[0], "1 1  0 1 -4  1 2 0", {{0, 3}, {1, 2}},
                    {{0, {-4, -4, 0}}, {1, {-4, 0}}}},
        FixtureCase{"a listed face takes its coface's earlier birth", kForms[2], "1  1 0 1 7  2 0 1 2 5",
                    {{0, 3}, {1, 3}, {2, 1}}, {{0, {5, 5, 5}}, {1, {5, 5, 5}}, {2, {5}}}},
        FixtureCase{"a vertex repeated in a record counts once", kForms[0], "2 1  3 3 4 2", {{0, 2}, {1, 1}}, {}},
        FixtureCase{"a record cut off leaves no vertex", kForms[0], "1 2  0 0 1 1 3  5 5 6", {{0, 2}, {1, 1}}, {}},
        FixtureCase{"cap 1 of a tetrahedron", kForms[4], "1 1  3 0 1 2 3 4", {{0, 4}, {1, 6}}, {}},
        FixtureCase{"cap 0", kForms[4], "1 0  2 0 1 2 6  1 2 3 4  0 9 1", {{0, 5}}, {{0, {1, 4, 4, 6, 6}}}},
        FixtureCase{"a skipped record", kForms[2], "1  0 5 7  -1  1 5 6 9  1 8 9", {{0, 2}, {1, 1}}, {}},
        FixtureCase{"no records", kForms[0], "2 2\n", {}, {}}));

struct HeaderCase {
  const char* text;
  bool fixedDim, capped;
};

// Whatever header the explicit toplex accepts or rejects, the flat reader
// accepts or rejects too.
TEST(FlatStoreHeaders, AcceptedAndRejectedAsTheExplicitToplex) {
  const HeaderCase cases[] = {{"-1 2 0 0 3", true, false}, {"2 0 0 0 0 3", true, false}, {"2 -2", true, false},
                              {"2", true, false},          {"", true, false},            {"", false, false},
                              {"x", false, false},         {"2 -1 0 0 1", false, true},  {"2", false, true},
                              {"2 2", true, false},        {"2 1", false, true},         {"2 0", false, true},
                              {"2 1 x", false, true},      {"1.5 2 0 0", true, false},   {"2 1e400", true, false},
                              {"1 2 3 4 5 6 7.5 8", true, false}};
  for (const HeaderCase& c : cases)
    for (bool births : {true, false}) {
      std::istringstream a(c.text), b(c.text);
      FlatRead<int> r;
      const bool flat = readFlatToplex(a, births, c.fixedDim, c.capped, r);
      SToplex<int, double, int> t;
      const auto e = t.makeFromFile(b, births, c.fixedDim, c.capped);
      EXPECT_EQ(flat, e.second) << '"' << c.text << '"';
      if (flat && e.second) {
        EXPECT_EQ(r.tops, e.first) << '"' << c.text << '"';
      }
      t.Destroy(true);
    }
}

// What the reader made of a text, as one string: accepted or not, the tops
// counted, and every level's rows and births.
std::string readingOf(const std::string& text, const Form& form) {
  std::istringstream in(text);
  FlatRead<int> r;
  std::ostringstream o;
  o << readFlatToplex(in, form.births, form.fixedDim, form.capped, r) << " tops " << r.tops << " verts "
    << r.store.numVerts;
  for (const auto& l : r.store.levels) {
    o << "\n";
    for (std::uint32_t v : l.verts) o << v << ' ';
    o << "|";
    for (int b : l.birth) o << ' ' << b;
  }
  return o.str();
}

// On several threads the text is parsed by chunks cut at line ends (here a
// chunk a line, waves of a few); a word a stream would read otherwise sends
// the whole text back to the stream. Either way the store is the one-thread
// reader's, on the words that decide it: the last word at the very end (the
// stream's eof) or not, words the stream splits or refuses, births out of
// int's range, every kind of white space.
TEST(FlatStoreReading, ByChunksAsTheStreamReadsIt) {
  const char* const texts[] = {
      "2 2\n0 0 1 0 0 1 5\n1 0 1 1 0 1 6\n",
      "2 2\n0 0 1 0 0 1 5\n1 0 1 1 0 1 6",          // eof at the last birth
      "2 2\n0 0 1 0 0 1 5\n1 0 1 1 0",              // a record cut off: its points are no vertices
      "2 2\r\n0\t0 1\v0 0\f1 5\r\n\n   \n1 0 1 1 0 1 6\r\n",
      "2 2\n0 0 1 0 0 1 5.0\n1 0 1 1 0 1 6\n",     // a birth the stream splits
      "2 2\n0 0 1.5.5 0 0 1 5\n1 0 1 1 0 1 6\n",   // a coordinate it splits
      "2 2\n0 0 1 0 0 1 5\n1 0 1 inf 0 1 6\n",     // one it refuses
      "2 2\n0 0 1 0 0 1 5\n1 0 1 1e 0 1 6\n",
      "2 2\n0 0 +1 -0 0 .5e1 5\n1 0 1 1 0 1 6\n",  // plain all the same
      "2 2\n0 0 007 -00 +0 1 +05\n1 0 7 1 0 1 6\n",  // short integers with zeros and signs
      "2 2\n0 0 +-1 0 0 1 5\n",
      "2 2\n0 0 0x1 0 0 1 5\n",
      "2 2\n0 0 1e-400 0 0 1 5\n",                 // out of from_chars' range
      "2 2\n0 0 1 0 0 1 99999999999\n1 0 1 1 0 1 6\n",
      "2 2\n0 0 1 0 0 1 1234567890123456\n",
      "2 2\n0 0 1 0 0 1 5\n1 0 1 1 0 1 6 x\n",
  };
  std::vector<std::string> cases(std::begin(texts), std::end(texts));
  static const char nul[] = "2 2\n0 0 1 0 0 1 5\n1 0 1 1\0 0 1 6\n";
  cases.push_back(std::string(nul, sizeof nul - 1));  // a NUL in a word
  for (const char* t : {"3\n2 0 0 0 1 0 0 1 0 0 7\n1 1 1 1 2 2 2 4\n", "2 1", "2 1\n", "1 2 1\n1 0 0 1 1 3\n"})
    cases.push_back(t);  // headers without a dimension, capped ones at eof
  std::mt19937 rng(17);
  for (const Form& form : kForms)
    for (int round = 0; round < 10; ++round) cases.push_back(randomText(rng, form));
  // Enough records that the chunks of sorted records split, with lengths
  // mixed and repeated points, each chunk's rows going after the last's.
  for (const Form& form : kForms)
    for (int round = 0; round < 3; ++round) cases.push_back(randomText(rng, form, 80));
  cases.push_back(blockText(3, 2, 2, [](const std::vector<int>& ids, int i) { return (ids[3] * 7 + i) % 11; }));
  for (const std::string& text : cases)
    for (const Form& form : kForms) {
      std::string want;
      {
        ThreadCountScope one(1);
        want = readingOf(text, form);
      }
      for (unsigned threads : {2u, 4u}) {
        ThreadCountScope scope(threads, reftest::kSmallGrain);
        EXPECT_EQ(readingOf(text, form), want) << form.name << ", " << threads << " threads:\n" << text;
      }
    }
}

TEST(FlatStoreBudget, APlanOverTheBudgetThrowsBeforeBuilding) {
  const std::uint64_t saved = memoryBudgetCeiling();
  memoryBudgetCeiling() = 4096;
  std::istringstream in("1  12 0 1 2 3 4 5 6 7 8 9 10 11 12 1\n");  // 8191 faces
  FlatRead<int> r;
  bool thrown = false;
  try {
    readFlatToplex(in, true, false, false, r);
  } catch (const MemoryBudgetExceeded& e) {
    thrown = true;
    EXPECT_EQ(e.cells, 8191u);
  }
  memoryBudgetCeiling() = saved;
  EXPECT_TRUE(thrown);
  EXPECT_EQ(r.store.totalCells(), 0u);
  // capped, the same simplex fits
  std::istringstream capped("1 1  12 0 1 2 3 4 5 6 7 8 9 10 11 12 1\n");
  memoryBudgetCeiling() = 1 << 20;
  FlatRead<int> c;
  EXPECT_TRUE(readFlatToplex(capped, true, false, true, c));
  memoryBudgetCeiling() = saved;
  EXPECT_EQ(c.store.totalCells(), 13u + 78u);
}

// ---------------------------------------------------------------- persistence

// Blocks of tetrahedra large enough for long gradient paths: random births,
// lower-star births and one birth for all, against every engine letter.
TEST(FlatPersistence, BlocksAgreeWithEveryEngine) {
  std::mt19937 rng(1234);
  std::vector<int> vertexBirth(200);
  for (int& b : vertexBirth) b = std::uniform_int_distribution<int>(-5, 20)(rng);
  const std::vector<std::pair<std::string, std::function<int(const std::vector<int>&, int)>>> births = {
      {"random", [&rng](const std::vector<int>&, int) { return std::uniform_int_distribution<int>(0, 40)(rng); }},
      {"lower star",
       [&vertexBirth](const std::vector<int>& ids, int) {
         int b = vertexBirth[ids[0]];
         for (int v : ids) b = std::max(b, vertexBirth[v]);
         return b;
       }},
      {"one birth", [](const std::vector<int>&, int) { return 3; }},
      {"by index", [](const std::vector<int>&, int i) { return i; }}};
  for (const auto& b : births) {
    const std::string text = blockText(3, 2, 2, b.second);
    reftest::checkAllEngines<int, int>(explicitBuild(text, kForms[0]), false, b.first, -1, flatPath(text, kForms[0]));
    std::istringstream in(text);
    FlatRead<int> r;
    ASSERT_TRUE(readFlatToplex(in, true, true, false, r));
    OwnedGradient g = ownedGradient(r.store);
    EXPECT_TRUE(validGradient(r.store, g)) << b.first;
    EXPECT_LT(g.critical, r.store.totalCells()) << b.first;
    EXPECT_TRUE(sameAtEveryThreadCount(text, kForms[0])) << b.first;
  }
}

// Over Z/p the flat path gives the Z/p reference's intervals and engine s's
// files, at every thread count (flatPath checks that): random records of
// every form, and blocks of tetrahedra, whose gradient paths are long.
TEST(FlatPersistence, OverZpAsTheReference) {
  for (long p : {2L, 3L, 5L, 7L}) {
    ModulusScope field(p);
    std::mt19937 rng(static_cast<unsigned>(90 + p));
    const std::string mod = " mod " + std::to_string(p);
    for (const Form& form : kForms)
      for (int trial = 0; trial < 10 && !HasFailure(); ++trial) {
        const std::string text = randomText(rng, form);
        reftest::checkAllEngines<int, int>(explicitBuild(text, form), false, form.name + mod + "\n" + text, -1,
                                           flatPath(text, form));
      }
    for (int trial = 0; trial < 3 && !HasFailure(); ++trial) {
      const std::string text =
          blockText(2 + trial, 2, 2, [&rng](const std::vector<int>&, int) { return std::uniform_int_distribution<int>(0, 9)(rng); });
      reftest::checkAllEngines<int, int>(explicitBuild(text, kForms[0]), false, "block" + mod, -1,
                                         flatPath(text, kForms[0]));
    }
  }
}

// The signed Morse boundaries of the flat store make a chain complex: the
// boundary of every critical cell's boundary is zero (modulo a prime large
// enough that these coefficients are integers), and read modulo 2 each is
// the Z/2 walk's.
TEST(FlatPersistence, SignedMorseBoundaryOfABoundaryIsZero) {
  const PrimeField f{65521};
  std::mt19937 rng(31415);
  for (int trial = 0; trial < 8; ++trial) {
    const std::string text =
        trial < 6 ? blockText(2 + trial % 2, 2, 1 + trial / 2,
                              [&rng](const std::vector<int>&, int) { return std::uniform_int_distribution<int>(0, 12)(rng); })
                  : randomText(rng, kForms[2]);
    std::istringstream in(text);
    FlatRead<int> r;
    ASSERT_TRUE(readFlatToplex(in, true, trial < 6, false, r)) << text;
    const FlatSimplices<int>& s = r.store;
    OwnedGradient g = ownedGradient(s);
    // critical cells named by a number of their own, as flatDiagram names them by position
    std::vector<std::pair<std::uint32_t, std::uint32_t>> named;
    for (std::size_t k = 0; k < s.levels.size(); ++k)
      for (std::uint32_t j = 0; j < s.count(k); ++j)
        if (g.kind[k][j] == GradientKind::Critical) {
          g.partner[k][j] = static_cast<std::uint32_t>(named.size());
          named.emplace_back(static_cast<std::uint32_t>(k), j);
        }
    SignedMorseBoundary<int> signedWalk(s, g, f);
    MorseBoundary<int> walk(s, g);
    for (const auto& c : named) {
      if (c.first < 1) continue;
      std::vector<ZpTerm<std::uint32_t>> bd, step, twice;
      signedWalk.of(c.first, c.second, bd);
      std::vector<std::uint32_t> odd, oddOfSigned;
      walk.of(c.first, c.second, odd);
      for (const auto& t : bd)
        if ((t.coef < f.p / 2 ? t.coef : f.p - t.coef) % 2 == 1) oddOfSigned.push_back(t.face);
      EXPECT_EQ(oddOfSigned, odd) << "dimension " << c.first << "\n" << text;
      if (c.first < 2) continue;
      for (const auto& t : bd) {
        signedWalk.of(named[t.face].first, named[t.face].second, step);
        for (const auto& u : step) twice.push_back({u.face, f.mul(t.coef, u.coef)});
      }
      combineTerms(twice, f);
      EXPECT_TRUE(twice.empty()) << "dimension " << c.first << "\n" << text;
    }
    if (HasFailure()) return;
  }
}

// ---------------------------------------------------------------- ricci

struct RicciCase {
  const char* why;
  const char* tets;
  const char* edges;
  const char* keys;  // what the diagnostic waits may read
};

class FlatRicci : public ::testing::TestWithParam<RicciCase> {};

// Same result, same messages, same waits, and the births the explicit
// toplex spreads.
TEST_P(FlatRicci, AsTheExplicitToplex) {
  const RicciCase& c = GetParam();
  std::string outFlat, outExplicit, keysFlat, keysExplicit;
  bool okFlat, okExplicit;
  FlatRead<double> r;
  SToplex<int, long, double> t;
  {
    CinFrom keys(c.keys);
    reftest::QuietCout quiet;
    std::istringstream a(c.tets), b(c.edges);
    okFlat = readFlatRicci(a, b, r);
    outFlat = quiet.text();
    keysFlat = keys.rest();
  }
  {
    CinFrom keys(c.keys);
    reftest::QuietCout quiet;
    std::istringstream a(c.tets), b(c.edges);
    okExplicit = t.makeRicci(a, b).second;
    outExplicit = quiet.text();
    keysExplicit = keys.rest();
  }
  EXPECT_EQ(okFlat, okExplicit) << c.why;
  EXPECT_EQ(outFlat, outExplicit) << c.why;
  EXPECT_EQ(keysFlat, keysExplicit) << c.why;
  if (okFlat && okExplicit) {
    EXPECT_TRUE(wellFormed(r.store)) << c.why;
    EXPECT_EQ(birthsByDim(r.store), birthsByDim(t)) << c.why;
    OwnedGradient g = ownedGradient(r.store);
    EXPECT_TRUE(validGradient(r.store, g)) << c.why;
  }
  t.Destroy(true);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlatRicci,
    ::testing::Values(
        RicciCase{"spread down and up", "3\n1 2 3 4\n", "1 2 1.0\n1 3 2.0\n1 4 3.0\n2 3 4.0\n2 4 5.0\n3 4 6.0\n", ""},
        RicciCase{"an edge without birth", "2\n1 2 3\n", "1 2 1.0\n2 3 2.0\n", ""},
        RicciCase{"zero records, overwrites", "1\n1 2\n2 3\n", "1 2 0\n2 3 4.5\n2 3 1.5\n1 2 0.5\n", ""},
        RicciCase{"an edge of no top", "2\n1 2 3\n3 4 5\n", "1 4 7.0\n1 2 1.0\n2 3 1.0\n1 3 1.0\n3 4 2\n", "xyz"},
        RicciCase{"cells no birth reaches", "2\n1 2 3\n4 5 6\n", "1 2 1.0\n2 3 1.0\n1 3 1.0\n", "abcdefg"},
        RicciCase{"one label twice", "1\n1 2\n", "1 1 9.0\n1 2 3.0\n", "k"},
        RicciCase{"a label only in a cut-off record", "2\n1 2 3\n4 5", "4 5 1.0\n1 2 2\n", "q"},
        RicciCase{"an unknown label", "1\n1 2\n", "1 2 1.0\n1 7 2.0\n", "ab"},
        RicciCase{"negative dimension", "-1\n1 2\n", "1 2 1.0", ""},
        RicciCase{"negative births below unset cells", "2\n1 2 3\n3 4 5\n", "1 2 -2\n2 3 -1\n", "abcdef"},
        RicciCase{"vertices only", "0\n1\n2\n", "1 2 3.0\n", "a"},
        RicciCase{"a repeated top, a record cut off", "3\n1 2 3 4\n4 3 2 1\n5 6", "1 2 1.0", ""},
        RicciCase{"no edges file content", "2\n1 2 3\n", "", "abc"}));

TEST(FlatRicci, AnUnreadableEdgeStream) {
  CinFrom keys("");
  reftest::QuietCout quiet;
  std::istringstream a("1\n1 2\n"), b("");
  b.setstate(std::ios::failbit);
  FlatRead<double> r;
  EXPECT_FALSE(readFlatRicci(a, b, r));
  EXPECT_EQ(quiet.text(), "\n unable to read edge file\n error: unable to read edge birth file!");
}

// A block's tetrahedra by labels with random edge births (some missing, some
// negative), against every engine letter.
TEST(FlatRicci, BlockAgreesWithEveryEngine) {
  std::mt19937 rng(555);
  const std::string block = blockText(2, 2, 2, [](const std::vector<int>&, int) { return 0; });
  std::istringstream in(block);
  std::string line;
  std::getline(in, line);
  std::ostringstream tets, edges;
  tets << "3\n";
  std::map<std::pair<int, int>, bool> seen;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::vector<int> ids;
    for (int v = 0; v < 4; ++v) {
      int x, y, z;
      l >> x >> y >> z;
      ids.push_back(x + 3 * (y + 3 * z));
    }
    for (int v : ids) tets << v << " ";
    tets << "\n";
    for (int i = 0; i < 4; ++i)
      for (int j = i + 1; j < 4; ++j) {
        const auto e = std::minmax(ids[i], ids[j]);
        if (seen[e] || std::uniform_int_distribution<int>(0, 9)(rng) == 0) continue;
        seen[e] = true;
        edges << e.first << " " << e.second << " " << std::uniform_int_distribution<int>(-4, 30)(rng) * 0.5 << "\n";
      }
  }
  const std::string tt = tets.str(), et = edges.str();
  CinFrom none("");
  reftest::checkAllEngines<int, double>(reftest::ricciBuilder(tt, et), false, "ricci block", -1,
                                        reftest::flatRicciPath(tt, et));
}

// ---------------------------------------------------------------- tuple sets

// Packed keys where a row fits 64 bits, row comparisons where it does not:
// both give the sorted distinct rows.
TEST(VertexTuples, BothSortsGiveTheDistinctRowsInOrder) {
  std::mt19937 rng(99);
  for (std::size_t m : {1, 2, 3, 4, 7}) {
    for (std::uint64_t numVerts : {std::uint64_t(5), std::uint64_t(1) << 20, std::uint64_t(4000000000u)}) {
      std::set<std::vector<std::uint32_t>> want;
      std::vector<std::uint32_t> rows;
      for (int r = 0; r < 300; ++r) {
        std::vector<std::uint32_t> row(m);
        for (auto& v : row) v = std::uniform_int_distribution<std::uint32_t>(0, 4)(rng) * static_cast<std::uint32_t>((numVerts - 1) / 4);
        std::sort(row.begin(), row.end());
        want.insert(row);
        rows.insert(rows.end(), row.begin(), row.end());
      }
      for (bool groups : {false, true}) {
        const TupleGroups g = groupTuples(rows, m, numVerts, groups);
        for (unsigned threads : reftest::kThreadCounts) {  // the sort on the threads: the same groups, in order
          ThreadCountScope scope(threads, reftest::kSmallGrain);
          const TupleGroups t = groupTuples(rows, m, numVerts, groups);
          EXPECT_TRUE(t.rows == g.rows && t.order == g.order && t.groupStart == g.groupStart)
              << "m " << m << " vertices " << numVerts << " groups " << groups << ", " << threads << " threads";
        }
        std::vector<std::uint32_t> flat;
        for (const auto& r : want) flat.insert(flat.end(), r.begin(), r.end());
        EXPECT_EQ(g.rows, flat) << "m " << m << " vertices " << numVerts << " groups " << groups;
        if (groups) {
          ASSERT_EQ(g.groupStart.size(), want.size() + 1);
          for (std::size_t k = 0; k + 1 < g.groupStart.size(); ++k)
            for (std::size_t i = g.groupStart[k]; i < g.groupStart[k + 1]; ++i)
              EXPECT_TRUE(std::equal(g.rows.begin() + static_cast<long>(k * m), g.rows.begin() + static_cast<long>(k * m + m),
                                     rows.begin() + static_cast<long>(g.order[i] * m)));
        }
      }
    }
  }
}

// The radix sort cut into chunks sorts as std::sort does, keys of one digit
// (a skipped pass) and of all four included.
TEST(VertexTuples, RadixSortInChunksAtEveryThreadCount) {
  std::mt19937_64 rng(7);
  for (unsigned bits : {16u, 40u, 64u})
    for (std::size_t n : {0u, 1u, 5u, 1000u}) {
      std::vector<std::uint64_t> keys(n);
      for (auto& k : keys) k = (rng() % 7) << (bits - 16) | (bits > 16 ? rng() % 3 : 0);
      std::vector<std::uint64_t> want = keys;
      std::sort(want.begin(), want.end());
      for (unsigned threads : reftest::kThreadCounts) {
        ThreadCountScope scope(threads, 100);
        std::vector<std::uint64_t> got = keys;
        radixSortKeys(got, bits);
        EXPECT_EQ(got, want) << bits << " bits, " << n << " keys, " << threads << " threads";
      }
    }
}

// Keys dealt into buckets by their top bits and each bucket sorted apiece:
// std::sort and std::unique's keys at every thread count, whether the keys
// spread over the buckets, all fall in one, or repeat; the rows unpacked
// from them and the first row of every vertex, vertices without rows
// before, between and after the others included.
TEST(DistinctKeys, AsSortAndUniqueAtEveryThreadCount) {
  std::mt19937_64 rng(11);
  struct Case {
    const char* what;
    std::size_t m;
    unsigned b;  // bits a vertex id
    std::size_t n;
    std::uint32_t below;  // ids below this
  };
  const Case cases[] = {
      {"no keys", 2, 5, 0, 20},
      {"one key", 3, 4, 1, 10},
      {"fewer bits than a bucket number", 2, 1, 5000, 2},
      {"spread over the buckets", 2, 18, 70000, 200000},
      {"many repeats", 3, 6, 70000, 40},
      {"every key in one bucket", 4, 16, 5000, 1},
      {"64 bits a key", 4, 16, 3000, 65535},
  };
  for (const Case& c : cases) {
    KeyBuffer keys(c.n);
    std::vector<std::uint64_t> want;
    std::vector<std::uint32_t> row(c.m);
    for (std::size_t i = 0; i < c.n; ++i) {
      // vertex 0 in no row where there are ids to spare; the last vertex
      // often; the rest at random
      for (auto& v : row)
        v = c.below <= 2 ? static_cast<std::uint32_t>(rng() % c.below)
                         : static_cast<std::uint32_t>(1 + rng() % (c.below - 1));
      if (c.below > 2 && rng() % 4 == 0) row[0] = c.below - 1;
      std::sort(row.begin(), row.end());
      keys[i].v = packRow(row.data(), c.m, c.b);
      want.push_back(keys[i].v);
    }
    std::sort(want.begin(), want.end());
    want.erase(std::unique(want.begin(), want.end()), want.end());
    std::vector<std::uint32_t> wantRows(want.size() * c.m);
    for (std::size_t r = 0; r < want.size(); ++r)
      for (std::size_t i = 0; i < c.m; ++i)
        wantRows[r * c.m + i] =
            static_cast<std::uint32_t>(want[r] >> ((c.m - 1 - i) * c.b) & ((std::uint64_t(1) << c.b) - 1));
    const std::uint32_t numVerts = c.below + 3;  // the last three in no row
    std::vector<std::uint32_t> wantFirst(numVerts + 1, 0);
    for (std::size_t r = 0; r < want.size(); ++r) ++wantFirst[wantRows[r * c.m] + 1];
    for (std::uint32_t v = 0; v < numVerts; ++v) wantFirst[v + 1] += wantFirst[v];
    for (unsigned threads : reftest::kThreadCounts) {
      ThreadCountScope scope(threads, reftest::kSmallGrain);
      KeyBuffer got = keys;
      const std::vector<std::uint32_t> rows = distinctPackedRows(got, c.m, c.b);
      EXPECT_EQ(rows, wantRows) << c.what << ", " << threads << " threads";
      std::vector<std::uint32_t> first;
      firstRowsOf(rows, c.m, numVerts, first);
      EXPECT_EQ(first, wantFirst) << c.what << ", " << threads << " threads";
    }
  }
}

// The distinct births of a level: what the stable sort and std::unique
// leave, whether the values are few (the table) or many (the sort), and of
// -0 and 0 the one met first, at every thread count.
TEST(DistinctKeys, DistinctValuesAsTheStableSortLeavesThem) {
  std::mt19937_64 rng(3);
  struct Case {
    const char* what;
    std::size_t n, values;
  };
  const Case cases[] = {
      {"none", 0, 1}, {"one value", 500, 1}, {"few values", 5000, 7}, {"every value once", 3000, 1000000},
  };
  for (const Case& c : cases) {
    std::vector<int> ints(c.n);
    for (int& x : ints) x = static_cast<int>(rng() % c.values) - 3;
    std::vector<double> reals(c.n);
    for (std::size_t i = 0; i < c.n; ++i) reals[i] = ints[i] == 0 && rng() % 2 ? -0.0 : ints[i] * 0.5;
    std::vector<int> wantInts = ints;
    std::stable_sort(wantInts.begin(), wantInts.end());
    wantInts.erase(std::unique(wantInts.begin(), wantInts.end()), wantInts.end());
    std::vector<double> wantReals = reals;
    std::stable_sort(wantReals.begin(), wantReals.end());
    wantReals.erase(std::unique(wantReals.begin(), wantReals.end()), wantReals.end());
    for (unsigned threads : reftest::kThreadCounts) {
      ThreadCountScope scope(threads, reftest::kSmallGrain);
      EXPECT_EQ(distinctSorted(ints), wantInts) << c.what << ", " << threads << " threads";
      const std::vector<double> got = distinctSorted(reals);
      ASSERT_EQ(got, wantReals) << c.what << ", " << threads << " threads";
      for (std::size_t i = 0; i < got.size(); ++i)  // -0 == 0: the sign tells which was kept
        EXPECT_EQ(std::signbit(got[i]), std::signbit(wantReals[i])) << c.what << ", " << threads << " threads";
    }
  }
}

// Every m-subset once, in order.
TEST(VertexTuples, SubsetsOfARow) {
  const std::uint32_t t[] = {2, 5, 7, 9, 11};
  std::vector<std::uint32_t> buf;
  std::vector<std::size_t> pos;
  for (std::size_t m = 0; m <= 6; ++m) {
    std::vector<std::vector<std::uint32_t>> got;
    forEachSubset(t, 5, m, buf, pos, [&](const std::uint32_t* s) { got.emplace_back(s, s + m); });
    const std::size_t want = m == 0 || m > 5 ? 0 : (m == 1 || m == 4 ? 5 : (m == 5 ? 1 : 10));
    EXPECT_EQ(got.size(), want) << m;
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end())) << m;
    EXPECT_EQ(std::set<std::vector<std::uint32_t>>(got.begin(), got.end()).size(), got.size()) << m;
  }
}

// Points numbered a batch at a time on the threads get the ids one at a
// time gives: the order first seen, whichever task meets a point first and
// whether the table knew it before the batch.
TEST(PointNumbering, BatchesAsOneAtATime) {
  std::mt19937 rng(5);
  struct Case {
    const char* what;
    std::size_t known, batch, distinct;  // points numbered first one by one, then a batch of `batch`
  };
  const Case cases[] = {
      {"an empty batch", 3, 0, 4},
      {"every point new", 0, 40, 1000},
      {"repeats in every task", 0, 200, 6},
      {"the table knew most", 30, 200, 12},
      {"one task", 2, 5, 3},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<double>> pool(c.distinct);
    for (std::size_t i = 0; i < c.distinct; ++i) pool[i] = {double(i % 3), double(i / 3), 0.0};
    std::vector<std::vector<double>> known(c.known), batch(c.batch);
    for (auto* points : {&known, &batch})
      for (auto& p : *points) {
        p = pool[rng() % c.distinct];
        if (rng() % 2) p[2] = -0.0;  // one point with 0
      }
    PointIds one(3);
    for (const auto& p : known) one.idOf(p);
    std::vector<std::uint32_t> want;
    for (const auto& p : batch) want.push_back(one.idOf(p));
    std::vector<double> flat;
    for (const auto& p : batch) flat.insert(flat.end(), p.begin(), p.end());
    for (unsigned threads : {1u, 2u, 4u}) {
      ThreadCountScope scope(threads, reftest::kSmallGrain);
      PointIds many(3);
      for (const auto& p : known) many.idOf(p);
      std::vector<std::uint32_t> got;
      many.idsOf(flat, got);
      EXPECT_EQ(got, want) << c.what << ", " << threads << " threads";
      EXPECT_EQ(many.size(), one.size()) << c.what << ", " << threads << " threads";
    }
  }
}

// ---------------------------------------------------------------- the program

// The default and engine "s" write the same files for every example; the
// default says one line per stage.
TEST(FlatProgram, DefaultWritesTheFilesOfEngineS) {
  const std::pair<const char*, const char*> examples[] = {
      {"simtop", "simtop_triangles.txt"},
      {"simtop_static", "simtop_static_triangles.txt"},
      {"nmfsimtop", "nmfsimtop_mixed.txt"},
      {"nmfsimtop_static", "nmfsimtop_static_mixed.txt"},
      {"nmfsimtop_capped", "nmfsimtop_capped_tetra.txt"},
      {"nmfsimtop_static_capped", "nmfsimtop_static_capped_tetra.txt"}};
  for (const auto& e : examples) {
    reftest::ScratchDir dir;
    const std::string input = std::string(MORSEHOM_EXAMPLES) + "/" + e.second;
    const auto a = reftest::runProgram(dir, {e.first, input, "a"});
    const auto s = reftest::runProgram(dir, {e.first, input, "s", "s"});
    ASSERT_EQ(a.status, 0) << e.first << a.out;
    ASSERT_EQ(s.status, 0) << e.first << s.out;
    for (const char* f : {"_0.txt", "_1.txt", "_2.txt", "_3.txt", "_betti.txt"})
      EXPECT_EQ(dir.read(std::string("a") + f), dir.read(std::string("s") + f)) << e.first << f;
    EXPECT_EQ(a.out.rfind("\nRead ", 0), 0u) << a.out;
    EXPECT_NE(a.out.find("\nMorse gradient: "), std::string::npos) << a.out;
    EXPECT_NE(a.out.find("\nComputing Persistence Intervals!"), std::string::npos) << a.out;
  }
  reftest::ScratchDir dir;
  const std::string tets = std::string(MORSEHOM_EXAMPLES) + "/ricci_tetrahedron.txt";
  {
    std::ifstream in(std::string(MORSEHOM_EXAMPLES) + "/ricci_tetrahedron_edges.txt");
    std::ostringstream text;
    text << in.rdbuf();
    dir.write("ea", text.str());
    dir.write("es", text.str());
  }
  const auto a = reftest::runProgram(dir, {"ricci", tets, "ea"});
  const auto s = reftest::runProgram(dir, {"ricci", tets, "es", "s"});
  ASSERT_EQ(a.status, 0) << a.out;
  ASSERT_EQ(s.status, 0) << s.out;
  for (const char* f : {"_0.txt", "_1.txt", "_2.txt", "_3.txt", "_betti.txt"})
    EXPECT_EQ(dir.read(std::string("ea") + f), dir.read(std::string("es") + f)) << "ricci" << f;
}

// Over the budget, the default stops with the out-of-memory status and one
// line on standard error; the result files are not written.
TEST(FlatProgram, APlanOverTheBudgetIsOutOfMemory) {
  reftest::ScratchDir dir;
  std::ostringstream big;
  big << "1\n40";
  for (int i = 0; i <= 40; ++i) big << " " << i;
  big << " 3\n";
  dir.write("big.txt", big.str());
  const auto r = reftest::runProgramErr(dir, {"nmfsimtop", "big.txt", "o"});
  EXPECT_EQ(r.status, 251);
  EXPECT_EQ(r.out, "\nThe complex needs more memory than this machine has (2199023255551 cells).\n");
  EXPECT_FALSE(dir.exists("o_0.txt"));
}

// Hostile files through the program: the default (the flat store) and engine
// "s" end with the same status and, when they write, the same files.
TEST(FlatProgram, HostileFilesAgreeWithEngineS) {
  reftest::expectAgreementOnEveryRow({
      {"simtop", "1 1 0 1 -2147483648 1 2 2147483647 2 0 -2147483648", 0, "births at both ends of int"},
      {"simtop", "2 2 0 0 1 0 0 1 -2147483648 1 0 1 1 0 1 2147483647 1 1 0 1 0 2 -2147483647", 0,
       "triangles at both ends of int"},
      {"simtop", "1 1 1e308 -1e308 5 -1.7976931348623157e308 1e308 2147483647", 0, "coordinates at the ends of double"},
      {"simtop", "1 1 1e400 0 5", 0, "a coordinate past double ends the records"},
      {"simtop", "1 1 nan 0 5 0 1 3", 0, "nan ends the records"},
      {"simtop", "1 1 0 1 2147483648", 0, "a birth past int ends the records"},
      {"simtop", "2147483647 1 0 1 2", 0, "a dimension whose record never completes"},
      {"simtop", "1 9223372036854775807 0 1 2", 0, "a coordinate count past memory: only what the file holds is read"},
      {"nmfsimtop", "1 1 0 1 -2147483648 1 1 2 2147483647 0 5 2147483647", 0, "mixed records, extreme births"},
      {"nmfsimtop_capped", "1 2147483647 1 0 1 2147483647", 0, "a cap of int's top"},
      {"nmfsimtop_capped", "1 -1 1 0 1 2147483647", 253, "a negative cap"},
  });
}

// The plan made before the store is built covers the run's peak: the rows of
// a wide cell grow with its dimension. One simplex of dimension 24 (33.5 M
// cells, about 3.7 GB at its peak) is refused at once under a budget its
// cell count alone would pass (2.5 GB); dimension 18 still computes under it.
TEST(FlatPlan, WideSimplexRefusedBeforeBuilding) {
  struct Restore {
    std::uint64_t saved = morsehom::memoryBudgetCeiling();
    ~Restore() { morsehom::memoryBudgetCeiling() = saved; }
  } restore;
  morsehom::memoryBudgetCeiling() = 2500000000ull;
  auto simplex = [](int d) {
    std::string s = "1\n" + std::to_string(d);
    for (int v = 0; v <= d; ++v) s += " " + std::to_string(v);
    return s + "\n";
  };
  std::istringstream wide(simplex(24));
  morsehom::FlatRead<int> r;
  EXPECT_THROW(morsehom::readFlatToplex(wide, false, false, false, r), morsehom::MemoryBudgetExceeded);
  std::istringstream narrow(simplex(18));
  ASSERT_TRUE(morsehom::readFlatToplex(narrow, false, false, false, r));
  EXPECT_EQ(r.store.totalCells(), (1u << 19) - 1);
}
