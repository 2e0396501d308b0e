#pragma once
// The explicit store, its engine and its persistence stage for one cell and
// birth type, instantiated by morse/store_*.cpp: each compiled once there
// instead of in every file that builds a store.
#include "morse/engine.h"
#include "persistence/persistence.h"

#define MORSEHOM_STORE_INSTANCE(C, BT)          \
  template class FlatMap<Cell<C, BT>*, C>;      \
  MORSEHOM_PLAIN_CHAIN_MEMBERS(, C, BT)         \
  template class Cell<C, BT>;                   \
  template class Complex<C, BT>;                \
  template class MComplex<C, BT>;               \
  MORSEHOM_STORE_ENGINE(, C, BT)                \
  template class FlatMap<PCell<C, BT>*, C>;     \
  template class Chain<C, PCell<C, BT>*>;       \
  template class PCell<C, BT>;                  \
  template class PComplex<C, BT>;
