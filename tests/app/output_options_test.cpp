// What a run writes under --betti, --infinity, --format, --dim and the
// cubical limits, by running the binary: hand-checked answers on a small
// grid, the same files from every engine letter, the same intervals from
// the grid as cubtop and as .npy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "formats/format_files.h"
#include "support/run_program.h"

using reftest::ProgramRun;
using reftest::runProgram;
using reftest::ScratchDir;

namespace {

// A 3 x 3 grid of zeros around a 9: a ring that the centre fills.
const char* const kRing = "2\n3 3\n0 0 0\n0 9 0\n0 0 0\n";
const std::vector<double> kRingValues = {0, 0, 0, 0, 9, 0, 0, 0, 0};

std::map<std::string, std::string> filesOf(const ScratchDir& dir, const std::string& base) {
  std::map<std::string, std::string> files;
  for (const char* s : {"_0.txt", "_1.txt", "_2.txt", "_3.txt", "_betti.txt", ".csv", ".diagram"})
    if (dir.exists(base + s)) files[s] = dir.read(base + s);
  return files;
}

}  // namespace

TEST(OutputOptions, CubicalLimitsOnEveryEngine) {
  struct Case {
    std::vector<std::string> options;
    std::map<std::string, std::string> files;
  };
  const Case cases[] = {
      {{}, {{"_0.txt", "0 -1\n"}, {"_1.txt", "0 9\n"}, {"_2.txt", ""}, {"_betti.txt", "\n 0 1 1 0 \n 9 1 0 0 "}}},
      {{"--superlevel"}, {{"_0.txt", "9 -1\n"}, {"_1.txt", ""}, {"_2.txt", ""}, {"_betti.txt", "\n 9 1 0 0 \n 0 1 0 0 "}}},
      {{"--threshold", "5"}, {{"_0.txt", "0 -1\n"}, {"_1.txt", "0 -1\n"}, {"_2.txt", ""}, {"_betti.txt", "\n 0 1 1 0 "}}},
      {{"--superlevel", "--threshold=5"}, {{"_0.txt", "9 -1\n"}, {"_1.txt", ""}, {"_2.txt", ""}, {"_betti.txt", "\n 9 1 0 0 "}}},
      {{"--dim", "0", "--betti", "changes"}, {{"_0.txt", "0 -1\n"}, {"_betti.txt", "\n 0 1 "}}},
      {{"--dim", "1", "--betti", "none", "--infinity", "inf"}, {{"_0.txt", "0 inf\n"}, {"_1.txt", "0 9\n"}}},
      {{"--format", "csv", "--betti", "none"}, {{".csv", "dim,birth,death\n0,0,inf\n1,0,9\n"}}},
      // a torus with a hole the centre fills; a cylinder (the file's first axis wrapped)
      {{"--periodic"}, {{"_0.txt", "0 -1\n"}, {"_1.txt", "0 -1\n0 -1\n"}, {"_2.txt", "9 -1\n"},
                        {"_betti.txt", "\n 0 1 2 0 \n 9 1 2 1 "}}},
      {{"--periodic", "1,0"}, {{"_0.txt", "0 -1\n"}, {"_1.txt", "0 9\n0 -1\n"}, {"_2.txt", ""},
                               {"_betti.txt", "\n 0 1 2 0 \n 9 1 1 0 "}}},
  };
  for (const Case& c : cases)
    for (const char* engine : {"a", "e", "s", "r", "c"}) {
      ScratchDir dir;
      dir.write("ring.txt", kRing);
      std::vector<std::string> args = {"cubtop", "ring.txt", std::string("o") + engine, engine};
      args.insert(args.end(), c.options.begin(), c.options.end());
      const ProgramRun r = runProgram(dir, args);
      std::string what = engine;
      for (const std::string& o : c.options) what += " " + o;
      ASSERT_EQ(r.status, 0) << what << "\n" << r.out;
      EXPECT_EQ(filesOf(dir, std::string("o") + engine), c.files) << what;
    }
}

