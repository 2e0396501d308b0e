// How the text readers take what published and hand-made files hold: an
// infinite distance, a byte-order mark, a header line, a separator closing a
// row, coordinates near the ends of the double range, a full matrix that is
// symmetric only to rounding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

struct Accepted {
  const char* what;
  const char* type;
  std::string bytes;
  std::string intervals;            // standard output of a run into "-"
  const char* warns = nullptr;      // part of standard error, or nothing said at all
  std::vector<std::string> options = {};
};

const std::string kTwoPoints = "0 0 3\n0 0 inf\n";
const std::string kTriangle = "0 0 1\n0 0 2\n0 0 inf\n";  // distances 1, 2, 3

std::vector<Accepted> acceptedCases() {
  const std::string bom = "\xef\xbb\xbf";
  return {
      {"points: byte-order mark", "points", bom + "0,0\n3,0\n", kTwoPoints},
      {"points: header of names", "points", "x,y\n0,0\n3,0\n", kTwoPoints, "line 1"},
      {"points: header after a byte-order mark", "points", bom + "x y\n0 0\n3 0\n", kTwoPoints, "line 1"},
      {"points: trailing commas", "points", "0,0,\n3,0,\n", kTwoPoints},
      {"points: 1e200 apart", "points", "0\n1e200\n", "0 0 1e+200\n0 0 inf\n"},
      {"points: 3e200 and 4e200 apart", "points", "0 0\n3e200 4e200\n", "0 0 4.9999999999999995e+200\n0 0 inf\n"},
      {"points: 3e-170 apart", "points", "0\n3e-170\n", "0 0 3e-170\n0 0 inf\n"},
      {"points: 3e-170 and 4e-170 apart", "points", "0 0\n3e-170 4e-170\n", "0 0 5e-170\n0 0 inf\n"},
      {"lower-distance: trailing commas", "lower-distance", "\n1,\n2,3,\n", kTriangle},
      {"lower-distance: byte-order mark", "lower-distance", bom + "1\n2 3\n", kTriangle},
      {"distance: trailing commas", "distance", "0,1,2,\n1,0,3,\n2,3,0,\n", kTriangle},
      {"distance: byte-order mark", "distance", bom + "0 1 2\n1 0 3\n2 3 0\n", kTriangle},
      {"distance: symmetric to rounding", "distance", "0 1 2\n1.0000000000000004 0 3\n2 3 0\n",
       "0 0 1.0000000000000004\n0 0 2\n0 0 inf\n"},
      {"distance: diagonal zero to rounding", "distance", "0 1 2\n1 4e-16 3\n2 3 0\n", kTriangle},
      {"distance: lower triangle taken", "distance", "0 1 2\n1.00001 0 3\n2 3.5 0\n",
       "0 0 1.00001\n0 0 2\n0 0 inf\n", "differ by up to 0.5"},
      {"cubtop: byte-order mark", "cubtop", bom + "1 2 0 1\n", "0 0 inf\n"},
      {"scubtop: byte-order mark", "scubtop", bom + "2\n0 0 1\n1 1 2\n", "0 1 inf\n"},
      {"cubmov: byte-order mark", "cubmov", bom + "2\n0 0 1\n1 1 2\n", "0 1 inf\n"},
      {"nmfsimtop: byte-order mark", "nmfsimtop", bom + "1\n1 0 1 3\n", "0 3 inf\n"},
  };
}

}  // namespace

TEST(TextRules, PublishedFilesRead) {
  for (const Accepted& c : acceptedCases()) {
    SCOPED_TRACE(c.what);
    reftest::ScratchDir dir;
    dir.write("in.txt", c.bytes);
    std::vector<std::string> args = {c.type, "in.txt", "-"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const reftest::ProgramRun r = reftest::runProgram(dir, args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.intervals);
    args[2] = "o";  // progress to standard output, which is not captured
    const reftest::ProgramRun e = reftest::runProgramErr(dir, args);
    if (c.warns == nullptr) {
      EXPECT_EQ(e.out, "") << e.out;
    } else {
      EXPECT_NE(e.out.find(c.warns), std::string::npos) << e.out;
      EXPECT_EQ(e.out.find('\n'), e.out.size() - 1) << "one line: " << e.out;
    }
  }
}

// An infinite distance leaves the two points unjoined: the square whose
// diagonals are absent keeps its loop, in the files as on the screen, with
// or without a threshold.
TEST(TextRules, InfiniteDistanceIsNoEdge) {
  struct Case {
    const char* type;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"lower-distance", "1\ninf 1\n1 inf 1\n"},
      {"distance", "0 1 inf 1\n1 0 1 inf\ninf 1 0 1\n1 inf 1 0\n"},
  };
  for (const Case& c : cases)
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--threshold", "10"}}) {
      SCOPED_TRACE(std::string(c.type) + (extra.empty() ? "" : " with a threshold"));
      reftest::ScratchDir dir;
      dir.write("sq.txt", c.bytes);
      std::vector<std::string> args = {c.type, "sq.txt", "o"};
      args.insert(args.end(), extra.begin(), extra.end());
      EXPECT_EQ(reftest::runProgram(dir, args).status, 0);
      EXPECT_EQ(dir.read("o_1.txt"), "1 -1\n");
      EXPECT_EQ(dir.read("o_betti.txt").find("inf"), std::string::npos) << dir.read("o_betti.txt");
    }
}
