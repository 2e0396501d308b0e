#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"

using reftest::runProgram;
using reftest::runProgramErr;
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

// Bad data is bad data, as for every reader: no matrix file, and an earlier
// one stays as it was.
TEST(BaryBranch, BadDataWritesNoMatrix) {
  ScratchDir dir;
  dir.write("bad.txt", "0\n");
  for (const char* engine : {"a", "r"}) {
    const auto r = reftest::runProgramErr(dir, {"bary", "bad.txt", "o", engine});
    EXPECT_EQ(r.status, 253) << engine;
    EXPECT_NE(r.out.find("File bad.txt exists but contains bogus data"), std::string::npos) << r.out;
    EXPECT_FALSE(dir.exists("bad_bmat.txt")) << engine;
  }
  dir.write("bad_bmat.txt", "earlier\n");
  EXPECT_EQ(runProgram(dir, {"bary", "bad.txt"}).status, 253);
  EXPECT_EQ(dir.read("bad_bmat.txt"), "earlier\n");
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

// An example file, the input type it is run as and the stem of its expected
// result files in examples/expected/. `third` is the third argument: the
// output name, or for ricci the edge file (which then names the results).
struct LiveType {
  const char* type;
  const char* example;
  const char* expected;
  const char* third = "o";
  std::vector<std::string> options = {};
};

std::string exampleText(const std::string& name) {
  std::ifstream in(std::string(MORSEHOM_EXAMPLES) + "/" + name);
  std::ostringstream s;
  s << in.rdbuf();
  return in ? s.str() : "<missing>";
}

std::vector<std::string> sortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::sort(lines.begin(), lines.end());
  return lines;
}

class ExampleFiles : public ::testing::TestWithParam<LiveType> {};

// The run's interval files hold the expected intervals (as sorted lines: their
// order is the writer's), no more files than expected, and the Betti file is
// the expected one byte for byte.
void expectExpectedResults(const LiveType& ex, const std::vector<std::string>& more) {
  ScratchDir dir;
  dir.write(ex.example, exampleText(ex.example));
  const bool ricci = std::string(ex.type) == "ricci";
  if (ricci) dir.write(ex.third, exampleText(ex.third));
  std::vector<std::string> args = {ex.type, ex.example, ex.third};
  args.insert(args.end(), ex.options.begin(), ex.options.end());
  args.insert(args.end(), more.begin(), more.end());
  const auto r = runProgram(dir, args);
  ASSERT_EQ(r.status, 0) << r.out;
  if (!ricci) {  // the ricci branch ends without the closing line
    EXPECT_NE(r.out.find(std::string("\n\nDone!!! Please consult [") + ex.third + "*.txt] for results.\n\n"),
              std::string::npos);
  }
  const std::string expected = std::string("expected/") + ex.expected + "_";
  const std::string results = std::string(ex.third) + "_";
  long dims = 0;
  for (;; ++dims) {
    const std::string want = exampleText(expected + std::to_string(dims) + ".txt");
    const std::string got = results + std::to_string(dims) + ".txt";
    if (want == "<missing>") {
      EXPECT_FALSE(dir.exists(got)) << got << " is not expected";
      break;
    }
    EXPECT_EQ(sortedLines(dir.read(got)), sortedLines(want)) << got;
  }
  EXPECT_GT(dims, 0) << "no expected files for " << ex.expected;
  EXPECT_EQ(dir.read(results + "betti.txt"), exampleText(expected + "betti.txt"));
}

TEST_P(ExampleFiles, GiveTheirExpectedResults) { expectExpectedResults(GetParam(), {}); }

// No example holds torsion, so over Z/3 every engine letter writes the
// files of Z/2: every type takes --modulus, and a at p > 2 is right.
TEST_P(ExampleFiles, GiveTheSameResultsOverZ3WithEveryEngine) {
  for (const char* letter : {"a", "e", "s"}) {
    SCOPED_TRACE(letter);
    expectExpectedResults(GetParam(), {letter, "--modulus", "3"});
  }
}