// The field's formats write inf and the Betti rows that change; asked for
// -1 and every row, the .npy of the same values writes cubtop's bytes.
TEST(OutputOptions, NpyDefaultsAndCubtopBytes) {
  for (const std::vector<std::string>& limits : std::vector<std::vector<std::string>>{{}, {"--superlevel"}, {"--threshold", "5"}}) {
    ScratchDir dir;
    dir.write("ring.txt", kRing);
    dir.write("ring.npy", fmttest::npyFile("<f8", {3, 3}, false, kRingValues));
    std::vector<std::string> cub = {"cubtop", "ring.txt", "c"}, npy = {"npy", "ring.npy", "n", "--infinity", "-1", "--betti", "every"};
    cub.insert(cub.end(), limits.begin(), limits.end());
    npy.insert(npy.end(), limits.begin(), limits.end());
    ASSERT_EQ(runProgram(dir, cub).status, 0);
    ASSERT_EQ(runProgram(dir, npy).status, 0);
    EXPECT_EQ(filesOf(dir, "n"), filesOf(dir, "c")) << (limits.empty() ? "plain" : limits[0]);
  }
  ScratchDir dir;
  dir.write("ring.npy", fmttest::npyFile("<f8", {3, 3}, false, kRingValues));
  ASSERT_EQ(runProgram(dir, {"npy", "ring.npy", "d"}).status, 0);
  const auto files = filesOf(dir, "d");
  EXPECT_EQ(files.at("_0.txt"), "0 inf\n");
  EXPECT_EQ(files.at("_betti.txt"), "\n 0 1 1 0 \n 9 1 0 0 ");
  // DIPHA's file marks never with the largest double, as CubicalRipser writes it
  ASSERT_EQ(runProgram(dir, {"npy", "ring.npy", "p", "--format", "dipha"}).status, 0);
  const std::string dipha = dir.read("p.diagram");
  ASSERT_EQ(dipha.size(), 24u + 2 * 24u);
  double death = 0;
  std::memcpy(&death, dipha.data() + 24 + 24 + 16, sizeof death);  // H0 (0, never), then H1 (0, 9)
  EXPECT_EQ(death, 9.0);
  std::memcpy(&death, dipha.data() + 24 + 16, sizeof death);
  EXPECT_EQ(death, DBL_MAX);
}

// Standard output takes the intervals alone, in the form asked for; --quiet
// leaves nothing else on it, and no progress when the results go to files.
TEST(OutputOptions, StandardOutputAndQuiet) {
  ScratchDir dir;
  dir.write("ring.txt", kRing);
  EXPECT_EQ(runProgram(dir, {"cubtop", "ring.txt", "-", "--quiet"}).out, "0 0 inf\n1 0 9\n");
  EXPECT_EQ(runProgram(dir, {"cubtop", "ring.txt", "-", "--infinity=-1", "--quiet"}).out, "0 0 -1\n1 0 9\n");
  EXPECT_EQ(runProgram(dir, {"cubtop", "ring.txt", "-", "--format", "csv", "--quiet"}).out,
            "dim,birth,death\n0,0,inf\n1,0,9\n");
  EXPECT_EQ(runProgram(dir, {"cubtop", "ring.txt", "-", "--progress"}).out, "0 0 inf\n1 0 9\n");
  const ProgramRun q = runProgram(dir, {"cubtop", "ring.txt", "q", "--quiet"});
  EXPECT_EQ(q.status, 0);
  EXPECT_EQ(q.out, "");
  EXPECT_EQ(dir.read("q_1.txt"), "0 9\n");
}

