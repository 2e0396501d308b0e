// The explicit store, its engine and its persistence stage for the cell and
// birth types the readers use, compiled here once instead of in every file
// that builds a store. (A chain of plain cells is left to its users: it has
// members that only persistence cells can take.)
#include "morse/engine.h"
#include "persistence/persistence.h"

namespace morsehom {

#define MORSEHOM_STORE_INSTANCE(C, BT)    \
  template class Cell<C, BT>;             \
  template class Complex<C, BT>;          \
  template class MComplex<C, BT>;         \
  template class Chain<C, PCell<C, BT>*>; \
  template class PCell<C, BT>;            \
  template class PComplex<C, BT>;
MORSEHOM_STORE_INSTANCE(int, int)
MORSEHOM_STORE_INSTANCE(int, double)
MORSEHOM_STORE_INSTANCE(long, long)
#undef MORSEHOM_STORE_INSTANCE

}  // namespace morsehom
