// Hostile files of every input type, run by the program itself under an
// address-space cap (under the sanitizers, whose shadow memory needs terabytes
// of address space, a budget of the same size instead), with standard input
// an open pipe nobody writes to: each
// must end within seconds with its documented status and message, write no
// result file unless it succeeded, and stay below a memory bound.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <climits>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cubical/dense_toplex.h"
#include "cubical/sparse_toplex.h"
#include "simplicial/simplicial_toplex.h"
#include "support/run_program.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the shadow memory needs terabytes of address space
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The cap of a small machine, scaled down: 1 GiB of address space.
constexpr rlim_t kCapBytes = rlim_t(1) << 30;
constexpr int kSeconds = 20;

struct Outcome {
  int status = -1;      // exit status, or -1 after a signal or the time limit
  bool timedOut = false;
  long peakKB = 0;      // the child's peak resident set
  std::string text;     // standard output and standard error together
};

// Runs the program in `dir` with `args`, capped, stdin an idle open pipe.
Outcome runCapped(const reftest::ScratchDir& dir, const std::vector<std::string>& args) {
  Outcome o;
  int in[2];
  if (pipe(in) != 0) return o;
  const std::string log = dir.file(".log");
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path.c_str()) != 0) _exit(120);
    dup2(in[0], 0);
    close(in[1]);
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    dup2(fd, 2);
    if (!kSanitized) {
      struct rlimit cap = {kCapBytes, kCapBytes};
      setrlimit(RLIMIT_AS, &cap);
    } else {
      setenv("MORSEHOM_MEMORY_BUDGET", std::to_string(kCapBytes).c_str(), 1);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(MORSEHOM_BIN));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(MORSEHOM_BIN, argv.data());
    _exit(121);
  }
  close(in[0]);
  int st = 0;
  struct rusage use {};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kSeconds);
  for (;;) {
    const pid_t r = wait4(pid, &st, WNOHANG, &use);
    if (r == pid) break;
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      wait4(pid, &st, 0, &use);
      o.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  close(in[1]);  // the write end stays open (and silent) for the whole run
  o.status = !o.timedOut && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  o.peakKB = use.ru_maxrss;
  o.text = dir.read(".log");
  return o;
}

std::string upTo(int n) {  // "0 1 ... n"
  std::string s;
  for (int i = 0; i <= n; ++i) s += std::to_string(i) + " ";
  return s;
}

std::string repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

const char* const kMemory = "needs more memory than this machine has";
const char* const kBogus = "exists but contains bogus data";
const char* const kDone = "Done!!!";

struct Hostile {
  const char* why;
  std::string type;
  std::string text;
  int status;
  std::string said;       // part of what the run prints
  long peakMB = 64;       // bound on the peak resident set
  std::string edges = ""; // the ricci edge-birth file
};