// --locations in each input's axis order: cubtop as its extents are listed,
// the array of the same values row first. The interval files are those of a
// run without it.
TEST(OutputOptions, LocationsInTheInputsAxisOrder) {
  const std::vector<double> values = {0, 5, 1, 4, 3, 2};  // 2 rows of 3; 1 joins 0 through the 3 at (1, 1)
  ScratchDir dir;
  dir.write("g.txt", "2\n3 2\n0 5 1\n4 3 2\n");
  dir.write("g.npy", fmttest::npyFile("<f8", {2, 3}, false, values));
  ASSERT_EQ(runProgram(dir, {"cubtop", "g.txt", "plain"}).status, 0);
  ASSERT_EQ(runProgram(dir, {"cubtop", "g.txt", "c", "--locations"}).status, 0);
  ASSERT_EQ(runProgram(dir, {"npy", "g.npy", "n", "--locations"}).status, 0);
  EXPECT_EQ(filesOf(dir, "c"), filesOf(dir, "plain"));
  EXPECT_EQ(dir.read("c_0_locations.txt"), "2 0 1 1\n0 0\n");
  EXPECT_EQ(dir.read("c_1_locations.txt"), "");
  EXPECT_EQ(dir.read("n_0_locations.txt"), "0 2 1 1\n0 0\n");
  EXPECT_EQ(runProgram(dir, {"npy", "g.npy", "-", "--locations", "--format", "csv", "--quiet"}).out,
            "dim,birth,death,birth_x,birth_y,death_x,death_y\n0,1,3,0,2,1,1\n0,0,inf,0,0,,\n");
  EXPECT_EQ(runProgram(dir, {"npy", "g.npy", "-", "--locations", "--vertices", "--quiet"}).out,
            "0 1 4 0 2 1 0\n0 0 inf 0 0\n");  // on vertices 1 joins 0 by the edges born at 4
}

// A cubtop grid shrinks to the box of its present cubes; locations and cycle
// cells still name the file's cubes (here one column and one row further on).
TEST(OutputOptions, CubtopAbsentBorderKeepsTheFilesCoordinates) {
  ScratchDir dir;
  dir.write("ring.txt", "2\n3 3\n0 0 0\n0 5 0\n0 0 0\n");
  dir.write("framed.txt", "2\n5 4\n-1 -1 -1 -1 -1\n-1 0 0 0 -1\n-1 0 5 0 -1\n-1 0 0 0 -1\n");
  for (const char* threads : {"1", "4"}) {
    ASSERT_EQ(runProgram(dir, {"cubtop", "ring.txt", "r", "--locations", "--cycles", "--threads", threads}).status, 0);
    ASSERT_EQ(runProgram(dir, {"cubtop", "framed.txt", "f", "--locations", "--cycles", "--threads", threads}).status,
              0);
    EXPECT_EQ(dir.read("r_1.txt"), dir.read("f_1.txt"));
    EXPECT_EQ(dir.read("r_1_locations.txt"), "1 2 1 1\n");
    EXPECT_EQ(dir.read("f_1_locations.txt"), "2 3 2 2\n") << threads << " threads";
    EXPECT_EQ(dir.read("r_1_cycles.txt"), "0 5 3,2 2,3 4,3 3,4\n");
    EXPECT_EQ(dir.read("f_1_cycles.txt"), "0 5 5,4 4,5 6,5 5,6\n") << threads << " threads";
  }
}

