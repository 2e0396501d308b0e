#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/cell.h"
#include "core/chain.h"

using namespace morsehom;
using CellT = Cell<int, int>;
using ChainT = CellT::ChainT;

class ChainTest : public ::testing::Test {
 protected:
  std::vector<std::unique_ptr<CellT>> pool;
  CellT* make(long dim = 0) {
    pool.emplace_back(new CellT(dim, 0));
    return pool.back().get();
  }
  static ChainT of(std::initializer_list<std::pair<CellT*, int>> terms) {
    ChainT c;
    for (auto& t : terms) c.addLink(t.first, t.second);
    return c;
  }
};

TEST_F(ChainTest, AddLinkRefusesNullAndIgnoresZero) {
  ChainT c;
  EXPECT_FALSE(c.addLink(nullptr, 5));
  CellT* x = make();
  EXPECT_TRUE(c.addLink(x, 0));
  EXPECT_TRUE(c.empty());
  EXPECT_TRUE(c.addLink(x, 2));
  EXPECT_TRUE(c.addLink(x, -2));
  EXPECT_TRUE(c.empty()) << "a cancelled term must leave the chain";
}

TEST_F(ChainTest, SelfArithmetic) {
  CellT *x = make(), *y = make();
  ChainT c = of({{x, 2}, {y, -1}});
  EXPECT_TRUE((c - c).empty());
  ChainT d = c;
  d -= d;
  EXPECT_TRUE(d.empty());
  ChainT e = c;
  e += e;
  EXPECT_EQ(e.coef(x), 4);
  EXPECT_EQ(e.coef(y), -2);
  EXPECT_EQ((c + c).coef(x), 4);
}

TEST_F(ChainTest, ScaleAndScaleMe) {
  CellT* x = make();
  ChainT c = of({{x, 1}});
  EXPECT_TRUE(c.scale(0).empty());
  c.scaleMe(0);
  ASSERT_EQ(c.size(), 1u) << "scaleMe keeps keys";
  EXPECT_EQ(c.links.begin()->second, 0);
}

TEST_F(ChainTest, MakeZpKeepsTheSignOfTheRemainder) {
  CellT *x = make(), *y = make(), *z = make();
  ChainT c = of({{x, 3}, {y, -4}, {z, -1}});
  c.makeZp(2);
  EXPECT_EQ(c.size(), 2u);
  EXPECT_EQ(c.coef(x), 1);
  EXPECT_EQ(c.coef(z), -1);
  EXPECT_EQ(c.links.count(y), 0u);
}

TEST_F(ChainTest, BoundaryOfBoundaryIsZero) {
  // filled triangle on a < b < c
  CellT *a = make(0), *b = make(0), *c = make(0);
  CellT *ab = make(1), *bc = make(1), *ac = make(1), *t = make(2);
  ab->addBDLink(a, -1, true, false);
  ab->addBDLink(b, 1, true, false);
  bc->addBDLink(b, -1, true, false);
  bc->addBDLink(c, 1, true, false);
  ac->addBDLink(a, -1, true, false);
  ac->addBDLink(c, 1, true, false);
  t->addBDLink(bc, 1, true, false);
  t->addBDLink(ac, -1, true, false);
  t->addBDLink(ab, 1, true, false);
  EXPECT_TRUE(t->bd.getBD().empty());
  EXPECT_TRUE(a->cb.getCB().empty());
}
