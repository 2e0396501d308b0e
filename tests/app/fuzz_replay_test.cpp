// Replays the inputs the fuzzers found faults with (and their seeds) through
// the same in-process entry point: each must end with a status the program
// promises, write no stray file, and (under the sanitizer build) neither
// leak nor touch freed memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_common.h"

namespace {

namespace fs = std::filesystem;
using morsehom::fuzz::Family;

const fs::path kTests = fs::path(MORSEHOM_FIXTURES).parent_path();
const fs::path kRegressions = kTests / "fuzz_regressions";
const fs::path kSeeds = kTests.parent_path() / "fuzz" / "corpus";

std::vector<fs::path> filesIn(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file()) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::uint8_t> bytesOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FuzzReplay : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = morsehom::memoryBudgetCeiling();
    morsehom::memoryBudgetCeiling() = morsehom::fuzz::kBudgetBytes;
  }
  void TearDown() override { morsehom::memoryBudgetCeiling() = saved; }

  std::uint64_t saved = 0;
  morsehom::fuzz::Scratch scratch;
};

TEST_F(FuzzReplay, RegressionInputsEndCleanly) {
  ASSERT_TRUE(scratch.ok());
  long replayed = 0;
  for (const Family& f : morsehom::fuzz::families()) {
    for (const fs::path& p : filesIn(kRegressions / f.name)) {
      const std::vector<std::uint8_t> data = bytesOf(p);
      const morsehom::fuzz::Outcome o = morsehom::fuzz::runOne(f, scratch, data.data(), data.size());
      EXPECT_TRUE(o.sane) << p << " (" << o.type << ") returned " << o.status;
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0) << "no regression inputs under " << kRegressions;
}

// The seeds are the examples with a form byte in front: every one must read.
TEST_F(FuzzReplay, SeedsAreValidInputs) {
  ASSERT_TRUE(scratch.ok());
  for (const Family& f : morsehom::fuzz::families()) {
    const std::vector<fs::path> seeds = filesIn(kSeeds / f.name);
    EXPECT_FALSE(seeds.empty()) << f.name;
    for (const fs::path& p : seeds) {
      const std::vector<std::uint8_t> data = bytesOf(p);
      const morsehom::fuzz::Outcome o = morsehom::fuzz::runOne(f, scratch, data.data(), data.size());
      EXPECT_EQ(o.status, 0) << p << " (" << o.type << ")";
    }
  }
}

// The form byte covers every input type of a family with every engine letter.
TEST(FuzzChoice, FirstByteReachesEveryTypeAndEngine) {
  for (const Family& f : morsehom::fuzz::families()) {
    std::vector<std::string> seen;
    for (int b = 0; b < 256; ++b) {
      const morsehom::fuzz::Choice c = morsehom::fuzz::choose(f, static_cast<std::uint8_t>(b));
      seen.push_back(c.type + "/" + c.engine);
    }
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(seen.size(), f.types.size() * 4) << f.name;
  }
}

}  // namespace
