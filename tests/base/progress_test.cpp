// The stage line as a pipe sees it (--progress): a line every other tick
// with the stage's name (reading: the fraction of the input's bytes; a
// counted stage: the fraction of its items), and each shown stage's time at
// its end; stages under two ticks say nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "base/progress.h"
#include "support/run_program.h"

namespace {

// Standard error into a file while alive.
class StderrToFile {
 public:
  explicit StderrToFile(const std::string& path) : saved_(::dup(2)) {
    std::fflush(stderr);
    std::FILE* f = std::fopen(path.c_str(), "w");
    ::dup2(::fileno(f), 2);
    std::fclose(f);
  }
  ~StderrToFile() {
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
  }

 private:
  int saved_;
};

}  // namespace

TEST(ProgressLine, StagesAsLines) {
  reftest::ScratchDir dir;
  dir.write("input", std::string(4 << 20, 'x'));
  {
    StderrToFile err(dir.file("err"));
    // ticks of 50 ms: a stage shows after 100 ms
    morsehom::ProgressLine line(true, false, dir.file("input"), nullptr, std::chrono::milliseconds(50));
    {
      std::ifstream in(dir.file("input"));
      std::string half(2 << 20, '\0');
      in.read(&half[0], static_cast<std::streamsize>(half.size()));  // half the file
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    line.stage("computing");
    line.stage("writing");  // too short to show
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  const std::string text = dir.read("err");
  EXPECT_NE(text.find("reading: 50% of 4 MB"), std::string::npos) << text;
  EXPECT_NE(text.find("s left"), std::string::npos) << text;
  EXPECT_NE(text.find("reading: done in 0."), std::string::npos) << text;
  EXPECT_EQ(text.find("computing"), std::string::npos) << text;
  EXPECT_NE(text.find("writing: 0 s\n"), std::string::npos) << text;
  EXPECT_NE(text.find("writing: done in 0."), std::string::npos) << text;
}

TEST(ProgressLine, OffSaysNothing) {
  reftest::ScratchDir dir;
  {
    StderrToFile err(dir.file("err"));
    morsehom::ProgressLine line(false, false, "");
    line.stage("computing");
    const morsehom::WorkStage stage("gradient", 10);
    morsehom::countWork(5);
    EXPECT_FALSE(morsehom::work_detail::counting.load());
  }
  EXPECT_EQ(dir.read("err"), "");
}

// A counted stage shows its fraction, rate and time left; short stages
// within it (one per window, say) neither show nor take its count; under a
// stage that is not live (results on the same terminal) nothing is drawn.
TEST(ProgressLine, CountedStages) {
  reftest::ScratchDir dir;
  {
    StderrToFile err(dir.file("err"));
    morsehom::ProgressLine line(true, false, "", nullptr, std::chrono::milliseconds(10));
    line.stage("computing");
    {
      const morsehom::WorkStage outer("slabs", 1000, "slabs");
      morsehom::countWork(250);
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      for (int w = 0; w < 20; ++w) {
        const morsehom::WorkStage inner("gradient", 5);
        morsehom::countWork(5);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      morsehom::countWork(250);
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    line.stage("writing", false);
    const morsehom::WorkStage hidden("writing intervals", 10, "intervals");
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
  const std::string text = dir.read("err");
  EXPECT_NE(text.find("slabs: 25% of 1000 slabs, "), std::string::npos) << text;
  EXPECT_NE(text.find("slabs: 50% of 1000 slabs, "), std::string::npos) << text;
  EXPECT_NE(text.find(" slabs/s, about "), std::string::npos) << text;
  EXPECT_NE(text.find("slabs: done in 0."), std::string::npos) << text;
  EXPECT_EQ(text.find("slabs: 0%"), std::string::npos) << text;  // the inner stages' count is their own
  EXPECT_EQ(text.find("gradient"), std::string::npos) << text;
  EXPECT_EQ(text.find("writing"), std::string::npos) << text;
  EXPECT_GT(text.find("slabs: done in"), text.rfind("slabs: 50%")) << text;
}

// At a terminal (messages on the same one): a stage is redrawn in place and
// ends on its own line, and neither the next message nor the next stage
// leaves a blank line below it.
TEST(ProgressLine, TerminalLayout) {
  reftest::ScratchDir dir;
  {
    StderrToFile err(dir.file("err"));
    morsehom::ProgressLine line(true, true, "", &std::cerr, std::chrono::milliseconds(10));
    line.stage("computing");
    const auto stage = [](const char* name) {
      const morsehom::WorkStage s(name, 100);
      morsehom::countWork(50);
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
    };
    stage("gradient");
    std::cerr << "\nGrid of 9 cells";
    stage("reduction");
    stage("writing intervals");
    std::cerr << "\n";
  }
  const std::string text = dir.read("err");
  EXPECT_NE(text.find("\r\033[Kgradient: 50% of 100 cells, "), std::string::npos) << text;
  EXPECT_NE(text.find(" s\n\033[A\nGrid of 9 cells\nreduction: 50% of 100 cells"), std::string::npos) << text;
  EXPECT_TRUE(std::regex_search(text, std::regex("\r\033\\[Kreduction: done in [0-9.]+ s\nwriting intervals: 50%")))
      << text;
  EXPECT_EQ(text.find("\n\n"), std::string::npos) << text;
}