// What each row documents: the header fields at 0, -1, their type's limits
// and just past them; sizes no memory holds; extreme coordinates and births.
std::vector<Hostile> rows() {
  const std::string L = "9223372036854775807", pastL = "9223372036854775808";
  return {
      // cubtop: d, extents, births
      {"cubtop no axes", "cubtop", "0\n1\n", 253, kBogus},
      {"cubtop axes -1", "cubtop", "-1\n1\n", 253, kBogus},
      {"cubtop axes at the long limit", "cubtop", L + " 1\n1\n", 253, kBogus},
      {"cubtop axes past the long limit", "cubtop", pastL + " 1\n1\n", 253, kBogus},
      {"cubtop extent 0 drops the axis", "cubtop", "2 0 1\n1\n", 0, kDone},
      {"cubtop extent -1 drops the axis", "cubtop", "2 -1 1\n1\n", 0, kDone},
      {"cubtop extent at the long limit", "cubtop", "2 " + L + " 1\n1 2\n", 0, kDone},
      {"cubtop extent past the long limit", "cubtop", "2 " + pastL + " 1\n1\n", 253, kBogus},
      {"cubtop 5e8 cubes, no births", "cubtop", "2\n500000000 1\n", 0, kDone},
      {"cubtop 1e4 x 1e4, no births", "cubtop", "2\n10000 10000\n", 0, kDone},
      {"cubtop 1e4 x 1e4, two far cubes", "cubtop", "2\n10000 10000\n3 " + repeat("-1 ", 9998) + "4\n", 0,
       kDone},
      {"cubtop one cube of 16 axes", "cubtop", "16 " + repeat("2 ", 16) + "\n1\n", 251, kMemory},
      {"cubtop one cube of 19 axes", "cubtop", "19 " + repeat("2 ", 19) + "\n1\n", 251, kMemory},
      {"cubtop one cube of 70 axes", "cubtop", "70 " + repeat("1 ", 70) + "\n1\n", 251, kMemory},
      {"cubtop births at the int limits", "cubtop", "1 3\n-2147483648 2147483647 0\n", 0, kDone},
      {"cubtop birth past the int limit ends the births", "cubtop", "1 2\n1 2147483648\n", 0, kDone},
      // scubtop: N, anchors, births
      {"scubtop N -1", "scubtop", "-1\n0 1\n", 253, kBogus},
      {"scubtop N 0", "scubtop", "0\n1\n", 0, kDone},
      {"scubtop N at the long limit, no records", "scubtop", L + "\n", 0, kDone},
      {"scubtop one cube of 16 axes", "scubtop", "16\n" + repeat("0 ", 16) + "1\n", 251, kMemory},
      {"scubtop anchor at INT_MAX", "scubtop", "1\n2147483647 1\n", 253,
       "The anchor coordinate 2147483647 has no lattice point one step above it"},
      {"scubtop anchors at INT_MAX - 1 and INT_MIN", "scubtop", "1\n2147483646 1\n-2147483648 2\n", 0, kDone},
      {"scubtop births INT_MIN beside INT_MAX", "scubtop", "1\n0 -2147483648\n1 2147483647\n", 0, kDone},
      // cubmov
      {"cubmov one cube of 16 axes", "cubmov", "16\n" + repeat("0 ", 16) + "1\n", 251, kMemory},
      {"cubmov coordinate 1e300", "cubmov", "2\n1e300 0 1\n", 253,
       "The anchor coordinate 1e+300 has no lattice point one step above it"},
      {"cubmov coordinate 2^53", "cubmov", "1\n9007199254740992 1\n", 253, "has no lattice point"},
      {"cubmov frames at the int limits", "cubmov", "2\n0 0 2147483647\n0 1 -2147483648\n", 0, kDone},
      // simtop family: D, N, cap, points, births
      {"simtop D -1", "simtop", "-1 1\n0 1\n", 253, kBogus},
      {"simtop N 0", "simtop", "1 0\n0 1\n", 253, kBogus},
      {"simtop D at the long limit", "simtop", L + " 1\n0 1\n", 0, kDone},
      {"simtop N 1e9 with one short point", "simtop", "1 1000000000\n0 1 2\n", 0, kDone},
      {"simtop N at the long limit", "simtop", "1 " + L + "\n0 1 2\n", 0, kDone},
      {"simtop one simplex of dimension 25", "simtop", "25 1\n" + upTo(25) + "0\n", 251, kMemory},
      {"simtop one simplex of dimension 20", "simtop", "20 1\n" + upTo(20) + "0\n", 251, kMemory},
      {"simtop one simplex of dimension 14", "simtop", "14 1\n" + upTo(14) + "0\n", 0, kDone, 80},
      {"simtop births INT_MIN beside INT_MAX", "simtop", "1 1\n0 1 -2147483648\n1 2 2147483647\n", 0, kDone},
      {"nmfsimtop_capped cap at the long limit", "nmfsimtop_capped", "1 " + L + "\n1 0 1 5\n", 0, kDone},
      {"nmfsimtop_capped cap -1", "nmfsimtop_capped", "1 -1\n1 0 1 5\n", 253, kBogus},
      {"nmfsimtop dimension at the long limit", "nmfsimtop", "1\n" + L + " 0 1 2\n", 0, kDone},
      {"bary N 1.4e9 with one short point", "bary", "1400000000\n1 0 1\n", 0, "Unreduced size of original: 0"},
      // ricci: D, labels; the edge births
      {"ricci one simplex of dimension 20", "ricci", "20\n" + upTo(20) + "\n", 251, kMemory, 64, "0 1 1\n"},
      {"ricci edge that is no face", "ricci", "2\n1 2 3\n3 4 5\n", 0,
       "birth time supplied for edge which is not the face of any", 64, "1 4 7.0\n1 2 1.0\n"},
      {"ricci D -1", "ricci", "-1\n1 2\n", 253, "", 64, "1 2 1\n"},
      {"ricci label at the long limit", "ricci", "1\n" + L + " 0\n", 0, "", 64, L + " 0 2.5\n"},
      // rips and growing balls
      {"rips D 0", "rips", "0\n0 1 1\n", 253, kBogus},
      {"rips D -1", "rips", "-1\n0 1 1\n", 253, kBogus},
      {"rips births INT_MIN beside INT_MAX", "rips", "1\n0 1 -2147483648\n1 1 2147483647\n", 0, kDone},
      {"brips maxSteps at the long limit, far points", "brips", "1 1 1 " + L + "\n0 1e300\n1 1e300\n", 0, kDone},
      {"brips step 0", "brips", "1 1 0 5\n0 1\n", 253, kBogus},
      {"brips_comrad_capped 20 points on a line, dimension 20", "brips_comrad_capped",
       "1 1 1 100 100 20\n" + upTo(19) + "\n", 251, kMemory, 1024},
      {"brips_comrad_capped 14 points on a line, dimension 14", "brips_comrad_capped",
       "1 1 1 100 100 14\n" + upTo(13) + "\n", 0, kDone, 64},
      // matrices and time series
      {"distmat n 2e7", "distmat", "20000000 1 1 1 1\n", 251, kMemory},
      {"distmat n at the long limit", "distmat", L + " 1 1 1 1\n", 251, kMemory},
      {"distmat n -1", "distmat", "-1 1 1 1 1\n", 0, kDone},
      {"distmat maxDim -1", "distmat", "2 1 1 1 -1\n0 1 1 0\n", 253, kBogus},
      {"corrmat maxDim at the long limit", "corrmat", "2 1 1 1 " + L + "\n0 0.5 0.5 0\n", 0, kDone},
      {"timeser window at the long limit", "timeser", L + " 1 1 1 1\n1 2 3\n", 253, kBogus},
      {"timeser maxDim at the long limit", "timeser", "2 1 1 1 " + L + "\n1 2 3 4\n", 0, kDone},
  };
}

