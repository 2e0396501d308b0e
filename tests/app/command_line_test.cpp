// The command line as a user meets it: help and version, options, standard
// input and output, and the statuses of the failures, by running the binary.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/statuses.h"
#include "base/memory_budget.h"
#include "support/run_program.h"

using reftest::ProgramRun;
using reftest::runCommand;
using reftest::runProgram;
using reftest::runProgramErr;
using reftest::ScratchDir;

namespace {

// The corners of a 3 by 4 rectangle, so the distances between points are 3 (twice), 4 (twice) and,
// for both diagonals, 5.
const char* const kRectangle = "x,y\n0,0\n3,0\n3,4\n0,4\n";
// Each line is dimension, birth, death. The two sides of length 3 each join two points, the first
// side of length 4 joins the two pairs, and one component lives on. The second side of length 4
// closes a loop at 4, which the diagonals fill at 5.
const char* const kRectangleLines = "0 0 3\n0 0 3\n0 0 4\n0 0 inf\n1 4 5\n";

}  // namespace

TEST(CommandLine, HelpAndVersion) {
  ScratchDir dir;
  for (const char* h : {"--help", "-h"}) {
    const ProgramRun r = runProgram(dir, {h});
    EXPECT_EQ(r.status, 0);
    for (const char* t : {"points", "lower-distance", "distance", "npy", "image", "cubtop", "timeser", "--dim",
                          "--threshold", "--vertices", "--version"})
      EXPECT_NE(r.out.find(t), std::string::npos) << t;
    // The spaces around each letter make the search match an engine's entry in the list; a bare
    // "a" or "e" would turn up inside ordinary words of the help text.
    for (const char* e : {"  a ", "  e ", "  s ", "  r ", "  c "}) EXPECT_NE(r.out.find(e), std::string::npos) << e;
  }
  // help wins over anything else on the line
  EXPECT_EQ(runProgram(dir, {"nosuchtype", "x", "--help"}).status, 0);
  const ProgramRun v = runProgram(dir, {"--version"});
  EXPECT_EQ(v.status, 0);
  // rfind limited to position 0 can match at the very start alone, so this is a prefix test that
  // leaves the version number open.
  EXPECT_EQ(v.out.rfind("morsehom ", 0), 0u) << v.out;
  for (const char* a : {"--help", "-h", "--version"}) {
    const ProgramRun p = runCommand(dir, MORSEHOM_PLOT_BIN, {a}, "2>/dev/null");
    EXPECT_EQ(p.status, 0) << a;
    EXPECT_NE(p.out.find("morsehom-plot"), std::string::npos) << a;
  }
}

