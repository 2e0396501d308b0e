/*
 * Checks the queries and clean-up passes of a cell store on a few cells built by hand, with no
 * engine run. Each test inserts its cells, then marks them critical or takes some out, and reads
 * the answer or the lists left behind. Taking a cell out has a fixed order: removeCell yields the
 * slot, the test deletes the cell through it and nulls it, and only then does a pass compact or
 * move the lists.
 */
#include <gtest/gtest.h>

#include <vector>

#include "morse/morse_complex.h"

using namespace morsehom;
using CellT = Cell<int, int>;
using MC = MComplex<int, int>;

namespace {
CellT* cellAt(int birth, long dim) {
  auto* c = new CellT(dim, 0);
  c->setBirth(birth);
  return c;
}
}  // namespace

TEST(MorseStateTest, MinAndMaxDimFollowUncriticalCells) {
  MC mc;
  EXPECT_EQ(mc.getMinDim(4), MC::DimResult(0, false));
  CellT* v = cellAt(1, 0);
  CellT* e = cellAt(1, 1);
  mc.insertCell(v);
  mc.insertCell(e);
  // With v critical, e is the only candidate left, so both searches meet at dimension 1.
  v->critical = true;
  EXPECT_EQ(mc.getMinDim(1), MC::DimResult(1, true));
  EXPECT_EQ(mc.getMaxDim(1), MC::DimResult(1, true));
  // With no candidate left the fallbacks cross, minimum 1 and maximum 0, so only the flag tells
  // that nothing was found.
  e->critical = true;
  EXPECT_EQ(mc.getMinDim(1), MC::DimResult(1, false)) << "falls back to the top dimension";
  EXPECT_EQ(mc.getMaxDim(1), MC::DimResult(0, false)) << "falls back to the bottom dimension";
}

TEST(MorseStateTest, HasUncritCellsLooksAtTheLastLiveSlot) {
  MC mc;
  CellT* a = cellAt(0, 0);
  CellT* b = cellAt(0, 0);
  mc.insertCell(a);
  mc.insertCell(b);
  a->critical = true;
  EXPECT_TRUE(mc.hasUncritCells(0, 0));
  b->critical = true;
  EXPECT_FALSE(mc.hasUncritCells(0, 0));
  EXPECT_FALSE(mc.hasUncritCells(0, 3));
}

struct SparseCase {
  int slots;
  int live;
  bool pruned;
};

class MemorySaverTest : public ::testing::TestWithParam<SparseCase> {};

TEST_P(MemorySaverTest, PrunesListsAtMostHalfFull) {
  const SparseCase& c = GetParam();
  MC mc;
  std::vector<CellT*> cells;
  for (int i = 0; i < c.slots; ++i) {
    cells.push_back(cellAt(0, 0));
    mc.insertCell(cells.back());
  }
  MC::Slot slot;
  for (int i = 0; i < c.slots - c.live; ++i) {
    // The list keeps its length here, so the slot must be nulled after the delete or it would
    // dangle.
    mc.removeCell(cells[i], slot, true, true, true);
    delete *slot;
    *slot = nullptr;
  }
  mc.memorySaver(0);
  EXPECT_EQ(mc.frames[0][0].size(), static_cast<size_t>(c.pruned ? c.live : c.slots));
}

// Two live of four is exactly half and shrinks the list to 2; three of four keeps all 4 slots, the
// null one included.
INSTANTIATE_TEST_SUITE_P(Lists, MemorySaverTest,
                         ::testing::Values(SparseCase{4, 2, true}, SparseCase{4, 3, false}));

TEST(MorseStateTest, MoveOverKeepsOnlyLiveCellsInOrder) {
  MC mc, target;
  std::vector<CellT*> cells;
  for (int i = 0; i < 4; ++i) {
    cells.push_back(cellAt(2, 1));
    mc.insertCell(cells.back());
  }
  MC::Slot slot;
  mc.removeCell(cells[1], slot, true, true, true);
  delete *slot;
  *slot = nullptr;
  mc.moveOver(target);
  EXPECT_TRUE(mc.frames.empty());
  const auto& list = target.frames[2][1];
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], cells[0]);
  EXPECT_EQ(list[1], cells[2]);
  EXPECT_EQ(list[2], cells[3]);
  // Indices are renumbered to close the gap: cells[2] moves from slot 2 to slot 1.
  for (long i = 0; i < 3; ++i) EXPECT_EQ(list[i]->ind, i);
  EXPECT_EQ(target.totalSize(), 3);
}

TEST(MorseStateTest, MoveOverSortOrdersByUnitBoundaryTerms) {
  MC mc, target;
  CellT *f1 = cellAt(0, 0), *f2 = cellAt(0, 0), *f3 = cellAt(0, 0);
  CellT* twoUnits = cellAt(1, 1);   // {1, -1}
  twoUnits->addBDLink(f1, 1, false, false);
  twoUnits->addBDLink(f2, -1, false, false);
  CellT* oneUnitTwoTerms = cellAt(1, 1);  // {1, 2}
  oneUnitTwoTerms->addBDLink(f1, 1, false, false);
  oneUnitTwoTerms->addBDLink(f3, 2, false, false);
  CellT* oneUnitOneTerm = cellAt(1, 1);  // {1}
  oneUnitOneTerm->addBDLink(f2, 1, false, false);
  // The three edges go in opposite to the expected order. Fewer unit coefficients come first, and
  // the tie between {1} and {1, 2} goes to the shorter boundary.
  for (CellT* c : {f1, f2, f3, twoUnits, oneUnitTwoTerms, oneUnitOneTerm}) mc.insertCell(c);
  mc.moveOver_Sort(target, true);
  const auto& list = target.frames[1][1];
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], oneUnitOneTerm);
  EXPECT_EQ(list[1], oneUnitTwoTerms);
  EXPECT_EQ(list[2], twoUnits);
}
