#pragma once
// A listener the engine tells of its gradient while it runs: where each pass
// begins and every pair it makes, before the pair's cells leave the store.
// Only runs that write representative cycles set one; the others pay a null
// test per pair.
#include "core/complex.h"

namespace morsehom {

template <class C, class BT>
class PairTrail {
 public:
  virtual ~PairTrail() = default;
  // The store as the pass finds it: its live cells are the pass's complex.
  virtual void passBegins(const Complex<C, BT>& store) = 0;
  // A face and its coface (either order), paired by the running pass.
  virtual void paired(const Cell<C, BT>* a, const Cell<C, BT>* b) = 0;
};

}  // namespace morsehom