TEST(CommandLine, BadOptionsAreUsageErrors) {
  // says is a piece of the expected message, not the whole line, so a row can leave out wording it
  // does not care about.
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"points", "p.csv", "--dim", "-1"}, "--dim takes a whole number"},
      {{"points", "p.csv", "--dim=x"}, "--dim takes a whole number"},
      {{"points", "p.csv", "--dim"}, "--dim needs a value"},
      {{"points", "p.csv", "--threshold", "x"}, "--threshold takes a number"},
      {{"points", "p.csv", "--threshold", "-0.5"}, "--threshold takes a distance"},
      {{"points", "p.csv", "--threshold", "nan"}, "--threshold takes a number"},
      {{"points", "p.csv", "--vertices"}, "input type points takes no option --vertices"},
      {{"scubtop", "p.csv", "--dim", "2"}, "input type scubtop takes no option --dim"},
      {{"cubmov", "p.csv", "--threshold", "1"}, "input type cubmov takes no option --threshold"},
      {{"points", "p.csv", "--superlevel"}, "input type points takes no option --superlevel"},
      {{"points", "p.csv", "--periodic"}, "input type points takes no option --periodic"},
      {{"npy", "p.csv", "--periodic=1,2"}, "--periodic takes a 0 or 1 per axis"},
      {{"npy", "p.csv", "--periodic", "2,0"}, "--periodic takes a 0 or 1 per axis"},  // a list, not an engine
      {{"npy", "p.csv", "--periodic", "--periodic=1,1"}, "--periodic is given twice"},
      {{"points", "p.csv", "--frobnicate"}, "unknown option --frobnicate"},
      {{"npy", "p.csv", "--vertices=yes"}, "--vertices takes no value"},
      // a repeat is refused, not "the last one wins"
      {{"points", "p.csv", "--dim", "1", "--dim=2"}, "--dim is given twice"},
      {{"points", "p.csv", "--threshold=1", "-", "--threshold", "1"}, "--threshold is given twice"},
      {{"npy", "p.csv", "--vertices", "--vertices"}, "--vertices is given twice"},
      // an unknown engine letter is refused before anything runs, for every type
      {{"cubtop", "p.csv", "out", "zzz"}, "unknown engine \"zzz\"; the engines are: a, e, s, r, c, a2"},
      {{"points", "p.csv", "out", "X"}, "unknown engine \"x\""},
      {{"debug", "p.csv", "3", "q"}, "unknown engine \"q\""},
      {{"points", "p.csv", "--threads", "0"}, "--threads takes a whole number from 1 to 1024"},
      {{"points", "p.csv", "--threads=-2"}, "--threads takes a whole number"},
      {{"points", "p.csv", "--threads", "2x"}, "--threads takes a whole number"},
      {{"points", "p.csv", "--threads", "1025"}, "--threads takes a whole number"},
      {{"points", "p.csv", "--threads", "99999999999999999999"}, "--threads takes a whole number"},
      {{"points", "p.csv", "--threads"}, "--threads needs a value"},
      {{"raw", "p.csv", "--shape", "4,4"}, "input type raw needs --shape and --dtype"},
      {{"raw", "p.csv", "--dtype", "uint8"}, "input type raw needs --shape and --dtype"},
      {{"raw", "p.csv", "--shape", "4,0", "--dtype", "uint8"}, "--shape takes 1 to 4 extents"},
      {{"raw", "p.csv", "--shape", "1,2,3,4,5", "--dtype", "uint8"}, "--shape takes 1 to 4 extents"},
      {{"raw", "p.csv", "--shape", "4,,4", "--dtype", "uint8"}, "--shape takes 1 to 4 extents"},
      {{"raw", "p.csv", "--shape", "4", "--dtype", "complex64"}, "--dtype takes uint8"},
      {{"raw", "p.csv", "--shape", "4", "--dtype", "uint8", "--byte-order", "middle"}, "--byte-order takes little or big"},
      {{"npy", "p.csv", "--byte-order", "big"}, "input type npy takes no option --byte-order"},
      {{"npy", "p.csv", "--quiet=1"}, "--quiet takes no value"},
      {{"points", "p.csv", "--betti", "some"}, "--betti takes every, changes or none"},
      {{"points", "p.csv", "--infinity", "0"}, "--infinity takes inf or -1"},
      {{"points", "p.csv", "--format=xml"}, "--format takes text, csv or dipha"},
      {{"bary", "p.csv", "--locations"}, "input type bary takes no option --locations"},
      {{"points", "p.csv", "output", "s", "--locations"}, "--locations takes the default engine a only"},
      {{"rips", "p.csv", "output", "e", "--locations"}, "--locations takes the default engine a only"},
      {{"cubmov", "p.csv", "output", "e", "--locations"}, "--locations takes the default engine a only"},
      {{"npy", "p.csv", "output", "e", "--locations"}, "--locations takes the default engine a only"},
      {{"rips", "p.csv", "-", "--cycles"}, "--cycles writes files: give an output name"},
      {{"nmfsimtop", "p.csv", "-", "--cycles"}, "--cycles writes files: give an output name"},
      {{"scubtop", "p.csv", "-", "--cycles", "2"}, "--cycles writes files: give an output name"},
      {{"npy", "p.csv", "-", "--cycles"}, "--cycles writes files: give an output name"},
      {{"npy", "p.csv", "--cycles=0"}, "--cycles takes a whole number of at least 1"},
      {{"npy", "p.csv", "--cycles=2x"}, "--cycles takes a whole number of at least 1"},
      {{"npy", "p.csv", "--cycles", "1", "--cycles"}, "--cycles is given twice"},
  };
  ScratchDir dir;
  // The input exists, so a refusal cannot be put down to a missing file. It holds text points even
  // for the npy and raw rows, whose expected messages are about the options and not about the
  // data.
  dir.write("p.csv", kRectangle);
  for (const Case& c : cases) {
    const ProgramRun r = runProgramErr(dir, c.args);
    EXPECT_EQ(r.status, 255) << c.says;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    // Exactly one newline shows that the error is a single line, with neither the long usage text
    // nor a second complaint behind it.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << "one line: " << r.out;
    // Rows without an output name would write under the default name "output" if the run went
    // ahead.
    EXPECT_FALSE(dir.exists("output_0.txt")) << c.says;
  }
}

