#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/run_program.h"

using reftest::runProgram;
using reftest::ScratchDir;

struct GridRowCase {
  const char* name;
  const char* type;
  std::string file;
  long topDim;  // the interval files written are 0 .. topDim
};

void PrintTo(const GridRowCase& c, std::ostream* os) { *os << c.name; }

class GridRows : public ::testing::TestWithParam<GridRowCase> {};

// One result for every engine: the fast path (default, "a") and the explicit
// letters write the same files byte for byte, also where the fast path hands
// the file to the explicit store (more than 4 axes, scattered cubes, real
// anchors in a movie).
TEST_P(GridRows, EveryLetterWritesTheSameFiles) {
  const GridRowCase c = GetParam();
  ScratchDir dir;
  dir.write("in.txt", c.file);
  std::vector<std::string> names;
  for (long k = 0; k <= c.topDim; ++k) names.push_back("_" + std::to_string(k) + ".txt");
  names.push_back("_betti.txt");
  const auto first = runProgram(dir, {c.type, "in.txt", "s", "s"});
  ASSERT_EQ(first.status, 0) << first.out;
  EXPECT_FALSE(dir.exists("s_" + std::to_string(c.topDim + 1) + ".txt")) << "a file above the top dimension";
  for (const char* e : {"a", "e", "r", "c"}) {
    const auto r = runProgram(dir, {c.type, "in.txt", e, e});
    ASSERT_EQ(r.status, 0) << e << r.out;
    for (const std::string& n : names) EXPECT_EQ(dir.read(e + n), dir.read("s" + n)) << e << n;
  }
  const auto fast = runProgram(dir, {c.type, "in.txt", "d"});
  for (const std::string& n : names) EXPECT_EQ(dir.read("d" + n), dir.read("s" + n)) << "default" << n;
  for (const char* t : {"1", "2", "4"}) {
    const auto r = runProgram(dir, {c.type, "in.txt", "t", "--threads", t});
    ASSERT_EQ(r.status, 0) << t << r.out;
    for (const std::string& n : names) EXPECT_EQ(dir.read("t" + n), dir.read("s" + n)) << t << " threads" << n;
  }
}

