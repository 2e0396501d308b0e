// The binary formats read from a pipe, which cannot seek (libtiff seeks, the
// volumes' slab path reads twice, the headers' sizes are checked against the
// file's): the same intervals as from the file itself.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

std::string example(const std::string& name) {
  std::ifstream in(std::string(MORSEHOM_EXAMPLES) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(PipeInput, SameIntervalsAsFromTheFile) {
  const std::vector<std::vector<std::string>> cases = {
      {"tiff", "tiff_ring.tif"},
      {"dipha-image", "dipha_image_ring.bin"},
      {"dipha-distance", "dipha_distance_rectangle.bin"},
      {"binary-lower-distance", "binary_lower_distance_rectangle.bin"},
      {"sparse-distance", "sparse_distance_rectangle.txt"},
      {"raw", "raw_ring_4x5_float32.raw", "--shape", "4,5", "--dtype", "float32"},
  };
  reftest::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    dir.write("in", example(c[1]));
    std::vector<std::string> args = {c[0], "in", "-"};
    args.insert(args.end(), c.begin() + 2, c.end());
    const reftest::ProgramRun file = reftest::runProgram(dir, args);
    std::string pipe = "cat in | '" + std::string(MORSEHOM_BIN) + "' " + c[0] + " - -";
    for (std::size_t k = 2; k < c.size(); ++k) pipe += " " + c[k];
    const reftest::ProgramRun piped = reftest::runCommand(dir, "sh", {"-c", pipe}, "2>/dev/null");
    EXPECT_EQ(file.status, 0);
    EXPECT_EQ(piped.status, 0);
    EXPECT_FALSE(file.out.empty());
    EXPECT_EQ(piped.out, file.out);
  }
}
