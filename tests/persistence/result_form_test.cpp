// The shapes a diagram is written in: the Betti sweep against the whole
// table, the rows it keeps, the never-dies marker, dimensions not asked for,
// negated values, CSV and DIPHA's binary diagram, and the file sets.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/parallel.h"
#include "persistence/result_writer.h"
#include "persistence/text_pieces.h"
#include "support/run_program.h"

using namespace morsehom;

namespace {

// Random intervals over births 0 .. n-1 (shifted by `lowest`), some never dying.
Diagram<int> randomDiagram(std::mt19937& rng, int dims, int n, int lowest) {
  Diagram<int> d;
  d.setTopDim(dims - 1);
  for (int t = 0; t < n; ++t) d.births.push_back(lowest + t);
  std::uniform_int_distribution<int> at(0, n - 1), many(0, 2 * n);
  for (int k = 0; k < dims; ++k)
    for (int i = many(rng); i > 0; --i) {
      const int b = at(rng), e = at(rng);
      if (e % 5 == 0)
        d.addEssential(k, lowest + b);
      else
        d.addFinite(k, lowest + std::min(b, e), lowest + std::max(b, e));
    }
  d.finish();
  return d;
}

// The whole table's rows, as the old writer made them, kept where `keep`.
std::string tableText(const Diagram<int>& d, bool changesOnly) {
  const auto table = d.bettiTable();
  std::string text;
  for (std::size_t r = 0; r < table.size(); ++r) {
    if (changesOnly && r > 0 && table[r] == table[r - 1]) continue;
    text += "\n " + std::to_string(d.births[r]) + " ";
    for (long v : table[r]) text += std::to_string(v) + " ";
  }
  return text;
}

Diagram<double> smallDiagram() {
  Diagram<double> d;
  d.setTopDim(2);
  d.births = {0, 0.5, 1, 2};
  d.addFinite(0, 0.5, 1);
  d.addEssential(0, 0);
  d.addFinite(1, 1, 2);
  d.addEssential(2, 2);
  d.finish();
  return d;
}

}  // namespace

TEST(BettiSweep, EveryRowIsTheTableAndChangesKeepsTheRowsThatDiffer) {
  std::mt19937 rng(3);
  for (int round = 0; round < 40; ++round) {
    const Diagram<int> d = randomDiagram(rng, 1 + round % 3, 1 + round % 9, round % 4 == 0 ? -2 : 0);
    ResultForm every, changes;
    changes.betti = BettiRows::Changes;
    EXPECT_EQ(bettiFileText(d, every), tableText(d, false)) << round;
    EXPECT_EQ(bettiFileText(d, changes), tableText(d, true)) << round;
  }
}

TEST(BettiSweep, LongTablesComeInPiecesThatJoinToTheWhole) {
  Diagram<int> d;
  d.setTopDim(0);
  for (int t = 0; t < 20000; ++t) d.births.push_back(t);
  d.addEssential(0, 0);
  d.finish();
  std::size_t pieces = 0;
  std::string joined;
  writeBettiRows(d, ResultForm(), [&](const std::string& p) {
    ++pieces;
    joined += p;
    return true;
  });
  EXPECT_GT(pieces, 1u);
  EXPECT_EQ(joined, tableText(d, false));
  // a failing sink stops the sweep's writing
  pieces = 0;
  EXPECT_FALSE(writeBettiRows(d, ResultForm(), [&](const std::string&) { return ++pieces > 100; }));
  EXPECT_EQ(pieces, 1u);
}

// Random intervals with locations (slots of a 7 x 5 grid, ties in value
// broken by them), added in no order and finished under the scope's count.
Diagram<int> locatedRandomDiagram(std::mt19937& rng, int dims, int n) {
  Diagram<int> d;
  d.located = true;
  d.slotExtents = {7, 5};
  d.setTopDim(dims - 1);
  std::uniform_int_distribution<int> at(0, n - 1), many(0, 3 * n), slot(0, 34);
  for (int t = n; t-- > 0;) d.births.push_back(t % 3 == 0 ? 0 : t);  // unsorted, repeated
  for (int k = 0; k < dims; ++k)
    for (int i = many(rng); i > 0; --i) {
      const int b = at(rng), e = at(rng);
      if (e % 5 == 0)
        d.addEssential(k, b, static_cast<std::uint64_t>(slot(rng)));
      else
        d.addFinite(k, std::min(b, e), std::max(b, e), static_cast<std::uint64_t>(slot(rng)),
                    static_cast<std::uint64_t>(slot(rng)));
    }
  d.finish();
  return d;
}

// Every text of the diagram in every shape, and its table.
std::vector<std::string> everyText(const Diagram<int>& d) {
  std::vector<std::string> texts;
  ResultForm plain, changes, csv, negated;
  changes.betti = BettiRows::Changes;
  csv.format = ResultFormat::Csv;
  csv.locations = true;
  negated.negated = true;
  negated.locations = true;
  for (const ResultForm& f : {plain, changes, csv, negated}) {
    texts.push_back(bettiFileText(d, f));
    texts.push_back(csvText(d, f));
    std::ostringstream lines;
    writeIntervalLines(d, lines, f);
    texts.push_back(lines.str());
    for (long k = 0; k <= d.topDim; ++k) {
      texts.push_back(intervalFileText(d, k, f));
      if (d.located) texts.push_back(locationFileText(d, k, f));
    }
  }
  for (const auto& row : d.bettiTable())
    for (long v : row) texts.back() += " " + std::to_string(v);
  return texts;
}