// Sparse cubes and films name their cubes in the file's own coordinates;
// a film read a window of frames at a time (records frame by frame) writes
// the bytes of the same film read whole (records out of frame order), at
// every thread count; the files the explicit store takes are refused.
TEST(OutputOptions, LocationsOnSparseCubesAndFilms) {
  ScratchDir dir;
  // two pixels of frame 1 joined at frame 2 by the pixel between them
  dir.write("f.txt", "3\n-3 4 1 1\n-1 4 1 1\n-3 4 2 2\n-2 4 2 2\n-1 4 2 2\n");
  dir.write("g.txt", "3\n-3 4 2 2\n-1 4 1 1\n-2 4 2 2\n-3 4 1 1\n-1 4 2 2\n");
  for (const char* type : {"cubmov", "scubtop"})
    for (const char* threads : {"1", "2", "4"}) {
      const std::string what = std::string(type) + ", " + threads + " threads";
      ASSERT_EQ(runProgram(dir, {type, "f.txt", "w", "--locations", "--threads", threads}).status, 0) << what;
      ASSERT_EQ(runProgram(dir, {type, "g.txt", "o", "--locations", "--threads", threads}).status, 0) << what;
      ASSERT_EQ(runProgram(dir, {type, "f.txt", "plain"}).status, 0) << what;
      EXPECT_EQ(filesOf(dir, "w"), filesOf(dir, "plain")) << what;
      EXPECT_EQ(filesOf(dir, "o"), filesOf(dir, "plain")) << what;
      EXPECT_EQ(dir.read("w_0_locations.txt"), "-1 4 1 -2 4 2\n-3 4 1\n") << what;
      EXPECT_EQ(dir.read("o_0_locations.txt"), dir.read("w_0_locations.txt")) << what;
    }
  EXPECT_EQ(runProgram(dir, {"cubmov", "f.txt", "-", "--locations", "--format", "csv", "--quiet"}).out,
            "dim,birth,death,birth_x,birth_y,birth_z,death_x,death_y,death_z\n"
            "0,1,2,-1,4,1,-2,4,2\n0,1,inf,-3,4,1,,,\n");
  // records in order along the first axis, not the last: the film is read whole
  dir.write("across.txt", "2\n0 0 1\n0 2 1\n1 0 2\n1 1 2\n1 2 2\n2 1 3\n");
  dir.write("shuffled.txt", "2\n1 1 2\n0 2 1\n2 1 3\n0 0 1\n1 2 2\n1 0 2\n");
  ASSERT_EQ(runProgram(dir, {"cubmov", "across.txt", "a", "--locations"}).status, 0);
  ASSERT_EQ(runProgram(dir, {"cubmov", "shuffled.txt", "s", "--locations"}).status, 0);
  EXPECT_EQ(filesOf(dir, "a"), filesOf(dir, "s"));
  EXPECT_EQ(dir.read("a_0_locations.txt"), "0 2 1 1\n0 0\n");
  EXPECT_EQ(dir.read("s_0_locations.txt"), dir.read("a_0_locations.txt"));
  dir.write("none.txt", "2\n0 0 -1\n");  // no cube: the columns of its two axes all the same
  EXPECT_EQ(runProgram(dir, {"cubmov", "none.txt", "-", "--locations", "--format", "csv", "--quiet"}).out,
            "dim,birth,death,birth_x,birth_y,death_x,death_y\n");
  dir.write("five.txt", "5\n0 0 0 0 0 1\n1 0 0 0 0 2\n");
  std::string diagonal = "2\n";  // one cluster, its box mostly empty
  for (int i = 0; i < 200; ++i) diagonal += std::to_string(i) + " " + std::to_string(i) + " 1\n";
  dir.write("diagonal.txt", diagonal);
  for (const char* type : {"cubmov", "scubtop"})
    for (const char* file : {"five.txt", "diagonal.txt"}) {
      const ProgramRun r = runProgramErr(dir, {type, file, "x", "--locations"});
      EXPECT_EQ(r.status, 255) << type << " " << file;
      EXPECT_NE(r.out.find("--locations takes "), std::string::npos) << r.out;
      EXPECT_FALSE(dir.exists("x_0.txt"));
    }
}