// MORSEHOM_THREADS sets the default; --threads wins over it; a bad value is a
// usage error like a bad option.
TEST(CommandLine, ThreadsFromTheEnvironment) {
  ScratchDir dir;
  dir.write("p.csv", kRectangle);
  const std::string bin = MORSEHOM_BIN;
  // env sets the variable for the child alone, so the test's own environment stays as it was. The
  // order in the redirection counts: standard error first joins the captured stream, then standard
  // output is thrown away. The other way round, both would be lost.
  const auto bad = reftest::runCommand(dir, "/usr/bin/env", {"MORSEHOM_THREADS=lots", bin, "points", "p.csv"},
                                       "2>&1 >/dev/null");
  EXPECT_EQ(bad.status, 255);
  EXPECT_EQ(bad.out, "morsehom: MORSEHOM_THREADS takes a whole number from 1 to 1024, not \"lots\"\n");
  EXPECT_FALSE(dir.exists("output_0.txt"));
  const ProgramRun plain = runProgram(dir, {"points", "p.csv", "-"});
  // The number of threads must not show in the result: both counts have to give the plain run's
  // output byte for byte.
  for (const char* n : {"1", "3"}) {
    const auto r = reftest::runCommand(dir, "/usr/bin/env",
                                       {std::string("MORSEHOM_THREADS=") + n, bin, "points", "p.csv", "-"},
                                       "2>/dev/null");
    EXPECT_EQ(r.status, 0) << n;
    EXPECT_EQ(r.out, plain.out) << n;
  }
  // The variable holds the same bad value that ended in 255 above, yet this run succeeds: with
  // --threads on the line, "lots" is not an error.
  const auto both = reftest::runCommand(dir, "/usr/bin/env",
                                        {"MORSEHOM_THREADS=lots", bin, "points", "p.csv", "-", "--threads", "2"},
                                        "2>/dev/null");
  EXPECT_EQ(both.status, 0);
  EXPECT_EQ(both.out, plain.out);
}

TEST(CommandLine, OptionsAnywhereAndInEitherForm) {
  ScratchDir dir;
  dir.write("p.csv", kRectangle);
  // A threshold of 4.5 lets in the sides of 3 and 4, so the components merge as in the full run.
  // The loop born at 4 would still be there, but --dim=0 stops at dimension 0.
  const ProgramRun a = runProgram(dir, {"points", "--threshold", "4.5", "p.csv", "-", "--dim=0"});
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.out, "0 0 3\n0 0 3\n0 0 4\n0 0 inf\n");
  // At 3.5 just the two sides of length 3 come in. The four points become two pairs that do not
  // meet, hence two infinite intervals and no death at 4.
  const ProgramRun b = runProgram(dir, {"points", "p.csv", "-", "--threshold=3.5"});
  EXPECT_EQ(b.out, "0 0 3\n0 0 3\n0 0 inf\n0 0 inf\n");
}