// The sorts, the Betti stretches and the pieces of every file cut small
// (pieces of one to three items) on 2 and 4 threads: the same lists, the
// same table and the same bytes as on one.
TEST(ResultForms, SameTextAtEveryThreadCount) {
  std::mt19937 seeds(5);
  for (int round = 0; round < 30; ++round) {
    const unsigned seed = seeds();
    const int dims = 1 + round % 3, n = 1 + (round * 7) % 60;
    std::vector<std::string> want;
    Diagram<int> first;
    for (const auto& count : {std::make_pair(1u, std::size_t(0)), std::make_pair(2u, std::size_t(1)),
                              std::make_pair(4u, std::size_t(3))}) {
      ThreadCountScope scope(count.first, count.second);
      std::mt19937 rng(seed);
      const Diagram<int> d = round % 2 == 0 ? locatedRandomDiagram(rng, dims, n) : randomDiagram(rng, dims, n, -1);
      const std::vector<std::string> texts = everyText(d);
      if (count.first == 1) {
        want = texts;
        first = d;
        continue;
      }
      EXPECT_EQ(d.births, first.births) << round;
      EXPECT_EQ(d.at, first.at) << round;
      EXPECT_EQ(texts, want) << "round " << round << ", " << count.first << " threads";
    }
  }
}

TEST(ResultForms, TextOfEachShape) {
  struct Case {
    const char* why;
    ResultForm form;
    std::string dim0, betti, csv;
  };
  ResultForm plain, inf, minus, upTo1, negated, changes;
  inf.never = NeverDies::Inf;
  minus.never = NeverDies::MinusOne;
  upTo1.maxDim = 1;
  negated.negated = true;
  changes.betti = BettiRows::Changes;
  const Case cases[] = {
      {"defaults", plain, "0.5 1\n0 -1\n", "\n 0 1 0 0 \n 0.5 2 0 0 \n 1 1 1 0 \n 2 1 0 1 ",
       "dim,birth,death\n0,0.5,1\n0,0,inf\n1,1,2\n2,2,inf\n"},
      {"inf asked", inf, "0.5 1\n0 inf\n", "\n 0 1 0 0 \n 0.5 2 0 0 \n 1 1 1 0 \n 2 1 0 1 ",
       "dim,birth,death\n0,0.5,1\n0,0,inf\n1,1,2\n2,2,inf\n"},
      {"-1 asked", minus, "0.5 1\n0 -1\n", "\n 0 1 0 0 \n 0.5 2 0 0 \n 1 1 1 0 \n 2 1 0 1 ",
       "dim,birth,death\n0,0.5,1\n0,0,-1\n1,1,2\n2,2,-1\n"},
      {"dimension 2 not asked for", upTo1, "0.5 1\n0 -1\n", "\n 0 1 0 \n 0.5 2 0 \n 1 1 1 \n 2 1 0 ",
       "dim,birth,death\n0,0.5,1\n0,0,inf\n1,1,2\n"},
      {"superlevel values shown as read (-1 is one)", negated, "-0.5 -1\n0 inf\n", "\n 0 1 0 0 \n -0.5 2 0 0 \n -1 1 1 0 \n -2 1 0 1 ",
       "dim,birth,death\n0,-0.5,-1\n0,0,inf\n1,-1,-2\n2,-2,inf\n"},
      {"changes only", changes, "0.5 1\n0 -1\n", "\n 0 1 0 0 \n 0.5 2 0 0 \n 1 1 1 0 \n 2 1 0 1 ",
       "dim,birth,death\n0,0.5,1\n0,0,inf\n1,1,2\n2,2,inf\n"},
  };
  const Diagram<double> d = smallDiagram();
  for (const Case& c : cases) {
    EXPECT_EQ(intervalFileText(d, 0, c.form), c.dim0) << c.why;
    EXPECT_EQ(bettiFileText(d, c.form), c.betti) << c.why;
    EXPECT_EQ(csvText(d, c.form), c.csv) << c.why;
  }
}

// -1 as a birth: the default marker turns to inf, also when the run is a
// superlevel one whose shown births hold -1.
TEST(ResultForms, MinusOneBirthMakesTheMarkerInf) {
  Diagram<int> d;
  d.setTopDim(0);
  d.births = {-1, 1};
  d.addEssential(0, -1);
  d.finish();
  ResultForm f;
  EXPECT_EQ(intervalFileText(d, 0, f), "-1 inf\n");
  f.negated = true;  // shown births 1 and -1
  EXPECT_EQ(intervalFileText(d, 0, f), "1 inf\n");
  f.never = NeverDies::MinusOne;
  EXPECT_EQ(intervalFileText(d, 0, f), "1 -1\n");
}