// --cycles: the files of a run without it, and beside them the cycles in the
// input's axis order (the array row first); K the most persistent of each
// dimension; a cubtop of more than 4 axes, which the grid path does not
// take, refused.
TEST(OutputOptions, CyclesBesideTheIntervals) {
  // the annulus of examples/cubtop_annulus.txt, its hole filled at 5 and 6,
  // and a second minimum at (3, 3)
  const std::vector<double> values = {1, 0, 2, 2, 1, 5, 6, 3, 2, 5, 5, 3, 2, 3, 3, 0};
  ScratchDir dir;
  dir.write("a.txt", "2\n4 4\n1 0 2 2\n1 5 6 3\n2 5 5 3\n2 3 3 0\n");
  dir.write("a.npy", fmttest::npyFile("<f8", {4, 4}, false, values));
  ASSERT_EQ(runProgram(dir, {"cubtop", "a.txt", "plain"}).status, 0);
  ASSERT_EQ(runProgram(dir, {"cubtop", "a.txt", "c", "--cycles"}).status, 0);
  ASSERT_EQ(runProgram(dir, {"npy", "a.npy", "n", "--cycles", "1"}).status, 0);
  EXPECT_EQ(filesOf(dir, "c"), filesOf(dir, "plain"));
  EXPECT_EQ(dir.read("c_0_cycles.txt"), "0 3 4,2 6,8\n");
  EXPECT_EQ(dir.read("c_1_cycles.txt"), "3 6 3,2 5,2 2,3 6,3 2,5 6,5 3,6 5,6\n");
  EXPECT_EQ(dir.read("c_2_cycles.txt"), "");
  EXPECT_EQ(dir.read("n_0_cycles.txt"), "0 3 2,4 8,6\n");
  EXPECT_EQ(dir.read("n_1_cycles.txt"), "3 6 2,3 2,5 3,2 3,6 5,2 5,6 6,3 6,5\n");
  EXPECT_FALSE(dir.exists("plain_0_cycles.txt"));
  // over Z/3 each cell ends with its coefficient: H0 the younger vertex less
  // the elder, H1 the hole's oriented boundary (up and right +1, down and
  // left -1 = 2), in csv too; --modulus 2 writes the Z/2 bytes
  ASSERT_EQ(runProgram(dir, {"cubtop", "a.txt", "plain3", "--modulus", "3"}).status, 0);
  ASSERT_EQ(runProgram(dir, {"cubtop", "a.txt", "z", "--cycles", "--modulus", "3"}).status, 0);
  ASSERT_EQ(runProgram(dir, {"cubtop", "a.txt", "zc", "--cycles", "--modulus=3", "--format", "csv"}).status, 0);
  ASSERT_EQ(runProgram(dir, {"cubtop", "a.txt", "c2", "--cycles", "--modulus", "2"}).status, 0);
  EXPECT_EQ(filesOf(dir, "z"), filesOf(dir, "plain3"));
  EXPECT_EQ(dir.read("z_0_cycles.txt"), "0 3 4,2,2 6,8,1\n");
  EXPECT_EQ(dir.read("z_1_cycles.txt"), "3 6 3,2,1 5,2,1 2,3,2 6,3,1 2,5,2 6,5,1 3,6,2 5,6,2\n");
  EXPECT_EQ(dir.read("z_2_cycles.txt"), "");
  for (const char* k : {"0", "1"}) {
    EXPECT_EQ(dir.read(std::string("zc_") + k + "_cycles.txt"), dir.read(std::string("z_") + k + "_cycles.txt"));
    EXPECT_EQ(dir.read(std::string("c2_") + k + "_cycles.txt"), dir.read(std::string("c_") + k + "_cycles.txt"));
  }
  // the annulus as shipped: its loop never dies, so no line is written
  ASSERT_EQ(runProgram(dir, {"cubtop", std::string(MORSEHOM_EXAMPLES) + "/cubtop_annulus.txt", "e", "--cycles"}).status,
            0);
  EXPECT_EQ(dir.read("e_1.txt"), "3 -1\n");
  for (const char* k : {"0", "1", "2"}) EXPECT_EQ(dir.read(std::string("e_") + k + "_cycles.txt"), "");
  // past 4 axes the explicit store of the grid writes them
  dir.write("five.txt", "5\n1 1 1 1 2\n0 1\n");
  ASSERT_EQ(runProgram(dir, {"cubtop", "five.txt", "f", "--cycles"}).status, 0);
  EXPECT_EQ(dir.read("f_4_cycles.txt"), "");
}

