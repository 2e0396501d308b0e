#pragma once
// Runs the engine an engine letter names on an explicit store.
#include <memory>
#include <ostream>

#include "morse/engine_drivers.h"
#include "morse/engine_letters.h"

namespace morsehom {

// Runs the explicit engine a choice names on the store. An input type without
// a fast path takes the alternation for the default.
template <class C, class BT>
void runExplicitEngine(MComplex<C, BT>*& store, EngineChoice choice, std::ostream& out) {
  switch (choice) {
    case EngineChoice::Reduce:
      ReduceAndUpdate(store, false, 0.2, false, out);
      break;
    case EngineChoice::Coreduce:
      CoreduceAndUpdate(store, false, 0.2, false, out);
      break;
    case EngineChoice::Skip:
      break;
    case EngineChoice::Fast:
    case EngineChoice::Alternate:
      AlternateAndUpdate(store, false, 0.2, false, true, out);
      break;
  }
}

// Runs an engine driver `run(MComplex*&)` on an owned store: the drivers may
// replace the store they run on, and the store is freed if one throws.
template <class C, class BT, class Run>
void onOwnedStore(std::unique_ptr<MComplex<C, BT>>& store, Run run) {
  MComplex<C, BT>* raw = store.release();
  try {
    run(raw);
  } catch (...) {
    delete raw;
    throw;
  }
  store.reset(raw);
}

// The same for an owned store.
template <class C, class BT>
void runExplicitEngine(std::unique_ptr<MComplex<C, BT>>& store, EngineChoice choice, std::ostream& out) {
  onOwnedStore(store, [&](MComplex<C, BT>*& raw) { runExplicitEngine(raw, choice, out); });
}

}  // namespace morsehom
