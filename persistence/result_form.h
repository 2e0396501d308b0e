#pragma once
// How a run's answer is written: which Betti rows, the marker of a class
// that never dies, the file format, and whether values are shown negated
// (a superlevel run is computed on the negated values).
#include <algorithm>
#include <cstddef>
#include <string>

#include "persistence/diagram.h"

namespace morsehom {

enum class BettiRows { Every, Changes, None };
enum class NeverDies { MinusOneUnlessBirth, Inf, MinusOne };
enum class ResultFormat { Text, Csv, Dipha };

struct ResultForm {
  BettiRows betti = BettiRows::Every;
  NeverDies never = NeverDies::MinusOneUnlessBirth;
  ResultFormat format = ResultFormat::Text;
  bool negated = false;  // a value v of the diagram is written as -v
  long maxDim = -1;      // dimensions above are not written; -1: all
  bool locations = false;     // where each birth and death lies, when the diagram has it
  bool slowestFirst = false;  // coordinates of locations with the last of the extents first
};

// The last dimension written: a dimension not asked for is not written.
template <class BT>
long lastDimWritten(const Diagram<BT>& d, const ResultForm& f) {
  return f.maxDim >= 0 && f.maxDim < d.topDim ? f.maxDim : d.topDim;
}

// How many dimensions of intervals are written.
template <class BT>
std::size_t dimsWritten(const Diagram<BT>& d, const ResultForm& f) {
  const long last = lastDimWritten(d, f);
  return last < 0 ? 0 : std::min(d.intervals.size(), static_cast<std::size_t>(last + 1));
}

// A value as the user gave it.
template <class BT>
BT shownValue(const ResultForm& f, const BT& v) {
  return f.negated ? static_cast<BT>(-v + BT(0)) : v;  // -0 is 0
}

template <class BT>
bool neverDiesAsInf(const Diagram<BT>& d, const ResultForm& f) {
  switch (f.never) {
    case NeverDies::Inf:
      return true;
    case NeverDies::MinusOne:
      return false;
    default:
      // A written -1 must not read as a birth of the run.
      return d.hasBirth(f.negated ? BT(1) : BT(-1));
  }
}

// The words the options take, and their parsing; false on an unknown word.
inline bool parseBettiRows(const std::string& s, BettiRows& out) {
  if (s == "every") out = BettiRows::Every;
  else if (s == "changes") out = BettiRows::Changes;
  else if (s == "none") out = BettiRows::None;
  else return false;
  return true;
}

inline bool parseNeverDies(const std::string& s, NeverDies& out) {
  if (s == "inf") out = NeverDies::Inf;
  else if (s == "-1") out = NeverDies::MinusOne;
  else return false;
  return true;
}

inline bool parseResultFormat(const std::string& s, ResultFormat& out) {
  if (s == "text") out = ResultFormat::Text;
  else if (s == "csv") out = ResultFormat::Csv;
  else if (s == "dipha") out = ResultFormat::Dipha;
  else return false;
  return true;
}

}  // namespace morsehom