// Every result file the same, byte for byte, at every thread count.
TEST_P(ExampleFiles, EveryThreadCountWritesTheSameBytes) {
  const LiveType& ex = GetParam();
  ScratchDir dir;
  dir.write(ex.example, exampleText(ex.example));
  const bool ricci = std::string(ex.type) == "ricci";
  if (ricci) dir.write(ex.third, exampleText(ex.third));
  const std::string results = std::string(ex.third) + "_";
  std::vector<std::string> first;
  for (const char* n : {"1", "2", "4"}) {
    std::vector<std::string> args = {ex.type, ex.example, ex.third, "--threads", n};
    args.insert(args.end(), ex.options.begin(), ex.options.end());
    const auto r = runProgram(dir, args);
    ASSERT_EQ(r.status, 0) << n << r.out;
    std::vector<std::string> files;
    for (long k = 0; dir.exists(results + std::to_string(k) + ".txt"); ++k)
      files.push_back(dir.read(results + std::to_string(k) + ".txt"));
    files.push_back(dir.read(results + "betti.txt"));
    if (first.empty())
      first = files;
    else
      EXPECT_EQ(files, first) << n << " threads";
  }
}

// With --locations: the interval and Betti files of a run without, a
// location line per interval, and the same bytes at every thread count. A
// type that does not locate yet refuses the option.
TEST_P(ExampleFiles, LocationsLeaveTheIntervalsAndTakeALinePerInterval) {
  const LiveType& ex = GetParam();
  ScratchDir dir;
  dir.write(ex.example, exampleText(ex.example));
  const bool ricci = std::string(ex.type) == "ricci";
  if (ricci) dir.write(ex.third, exampleText(ex.third));
  const std::string results = std::string(ex.third) + "_";
  auto files = [&](bool located) {
    std::vector<std::string> all;
    for (long k = 0; dir.exists(results + std::to_string(k) + ".txt"); ++k) {
      all.push_back(dir.read(results + std::to_string(k) + ".txt"));
      if (located) all.push_back(dir.read(results + std::to_string(k) + "_locations.txt"));
    }
    all.push_back(dir.read(results + "betti.txt"));
    return all;
  };
  std::vector<std::string> args = {ex.type, ex.example, ex.third};
  args.insert(args.end(), ex.options.begin(), ex.options.end());
  ASSERT_EQ(runProgram(dir, args).status, 0);
  const std::vector<std::string> plain = files(false);
  args.push_back("--locations");
  const auto refused = reftest::runProgramErr(dir, args);
  if (refused.status == 255) {
    EXPECT_NE(refused.out.find("takes no option --locations"), std::string::npos) << refused.out;
    return;
  }
  std::vector<std::string> first;
  for (const char* n : {"1", "2", "4"}) {
    std::vector<std::string> threaded = args;
    threaded.insert(threaded.end(), {"--threads", n});
    ASSERT_EQ(runProgram(dir, threaded).status, 0) << n;
    const std::vector<std::string> got = files(true);
    if (!first.empty()) {
      EXPECT_EQ(got, first) << n << " threads";
      continue;
    }
    first = got;
    ASSERT_EQ(got.size(), 2 * plain.size() - 1);
    for (std::size_t k = 0; k + 1 < plain.size(); ++k) {
      EXPECT_EQ(got[2 * k], plain[k]) << "dimension " << k;
      EXPECT_EQ(std::count(got[2 * k + 1].begin(), got[2 * k + 1].end(), '\n'),
                std::count(plain[k].begin(), plain[k].end(), '\n'))
          << "dimension " << k;
    }
    EXPECT_EQ(got.back(), plain.back());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ExampleFiles,
    ::testing::Values(
        // cubtop: the annulus has no 0 pixel, so its births are the same with
        // or without a shift of 0 births.
        LiveType{"cubtop", "cubtop_annulus.txt", "cubtop_annulus"},
        LiveType{"scubtop", "scubtop_squares.txt", "scubtop_squares"},
        // cubmov: files as the explicit movie branch writes them (dimension 0
        // and one Betti row); a path that writes the diagram of the complex as
        // built writes files 0..3 and a row per frame instead.
        LiveType{"cubmov", "cubmov_frames.txt", "cubmov_frames"},
        LiveType{"simtop", "simtop_triangles.txt", "simtop_triangles"},
        LiveType{"simtop_static", "simtop_static_triangles.txt", "simtop_static_triangles"},
        LiveType{"nmfsimtop", "nmfsimtop_mixed.txt", "nmfsimtop_mixed"},
        LiveType{"nmfsimtop_static", "nmfsimtop_static_mixed.txt", "nmfsimtop_static_mixed"},
        LiveType{"nmfsimtop_capped", "nmfsimtop_capped_tetra.txt", "nmfsimtop_capped_tetra"},
        LiveType{"nmfsimtop_static_capped", "nmfsimtop_static_capped_tetra.txt",
                 "nmfsimtop_static_capped_tetra"},
        LiveType{"rips", "rips_square.txt", "rips_square"},
        LiveType{"brips", "brips_points.txt", "brips_points"},
        LiveType{"brips_capped", "brips_capped_points.txt", "brips_capped_points"},
        // four names of the common-radius reader, one answer
        LiveType{"brips2", "brips_comrad_points.txt", "brips_comrad_points"},
        LiveType{"brips_comrad", "brips_comrad_points.txt", "brips_comrad_points"},
        LiveType{"brips_comrad_capped", "brips_comrad_points.txt", "brips_comrad_points"},
        LiveType{"brips_capped_comrad", "brips_comrad_points.txt", "brips_comrad_points"},
        LiveType{"brips_witness", "brips_witness_points.txt", "brips_witness_points"},
        LiveType{"distmat", "distmat_3.txt", "distmat_3"}, LiveType{"corrmat", "corrmat_4.txt", "corrmat_4"},
        LiveType{"timeser", "timeser_wave.txt", "timeser_wave"},
        LiveType{"ricci", "ricci_tetrahedron.txt", "ricci_tetrahedron", "ricci_tetrahedron_edges.txt"},
        // the file formats, real births as read
        LiveType{"points", "points_rectangle.csv", "points_rectangle"},
        LiveType{"lower-distance", "lower_distance_rectangle.txt", "lower_distance_rectangle"},
        LiveType{"distance", "distance_rectangle.txt", "distance_rectangle"},
        LiveType{"npy", "npy_ring.npy", "npy_ring"}, LiveType{"image", "image_ring.pgm", "image_ring"},
        // the field's other formats, on the same rectangle and ring
        LiveType{"sparse-distance", "sparse_distance_rectangle.txt", "lower_distance_rectangle"},
        LiveType{"dipha-distance", "dipha_distance_rectangle.bin", "lower_distance_rectangle"},
        LiveType{"binary-lower-distance", "binary_lower_distance_rectangle.bin", "lower_distance_rectangle"},
        LiveType{"dipha-image", "dipha_image_ring.bin", "npy_ring"}, LiveType{"perseus", "perseus_ring.txt", "npy_ring"},
        LiveType{"tiff", "tiff_ring.tif", "npy_ring"},
        LiveType{"raw", "raw_ring_4x5_float32.raw", "npy_ring", "o", {"--shape", "4,5", "--dtype", "float32"}},
        LiveType{"off", "off_tetrahedron.off", "off_tetrahedron"}),
    [](const ::testing::TestParamInfo<LiveType>& info) {
      std::string name = info.param.type;
      std::replace(name.begin(), name.end(), '-', '_');  // test names take no '-'
      return name;
    });

TEST(ExampleFiles, BaryWritesItsExpectedMatrix) {
  ScratchDir dir;
  dir.write("bary_square.txt", exampleText("bary_square.txt"));
  const auto r = runProgram(dir, {"bary", "bary_square.txt"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(dir.read("bary_square_bmat.txt"), exampleText("expected/bary_square_bmat.txt"));
}

// The experiment's files go through the common writers: a file that cannot
// be written is status 252, never a success, and its fixed side-file names
// never replace the input or something that is not a regular file.
TEST(DebugBranch, FilesThatCannotBeWrittenAreFailures) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* blocked;  // made a folder before the run
    const char* link;     // made a link to keep.txt before the run
    const char* says;
  };
  const Case cases[] = {
      {"a result file", {"debug", "any.txt", "3"}, "a_betti.txt", nullptr, "a_betti.txt"},
      {"the complex file", {"debug", "any.txt", "3"}, "complex.txt", nullptr, "complex.txt: it is not a regular file"},
      {"the edge log is the input", {"debug", "edgeloc.txt", "3"}, nullptr, nullptr,
       "edgeloc.txt: it is the input file"},
      {"the complex file is a link", {"debug", "any.txt", "3"}, nullptr, "complex.txt",
       "complex.txt: it is not a regular file"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("any.txt", "");
    dir.write("edgeloc.txt", "kept");
    dir.write("keep.txt", "kept");
    if (c.blocked != nullptr) {
      ASSERT_EQ(::mkdir(dir.file(c.blocked).c_str(), 0755), 0);
    }
    if (c.link != nullptr) {
      ASSERT_EQ(::symlink("keep.txt", dir.file(c.link).c_str()), 0);
    }
    const auto r = runProgramErr(dir, c.args);
    EXPECT_EQ(r.status, 252) << c.what;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.what << ": " << r.out;
    EXPECT_EQ(dir.read("keep.txt"), "kept") << c.what;
    if (c.args[1] == "edgeloc.txt") {
      EXPECT_EQ(dir.read("edgeloc.txt"), "kept") << c.what;
    }
  }
}