// --cycles on the simplex lists and meshes: the files of a run without it,
// and each simplex of a cycle by its vertices as the input numbers them (a
// mesh's vertex lines; the points of a simplex list in the order they first
// appear; ricci's labels).
TEST(OutputOptions, CyclesOfSimplices) {
  ScratchDir dir;
  // a square about a centre born at 5: its loop lives from 2 to 5
  dir.write("sq.off", "OFF\n5 4 0\n0 0 0 0\n1 0 0 1\n1 1 0 2\n0 1 0 1\n0.5 0.5 0 5\n"
                      "3 0 1 4\n3 1 2 4\n3 2 3 4\n3 3 0 4\n");
  // two points, at 5 born at 0 and at 7 born at 1, joined at 3
  dir.write("two.txt", "1\n0 5 0\n0 7 1\n1 7 5 3\n");
  ASSERT_EQ(runProgram(dir, {"off", "sq.off", "plain"}).status, 0);
  ASSERT_EQ(runProgram(dir, {"off", "sq.off", "c", "--cycles"}).status, 0);
  ASSERT_EQ(runProgram(dir, {"nmfsimtop", "two.txt", "t", "--cycles", "1"}).status, 0);
  EXPECT_EQ(filesOf(dir, "c"), filesOf(dir, "plain"));
  EXPECT_EQ(dir.read("c_0_cycles.txt"), "");
  EXPECT_EQ(dir.read("c_1_cycles.txt"), "2 5 0,1 0,3 1,2 2,3\n");
  EXPECT_EQ(dir.read("c_2_cycles.txt"), "");
  EXPECT_EQ(dir.read("t_0_cycles.txt"), "1 3 0 1\n");
  // ricci by its labels: the loop 10 20 30 40 closes at 4, filled at 5
  dir.write("tets.txt", "3\n40 20 30 10\n");
  dir.write("edges.txt", "10 20 1\n10 30 5\n10 40 3\n20 30 2\n20 40 6\n30 40 4\n");
  ASSERT_EQ(runProgram(dir, {"ricci", "tets.txt", "edges.txt", "--cycles"}).status, 0);
  EXPECT_EQ(dir.read("edges.txt_1_cycles.txt"), "4 5 10,20 10,40 20,30 30,40\n");
  // over Z/p a simplex's coefficient orients its vertices as written: the
  // square 0 1 2 3 around; ricci's labels, ascending, are not the store's
  // order (40 is its first vertex), so three of its four edges turn over
  ASSERT_EQ(runProgram(dir, {"off", "sq.off", "z", "--cycles", "--modulus", "3"}).status, 0);
  EXPECT_EQ(dir.read("z_1_cycles.txt"), "2 5 0,1,1 0,3,2 1,2,1 2,3,1\n");
  ASSERT_EQ(runProgram(dir, {"ricci", "tets.txt", "edges.txt", "--cycles", "--modulus", "5"}).status, 0);
  EXPECT_EQ(dir.read("edges.txt_1_cycles.txt"), "4 5 10,20,1 10,40,4 20,30,1 30,40,1\n");
}

