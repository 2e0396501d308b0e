/*
 * Runs the whole program on example inputs with the engine argument left out and with "s",
 * compares exit status and result files, then checks that a malformed matrix is reported and
 * yields no betti file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

// The program's default engine takes the flag fast path on every Rips input
// type; its result files must be engine "s"'s, byte for byte.
TEST(FlagProgram, DefaultEngineWritesTheFilesOfEngineS) {
  struct Case {
    const char* type;
    const char* example;
  } cases[] = {
      {"rips", "rips_square.txt"},           {"brips", "brips_points.txt"},
      {"brips_capped", "brips_capped_points.txt"}, {"brips2", "brips_comrad_points.txt"},
      {"brips_comrad", "brips_comrad_points.txt"}, {"brips_comrad_capped", "brips_comrad_points.txt"},
      {"brips_capped_comrad", "brips_comrad_points.txt"}, {"brips_witness", "brips_witness_points.txt"},
      {"distmat", "distmat_3.txt"},          {"corrmat", "corrmat_4.txt"},
      {"timeser", "timeser_wave.txt"},
  };
  for (const Case& c : cases) {
    // A fresh directory for each case keeps one input's files from passing as another's; the two
    // runs share it under separate prefixes.
    reftest::ScratchDir dir;
    const std::string input = std::string(MORSEHOM_EXAMPLES) + "/" + c.example;
    const auto fast = reftest::runProgram(dir, {c.type, input, "fast"});
    const auto slow = reftest::runProgram(dir, {c.type, input, "slow", "s"});
    EXPECT_EQ(fast.status, 0) << c.type;
    EXPECT_EQ(slow.status, 0) << c.type;
    for (const std::string suffix : {"0", "1", "2", "3", "betti"}) {
      // Presence must agree as well as content, so a file that neither run writes passes here.
      EXPECT_EQ(dir.exists("fast_" + suffix + ".txt"), dir.exists("slow_" + suffix + ".txt")) << c.type << suffix;
      EXPECT_EQ(dir.read("fast_" + suffix + ".txt"), dir.read("slow_" + suffix + ".txt")) << c.type << suffix;
    }
    // Without this, equal files could just mean that both runs used the same engine.
    EXPECT_NE(fast.out.find("flag complex"), std::string::npos) << fast.out;
  }
}

TEST(FlagProgram, BogusInputIsBogusOnEveryEngine) {
  reftest::ScratchDir dir;
  dir.write("bad.txt", "3\n1 x 1 1\n");
  for (const char* engine : {"a", "s"}) {
    const auto r = reftest::runProgramErr(dir, {"distmat", dir.file("bad.txt"), "out", engine});
    EXPECT_NE(r.out.find("bogus data"), std::string::npos) << engine << r.out;
    // Both engines use the prefix "out", so a file left by "a" fails the check for "s" too.
    EXPECT_FALSE(dir.exists("out_betti.txt")) << engine;
  }
}

}  // namespace
