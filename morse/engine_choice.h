#pragma once
// The engine letters of the command line, in one table for the program and
// its tests.
#include <memory>
#include <ostream>
#include <string>

#include "morse/engine_drivers.h"

namespace morsehom {

enum class EngineChoice {
  Fast,       // default and "a": the input type's fast path, where it has one
  Alternate,  // "e": the explicit store, coreduction and reduction passes in turn
  Reduce,     // "r": reduction passes
  Coreduce,   // "c": coreduction passes
  Skip        // "s": no reduction
};

// Letters arrive folded to lower case; an unknown letter is the default.
inline EngineChoice engineFromLetter(const std::string& letter) {
  if (letter == "r") return EngineChoice::Reduce;
  if (letter == "c") return EngineChoice::Coreduce;
  if (letter == "s") return EngineChoice::Skip;
  if (letter == "e") return EngineChoice::Alternate;
  return EngineChoice::Fast;
}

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
