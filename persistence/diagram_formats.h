#pragma once
// The one-file forms of a diagram the field's tools read: CSV with a header
// (pandas, CubicalRipser's pairs) and DIPHA's binary persistence diagram.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/work_meter.h"
#include "persistence/birth_text.h"
#include "persistence/diagram.h"
#include "persistence/location_text.h"
#include "persistence/result_form.h"
#include "persistence/text_pieces.h"

namespace morsehom {

// "birth SEP death" as the form shows them, `never` for a class that never dies.
template <class Interval>
void appendInterval(std::string& text, const Interval& iv, const ResultForm& form, const char* never, char sep) {
  appendBirthText(text, shownValue(form, iv.birth));
  text += sep;
  if (iv.finite)
    appendBirthText(text, shownValue(form, iv.death));
  else
    text += never;
}

// "dim,birth,death" and a row per interval; a class that never dies has
// death inf unless -1 was asked for. Handed to put in order.
template <class BT, class Put>
bool writeCsvRows(const Diagram<BT>& d, const ResultForm& form, Put&& put) {
  const std::string never = form.never == NeverDies::MinusOne ? "-1" : "inf";
  const bool located = writesLocations(d, form);
  if (!put("dim,birth,death" + (located ? locationHeader(d) : std::string()) + "\n")) return false;
  for (std::size_t k = 0; k < dimsWritten(d, form); ++k) {
    const std::string dim = std::to_string(k);
    const bool ok = writeInPieces(
        d.intervals[k].size(),
        [&](std::string& text, std::size_t from, std::size_t to) {
          for (std::size_t i = from; i < to; ++i) {
            text += dim;
            text += ',';
            appendInterval(text, d.intervals[k][i], form, never.c_str(), ',');
            if (located) appendLocationColumns(text, d, k, i, form, ',');
            text += '\n';
          }
          countWork(to - from);
        },
        put);
    if (!ok) return false;
  }
  return true;
}

template <class BT>
std::string csvText(const Diagram<BT>& d, const ResultForm& form) {
  std::string text;
  writeCsvRows(d, form, [&text](const std::string& piece) {
    text += piece;
    return true;
  });
  return text;
}

namespace detail {

// Little-endian whatever the machine, as DIPHA's files are.
inline void appendLE(std::string& out, std::uint64_t bits) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xff);
}

inline void appendDouble(std::string& out, double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  appendLE(out, bits);
}

}  // namespace detail

// DIPHA's persistence diagram: the magic number, the file type 2, the pair
// count, then per pair its dimension (int64) and birth and death (float64).
// A class that never dies has death DBL_MAX (as CubicalRipser writes it),
// or inf or -1 where --infinity asks for it.
template <class BT>
std::string diphaDiagramBytes(const Diagram<BT>& d, const ResultForm& form) {
  const double never = form.never == NeverDies::Inf ? HUGE_VAL : form.never == NeverDies::MinusOne ? -1.0 : DBL_MAX;
  std::uint64_t pairs = 0;
  for (std::size_t k = 0; k < dimsWritten(d, form); ++k) pairs += d.intervals[k].size();
  std::string out;
  out.reserve(24 + 24 * pairs);
  detail::appendLE(out, 8067171840ULL);
  detail::appendLE(out, 2);
  detail::appendLE(out, pairs);
  WorkTally tally;
  for (std::size_t k = 0; k < dimsWritten(d, form); ++k)
    for (const auto& iv : d.intervals[k]) {
      ++tally;
      detail::appendLE(out, k);
      detail::appendDouble(out, static_cast<double>(shownValue(form, iv.birth)));
      detail::appendDouble(out, iv.finite ? static_cast<double>(shownValue(form, iv.death)) : never);
    }
  return out;
}

}  // namespace morsehom
