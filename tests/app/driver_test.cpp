/*
 * Runs the built program in a scratch folder for each test and checks its exit status, its
 * messages and the files it leaves. One part gives it wrong arguments or inputs: a parameterized
 * suite compares the whole of standard error, and a separate test covers unknown types. The other
 * part sends small cubical grids through the engines and reads back the result files. A run
 * captures one stream, standard output with runProgram or standard error with runProgramErr, so
 * tests that need both run the same command twice.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/run_program.h"

using reftest::runProgram;
using reftest::ScratchDir;

namespace {

const char* const kUsage =
    "\nIncorrect number of arguments!"
    "\nUsage: <Program Name> <Input Type> <Input Filename> (optional)<Output Filename> "
    "(optional)<Engine>\n"
    "Where: \n  1. The acceptable <Input Type> is SimTop, CubTop, Rips, etc... \n"
    "  2. If <Output Filename> is unspecified, \"output\" will be used with suffixes.\n"
    "  3. The legal <engine> values are R, C and A for reduction, coreduction and alternation.\n"
    "Run morsehom --help for the input types and options.\n";

// A 3 by 3 grid with the middle square absent (-1), the last one born at 2 and the others at 1. A
// full grid would have 7 * 7 = 49 squares, edges and vertices; without the middle square 48 are
// left, the count that the progress lines show.
const char* const kHollowSquare = "2\n3 3\n1 1 1\n1 -1 1\n1 1 2\n";

}  // namespace

struct ArgCase {
  const char* why;
  std::vector<std::string> args;
  int status;
  std::string err;  // the whole of standard error
};

// Errors go to standard error, nothing to standard output.
class DriverStatus : public ::testing::TestWithParam<ArgCase> {};

TEST_P(DriverStatus, MessageAndExitStatus) {
  const ArgCase& c = GetParam();
  ScratchDir dir;
  dir.write("grid.txt", kHollowSquare);
  dir.write("bogus.txt", "0\n");
  const auto e = reftest::runProgramErr(dir, c.args);
  EXPECT_EQ(e.status, c.status) << c.why;
  EXPECT_EQ(e.out, c.err) << c.why;
  const auto o = runProgram(dir, c.args);
  EXPECT_EQ(o.out, "") << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Driver, DriverStatus,
    ::testing::Values(
        ArgCase{"one argument", {"simtop"}, 255, kUsage},
        ArgCase{"five arguments", {"cubtop", "grid.txt", "o", "a", "x"}, 255, kUsage},
        ArgCase{"missing file", {"cubtop", "nofile.txt"}, 254, "\nUnable to Open File nofile.txt for reading!\n"},
        ArgCase{"bad header", {"cubtop", "bogus.txt"}, 253, "\nFile bogus.txt exists but contains bogus data\n"}));

TEST(DriverArguments, UnknownTypeListsTheTypes) {
  ScratchDir dir;
  dir.write("grid.txt", kHollowSquare);
  // The file named below does not exist, so a run that opened it before looking at the type would
  // end in 254.
  for (const char* type : {"cubtpo", "NoSuchType"}) {
    const auto e = reftest::runProgramErr(dir, {type, "nofile.txt"});
    EXPECT_EQ(e.status, 255) << "checked before the file is opened";
    EXPECT_EQ(std::count(e.out.begin(), e.out.end(), '\n'), 1) << e.out;
    EXPECT_NE(e.out.find("unknown input type"), std::string::npos) << e.out;
    for (const char* t : {"points", "lower-distance", "distance", "npy", "image", "cubtop", "ricci", "debug"})
      EXPECT_NE(e.out.find(t), std::string::npos) << t << " in " << e.out;
  }
}

TEST(DriverRun, TypicalRunWithoutReduction) {
  ScratchDir dir;
  dir.write("grid.txt", kHollowSquare);
  const auto r = runProgram(dir, {"cubtop", "grid.txt", "out", "s"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "\nRead 8 birth times from Input File"
            "\nWritten to Cell Complex! Complex stored with 48 cells!"
            "\nComputing Persistence Intervals!"
            "\nLinearly ordered 48 cells..."
            "\n\nDone!!! Please consult [out*.txt] for results.\n\n");
  EXPECT_EQ(dir.read("out_0.txt"), "1 -1\n");
  // The loop exists at 1, before the corner square born at 2: the two squares beside that corner
  // share a vertex, which closes the ring. The -1 stands for a class that does not die.
  EXPECT_EQ(dir.read("out_1.txt"), "1 -1\n");
  EXPECT_EQ(dir.read("out_2.txt"), "");
  // Each row is a birth time followed by the number of classes in dimensions 0, 1 and 2.
  EXPECT_EQ(dir.read("out_betti.txt"), "\n 1 1 1 0 \n 2 1 1 0 ");
}

TEST(DriverRun, DefaultOutputNameAndFoldedArguments) {
  ScratchDir dir;
  dir.write("grid.txt", kHollowSquare);
  const auto r = runProgram(dir, {"CubTop", "grid.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.read("output_1.txt"), "1 -1\n");
  EXPECT_TRUE(dir.exists("output_betti.txt"));
}

TEST(DriverRun, EveryEngineLetterWritesTheSameIntervals) {
  ScratchDir dir;
  // Twelve squares around an absent 2 by 2 middle. The ring closes at 3 without waiting for the 4
  // in the corner, whose two neighbours, born at 3, meet at a vertex.
  dir.write("grid.txt", "2\n4 4\n1 1 2 2\n1 -1 -1 3\n2 -1 -1 3\n2 3 3 4\n");
  for (const char* e : {"s", "a", "A", "r", "R", "c", "e", "a2"}) {
    const auto r = runProgram(dir, {"cubtop", "grid.txt", std::string("e") + e, e});
    ASSERT_EQ(r.status, 0) << e;
    EXPECT_EQ(dir.read(std::string("e") + e + "_0.txt"), "1 -1\n") << e;
    EXPECT_EQ(dir.read(std::string("e") + e + "_1.txt"), "3 -1\n") << e;
  }
}

TEST(DriverRun, ProgressLinesOfTheEngines) {
  ScratchDir dir;
  dir.write("grid.txt", kHollowSquare);
  const auto e = runProgram(dir, {"cubtop", "grid.txt", "o", "e"});
  // The number of cells left after the arrow is not checked, just the 48 the engine starts from.
  EXPECT_NE(e.out.find(" \n+++coreductions:  48 --> "), std::string::npos) << e.out;
  // the grid fast path: one line per stage, no pass counts
  const auto a = runProgram(dir, {"cubtop", "grid.txt", "o", "a"});
  EXPECT_NE(a.out.find("\nGradient: "), std::string::npos) << a.out;
  EXPECT_EQ(a.out.find("+++"), std::string::npos) << a.out;
  const auto r = runProgram(dir, {"cubtop", "grid.txt", "o", "r"});
  EXPECT_NE(r.out.find("\n+++reductions:   48 -> "), std::string::npos) << r.out;
  const auto c = runProgram(dir, {"cubtop", "grid.txt", "o", "c"});
  EXPECT_NE(c.out.find("\n+++coreductions: 48 -> "), std::string::npos) << c.out;
}

TEST(DriverRun, EmptyGridEndsNormally) {
  ScratchDir dir;
  // With each square absent the complex has no cells; that is a normal result with empty files,
  // not an error.
  dir.write("grid.txt", "2\n2 2\n-1 -1 -1 -1\n");
  for (const char* e : {"a", "r", "c", "s"}) {
    const auto r = runProgram(dir, {"cubtop", "grid.txt", "o", e});
    EXPECT_EQ(r.status, 0) << e;
    EXPECT_EQ(dir.read("o_0.txt"), "") << e;
    EXPECT_EQ(dir.read("o_betti.txt"), "") << e;
  }
}

TEST(DriverRun, UnwritableResultFileFailsWithoutDone) {
  ScratchDir dir;
  dir.write("grid.txt", kHollowSquare);
  const auto r = runProgram(dir, {"cubtop", "grid.txt", "nodir/out", "s"});
  EXPECT_EQ(r.status, 252);
  EXPECT_EQ(r.out.find("Done!!!"), std::string::npos) << r.out;
  const auto e = reftest::runProgramErr(dir, {"cubtop", "grid.txt", "nodir/out", "s"});
  EXPECT_NE(e.out.find("Unable to create output file nodir/out_betti.txt: No such file or directory"),
            std::string::npos)
      << e.out;
}

TEST(DriverRun, ResultFilesNeverReplaceTheInput) {
  ScratchDir dir;
  dir.write("grid_0.txt", kHollowSquare);
  // The output name "grid" would make the file of dimension 0 grid_0.txt, the input itself. The
  // missing betti file shows that the run stops before leaving a partial set of results.
  const auto r = runProgram(dir, {"cubtop", "grid_0.txt", "grid", "s"});
  EXPECT_EQ(r.status, 252);
  EXPECT_EQ(dir.read("grid_0.txt"), kHollowSquare);
  EXPECT_FALSE(dir.exists("grid_betti.txt"));
}

