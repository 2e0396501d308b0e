// The live line of each path as a pipe sees it (--progress, redrawn every
// millisecond so that mid-size inputs show their stages): every counted
// stage shows its fraction and ends with its time, standard output and the
// result files are those of a run without it, and that run writes no
// progress at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "formats/format_files.h"
#include "support/run_program.h"

namespace {

using reftest::ProgramRun;
using reftest::ScratchDir;

std::vector<double> randomValues(std::size_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> v(n);
  for (double& x : v) x = u(gen);
  return v;
}

// Little-endian doubles whose slabs (the slowest axis) come in order of value.
std::string filmBytes(long slabs, long perSlab) {
  const std::vector<double> noise = randomValues(static_cast<std::size_t>(slabs * perSlab), 7);
  std::string out;
  for (long i = 0; i < slabs * perSlab; ++i) fmttest::putValue(out, "<f8", static_cast<double>(i / perSlab) + noise[i]);
  return out;
}

std::string pointsText(int n, std::uint32_t seed) {
  const std::vector<double> v = randomValues(static_cast<std::size_t>(3 * n), seed);
  std::ostringstream s;
  s.precision(17);
  for (int i = 0; i < n; ++i) s << v[3 * i] << "," << v[3 * i + 1] << "," << v[3 * i + 2] << "\n";
  return s.str();
}

// The triangles of an n x n grid of squares, each with a birth.
std::string trianglesText(int n) {
  std::mt19937 gen(9);
  std::ostringstream s;
  s << "2 2\n";
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      s << i << " " << j << "  " << i + 1 << " " << j << "  " << i << " " << j + 1 << "  " << gen() % 1000 << "\n";
      s << i + 1 << " " << j << "  " << i + 1 << " " << j + 1 << "  " << i << " " << j + 1 << "  " << gen() % 1000
        << "\n";
    }
  return s.str();
}

// args[1] is the input, args[2] the result base; --progress is added when asked.
ProgramRun run(const ScratchDir& dir, std::vector<std::string> args, bool progress, const std::string& err) {
  std::vector<std::string> all{"MORSEHOM_PROGRESS_TICK_MS=1", MORSEHOM_BIN};
  all.insert(all.end(), args.begin(), args.end());
  if (progress) all.push_back("--progress");
  return reftest::runCommand(dir, "/usr/bin/env", all, "2>" + reftest::quoted(dir.file(err)));
}

// Names of the stages that showed a fraction ("name: 12% of ..."), and
// whether each of them later ended with its time.
struct Shown {
  std::set<std::string> counted, unended;
};

Shown shownStages(const std::string& err) {
  Shown s;
  std::istringstream in(err);
  const std::regex fraction("^([a-zA-Z0-9 ]+): [0-9]+% of [0-9.]+( [kMG])? [a-z]+(, .* left|, [0-9]+ s)$");
  const std::regex done("^([a-zA-Z0-9 ]+): done in [0-9]+\\.[0-9] s$");
  std::smatch m;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_match(line, m, fraction)) {
      s.counted.insert(m[1]);
      s.unended.insert(m[1]);
    } else if (std::regex_match(line, m, done)) {
      s.unended.erase(m[1]);
    }
  }
  return s;
}

}  // namespace

TEST(ProgressProgram, EveryPathShowsItsCountedStages) {
  ScratchDir dir, plain;  // with the live line, and without
  for (const ScratchDir* d : {&dir, &plain}) {
    d->write("grid.npy", fmttest::npyFile("<f8", {400, 400}, false, randomValues(400 * 400, 3)));
    d->write("cube.npy", fmttest::npyFile("<f8", {40, 40, 40}, false, randomValues(40 * 40 * 40, 4)));
    d->write("film.raw", filmBytes(60, 100 * 100));
    d->write("cloud.csv", pointsText(800, 5));
    d->write("points.csv", pointsText(250, 5));
    d->write("triangles.txt", trianglesText(150));
  }
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> stages;  // those long enough here to show
    std::vector<std::string> files;   // the result files compared
  };
  const std::vector<Case> cases = {
      {"grid of two axes",
       {"npy", "grid.npy", "grid2", "--threads", "1"},
       {"ranking", "gradient", "Morse boundaries", "writing intervals"},
       {"_0.txt", "_1.txt", "_betti.txt"}},
      {"grid of three axes: the middle reduction",
       {"npy", "cube.npy", "grid3", "--threads", "1"},
       {"gradient", "reduction"},
       {"_0.txt", "_1.txt", "_2.txt"}},
      {"film: the slab path",
       {"raw", "film.raw", "film", "--shape", "60,100,100", "--dtype", "float64", "--threads", "1"},
       {"slabs"},
       {"_0.txt", "_1.txt", "_2.txt"}},
      {"flag complex: edges",
       {"points", "cloud.csv", "flag", "--dim", "1", "--threads", "1"},
       {"listing dimension 1", "reducing dimension 1"},
       {"_0.txt", "_1.txt"}},
      {"flag complex on threads: triangles",
       {"points", "points.csv", "flag3", "--dim", "2", "--threads", "3"},
       {"listing dimension 2", "reducing dimension 2"},
       {"_0.txt", "_1.txt", "_2.txt"}},
      {"flag complex: the cycles",
       {"points", "cloud.csv", "flagcycles", "--dim", "1", "--threads", "1", "--cycles"},
       {"cycles of dimension 1"},
       {"_1.txt", "_0_cycles.txt", "_1_cycles.txt"}},
      {"flat simplicial store",
       {"simtop", "triangles.txt", "flat", "--threads", "1"},
       {"gradient", "reduction"},
       {"_0.txt", "_1.txt", "_betti.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun shown = run(dir, c.args, true, "err");
    const ProgramRun quiet = run(plain, c.args, false, "err");
    ASSERT_EQ(shown.status, 0);
    ASSERT_EQ(quiet.status, 0);
    const std::string err = dir.read("err");
    const Shown s = shownStages(err);
    for (const std::string& stage : c.stages) EXPECT_EQ(s.counted.count(stage), 1u) << stage << "\n" << err;
    EXPECT_TRUE(s.unended.empty()) << *s.unended.begin() << "\n" << err;
    EXPECT_EQ(plain.read("err"), "");
    EXPECT_EQ(shown.out, quiet.out);
    for (const std::string& f : c.files) {
      EXPECT_NE(dir.read(c.args[2] + f), "<missing>") << f;
      EXPECT_EQ(dir.read(c.args[2] + f), plain.read(c.args[2] + f)) << f;
    }
  }
}

// Results on standard output: the intervals alone there, the same with the
// live line on (it goes to standard error).
TEST(ProgressProgram, ResultsOnStandardOutputUnchanged) {
  ScratchDir dir;
  dir.write("grid.npy", fmttest::npyFile("<f8", {300, 300}, false, randomValues(300 * 300, 6)));
  const ProgramRun shown = run(dir, {"npy", "grid.npy", "-"}, true, "err_with");
  const ProgramRun plain = run(dir, {"npy", "grid.npy", "-"}, false, "err_without");
  ASSERT_EQ(shown.status, 0);
  EXPECT_EQ(shown.out, plain.out);
  EXPECT_EQ(shown.out.find("%"), std::string::npos);
  EXPECT_NE(dir.read("err_with").find("ranking: "), std::string::npos) << dir.read("err_with");
}
