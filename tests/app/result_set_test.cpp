// The result files of a run are one set: published together or not at all,
// an earlier set left as it was by a run that fails or is stopped, no
// temporary file left behind, files of an earlier run pointed out.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"

using reftest::runProgram;
using reftest::ScratchDir;

namespace {

const char* const kHollowSquare = "2\n3 3\n1 1 1\n1 -1 1\n1 1 2\n";

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// 400 cubes apart from each other: a file of 400 intervals in dimension 0.
std::string scatteredCubes() {
  std::string s = "2\n40 40\n";
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) s += (x % 2 == 0 && y % 2 == 0) ? "3 " : "-1 ";
  return s + "\n";
}

// The set of an earlier run, to be left as it was.
void earlierSet(const ScratchDir& dir) {
  dir.write("o_0.txt", "earlier 0\n");
  dir.write("o_1.txt", "earlier 1\n");
  dir.write("o_2.txt", "earlier 2\n");
  dir.write("o_betti.txt", "earlier betti\n");
}

void expectEarlierSet(const ScratchDir& dir) {
  EXPECT_EQ(dir.read("o_0.txt"), "earlier 0\n");
  EXPECT_EQ(dir.read("o_1.txt"), "earlier 1\n");
  EXPECT_EQ(dir.read("o_betti.txt"), "earlier betti\n");
}

}  // namespace

// A run that cannot write one of its files publishes none: a result file
// beyond the file-size limit (the signal that limit sends is a failed write,
// 252) or a result name that is a folder.
TEST(ResultSet, FailedRunLeavesTheEarlierSet) {
  ScratchDir dir;
  dir.write("cubes.txt", scatteredCubes());
  earlierSet(dir);
  const reftest::ProgramRun big = runCommand(
      dir, "/bin/sh", {"-c", "ulimit -f 1; exec '" + std::string(MORSEHOM_BIN) + "' cubtop cubes.txt o"},
      "2>&1 >/dev/null");
  EXPECT_EQ(big.status, 252);
  EXPECT_NE(big.out.find("Unable to write output file o_0.txt: File too large"), std::string::npos) << big.out;
  expectEarlierSet(dir);

  dir.write("square.txt", kHollowSquare);
  for (const char* name : {"o_betti.txt", "o_1.txt"}) {  // tried before reading, found when publishing
    std::system(("rm '" + dir.file(name) + "' && mkdir '" + dir.file(name) + "'").c_str());
    const reftest::ProgramRun folder = reftest::runProgramErr(dir, {"cubtop", "square.txt", "o"});
    EXPECT_EQ(folder.status, 252);
    EXPECT_NE(folder.out.find(std::string(name) + ": Is a directory"), std::string::npos) << folder.out;
    EXPECT_EQ(dir.read("o_0.txt"), "earlier 0\n");
    std::system(("rmdir '" + dir.file(name) + "'").c_str());
    earlierSet(dir);
    expectEarlierSet(dir);
  }
  EXPECT_EQ(filesIn(dir.path),
            (std::vector<std::string>{"cubes.txt", "o_0.txt", "o_1.txt", "o_2.txt", "o_betti.txt", "square.txt"}));
}

// Files of a higher dimension that this run did not write are not deleted,
// and standard error says which they are.
TEST(ResultSet, StaleHigherDimensionsPointedOut) {
  ScratchDir dir;
  dir.write("square.txt", kHollowSquare);
  earlierSet(dir);
  dir.write("o_3.txt", "earlier 3\n");
  const reftest::ProgramRun r = reftest::runProgramErr(dir, {"cubtop", "square.txt", "o"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "warning: o_3.txt is from an earlier run\n");
  EXPECT_EQ(dir.read("o_1.txt"), "1 -1\n");

  dir.write("p.csv", "0 0\n3 0\n0 4\n3 4\n");
  const reftest::ProgramRun low = reftest::runProgramErr(dir, {"points", "p.csv", "o", "--dim", "0"});
  EXPECT_EQ(low.status, 0);
  EXPECT_NE(low.out.find("warning: o_1.txt \u2026 o_3.txt are from an earlier run\n"), std::string::npos) << low.out;
  EXPECT_EQ(dir.read("o_3.txt"), "earlier 3\n");
}

// Stopped by a signal while it reads its input: the temporary files made
// before reading are removed, the earlier set stays, the status says which
// signal.
TEST(ResultSet, SignalsRemoveTheTemporaryFiles) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    ScratchDir dir;
    earlierSet(dir);
    int feed[2];
    ASSERT_EQ(pipe(feed), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(feed[0], 0);
      close(feed[0]);
      close(feed[1]);
      if (chdir(dir.path.c_str()) != 0) _exit(99);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(MORSEHOM_BIN, MORSEHOM_BIN, "cubtop", "-", "o", static_cast<char*>(nullptr));
      _exit(98);
    }
    close(feed[0]);
    const std::string temp = ".o_betti.txt.part" + std::to_string(pid);
    for (int k = 0; k < 500 && !dir.exists(temp); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(dir.exists(temp)) << "the folder is tried before the input is read";
    kill(pid, sig);
    int st = 0;
    waitpid(pid, &st, 0);
    close(feed[1]);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 128 + sig);
    EXPECT_EQ(filesIn(dir.path), (std::vector<std::string>{"o_0.txt", "o_1.txt", "o_2.txt", "o_betti.txt"}));
    expectEarlierSet(dir);
  }
}

// What cannot be read is 254, not bad data: a folder, a closed standard input.
TEST(ResultSet, UnreadableInput) {
  ScratchDir dir;
  std::system(("mkdir '" + dir.file("folder") + "'").c_str());
  for (const char* type : {"points", "cubtop", "npy"}) {
    const reftest::ProgramRun r = reftest::runProgramErr(dir, {type, "folder", "o"});
    EXPECT_EQ(r.status, 254) << type;
    EXPECT_NE(r.out.find("Unable to Open File folder for reading! (Is a directory)"), std::string::npos) << r.out;
  }
  const reftest::ProgramRun closed =
      runCommand(dir, "/bin/sh", {"-c", "exec '" + std::string(MORSEHOM_BIN) + "' points - o <&-"}, "2>&1 >/dev/null");
  EXPECT_EQ(closed.status, 254);
  EXPECT_NE(closed.out.find("(standard input is closed)"), std::string::npos) << closed.out;
  EXPECT_EQ(filesIn(dir.path), std::vector<std::string>{"folder"});
}