TEST(CommandLine, StandardInputAndOutput) {
  ScratchDir dir;
  dir.write("p.csv", kRectangle);
  // "-" as output: the intervals alone on standard output, progress on standard error
  const ProgramRun out = runProgram(dir, {"points", "p.csv", "-"});
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.out, kRectangleLines);
  // runProgramErr returns standard error in its out field, so the progress text needs a run of its
  // own.
  const ProgramRun err = runProgramErr(dir, {"points", "p.csv", "-"});
  EXPECT_NE(err.out.find("Read 4 points"), std::string::npos) << err.out;
  // This file would appear if "-" were taken as an ordinary output name.
  EXPECT_FALSE(dir.exists("-_0.txt"));
  // "-" as input
  const ProgramRun in = runCommand(dir, "/bin/sh", {"-c", std::string("'") + MORSEHOM_BIN + "' points - - < p.csv"},
                                   "2>/dev/null");
  EXPECT_EQ(in.status, 0);
  EXPECT_EQ(in.out, kRectangleLines);
  // and result files from standard input
  const ProgramRun files =
      runCommand(dir, "/bin/sh", {"-c", std::string("'") + MORSEHOM_BIN + "' points - r e < p.csv"}, ">/dev/null 2>&1");
  EXPECT_EQ(files.status, 0);
  // A result file carries the dimension in its name, so its lines hold birth and death alone: "4
  // 5" here, where standard output has "1 4 5".
  EXPECT_EQ(dir.read("r_1.txt"), "4 5\n");
}

TEST(CommandLine, FailureStatuses) {
  ScratchDir dir;
  dir.write("p.csv", kRectangle);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  // The statuses tell the failures apart: 252 for the output, 254 for an input that cannot be
  // opened, 253 for bad contents. The last row shows that p.csv is bad data for the type distance,
  // so the same input with a missing folder ending in 252 instead proves that the output is tried
  // first.
  const std::vector<Case> cases = {
      {"missing folder", {"points", "p.csv", "nodir/out"}, 252, "nodir/out_betti.txt: No such file or directory"},
      {"folder is a regular file", {"points", "p.csv", "p.csv/out"}, 252, "p.csv/out_betti.txt: Not a directory"},
      {"folder the system refuses", {"points", "p.csv", "/proc/out"}, 252,
       "Unable to create output file /proc/out_betti.txt"},
      {"missing folder, tried before the input is read", {"distance", "p.csv", "nodir/out"}, 252,
       "nodir/out_betti.txt: No such file or directory"},
      {"missing input", {"points", "nofile.csv"}, 254, "Unable to Open File nofile.csv for reading!"},
      {"bad data", {"distance", "p.csv"}, 253, "exists but contains bogus data: line 1"},
  };
  for (const Case& c : cases) {
    const ProgramRun e = runProgramErr(dir, c.args);
    EXPECT_EQ(e.status, c.status) << c.what;
    EXPECT_NE(e.out.find(c.says), std::string::npos) << c.what << ": " << e.out;
    // The second run captures standard output: a run that failed must not announce that it is
    // done.
    const ProgramRun o = runProgram(dir, c.args);
    EXPECT_EQ(o.out.find("Done!!!"), std::string::npos) << c.what;
  }
  if (geteuid() != 0) {  // root writes into read-only folders
    // Mode 555 takes write permission off the folder, so a file cannot be created in it. ASSERT
    // ends the test if this setup fails, since the run after it would then prove nothing.
    ASSERT_EQ(system(("mkdir '" + dir.file("ro") + "' && chmod 555 '" + dir.file("ro") + "'").c_str()), 0);
    EXPECT_EQ(runProgram(dir, {"points", "p.csv", "ro/out"}).status, 252);
  }
  // a write error on standard output
  const ProgramRun full = runCommand(dir, MORSEHOM_BIN, {"points", "p.csv", "-"}, "2>&1 >/dev/full; echo \"status $?\"");
  // Writes to /dev/full fail for want of space. Standard output goes there, while standard error
  // was joined to the captured stream beforehand, so the message can still be read.
  EXPECT_NE(full.out.find("Unable to write to standard output: No space left on device"), std::string::npos)
      << full.out;
  // The shell returns the status of echo, its last command, so the program's own status is looked
  // for in the text that echo prints.
  EXPECT_NE(full.out.find("status 252"), std::string::npos) << full.out;
  // a budget set low
  // (a 4 x 5 array plans 180 bytes of values for a complex of 9 x 11 cells)
  const ProgramRun small = runCommand(
      dir, "/usr/bin/env",
      {"MORSEHOM_MEMORY_BUDGET=100", MORSEHOM_BIN, "npy", std::string(MORSEHOM_EXAMPLES) + "/npy_ring.npy", "o"},
      "2>&1 >/dev/null");
  EXPECT_EQ(small.status, 251);
  // The message counts cells, not bytes: with the edges and vertices around the squares, 4 by 5
  // squares make (2 * 4 + 1) * (2 * 5 + 1) = 99.
  EXPECT_NE(small.out.find("needs more memory than this machine has (99 cells)"), std::string::npos) << small.out;
  EXPECT_FALSE(dir.exists("o_0.txt"));
}