// --cycles on the flag complexes: the files of a run without it, each
// simplex of a cycle by its vertices as input rows (from 0); the same bytes
// at every thread count; K the most persistent of each dimension.
TEST(OutputOptions, CyclesOfFlagComplexes) {
  ScratchDir dir;
  // the unit square: its loop lives from 1 to the diagonals at sqrt(2)
  dir.write("sq.csv", "0,0\n1,0\n1,1\n0,1\n");
  ASSERT_EQ(runProgram(dir, {"points", "sq.csv", "plain", "--dim", "2"}).status, 0);
  ASSERT_EQ(runProgram(dir, {"points", "sq.csv", "c", "--dim", "2", "--cycles"}).status, 0);
  EXPECT_EQ(filesOf(dir, "c"), filesOf(dir, "plain"));
  EXPECT_EQ(dir.read("c_0_cycles.txt"), "0 1 0 1\n0 1 0 2\n0 1 0 3\n");
  EXPECT_EQ(dir.read("c_1_cycles.txt"), "1 1.4142135623730951 0,1 0,3 1,2 2,3\n");
  EXPECT_EQ(dir.read("c_2_cycles.txt"), "");
  EXPECT_FALSE(dir.exists("plain_1_cycles.txt"));
  // over Z/3 each simplex ends with its coefficient, oriented by its
  // vertices ascending: the loop 0 1 2 3 runs against the edge 0,3
  ASSERT_EQ(runProgram(dir, {"points", "sq.csv", "z", "--dim", "2", "--cycles", "--modulus", "3"}).status, 0);
  EXPECT_EQ(dir.read("z_0_cycles.txt"), "0 1 0,2 1,1\n0 1 0,2 2,1\n0 1 0,2 3,1\n");
  EXPECT_EQ(dir.read("z_1_cycles.txt"), "1 1.4142135623730951 0,1,1 0,3,2 1,2,1 2,3,1\n");
  struct Case {
    const char* type;
    std::string input;
  } cases[] = {
      {"points", std::string(MORSEHOM_EXAMPLES) + "/points_rectangle.csv"},
      {"distance", std::string(MORSEHOM_EXAMPLES) + "/distance_rectangle.txt"},
      {"sparse-distance", std::string(MORSEHOM_EXAMPLES) + "/sparse_distance_rectangle.txt"},
      {"distmat", std::string(MORSEHOM_EXAMPLES) + "/distmat_3.txt"},
      {"brips", std::string(MORSEHOM_EXAMPLES) + "/brips_points.txt"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(runProgram(dir, {c.type, c.input, "p"}).status, 0) << c.type;
    ASSERT_EQ(runProgram(dir, {c.type, c.input, "one", "--cycles", "1", "--threads", "1"}).status, 0) << c.type;
    EXPECT_EQ(filesOf(dir, "one"), filesOf(dir, "p")) << c.type;
    for (const char* threads : {"1", "2", "4"}) {
      const std::string out = std::string("t") + threads;
      ASSERT_EQ(runProgram(dir, {c.type, c.input, out, "--cycles", "--threads", threads}).status, 0) << c.type;
      EXPECT_EQ(filesOf(dir, out), filesOf(dir, "p")) << c.type;
      for (const char* k : {"0", "1"}) {
        EXPECT_EQ(dir.read(out + "_" + k + "_cycles.txt"), dir.read(std::string("t1_") + k + "_cycles.txt"))
            << c.type << ' ' << threads << " threads";
      }
    }
    // one line of each dimension, one of those of the run that writes all
    for (const char* k : {"0", "1"}) {
      const std::string one = dir.read(std::string("one_") + k + "_cycles.txt"), all = dir.read(std::string("t1_") + k + "_cycles.txt");
      EXPECT_EQ(one.empty(), all.empty()) << c.type << k;
      EXPECT_LE(std::count(one.begin(), one.end(), '\n'), 1) << c.type << k;
      if (!one.empty()) {
        EXPECT_NE(("\n" + all).find("\n" + one), std::string::npos) << c.type << k;
      }
    }
  }
  EXPECT_EQ(dir.read("one_1_cycles.txt"), "");  // brips: no loop
}

// --periodic names the axes of the grid: a list of another length is
// refused once the grid is read, as data that does not fit the line, and in
// cubtop and npy the same list names the same axes (npy slowest first).
TEST(OutputOptions, PeriodicAxesOfTheGrid) {
  ScratchDir dir;
  dir.write("ring.txt", kRing);
  for (const char* type : {"cubtop", "npy"}) {
    dir.write("ring.npy", fmttest::npyFile("<f8", {3, 3}, false, kRingValues));
    const ProgramRun r = reftest::runProgramErr(dir, {type, std::string("ring.") + (type[0] == 'c' ? "txt" : "npy"), "x", "--periodic", "1,0,1"});
    EXPECT_EQ(r.status, 253) << type;
    EXPECT_NE(r.out.find("--periodic names 3 axes, the grid has 2"), std::string::npos) << r.out;
  }
  // rows of 0 and of 5: wrapped along the rows a loop is born at 0, across them at 5
  dir.write("long.txt", "2\n3 2\n0 0 0\n5 5 5\n");
  dir.write("long.npy", fmttest::npyFile("<f8", {2, 3}, false, {0, 0, 0, 5, 5, 5}));
  for (const char* axes : {"1,0", "0,1"}) {
    const std::string npySpec = axes[0] == '1' ? "0,1" : "1,0";
    ASSERT_EQ(runProgram(dir, {"cubtop", "long.txt", "c", "--periodic", axes}).status, 0);
    ASSERT_EQ(runProgram(dir, {"npy", "long.npy", "n", "--periodic", npySpec, "--infinity", "-1", "--betti", "every"}).status, 0);
    EXPECT_EQ(filesOf(dir, "n"), filesOf(dir, "c")) << axes;
    EXPECT_EQ(dir.read("c_1.txt"), axes[0] == '1' ? "0 -1\n" : "5 -1\n") << axes;
  }
}

// A wrapped axis closes up across the cubtop box as written: absent cubes at
// its ends keep it open (an arc, a strip), on every engine, and the
// locations and cycles name the file's cubes, not those of a smaller box.
TEST(OutputOptions, PeriodicCubtopKeepsItsAbsentEnds) {
  const struct {
    const char* file;
    std::vector<std::string> options;
    std::map<std::string, std::string> files;
    const char* why;
  } cases[] = {
      {"1\n4\n-1 0 0 0\n", {"--periodic"}, {{"_0.txt", "0 -1\n"}, {"_1.txt", ""}}, "an arc, not a circle"},
      {"1\n4\n0 0\n", {"--periodic"}, {{"_0.txt", "0 -1\n"}, {"_1.txt", ""}}, "the births stop early: the rest absent"},
      {"2\n3 2\n-1 0 0\n-1 0 0\n", {"--periodic", "1,0"}, {{"_0.txt", "0 -1\n"}, {"_1.txt", ""}, {"_2.txt", ""}},
       "a strip, not a cylinder"},
      {"2\n3 2\n-1 0 0\n-1 0 0\n", {"--periodic", "0,1"}, {{"_0.txt", "0 -1\n"}, {"_1.txt", "0 -1\n"}, {"_2.txt", ""}},
       "a cylinder round the other axis"},
  };
  for (const auto& c : cases)
    for (const char* engine : {"a", "e"}) {
      ScratchDir dir;
      dir.write("g.txt", c.file);
      std::vector<std::string> args = {"cubtop", "g.txt", "o", engine};
      args.insert(args.end(), c.options.begin(), c.options.end());
      ASSERT_EQ(runProgram(dir, args).status, 0) << c.why;
      for (const auto& [suffix, text] : c.files) EXPECT_EQ(dir.read("o" + suffix), text) << c.why << ' ' << engine;
    }
  ScratchDir dir;
  dir.write("g.txt", "1\n5\n-1 0 2 0 -1\n");
  ASSERT_EQ(runProgram(dir, {"cubtop", "g.txt", "o", "--periodic", "--cycles", "--locations"}).status, 0);
  EXPECT_EQ(dir.read("o_0_locations.txt"), "3 2\n1\n");
  EXPECT_EQ(dir.read("o_0_cycles.txt"), "0 2 4 6\n");  // the vertices of cube 2, which joins cubes 1 and 3
}
