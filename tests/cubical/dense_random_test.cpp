/*
 * Runs every engine on small random dense grids and compares the results with the reference. A
 * grid is written as text, and the same text feeds both the general builder and the fast path. A
 * second test repeats this under several settings of the chain lengths, so that small grids also
 * reach the code for long chains.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "cubical/dense_toplex.h"
#include "support/cubical_inputs.h"

using namespace morsehom;

namespace {

// A random dense grid file: `axes` axes, extents up to maxExtent, births from
// {-1 (absent), 0, 1..distinct}.
std::string randomGrid(std::mt19937& rng, int axes, int maxExtent, int distinct) {
  std::ostringstream f;
  f << axes << "\n";
  long n = 1;
  for (int i = 0; i < axes; ++i) {
    // An extent is at least 1, so n is never 0 and the file holds exactly n births after the
    // extents.
    const int e = std::uniform_int_distribution<int>(1, maxExtent)(rng);
    n *= e;
    f << e << " ";
  }
  f << "\n";
  std::uniform_int_distribution<int> birth(-1, distinct);
  for (long p = 0; p < n; ++p) f << birth(rng) << " ";
  return f.str();
}


}  // namespace

// A small distinct gives many equal births and a large one few, so ties and nearly strict orders
// are both tried.
struct GridShape {
  int axes;
  int maxExtent;
  int distinct;
};

class DenseGridAgreement : public ::testing::TestWithParam<GridShape> {};

TEST_P(DenseGridAgreement, EveryEngineMatchesTheReference) {
  const GridShape g = GetParam();
  // The seed comes from the shape, for example 2062 for {2, 6, 2}, so each shape repeats its own
  // twelve grids.
  std::mt19937 rng(1000 * g.axes + 10 * g.maxExtent + g.distinct);
  for (int trial = 0; trial < 12; ++trial) {
    const std::string text = randomGrid(rng, g.axes, g.maxExtent, g.distinct);
    reftest::checkAllEngines<int, int>(reftest::denseBuilder(text), false, text, -1, reftest::denseFast(text));
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Grids, DenseGridAgreement,
                         ::testing::Values(GridShape{1, 12, 3}, GridShape{1, 30, 30},
                                           GridShape{2, 6, 2}, GridShape{2, 8, 40},
                                           GridShape{3, 4, 3}, GridShape{3, 4, 50},
                                           GridShape{4, 3, 3}, GridShape{4, 3, 40}));

TEST(DenseGridLongChains, EveryEngineMatchesTheReference) {
  for (const ChainLengths& lengths : reftest::longChainSettings()) {
    // The shortened lengths hold while this object lives, so it has to stay in scope around the
    // trials.
    reftest::ShortChainLengths shortChains(lengths);
    // Seeding inside the loop gives each setting the same sequence of grids.
    std::mt19937 rng(77);
    for (int trial = 0; trial < 12 && !HasFailure(); ++trial) {
      // Trials alternate between 2 and 3 axes, with extents up to 5 and births from -1 to 4.
      const std::string text = randomGrid(rng, 2 + trial % 2, 5, 4);
      reftest::checkAllEngines<int, int>(reftest::denseBuilder(text), false, text, -1, reftest::denseFast(text));
    }
  }
}
