/*
 * Checks how the complex files cells by birth and dimension and keeps a count and a last live
 * index for each list. Insertion gives a cell its index in the list, removal updates the counts
 * and detaches the cell from its neighbours, and pruning closes the gaps and renumbers. Queries on
 * absent frames must give empty answers, and adopted resources must outlive cells that the complex
 * did not delete.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "core/complex.h"

using namespace morsehom;
using CellT = Cell<int, int>;
using Store = Complex<int, int>;

namespace {
CellT* cellAt(int birth, long dim) {
  auto* c = new CellT(dim, 0);
  c->setBirth(birth);
  return c;
}
}  // namespace

TEST(ComplexTest, CountsAndLastLiveUnderRemoval) {
  Store s;
  CellT* c[3];
  for (auto& x : c) {
    x = cellAt(2, 0);
    ASSERT_TRUE(s.insertCell(x));
  }
  EXPECT_EQ(s.lsize(2, 0), 3);
  // The pair is the number of live cells and the index of the last live one, so three cells give
  // (3, 2). Removing c[2] moves the index to 1; removing c[0] then lowers only the count, as c[1]
  // is still live.
  EXPECT_EQ(s.getSizeInfo(2, 0), Store::SizeEntry(3, 2));
  EXPECT_EQ(c[2]->ind, 2);
  EXPECT_EQ(s.fsize(2), 3);
  Store::Slot slot;
  ASSERT_TRUE(s.removeCell(c[2], slot, true, true, true));
  EXPECT_EQ(s.getSizeInfo(2, 0), Store::SizeEntry(2, 1));
  ASSERT_TRUE(s.removeCell(c[0], slot, true, true, true));
  EXPECT_EQ(s.getSizeInfo(2, 0), Store::SizeEntry(1, 1));
  ASSERT_TRUE(s.removeCell(c[1], slot, true, true, true));
  // An empty list also reports index 0, so the count has to be read first to tell it from a list
  // whose only live cell is at 0.
  EXPECT_EQ(s.getSizeInfo(2, 0), Store::SizeEntry(0, 0));
  EXPECT_EQ(s.totalSize(), 0);
  EXPECT_FALSE(s.isIn(c[1], slot));
  EXPECT_FALSE(s.removeCell(c[1], slot, true, true, true));
  EXPECT_EQ(s.getSizeInfo(2, 0), Store::SizeEntry(0, 0)) << "a second removal changes nothing";
}

TEST(ComplexTest, RemovalWithoutCountsOnlyDetaches) {
  Store s;
  CellT* v = cellAt(0, 0);
  CellT* e = cellAt(0, 1);
  e->addBDLink(v, 1, true, false);
  s.insertCell(v);
  s.insertCell(e);
  Store::Slot slot;
  // With the counts left alone, v still counts as a member, yet e has already lost it from its
  // boundary. Only the neighbours' side of each link is cut.
  ASSERT_TRUE(s.removeCell(v, slot, false, true, true));
  EXPECT_EQ(s.lsize(0, 0), 1);
  EXPECT_TRUE(v->inComplex);
  EXPECT_TRUE(e->bd.empty());
  EXPECT_EQ(v->cb.size(), 1u) << "the cell's own chains stay";
}

TEST(ComplexTest, PruneListDropsNullSlots) {
  Store s;
  CellT* c[3];
  for (auto& x : c) {
    x = cellAt(1, 0);
    s.insertCell(x);
  }
  auto& list = s.frames[1][0];
  delete list[0];
  delete list[2];
  list[0] = list[2] = nullptr;
  // The return value is the number of slots dropped. The survivor moves from slot 1 to slot 0, so
  // its ind must be rewritten with it.
  EXPECT_EQ(s.pruneList(1, 0), 2);
  ASSERT_EQ(s.frames[1][0].size(), 1u);
  EXPECT_EQ(s.frames[1][0][0], c[1]);
  EXPECT_EQ(c[1]->ind, 0);
  EXPECT_EQ(s.getSizeInfo(1, 0).second, 0);
  EXPECT_EQ(s.pruneList(9, 0), 0);
}

TEST(ComplexTest, DimensionQueries) {
  Store s;
  // The flag tells an empty complex from one whose top or bottom dimension really is 0.
  EXPECT_EQ(s.getTopDim(), Store::DimResult(0, false));
  EXPECT_EQ(s.getBotDim(), Store::DimResult(0, false));
  s.insertCell(cellAt(0, 0));
  s.insertCell(cellAt(0, 1));
  s.insertCell(cellAt(3, 0));
  s.insertCell(cellAt(3, 1));
  s.insertCell(cellAt(3, 2));
  EXPECT_EQ(s.getTopDim(), Store::DimResult(2, true));
  EXPECT_EQ(s.getBotDim(), Store::DimResult(0, true));
  EXPECT_EQ(s.getTopDim(3), Store::DimResult(2, true));
  EXPECT_EQ(s.fsize(7), 0);
  EXPECT_EQ(s.getTopDim(7), Store::DimResult(0, false));
  std::ostringstream out;
  s.printFrame(7, out);
  EXPECT_EQ(out.str(), "\n***Frame 7 is empty!!");
}

TEST(ComplexTest, DestroyKeepsResourcesUntilCellsAreGone) {
  auto token = std::make_shared<int>(42);
  std::weak_ptr<int> watch = token;
  {
    Store s;
    s.adopt(token);
    // The complex now holds the only strong reference, so watch expires exactly when it lets go.
    token.reset();
    CellT* c = cellAt(0, 0);
    s.insertCell(c);
    s.Destroy(false);
    EXPECT_FALSE(watch.expired()) << "cells not deleted may still need it";
    // Destroy(false) left the cell to the caller, who deletes it while the complex, and with it
    // the resource, is still there.
    delete c;
  }
  EXPECT_TRUE(watch.expired());
}