// Standard input is read once, a pipe never twice: through a pipe every
// letter writes the files the file given by name writes, at 1 and 4
// threads, where the grid path reads the file twice and where it hands the
// file to the explicit store after a first pass.
TEST_P(GridRows, APipeWritesTheFilesOfTheNamedFile) {
  const GridRowCase c = GetParam();
  ScratchDir dir;
  dir.write("in.txt", c.file);
  std::vector<std::string> names;
  for (long k = 0; k <= c.topDim; ++k) names.push_back("_" + std::to_string(k) + ".txt");
  names.push_back("_betti.txt");
  for (const char* e : {"a", "r"})
    for (const char* t : {"1", "4"}) {
      const auto named = runProgram(dir, {c.type, "in.txt", "n", e, "--threads", t});
      ASSERT_EQ(named.status, 0) << e << named.out;
      const std::string piped = std::string("cat in.txt | '") + MORSEHOM_BIN + "' " + c.type + " - p " + e +
                                " --threads " + t;
      const auto r = reftest::runCommand(dir, "/bin/sh", {"-c", piped}, "2>&1");
      ASSERT_EQ(r.status, 0) << e << " " << t << " threads: " << r.out;
      for (const std::string& n : names) EXPECT_EQ(dir.read("p" + n), dir.read("n" + n)) << e << " " << t << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, GridRows,
    ::testing::Values(
        GridRowCase{"cubtop_zero_and_absent", "cubtop", "2\n4 3\n0 1 -1 2\n3 -1 -1 0\n2 2 5 1\n", 2},
        GridRowCase{"cubtop_negative_births", "cubtop", "3\n2 2 2\n-3 -1 4 0 -2 7 1 1\n", 3},
        GridRowCase{"cubtop_five_axes", "cubtop", "5\n2 1 2 1 2\n1 2 3 4 5 6 7 8\n", 5},
        GridRowCase{"cubtop_all_absent", "cubtop", "2\n2 2\n-1 -1 -1 -1\n", 0},
        GridRowCase{"cubtop_short_births", "cubtop", "2\n3 3\n4 3 2 1 x 1 1\n", 2},
        GridRowCase{"scubtop_ring", "scubtop", "2\n0 0 1\n1 0 2\n2 0 1\n0 1 3\n2 1 1\n0 2 1\n1 2 1\n2 2 4\n", 2},
        GridRowCase{"scubtop_scattered", "scubtop", "2\n0 0 1\n1000 1000 2\n-500 7 3\n", 2},
        GridRowCase{"scubtop_four_axes", "scubtop", "4\n0 0 0 0 1\n1 0 0 0 2\n1 1 0 0 1\n0 1 1 1 3\n", 4},
        GridRowCase{"cubmov_frames", "cubmov", "2\n0 0 1\n1 0 1\n1 1 2\n0 1 2\n0 2 3\n2 2 3\n", 2},
        GridRowCase{"cubmov_real_anchors", "cubmov", "2\n0.5 0 1\n1.5 0 2\n", 2},
        GridRowCase{"scubtop_five_axes", "scubtop", "5\n0 0 0 0 0 1\n1 0 0 0 0 2\n1 1 0 0 1 1\n", 5},
        GridRowCase{"scubtop_boxes_apart", "scubtop",
                    "2\n0 0 1\n1 0 2\n0 1 1\n1 1 3\n500 500 2\n501 500 1\n500 501 4\n-300 40 1\n", 2},
        GridRowCase{"cubmov_five_axes", "cubmov", "5\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 1 2\n", 5},
        GridRowCase{"cubmov_frames_apart", "cubmov", "2\n0 0 1\n1 0 1\n900 0 2\n900 1 2\n", 2}),
    [](const ::testing::TestParamInfo<GridRowCase>& i) { return std::string(i.param.name); });

// A grid whose births stop early is read as far as it goes, with a warning
// on standard error saying how far and what stopped it.
TEST(GridRows, ShortBirthsWarnOnStandardError) {
  ScratchDir dir;
  dir.write("in.txt", "2\n3 3\n4 3 2 1 x 1 1\n");
  for (const char* e : {"a", "s"}) {
    const auto r = reftest::runProgramErr(dir, {"cubtop", "in.txt", "o", e});
    EXPECT_NE(r.out.find("Read 4 births of 9; reading stopped at \"x\", the rest of the grid is absent."),
              std::string::npos)
        << e << r.out;
  }
}

// A grid too large for memory: the out-of-memory status and one line. The
// births are what costs (a header alone commits nothing), so they pass a
// lowered budget.
TEST(GridRows, AGridTooLargeForMemoryIsRefused) {
  ScratchDir dir;
  std::string births = "3\n100000 100000 100000\n";
  for (int i = 0; i < 20000; ++i) births += "1 ";
  dir.write("in.txt", births);
  setenv("MORSEHOM_MEMORY_BUDGET", "65536", 1);
  const auto r = reftest::runProgramErr(dir, {"cubtop", "in.txt", "o"});
  unsetenv("MORSEHOM_MEMORY_BUDGET");
  EXPECT_EQ(r.status, 251);
  EXPECT_NE(r.out.find("needs more memory than this machine has"), std::string::npos) << r.out;
}

// A film that comes frame by frame is read a window of frames at a time: it
// runs in a budget the whole grid of its frames does not fit, and writes the
// files the whole grid writes.
TEST(GridRows, AFilmRunsInTheMemoryOfAFewFrames) {
  ScratchDir dir;
  std::string film = "3\n";
  for (int t = 1; t <= 600; ++t)
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x)
        if ((x * 7 + y * 3 + t) % 11 != 0)
          film += std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(t) + " " + std::to_string(t) + "\n";
  dir.write("film.txt", film);
  const auto whole = runProgram(dir, {"scubtop", "film.txt", "whole"});
  ASSERT_EQ(whole.status, 0) << whole.out;
  setenv("MORSEHOM_MEMORY_BUDGET", "4194304", 1);
  const auto inBudget = runProgram(dir, {"cubmov", "film.txt", "film"});
  const auto wholeInBudget = runProgram(dir, {"scubtop", "film.txt", "refused"});
  unsetenv("MORSEHOM_MEMORY_BUDGET");
  EXPECT_EQ(wholeInBudget.status, 251) << "the whole grid fits: the budget shows nothing";
  ASSERT_EQ(inBudget.status, 0) << inBudget.out;
  for (const char* n : {"_0.txt", "_1.txt", "_2.txt", "_3.txt", "_betti.txt"})
    EXPECT_EQ(dir.read(std::string("film") + n), dir.read(std::string("whole") + n)) << n;
}

// Inputs of several of the blocks a pipe is kept in: the grid's two passes,
// the film's window of frames and a dense grid (whose header alone is kept)
// read through a pipe write the files of the file given by name.
TEST(GridRows, APipeOfSeveralBlocks) {
  std::string sparse = "2\n", film = "2\n", dense = "2\n700 900\n";
  for (int y = 0; y < 500; ++y)
    for (int x = 0; x < 400; ++x)
      sparse += std::to_string(x) + " " + std::to_string(y) + " " + std::to_string((x * 31 + y * 17) % 97) + "\n";
  for (int t = 0; t < 300; ++t)
    for (int x = 0; x < 600; ++x)
      if ((x * 13 + t * 7) % 5 != 0)
        film += std::to_string(x) + " " + std::to_string(t) + " " + std::to_string(t) + "\n";
  for (long i = 0; i < 700 * 900; ++i) dense += std::to_string((i * 7919) % 89) + " ";
  const struct {
    const char* type;
    const std::string& file;
  } cases[] = {{"scubtop", sparse}, {"cubmov", film}, {"cubtop", dense}};
  for (const auto& c : cases) {
    ScratchDir dir;
    dir.write("in.txt", c.file);
    ASSERT_GT(c.file.size(), std::size_t(3) << 19) << c.type;
    const auto named = runProgram(dir, {c.type, "in.txt", "n"});
    ASSERT_EQ(named.status, 0) << c.type;
    const auto r = reftest::runCommand(
        dir, "/bin/sh", {"-c", std::string("cat in.txt | '") + MORSEHOM_BIN + "' " + c.type + " - p"}, "2>&1");
    ASSERT_EQ(r.status, 0) << c.type << r.out;
    for (const char* n : {"_0.txt", "_1.txt", "_2.txt", "_betti.txt"})
      EXPECT_EQ(dir.read(std::string("p") + n), dir.read(std::string("n") + n)) << c.type << n;
  }
}
