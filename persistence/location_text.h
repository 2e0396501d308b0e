#pragma once
// The locations of a diagram's intervals as text: the coordinates of the
// cell giving each birth, then of the one giving each death (none for a
// class that never dies). Coordinates are 0-based, in the input's axis
// order: slowest axis first where the input lists its axes so (arrays,
// images), else as the file lists its extents. A simplex is its vertices,
// the birth's kept apart from the death's by " ; " (csv: by the field).
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/work_meter.h"
#include "persistence/diagram.h"
#include "persistence/result_form.h"
#include "persistence/text_pieces.h"

namespace morsehom {

namespace location_detail {

template <class BT>
void appendCell(std::string& out, const Diagram<BT>& d, const ResultForm& form, std::uint64_t slot, char sep,
                bool lead) {
  const std::size_t n = d.slotExtents.size();
  std::int64_t small[8];  // a grid's few axes: no allocation per cell
  std::vector<std::int64_t> big(n > 8 ? n : 0);
  std::int64_t* x = n > 8 ? big.data() : small;
  const bool some = slot != Diagram<BT>::kNoSlot;
  if (some) d.coordinatesOf(slot, x);
  char digits[24];
  for (std::size_t a = 0; a < n; ++a) {
    if (lead || a > 0) out += sep;
    if (!some) continue;
    const auto r = std::to_chars(digits, digits + sizeof digits, x[form.slowestFirst ? n - 1 - a : a]);
    out.append(digits, r.ptr);
  }
}

// A simplex's vertices, ascending by the names written: "v0 v1 ..".
template <class BT>
void appendSimplex(std::string& out, const Diagram<BT>& d, const std::uint64_t* v, std::size_t count) {
  std::int64_t small[8];  // a simplex's few vertices: no allocation per interval
  std::vector<std::int64_t> big(count > 8 ? count : 0);
  std::int64_t* x = count > 8 ? big.data() : small;
  for (std::size_t i = 0; i < count; ++i)
    x[i] = d.vertexNames.empty() ? static_cast<std::int64_t>(v[i]) : d.vertexNames[static_cast<std::size_t>(v[i])];
  if (!d.vertexNames.empty()) std::sort(x, x + count);
  char digits[24];
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ' ';
    const auto r = std::to_chars(digits, digits + sizeof digits, x[i]);
    out.append(digits, r.ptr);
  }
}

// Interval i of dimension k as simplices: "b0 .. bk ; d0 .. dk+1", the
// death part left out for a class that never dies; `csv`: the two as
// fields ",b0 .. bk,d0 .. dk+1" (the second empty then).
template <class BT>
void appendSimplices(std::string& out, const Diagram<BT>& d, std::size_t k, std::size_t i, bool csv) {
  const std::uint64_t* w = d.at[k].data() + i * d.locationStride(k);
  const bool dies = d.intervals[k][i].finite;
  if (csv) out += ',';
  appendSimplex(out, d, w, k + 1);
  if (csv) out += ',';
  if (!dies) return;
  if (!csv) out += " ; ";
  appendSimplex(out, d, w + k + 1, k + 2);
}

}  // namespace location_detail

// Line i of the text is interval i of dimension k: "bx by .. dx dy ..";
// handed to put in order.
template <class BT, class Put>
bool writeLocationRows(const Diagram<BT>& d, long k, const ResultForm& form, Put&& put) {
  const std::size_t dim = static_cast<std::size_t>(k);
  const std::vector<std::uint64_t>& w = d.at[dim];
  return writeInPieces(
      d.intervals[dim].size(),
      [&](std::string& text, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
          if (d.simplexLocated) {
            location_detail::appendSimplices(text, d, dim, i, false);
          } else {
            location_detail::appendCell(text, d, form, w[2 * i], ' ', false);
            if (w[2 * i + 1] != Diagram<BT>::kNoSlot)
              location_detail::appendCell(text, d, form, w[2 * i + 1], ' ', true);
          }
          text += '\n';
        }
        countWork(to - from);
      },
      put);
}

template <class BT>
std::string locationFileText(const Diagram<BT>& d, long k, const ResultForm& form) {
  std::string text;
  writeLocationRows(d, k, form, [&text](const std::string& piece) {
    text += piece;
    return true;
  });
  return text;
}

// The columns after an interval's: ",bx,..,dx,.." (death fields empty for a
// class that never dies), or " bx .. dx .." after a line of standard output.
template <class BT>
void appendLocationColumns(std::string& out, const Diagram<BT>& d, std::size_t k, std::size_t i,
                           const ResultForm& form, char sep) {
  if (d.simplexLocated) {
    if (sep != ',') out += sep;
    location_detail::appendSimplices(out, d, k, i, sep == ',');
    return;
  }
  const std::vector<std::uint64_t>& w = d.at[k];
  location_detail::appendCell(out, d, form, w[2 * i], sep, true);
  if (sep == ',' || w[2 * i + 1] != Diagram<BT>::kNoSlot)
    location_detail::appendCell(out, d, form, w[2 * i + 1], sep, true);
}

// The csv header's extra columns: ",birth_x,birth_y,..,death_x,.." (axes
// past four are birth_4, ..).
template <class BT>
std::string locationHeader(const Diagram<BT>& d) {
  if (d.simplexLocated) return ",birth_vertices,death_vertices";
  static const char* const names[] = {"x", "y", "z", "w"};
  std::string h;
  for (const char* end : {"birth_", "death_"})
    for (std::size_t a = 0; a < d.slotExtents.size(); ++a)
      h += std::string(",") + end + (a < 4 ? names[a] : std::to_string(a).c_str());
  return h;
}

// Whether the form writes locations of this diagram.
template <class BT>
bool writesLocations(const Diagram<BT>& d, const ResultForm& form) {
  return form.locations && d.located;
}

}  // namespace morsehom