// A births column in a file read as nmfsimtop_static is read as the next
// record's dimension: here a simplex of 71 vertices, whose 2^71 - 1 cells
// leave 64 bits and are refused as more than the largest count. The file
// read as what it is (nmfsimtop) runs.
TEST(CommandLine, BirthsReadAsADimension) {
  ScratchDir dir;
  // The one edge joins (0, 0) and (1, 1) and is born at 70. Read without births, the record ends
  // before the 70, which then opens the next record as a dimension and asks for 71 vertices of two
  // coordinates, 142 numbers.
  std::string text = "2\n1  0 0  1 1  70\n";
  // Forty vertices of four numbers each, births included, make 160 numbers. That covers the 142
  // coordinates of the misread simplex, so its record is complete and its size is what stops the
  // run.
  for (int i = 2; i < 42; ++i)
    text += "0  " + std::to_string(i) + " " + std::to_string(1000 + i) + "  " + std::to_string(2000 + i) + "\n";
  dir.write("b.txt", text);
  const struct {
    const char* type;
    int status;
    const char* says;
  } cases[] = {
      {"nmfsimtop_static", 251, "needs more memory than this machine has (more than 18446744073709551615 cells)."},
      {"nmfsimtop", 0, "Done!!!"},
  };
  for (const auto& c : cases)
    for (const char* e : {"a", "r"}) {
      // Both streams are captured together because the refusal goes to standard error and
      // "Done!!!" to standard output.
      const ProgramRun r = runCommand(dir, MORSEHOM_BIN, {c.type, "b.txt", "o", e}, "2>&1");
      EXPECT_EQ(r.status, c.status) << c.type << " " << e << r.out;
      EXPECT_NE(r.out.find(c.says), std::string::npos) << c.type << " " << e << r.out;
    }
}

// The same in-process, with the budget lowered in the program itself.
TEST(CommandLine, BudgetExceededInProcess) {
  ScratchDir dir;
  dir.write("p.csv", kRectangle);
  const std::string in = dir.file("p.csv"), out = dir.file("o");
  // memoryBudgetCeiling() gives access to a value that outlives this test, so it is saved here and
  // put back after the run. Left at 100, it would also bind later runs in the same process.
  const std::uint64_t saved = morsehom::memoryBudgetCeiling();
  morsehom::memoryBudgetCeiling() = 100;
  std::ostringstream sink, errSink;
  // The streams write into local buffers during the run. Their own buffers must be back before
  // sink and errSink are destroyed, or later output would go through dangling pointers.
  std::streambuf* oldOut = std::cout.rdbuf(sink.rdbuf());
  std::streambuf* oldErr = std::cerr.rdbuf(errSink.rdbuf());
  // Laid out as main receives it, with the program name first, hence the count of 4. The pointers
  // borrow from in and out, which have to outlive the call.
  const char* argvPoints[] = {"morsehom", "points", in.c_str(), out.c_str()};
  const int status = morsehom::runMorsehom(4, argvPoints);
  std::cout.rdbuf(oldOut);
  std::cerr.rdbuf(oldErr);
  morsehom::memoryBudgetCeiling() = saved;
  // Called directly, the function returns the negative status itself. As an exit status just the
  // low eight bits remain, and -5 becomes 256 - 5 = 251, the value the tests on the binary expect.
  EXPECT_EQ(status, -5);
  EXPECT_NE(errSink.str().find("needs more memory than this machine has"), std::string::npos) << errSink.str();
  EXPECT_FALSE(dir.exists("o_0.txt"));
}