TEST(ResultForms, DiphaDiagramReadsBack) {
  const Diagram<double> d = smallDiagram();
  ResultForm f;
  const std::string bytes = diphaDiagramBytes(d, f);
  ASSERT_EQ(bytes.size(), 24u + 4 * 24u);
  auto word = [&](std::size_t at) {
    std::uint64_t w = 0;
    for (int i = 7; i >= 0; --i) w = (w << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return w;
  };
  auto real = [&](std::size_t at) {
    const std::uint64_t w = word(at);
    double v;
    std::memcpy(&v, &w, sizeof v);
    return v;
  };
  EXPECT_EQ(word(0), 8067171840u);
  EXPECT_EQ(word(8), 2u);
  EXPECT_EQ(word(16), 4u);
  const double want[4][3] = {{0, 0.5, 1}, {0, 0, DBL_MAX}, {1, 1, 2}, {2, 2, DBL_MAX}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(static_cast<double>(word(24 + 24 * i)), want[i][0]) << i;
    EXPECT_EQ(real(32 + 24 * i), want[i][1]) << i;
    EXPECT_EQ(real(40 + 24 * i), want[i][2]) << i;
  }
  f.never = NeverDies::Inf;
  f.maxDim = 1;
  const std::string cut = diphaDiagramBytes(d, f);
  ASSERT_EQ(cut.size(), 24u + 3 * 24u);
  std::uint64_t w;
  std::memcpy(&w, cut.data() + 40 + 24, 8);
  double v;
  std::memcpy(&v, &w, 8);
  EXPECT_TRUE(std::isinf(v));
}

TEST(ResultForms, FileSets) {
  struct Case {
    ResultFormat format;
    BettiRows betti;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {ResultFormat::Text, BettiRows::Every, {"o_0.txt", "o_1.txt", "o_2.txt", "o_betti.txt"}},
      {ResultFormat::Text, BettiRows::None, {"o_0.txt", "o_1.txt", "o_2.txt"}},
      {ResultFormat::Csv, BettiRows::Changes, {"o.csv", "o_betti.txt"}},
      {ResultFormat::Dipha, BettiRows::None, {"o.diagram"}},
  };
  const Diagram<double> d = smallDiagram();
  for (const Case& c : cases) {
    reftest::ScratchDir dir;
    ResultForm f;
    f.format = c.format;
    f.betti = c.betti;
    std::vector<std::string> want;
    for (const std::string& n : c.names) want.push_back(dir.file(n));
    EXPECT_EQ(resultFileNames(d, dir.file("o"), f), want);
    ASSERT_TRUE(writeResultFiles(d, dir.file("o"), "", f).ok);
    for (const std::string& n : c.names) EXPECT_TRUE(dir.exists(n)) << n;
    EXPECT_FALSE(dir.exists(c.betti == BettiRows::None ? "o_betti.txt" : "o_3.txt"));
    if (c.format == ResultFormat::Csv) {
      EXPECT_EQ(dir.read("o.csv"), csvText(d, f));
    }
  }
}

// A taker that fails (a full disk) stops the text where it failed, whatever
// thread handed the pieces over: nothing is taken after it, the caller sees
// the taker's errno for its message, and what was taken is the text's start.
TEST(TextPieces, StopAtTheTakerThatFails) {
  const auto append = [](std::string& text, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) text += std::to_string(i) + "\n";
  };
  std::string whole;
  append(whole, 0, 300);
  struct Case {
    unsigned threads;
    int failAt;  // the put that fails, counted from 0 (one thread gathers the text into one); -1: none
  };
  const Case cases[] = {{1, 0}, {1, -1}, {2, 0}, {2, 5}, {4, 11}, {4, 40}, {4, -1}, {8, 3}};
  for (const Case& c : cases) {
    ThreadCountScope scope(c.threads, 1);
    std::string taken;
    int calls = 0;
    bool afterFailure = false;
    errno = 0;
    const bool ok = writeInPieces(
        300, append,
        [&](const std::string& piece) {
          afterFailure = afterFailure || (c.failAt >= 0 && calls > c.failAt);
          if (calls++ == c.failAt) {
            errno = ENOSPC;
            return false;
          }
          taken += piece;
          return true;
        },
        7);
    const std::string what = std::to_string(c.threads) + " threads, failing at " + std::to_string(c.failAt);
    EXPECT_FALSE(afterFailure) << what;
    EXPECT_EQ(whole.compare(0, taken.size(), taken), 0) << what;
    if (c.failAt < 0) {
      EXPECT_TRUE(ok) << what;
      EXPECT_EQ(taken, whole) << what;
    } else {
      EXPECT_FALSE(ok) << what;
      EXPECT_EQ(errno, ENOSPC) << what;
    }
  }
  ThreadCountScope scope(4, 1);
  EXPECT_THROW(writeInPieces(
                   300, append, [](const std::string&) -> bool { throw std::runtime_error("taker"); }, 7),
               std::runtime_error);
}
