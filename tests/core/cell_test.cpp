/*
 * Checks that linking two cells keeps the bd chain of one and the cb chain of the other in step,
 * and that births spread along a link. Going down, a face ends with the smallest birth among its
 * cofaces; going up, a coface ends with the largest among its faces. The remaining tests fix what
 * replacing a boundary, assigning, comparing and printing do to a cell.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "core/cell.h"

using namespace morsehom;
using CellT = Cell<int, int>;

TEST(CellTest, ZeroCoefficientOrNullChangesNothing) {
  CellT e(1, 0), v(0, 0);
  e.setBirth(4);
  // The two links must be refused for different reasons: this one names a real face with
  // coefficient 0, the next has coefficient 1 but no face, so a test of the coefficient alone
  // would let it through.
  e.addBDLink(&v, 0, true, true);
  e.addBDLink(nullptr, 1, true, true);
  EXPECT_TRUE(e.bd.empty());
  EXPECT_TRUE(v.cb.empty());
  EXPECT_FALSE(v.birthSet);
}

TEST(CellTest, OppositeLinksCancelOnBothSides) {
  CellT e(1, 0), v(0, 0);
  e.addBDLink(&v, 1, true, false);
  e.addBDLink(&v, -1, true, false);
  EXPECT_TRUE(e.bd.empty());
  EXPECT_TRUE(v.cb.empty());
}

struct BirthCase {
  const char* why;
  bool faceSet;
  int faceBirth;
  int cofaceBirth;
  int expected;
};

class FaceBirthTest : public ::testing::TestWithParam<BirthCase> {};

TEST_P(FaceBirthTest, FaceTakesTheSmallestCofaceBirth) {
  const BirthCase& c = GetParam();
  CellT coface(1, 0), face(0, 0);
  coface.setBirth(c.cofaceBirth);
  // Without this call birthSet stays false, so there is no birth to take the minimum with and the
  // face must end at 9.
  if (c.faceSet) face.setBirth(c.faceBirth);
  coface.addBDLink(&face, 1, true, true);
  EXPECT_EQ(face.birth, c.expected) << c.why;
  EXPECT_TRUE(face.birthSet);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, FaceBirthTest,
    ::testing::Values(BirthCase{"an unset face takes a larger birth", false, 0, 9, 9},
                      BirthCase{"a smaller set birth stays", true, 3, 9, 3},
                      BirthCase{"a larger set birth is lowered", true, 12, 9, 9},
                      BirthCase{"a real birth 0 is not 'unset'", true, 0, 5, 0},
                      BirthCase{"negative births are births too", true, -4, 5, -4}));

TEST(CellTest, CofaceTakesTheLargestFaceBirth) {
  CellT face(0, 0), coface(1, 0);
  face.setBirth(7);
  face.addCBLink(&coface, 1, true, true);
  EXPECT_EQ(coface.birth, 7);
  EXPECT_EQ(coface.bd.coef(&face), 1);
  CellT older(0, 0);
  older.setBirth(0);
  older.addCBLink(&coface, -1, true, true);
  EXPECT_EQ(coface.birth, 7) << "a coface is never lowered by a younger face";
}

TEST(CellTest, SetBDMutualLeavesOldReverseEntries) {
  CellT e(1, 0), u(0, 0), v(0, 0), w(0, 0);
  e.addBDLink(&u, 1, true, false);
  CellT::ChainT ch;
  ch.addLink(&v, -1);
  ch.addLink(&w, 1);
  // The new chain replaces the old one and writes reverse entries into v and w, but u is not
  // visited. Afterwards u.cb still names e although e.bd no longer names u, so code that needs
  // both sides to agree has to remove that entry itself.
  e.setBD(ch, true);
  EXPECT_EQ(e.bd.size(), 2u);
  EXPECT_EQ(u.cb.coef(&e), 1) << "the old face keeps its entry";
  EXPECT_EQ(v.cb.coef(&e), -1);
  EXPECT_EQ(w.cb.coef(&e), 1);
}

TEST(CellTest, AssignmentAndEquality) {
  CellT a(1, 3), b(2, 5), v(0, 0);
  a.setBirth(4);
  b.setBirth(9);
  b.addBDLink(&v, 1, false, false);
  a = b;
  EXPECT_EQ(a.dim, 2);
  EXPECT_EQ(a.ind, 5);
  EXPECT_EQ(a.birth, 4) << "assignment keeps the birth";
  EXPECT_EQ(a.bd.size(), 1u);
  // Here dim and ind already agree and only the births 4 and 9 differ, so birth is part of
  // equality.
  EXPECT_FALSE(a == b);
  a.birth = 9;
  a.critical = true;
  EXPECT_TRUE(a == b) << "flags and chains are not compared";
}

TEST(CellTest, PrintedForm) {
  CellT c(1, 7);
  c.setBirth(3);
  std::ostringstream s;
  c.print(s);
  EXPECT_EQ(s.str(), "[3;1,7]");
  c.critical = true;
  std::ostringstream t;
  c.print(t);
  EXPECT_EQ(t.str(), "[3;1,7] (*)");
}