// What a run throws is its status and one line on standard error, never
// std::terminate's abort (134).
TEST(CommandLine, ThrownErrorsBecomeStatuses) {
  struct Case {
    std::function<int()> run;
    int status;
    const char* says;
  };
  // out_of_range and length_error both derive from logic_error, yet the first is expected as -6
  // and the second as -5, so length_error has to be told apart before the general case. The
  // lambdas that just throw spell out "-> int" because they have no return to deduce it from.
  const Case cases[] = {
      {[]() -> int { throw std::logic_error("a gradient path longer than the complex"); }, -6,
       "\nmorsehom: internal error: a gradient path longer than the complex\n"},
      {[]() -> int { throw std::out_of_range("map::at"); }, -6, "\nmorsehom: internal error: map::at\n"},
      {[]() -> int { throw morsehom::MemoryBudgetExceeded(42); }, -5,
       "\nThe complex needs more memory than this machine has (42 cells).\n"},
      {[]() -> int { throw std::length_error("vector"); }, -5, "\nThe complex needs more memory than this machine has.\n"},
      {[] { return 0; }, 0, ""},
  };
  for (const Case& c : cases) {
    std::ostringstream err;
    std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
    const int status = morsehom::withStatuses(c.run);
    // err lives for one pass of the loop, so cerr gets its old buffer back within the same pass.
    std::cerr.rdbuf(old);
    EXPECT_EQ(status, c.status) << c.says;
    // The whole text is compared, so the last row, which returns 0, must print nothing.
    EXPECT_EQ(err.str(), c.says);
  }
}

// The README's example of each new input type, on standard output (their
// result files are in the examples table of branches_test.cpp).
TEST(CommandLine, ReadmeExamples) {
  struct Case {
    std::vector<std::string> args;
    const char* lines;
  };
  const std::string ex = MORSEHOM_EXAMPLES;
  // The first three rows give one rectangle in three forms and must print the same lines. The loop
  // of the .npy ring stays open, while that of the image is filled at 200, with and without
  // --vertices.
  const Case cases[] = {
      {{"points", ex + "/points_rectangle.csv", "-"}, kRectangleLines},
      {{"lower-distance", ex + "/lower_distance_rectangle.txt", "-"}, kRectangleLines},
      {{"distance", ex + "/distance_rectangle.txt", "-"}, kRectangleLines},
      {{"npy", ex + "/npy_ring.npy", "-"}, "0 0.5 inf\n1 0.5 inf\n"},
      {{"image", ex + "/image_ring.pgm", "-"}, "0 10 inf\n1 10 200\n"},
      {{"image", ex + "/image_ring.pgm", "-", "--vertices"}, "0 10 inf\n1 10 200\n"},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    const ProgramRun r = runProgram(dir, c.args);
    EXPECT_EQ(r.status, 0) << c.args[1];
    EXPECT_EQ(r.out, c.lines) << c.args[1];
  }
}

