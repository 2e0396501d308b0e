/*
 * Checks the arithmetic of chains, which are sums of cells with integer coefficients keyed by cell
 * pointer. Terms that cancel must leave the chain, operands may be the chain itself, and reduction
 * modulo p keeps the sign of the remainder. The last test compares the in-place addition into a
 * long chain with sums worked out separately in a std::map.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "core/cell.h"
#include "core/chain.h"

using namespace morsehom;
using CellT = Cell<int, int>;
using ChainT = CellT::ChainT;

// The pool owns the cells and the chains hold plain pointers to them. Chains local to a test body
// are gone before the fixture frees the pool.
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
  const ChainT& same = d;  // the operand is the chain itself
  // Operand and target share one map, so each term cancels while the operand is still being read;
  // the subtraction must not depend on the operand staying unchanged.
  d -= same;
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
  // Unlike scale(0), which returns an empty chain, this leaves x in the map with coefficient 0, so
  // size() and empty() still count it.
  c.scaleMe(0);
  ASSERT_EQ(c.size(), 1u) << "scaleMe keeps keys";
  EXPECT_EQ(c.links.begin()->second, 0);
}

TEST_F(ChainTest, MakeZpKeepsTheSignOfTheRemainder) {
  CellT *x = make(), *y = make(), *z = make();
  ChainT c = of({{x, 3}, {y, -4}, {z, -1}});
  // Modulo 2 the coefficients 3, -4 and -1 become 1, 0 and -1. The zero term is erased, and -1 is
  // not turned into 1.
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
  // The sum is bc - ac + ab = (c - b) - (c - a) + (b - a), where every vertex cancels. The
  // coboundary runs the other way: a has -1 in both ab and ac, which enter t with 1 and -1, so t
  // gets -1 + 1 = 0.
  EXPECT_TRUE(t->bd.getBD().empty());
  EXPECT_TRUE(a->cb.getCB().empty());
}

// A long chain that gains a few terms takes them in place instead of being
// merged whole; the sums must be those of the merge.
TEST_F(ChainTest, MergeAddIntoALongChainInPlace) {
  // The length is taken from the map's own limit, so the base chain stays past it if that limit is
  // changed. Two cells more than n are made, to serve as terms the base lacks.
  const long n = static_cast<long>(ChainT::Map::longest()) + 10;
  std::vector<CellT*> c;
  for (long i = 0; i < n + 2; ++i) c.push_back(make());
  auto base = [&] {  // c[i] with coefficient i % 3 + 1, for i < n
    ChainT b;
    for (long i = 0; i < n; ++i) b.addLink(c[i], static_cast<int>(i % 3 + 1));
    return b;
  };
  struct Row {
    const char* what;
    int k;
    long p;
    std::vector<std::pair<long, int>> added;     // (cell, coefficient) of o
    std::vector<std::pair<long, int>> expected;  // (cell, coefficient after; 0 = gone)
  };
  // Here k scales the added chain and p = 0 means no reduction. In the modulo 2 row, cell 5 starts
  // at 5 % 3 + 1 = 3 and gains 1, so 4 becomes 0 and it leaves, while cell 8 has 3 + 2 = 5 and
  // stays with 1.
  const std::vector<Row> rows = {
      {"a new term joins", 1, 0, {{n, 5}}, {{n, 5}}},
      {"terms add, scaled", 2, 0, {{4, 1}, {n + 1, -3}}, {{4, 4}, {n + 1, -6}}},
      {"a cancelled term leaves", -1, 0, {{3, 1}}, {{3, 0}}},
      {"sums modulo p", 1, 2, {{5, 1}, {n, 3}, {7, 4}, {8, 2}}, {{5, 0}, {n, 1}, {7, 0}, {8, 1}}},
      {"a term zero modulo p is not added", 2, 2, {{n, 1}}, {{n, 0}}},
  };
  for (const Row& row : rows) {
    ChainT a = base();
    ChainT o;
    for (const auto& t : row.added) o.addLink(c[t.first], t.second);
    ASSERT_GT(a.links.size(), ChainT::Map::longest());
    ASSERT_GT(a.links.size(), 8 * o.links.size()) << "the in-place branch is taken";
    a.mergeAdd(o, row.k, row.p);
    std::map<long, int> want;
    // Cells that the added chain does not name keep their base coefficient even when p = 2, so a 2
    // or 3 there is expected to stay unreduced.
    for (long i = 0; i < n; ++i) want[i] = static_cast<int>(i % 3 + 1);
    for (const auto& t : row.expected) {
      if (t.second == 0)
        want.erase(t.first);
      else
        want[t.first] = t.second;
    }
    std::map<long, int> got;
    // Presence is tested by key and not by coefficient, so a term left behind with coefficient 0
    // shows up as a difference.
    for (long i = 0; i < n + 2; ++i)
      if (a.links.count(c[i]) != 0) got[i] = a.coef(c[i]);
    EXPECT_EQ(got, want) << row.what;
    EXPECT_EQ(a.size(), want.size()) << row.what;
  }
}
