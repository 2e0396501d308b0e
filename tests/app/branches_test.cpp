#include <gtest/gtest.h>

#include <string>

#include "support/run_program.h"

using reftest::runProgram;
using reftest::ScratchDir;

namespace {
const char* const kSquareCycle = "2\n1  0 0  1 0\n1  1 0  1 1\n1  1 1  0 1\n1  0 1  0 0\n";
}

TEST(BaryBranch, WritesOneLineBreakNamedAfterTheInput) {
  ScratchDir dir;
  dir.write("shape.dat", kSquareCycle);
  const auto r = runProgram(dir, {"bary", "shape.dat", "ignored", "a2"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.read("shape_bmat.txt"), "\n");
  EXPECT_EQ(r.out.rfind("\n\n******* Unreduced size of original: 8", 0), 0u) << r.out;
  EXPECT_FALSE(dir.exists("ignored_0.txt")) << "no intervals are written";
}

TEST(BaryBranch, NamesWithoutADotOrWithADottedDirectory) {
  ScratchDir dir;
  dir.write("shape", kSquareCycle);
  EXPECT_EQ(runProgram(dir, {"bary", "shape"}).status, 0);
  EXPECT_EQ(dir.read("shape_bmat.txt"), "\n");
  std::system(("mkdir -p '" + dir.file("my.dir") + "'").c_str());
  dir.write("my.dir/cloud.txt", kSquareCycle);
  EXPECT_EQ(runProgram(dir, {"bary", "my.dir/cloud.txt"}).status, 0);
  EXPECT_EQ(dir.read("my.dir/cloud_bmat.txt"), "\n") << "the dot of the file name counts";
}

TEST(BaryBranch, AFailedReadGoesIntoTheMatrixFile) {
  ScratchDir dir;
  dir.write("bad.txt", "0\n");
  const auto r = runProgram(dir, {"bary", "bad.txt"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(dir.read("bad_bmat.txt"), "\n File Error! \n");
  EXPECT_EQ(r.out, "");
}

TEST(RicciBranch, RealBirthsReachTheResultFiles) {
  ScratchDir dir;
  dir.write("tets.txt", "3\n1 2 3 4\n");
  dir.write("edges.txt", "1 2 1.25\n1 3 2.5\n1 4 3\n2 3 4\n2 4 5\n3 4 6\n");
  const auto r = runProgram(dir, {"ricci", "tets.txt", "edges.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind(" trying to open: edges.txt", 0), 0u) << r.out;
  EXPECT_EQ(dir.read("edges.txt_0.txt"), "1.25 -1\n");
  EXPECT_EQ(dir.read("edges.txt_betti.txt").substr(0, 9), "\n 1.25 1 ");
  EXPECT_EQ(r.out.find("Done!!!"), std::string::npos);
}

TEST(RicciBranch, AnUnreadableEdgeFileWritesNothing) {
  ScratchDir dir;
  dir.write("tets.txt", "3\n1 2 3 4\n");
  const auto r = runProgram(dir, {"ricci", "tets.txt", "missing.txt"});
  EXPECT_EQ(r.status, 253);
  EXPECT_NE(r.out.find("\n unable to read edge file"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n error: unable to read edge birth file!"), std::string::npos) << r.out;
  EXPECT_FALSE(dir.exists("missing.txt_0.txt"));
  EXPECT_FALSE(dir.exists("missing.txt_betti.txt"));
}

TEST(RicciBranch, WithoutAnEdgeFileArgument) {
  ScratchDir dir;
  dir.write("tets.txt", "3\n1 2 3 4\n");
  const auto r = reftest::runProgramErr(dir, {"ricci", "tets.txt"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out.rfind("\nThe ricci input type needs the edge-birth file", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\nIncorrect number of arguments!"), std::string::npos);
}

TEST(DebugBranch, ResultFilesAreNamedAfterTheEngineLetter) {
  ScratchDir dir;
  dir.write("any.txt", "");
  const auto r = runProgram(dir, {"debug", "any.txt", "3", "R"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(dir.exists("r_0.txt"));
  EXPECT_TRUE(dir.exists("r_betti.txt"));
  EXPECT_TRUE(dir.exists("complex.txt"));
  const std::string log = dir.read("edgeloc.txt");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST(DebugBranch, WithoutACountTheExperimentIsEmpty) {
  ScratchDir dir;
  dir.write("any.txt", "");
  EXPECT_EQ(runProgram(dir, {"debug", "any.txt"}).status, 0);
  EXPECT_EQ(dir.read("edgeloc.txt"), "");
  EXPECT_EQ(dir.read("a_0.txt"), "");
  EXPECT_EQ(runProgram(dir, {"debug", "nofile.txt"}).status, 254);
}

TEST(MovieBranch, EchoesTheBettiTable) {
  ScratchDir dir;
  dir.write("movie.txt", "2\n0 0 1\n1 0 1\n1 1 2\n0 1 2\n");
  const auto r = runProgram(dir, {"cubmov", "movie.txt", "m"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("\n Read 4 top dimensional cubes from file!", 0), 0u) << r.out;
  const std::string betti = dir.read("m_betti.txt");
  EXPECT_NE(r.out.find(betti + "\n\nDone!!! Please consult [m*.txt] for results.\n\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(dir.read("m_0.txt"), "1 -1\n");
}

TEST(RipsDrop, ASquareWithoutDiagonalsKeepsItsCycleWithEveryEngine) {
  ScratchDir dir;
  dir.write("sq.txt", "2\n0 0 0.6 1\n1 0 0.6 1\n1 1 0.6 1\n0 1 0.6 1\n");
  for (const char* e : {"s", "a", "r", "c"}) {
    const auto r = runProgram(dir, {"rips", "sq.txt", "o", e});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("o_1.txt"), "1 -1\n") << "engine " << e;
  }
}

TEST(RipsDrop, ANeverDyingClassOfTheCapDimensionIsLeftOut) {
  // four pairwise touching balls in space, capped at dimension 2: the hollow
  // tetrahedron's void is an artefact of the cap
  ScratchDir dir;
  dir.write("t.txt", "3\n1 1 0 2\n0 0 0 1\n1 0 0 1\n0 1 0 1\n0 0 1 1\n");
  for (const char* e : {"s", "a", "r", "c"}) {
    const auto r = runProgram(dir, {"brips_capped", "t.txt", "o", e});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(dir.read("o_0.txt"), "1 -1\n") << "engine " << e;
    EXPECT_EQ(dir.read("o_2.txt"), "") << "engine " << e;
  }
}

struct LiveType {
  const char* type;
  const char* example;
};

class ExampleFiles : public ::testing::TestWithParam<LiveType> {};

TEST_P(ExampleFiles, RunToTheEnd) {
  ScratchDir dir;
  const auto r = runProgram(dir, {GetParam().type, std::string(MORSEHOM_EXAMPLES) + "/" + GetParam().example, "o"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(dir.exists("o_0.txt")) << r.out;
  EXPECT_NE(r.out.find("\n\nDone!!! Please consult [o*.txt] for results.\n\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ExampleFiles,
    ::testing::Values(LiveType{"cubtop", "cubtop_annulus.txt"}, LiveType{"scubtop", "scubtop_squares.txt"},
                      LiveType{"cubmov", "cubmov_frames.txt"}, LiveType{"simtop", "simtop_triangles.txt"},
                      LiveType{"simtop_static", "simtop_static_triangles.txt"},
                      LiveType{"nmfsimtop", "nmfsimtop_mixed.txt"},
                      LiveType{"nmfsimtop_static", "nmfsimtop_static_mixed.txt"},
                      LiveType{"nmfsimtop_capped", "nmfsimtop_capped_tetra.txt"},
                      LiveType{"nmfsimtop_static_capped", "nmfsimtop_static_capped_tetra.txt"},
                      LiveType{"rips", "rips_square.txt"}, LiveType{"brips", "brips_points.txt"},
                      LiveType{"brips_capped", "brips_capped_points.txt"},
                      LiveType{"brips2", "brips_comrad_points.txt"},
                      LiveType{"brips_comrad", "brips_comrad_points.txt"},
                      LiveType{"brips_comrad_capped", "brips_comrad_points.txt"},
                      LiveType{"brips_capped_comrad", "brips_comrad_points.txt"},
                      LiveType{"brips_witness", "brips_witness_points.txt"},
                      LiveType{"distmat", "distmat_3.txt"}, LiveType{"corrmat", "corrmat_4.txt"},
                      LiveType{"timeser", "timeser_wave.txt"}));