// Every engine letter writes the same files on the new types.
TEST(CommandLine, EngineLettersAgreeOnTheNewTypes) {
  ScratchDir dir;
  const std::string ex = MORSEHOM_EXAMPLES;
  for (const char* type : {"points", "npy", "image"}) {
    // The comparison goes through std::string to compare characters; == between two const char*
    // would compare addresses.
    const std::string file = ex + (type == std::string("points") ? "/points_rectangle.csv"
                                   : type == std::string("npy") ? "/npy_ring.npy" : "/image_ring.pgm");
    std::string first;
    for (const char* e : {"a", "e", "s", "r", "c"}) {
      const std::string base = std::string(type) + e;
      ASSERT_EQ(runProgram(dir, {type, file, base, e}).status, 0) << type << " " << e;
      // The bars keep the three files apart in the joined text, so an interval that moved from one
      // dimension's file to the next still shows as a difference.
      const std::string all = dir.read(base + "_0.txt") + "|" + dir.read(base + "_1.txt") + "|" +
                              dir.read(base + "_betti.txt");
      // The first letter's files become the reference for the others. The joined text has two bars
      // even when the files are empty, so this happens once per type.
      if (first.empty()) first = all;
      EXPECT_EQ(all, first) << type << " " << e;
    }
  }
}

// --periodic and the locations name a .npy's axes as its shape does, in C
// and in Fortran order alike (a Fortran array's first axis is the grid's
// first, a C array's its last).
TEST(CommandLine, NpyAxesAreTheShapesInEitherOrder) {
  // Builds a .npy file in memory: six bytes of magic, two of version, two for the header's length,
  // then the header and the data. The caller must pass the data already in the order that the flag
  // declares.
  const auto npy = [](bool fortran, const std::string& data) {
    std::string dict = std::string("{'descr': '|u1', 'fortran_order': ") + (fortran ? "True" : "False") +
                       ", 'shape': (2, 3), }";
    while ((10 + dict.size() + 1) % 16 != 0) dict += ' ';
    // The padding has already counted this newline. The text is 58 characters with True and 59
    // with False, so it gets 11 or 10 spaces; with the newline both come to 70, and the data
    // starts at byte 80.
    dict += '\n';
    std::string out = "\x93NUMPY";
    out += '\x01';
    // Appended as a character, because a string literal holding a zero byte would append nothing.
    out += '\x00';
    // The length is stored low byte first. Its value of 70 fits the low byte, so the high byte is
    // a plain 0; a header of 256 characters or more would need a real one.
    out += static_cast<char>(dict.size());
    out += '\x00';
    return out + dict + data;
  };
  // [[0, 5, 1], [2, 3, 4]], row by row and column by column
  ScratchDir dir;
  // The explicit 6 is needed because the data starts with a zero byte, at which a plain literal
  // would end.
  dir.write("c.npy", npy(false, std::string("\x00\x05\x01\x02\x03\x04", 6)));
  dir.write("f.npy", npy(true, std::string("\x00\x02\x05\x03\x01\x04", 6)));
  const std::vector<std::vector<std::string>> options = {{"--locations"}, {"--periodic=1,0"}, {"--periodic=0,1"}};
  std::vector<std::string> c;
  for (const auto& o : options) {
    std::vector<std::string> written;
    for (const char* order : {"c", "f"}) {
      std::vector<std::string> args = {"npy", dir.file(std::string(order) + ".npy"), "-"};
      args.insert(args.end(), o.begin(), o.end());
      const ProgramRun r = runProgram(dir, args);
      EXPECT_EQ(r.status, 0) << order << " " << o[0];
      written.push_back(r.out);
    }
    // Both files hold the same array, so intervals and coordinates must agree whichever way the
    // bytes are laid out.
    EXPECT_EQ(written[0], written[1]) << o[0];
    c.push_back(written[0]);
  }
  // The 1 at row 0, column 2 starts a component of its own. It meets the older one, born with the
  // 0 at row 0, column 0, when the 3 at row 1, column 1 arrives, since squares that share a corner
  // are joined. Hence birth 1 at (0, 2) and death 3 at (1, 1); the infinite interval has a birth
  // location alone.
  EXPECT_EQ(c[0], "0 1 3 0 2 1 1\n0 0 inf 0 0\n");
  EXPECT_NE(c[1], c[2]);  // the two axes wrap to different answers: the order shows
}