class HostileFile : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileFile, EndsWithItsStatusQuicklyAndSmall) {
  const Hostile& h = GetParam();
  reftest::ScratchDir dir;
  dir.write("in.txt", h.text);
  // engine "e": the explicit readers and engine (the fast paths have tables of their own)
  std::vector<std::string> args = {h.type, "in.txt", h.type == "ricci" ? "edges.txt" : "out", "e"};
  if (h.type == "ricci") dir.write("edges.txt", h.edges);
  const Outcome o = runCapped(dir, args);
  ASSERT_FALSE(o.timedOut) << h.why << ": still running after " << kSeconds << " s";
  EXPECT_EQ(o.status, h.status) << h.why << "\n" << o.text.substr(0, 400);
  EXPECT_NE(o.text.find(h.said), std::string::npos) << h.why << "\n" << o.text.substr(0, 400);
  if (!kSanitized) {
    EXPECT_LT(o.peakKB, h.peakMB * 1024) << h.why;
  }
  const std::string base = h.type == "ricci" ? "edges.txt" : "out";
  if (h.status != 0) {
    EXPECT_FALSE(dir.exists(base + "_0.txt")) << h.why << ": a failed run left a result";
  }
  if (h.status == 251) {
    // one line on standard error, with the status's wording
    EXPECT_NE(o.text.find("The complex needs more memory than this machine has"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileFile, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Hostile>& i) {
                           std::string n;
                           for (const char* p = i.param.why; *p != '\0'; ++p)
                             n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

// The peak of a run stays within what its reader planned: the cells it
// reports at the measured bytes a cell, plus the program's own few MB.
struct PlanCase {
  const char* why;
  std::string type, text;
  std::uint64_t bytesPerCell;
};

long storedCells(const std::string& text) {
  const std::size_t at = text.find("Complex stored with ");
  if (at == std::string::npos) return -1;
  return std::stol(text.substr(at + 20));
}

std::string grid(int n, int axes) {
  std::ostringstream f;
  f << axes;
  long cubes = 1;
  for (int i = 0; i < axes; ++i) {
    f << " " << n;
    cubes *= n;
  }
  f << "\n";
  for (long i = 0; i < cubes; ++i) f << (i * 7919) % 13 << " ";
  return f.str();
}

std::string squares(int n) {
  std::ostringstream f;
  f << "2\n";
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) f << i << " " << j << " " << (i * 31 + j * 17) % 11 << "\n";
  return f.str();
}

std::string triangles(int n) {
  std::ostringstream f;
  f << "2 2\n";
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const int b = (i * 13 + j * 7) % 9;
      f << i << " " << j << " " << i + 1 << " " << j << " " << i << " " << j + 1 << " " << b << "\n";
      f << i + 1 << " " << j << " " << i + 1 << " " << j + 1 << " " << i << " " << j + 1 << " " << b << "\n";
    }
  return f.str();
}

TEST(HostilePlan, PeakStaysWithinThePlan) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' memory is not the program's";
  const PlanCase cases[] = {
      {"dense 2-D grid", "cubtop", grid(120, 2), morsehom::DenseCToplex<int, int>::cellBytes(2)},
      {"dense 3-D grid", "cubtop", grid(20, 3), morsehom::DenseCToplex<int, int>::cellBytes(3)},
      {"sparse squares", "scubtop", squares(100), morsehom::CToplex<int, int, int>::cellBytes(2)},
      {"triangulated square", "simtop", triangles(80), morsehom::simplexBytes(3)},
      {"one simplex of dimension 13", "simtop", "13 1\n" + upTo(13) + "0\n", morsehom::simplexBytes(14)},
  };
  constexpr long kProgramKB = 8 * 1024;  // the binary and its libraries, no cell yet
  for (const PlanCase& c : cases) {
    for (const char* engine : {"s", "e"}) {
      reftest::ScratchDir dir;
      dir.write("in.txt", c.text);
      const Outcome o = runCapped(dir, {c.type, "in.txt", "out", engine});
      ASSERT_EQ(o.status, 0) << c.why << " " << engine << "\n" << o.text.substr(0, 300);
      const long cells = storedCells(o.text);
      ASSERT_GT(cells, 0) << c.why;
      const long planKB = static_cast<long>(static_cast<std::uint64_t>(cells) * c.bytesPerCell / 1024);
      EXPECT_LT(o.peakKB, kProgramKB + planKB)
          << c.why << " engine " << engine << ": " << cells << " cells, peak " << o.peakKB << " KB";
    }
  }
}

// The budget is what the limits leave: under an address-space limit of 2 GiB
// it is below 2 GiB (less what is mapped already) and near it.
TEST(HostileBudget, FollowsTheAddressSpaceLimit) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers map terabytes of address space";
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    struct rlimit cap = {rlim_t(2) << 30, rlim_t(2) << 30};
    setrlimit(RLIMIT_AS, &cap);
    morsehom::memoryBudgetCeiling() = 0;
    const std::uint64_t b = morsehom::memoryBudgetBytes();
    if (write(out[1], &b, sizeof b) != sizeof b) _exit(1);
    _exit(0);
  }
  std::uint64_t budget = 0;
  ASSERT_EQ(read(out[0], &budget, sizeof budget), static_cast<ssize_t>(sizeof budget));
  waitpid(pid, nullptr, 0);
  close(out[0]);
  close(out[1]);
  EXPECT_LT(budget, std::uint64_t(2) << 30);
  EXPECT_GT(budget, std::uint64_t(1) << 30);
}

