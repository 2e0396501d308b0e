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

// The same for an owned store; the engines may replace the store they run on.
template <class C, class BT>
void runExplicitEngine(std::unique_ptr<MComplex<C, BT>>& store, EngineChoice choice, std::ostream& out) {
  MComplex<C, BT>* raw = store.release();
  try {
    runExplicitEngine(raw, choice, out);
  } catch (...) {
    delete raw;
    throw;
  }
  store.reset(raw);
}

}  // namespace morsehom