// A result file that is an input file (by any path) is refused before
// anything is written, for every input type: the status of an output error.
TEST(HostileOutput, NoRowWritesOverItsInput) {
  struct Row {
    std::string type, text;
  };
  const Row typeRows[] = {
      {"cubtop", "2\n2 2\n1 2 3 4\n"},
      {"scubtop", "2\n0 0 1\n1 0 2\n"},
      {"cubmov", "2\n0 0 1\n1 0 2\n"},
      {"rips", "2\n0 0 1 1\n1 0 1 2\n"},
      {"brips", "2 1 1 5\n0 0 1\n1 0 1\n"},
      {"brips_capped", "2 1 1 5 2\n0 0 1\n1 0 1\n"},
      {"brips2", "2 1 1 5 1 2\n0 0\n1 0\n"},
      {"brips_comrad", "2 1 1 5 1 2\n0 0\n1 0\n"},
      {"brips_comrad_capped", "2 1 1 5 1 2\n0 0\n1 0\n"},
      {"brips_capped_comrad", "2 1 1 5 1 2\n0 0\n1 0\n"},
      {"brips_witness", "2 1 1 5 1 2\n0 0\n1 0\n"},
      {"distmat", "2 1 1 5 1\n0 2 2 0\n"},
      {"corrmat", "2 0.1 0.1 5 1\n1 0.5 0.5 1\n"},
      {"timeser", "2 1 5 1 1\n1 2 3 4\n"},
      {"simtop", "2 2\n0 0 1 0 0 1 3\n"},
      {"simtop_static", "2 2\n0 0 1 0 0 1\n"},
      {"nmfsimtop", "2\n2 0 0 1 0 0 1 3\n"},
      {"nmfsimtop_static", "2\n2 0 0 1 0 0 1\n"},
      {"nmfsimtop_capped", "2 1\n2 0 0 1 0 0 1 3\n"},
      {"nmfsimtop_static_capped", "2 1\n2 0 0 1 0 0 1\n"},
  };
  for (const Row& r : typeRows) {
    reftest::ScratchDir dir;
    dir.write("grid_0.txt", r.text);
    const Outcome o = runCapped(dir, {r.type, "grid_0.txt", "grid", "e"});
    EXPECT_EQ(o.status, 252) << r.type << "\n" << o.text.substr(0, 300);
    EXPECT_EQ(dir.read("grid_0.txt"), r.text) << r.type;
    EXPECT_FALSE(dir.exists("grid_betti.txt")) << r.type;
  }
  {
    // ricci: the results are named after the edge file, which is an input too
    reftest::ScratchDir dir;
    dir.write("tets.txt", "2\n1 2 3\n");
    dir.write("e.txt", "1 2 1.0\n2 3 1.0\n1 3 1.0\n");
    ASSERT_EQ(symlink("e.txt", dir.file("e.txt_0.txt").c_str()), 0);
    const Outcome o = runCapped(dir, {"ricci", "tets.txt", "e.txt", "e"});
    EXPECT_EQ(o.status, 252) << o.text.substr(0, 300);
    EXPECT_EQ(dir.read("e.txt"), "1 2 1.0\n2 3 1.0\n1 3 1.0\n");
    // and the tetrahedra file under the results' name
    reftest::ScratchDir dir2;
    dir2.write("e_0.txt", "2\n1 2 3\n");
    dir2.write("e", "1 2 1.0\n2 3 1.0\n1 3 1.0\n");
    const Outcome o2 = runCapped(dir2, {"ricci", "e_0.txt", "e", "e"});
    EXPECT_EQ(o2.status, 252) << o2.text.substr(0, 300);
    EXPECT_EQ(dir2.read("e_0.txt"), "2\n1 2 3\n");
  }
  {
    // bary: the matrix file is named after the input; a link there is the input
    reftest::ScratchDir dir;
    const std::string text = "2\n2 0 0 1 0 0 1\n";
    dir.write("m.txt", text);
    ASSERT_EQ(symlink("m.txt", dir.file("m_bmat.txt").c_str()), 0);
    const Outcome o = runCapped(dir, {"bary", "m.txt", "out", "e"});
    EXPECT_EQ(o.status, 252) << o.text.substr(0, 300);
    EXPECT_EQ(dir.read("m.txt"), text);
  }
}

}  // namespace
