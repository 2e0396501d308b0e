/*
 * Lays out and draws the chart as one SVG string, with the whole layout settled before anything is
 * written, because the writer takes the height when it is constructed. A first pass over the
 * dimensions builds and counts their bars, the bar budget is then shared out, and a second pass
 * trims the dimensions that exceed their share. The surviving bars set the pitch, and pitch and
 * wrapped notes set the height. Drawing then goes from axes to bars to notes and reads the
 * per-dimension records without changing them, so a new vertical element has to be counted in the
 * layout as well as drawn.
 */
#pragma once
// The barcode: one horizontal bar per interval from birth to death, grouped
// by dimension, never-dying classes running to the right edge into an arrow.
// Past a few hundred intervals, identical ones share a bar labelled with
// their count, and if that is still too many only the most persistent bars
// of each dimension are drawn, with a note saying what was left out.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "plot/axis_scale.h"
#include "plot/multiplicity.h"
#include "plot/number_text.h"
#include "plot/palette.h"
#include "plot/result_files_reader.h"
#include "plot/svg_writer.h"

namespace morsehom {
namespace plot {

struct BarcodeLimits {
  // Serves twice: as the interval count above which identical intervals are merged, and as the
  // number of bars shared among the dimensions after merging. Exactly 300 intervals are still
  // drawn one by one; 301 are merged.
  long maxBars = 300;
};

namespace detail {

// The counts describe the data before trimming, except drawnIntervals, which is summed once the
// bars are final.
struct BarDimension {
  std::vector<IntervalGroup> bars;  // what is drawn, in drawing order
  long intervals = 0;               // in the file
  long neverDies = 0;
  long distinct = 0;
  long drawnIntervals = 0;          // counted over the drawn bars
  double longestLeftOut = -1;       // persistence of the longest bar not drawn
};

// Ranks bars for trimming. The length is absolute because a superlevel class dies below its birth.
// Two never-dying groups both get length 0 here, so their count decides and then the lower birth.
// Groups equal in all of these compare as equivalent, as a sort requires.
inline bool morePersistent(const IntervalGroup& a, const IntervalGroup& b) {
  if (a.infinite() != b.infinite()) return a.infinite();
  const double la = a.infinite() ? 0 : std::fabs(a.death - a.birth), lb = b.infinite() ? 0 : std::fabs(b.death - b.birth);
  if (la != lb) return la > lb;
  if (a.count != b.count) return a.count > b.count;
  return a.birth < b.birth;
}

// Shares `total` bars among dimensions wanting `want[d]`: each gets what it
// wants up to an equal share of what is left, smallest wants served first.
inline std::vector<long> shareBars(const std::vector<long>& want, long total) {
  // Sorting indices instead of the wants lets the result keep the caller's order. Wants {5, 500,
  // 100} with total 300 are served as 5, 100, 500: the shares are 100, 147 and 195, giving {5,
  // 195, 100}. What a small want leaves unused thus passes to the larger ones.
  std::vector<size_t> order(want.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return want[a] < want[b]; });
  std::vector<long> got(want.size(), 0);
  long left = total;
  for (size_t k = 0; k < order.size(); ++k) {
    const long share = left / static_cast<long>(order.size() - k);
    // The floor of 1 keeps a non-empty dimension visible even when the budget has run out, so with
    // more dimensions than bars the sum can exceed the total. An empty dimension still gets 0. The
    // clamp below stops such an overdraft from making later shares negative.
    got[order[k]] = std::min(want[order[k]], std::max(share, 1L));
    left -= got[order[k]];
    if (left < 0) left = 0;
  }
  return got;
}

}  // namespace detail

inline std::string renderBarcode(const ResultSet& rs, const std::string& name,
                                 const BarcodeLimits& limits = BarcodeLimits(), const std::string& title = "") {
  const double width = 800, barX0 = 70, barX1 = 650, arrowX = 700, topAxisY = 80;

  double lo = 0, hi = 1;
  const bool anyValue = rs.valueRange(lo, hi);
  double axisLo = lo, axisHi = hi;
  // Data from 0 to 10 become 0 to 10.1, since the padding does not cross zero. The scale then
  // picks step 2 and rounds out to 0 to 12, which puts the value 10 at about pixel 553 of the 70
  // to 650 range.
  if (anyValue) padRange(axisLo, axisHi, 0.01);
  // A superlevel run's values fall to the right: its bars run rightward too.
  const AxisScale xs(axisLo, axisHi, rs.integral, rs.descending ? barX1 : barX0, rs.descending ? barX0 : barX1);

  // What to draw, dimension by dimension.
  const long total = rs.total();
  const bool merged = total > limits.maxBars;
  std::vector<detail::BarDimension> dims(rs.dims.size());
  std::vector<long> want;
  for (size_t d = 0; d < rs.dims.size(); ++d) {
    detail::BarDimension& bd = dims[d];
    bd.intervals = static_cast<long>(rs.dims[d].size());
    // Counted over single intervals, so three identical never-dying classes count as three even if
    // they later share a bar.
    for (const auto& iv : rs.dims[d]) bd.neverDies += iv.infinite() ? 1 : 0;
    if (merged) {
      bd.bars = groupIdentical(rs.dims[d]);
    } else {
      // The result set is const, so a copy is sorted. Each interval becomes a group of count 1,
      // which also keeps it from getting a count label.
      std::vector<PlotInterval> sorted = rs.dims[d];
      std::sort(sorted.begin(), sorted.end(), comesBefore);
      for (const auto& iv : sorted) bd.bars.push_back({iv.birth, iv.death, 1});
    }
    // Taken before trimming replaces the bars, because both the budget and the note need the
    // untrimmed number.
    bd.distinct = static_cast<long>(bd.bars.size());
    want.push_back(bd.distinct);
  }
  // Needs the wants of all dimensions, hence the second loop. The budget is applied only to merged
  // data.
  const std::vector<long> budget = detail::shareBars(want, limits.maxBars);
  std::vector<std::string> notes;
  for (size_t d = 0; d < dims.size(); ++d) {
    detail::BarDimension& bd = dims[d];
    if (merged && bd.distinct > budget[d]) {
      // Ranked by persistence, the groups from index budget[d] on are the ones dropped, and the
      // first of them is the longest. That index exists because distinct exceeds the budget. With
      // persistences 5, 3, 1, counts 1, 4, 10 and a budget of 1, the note reports 14 intervals of
      // persistence at most 3.
      std::vector<IntervalGroup> keep = bd.bars;
      std::stable_sort(keep.begin(), keep.end(), detail::morePersistent);
      const IntervalGroup& first = keep[static_cast<size_t>(budget[d])];
      bd.longestLeftOut = first.infinite() ? -1 : std::fabs(first.death - first.birth);
      long leftOut = 0;
      for (size_t i = static_cast<size_t>(budget[d]); i < keep.size(); ++i) leftOut += keep[i].count;
      keep.resize(static_cast<size_t>(budget[d]));
      // Ranking destroyed the drawing order, so the kept groups are put back into it.
      std::sort(keep.begin(), keep.end(), [](const IntervalGroup& a, const IntervalGroup& b) {
        return comesBefore({a.birth, a.death}, {b.birth, b.death});
      });
      bd.bars = keep;
      notes.push_back(dimName(static_cast<long>(d)) + ": only the " + countText(budget[d]) + " most persistent of " +
                      countText(bd.distinct) + " distinct intervals are drawn; " +
                      plural(leftOut, "interval", "intervals") + " of persistence at most " +
                      shortText(bd.longestLeftOut) + " are left out.");
    }
    // Has to follow the trimming, or dropped groups would be counted as drawn.
    for (const auto& g : bd.bars) bd.drawnIntervals += g.count;
  }
  long drawn = 0;
  for (const auto& bd : dims) drawn += static_cast<long>(bd.bars.size());
  // About 720 pixels are shared by the bars: up to 72 bars get the full 10 each, and from 288 on
  // the pitch stays at 2.5 and the picture grows taller instead. The inner maximum avoids dividing
  // by zero when nothing is drawn.
  const double pitch = std::max(2.5, std::min(10.0, 720.0 / std::max(1L, drawn)));
  // The remaining 35% of the pitch is the gap between bars: pitch 10 gives bars 6.5 thick.
  const double thick = std::max(1.2, pitch * 0.65);
  // Below this pitch count labels would run into each other.
  const bool labelCounts = pitch >= 6;
  // Put in front so that the rule for shared bars is read before the notes on what was left out.
  if (merged)
    notes.insert(notes.begin(), labelCounts ? "Identical intervals share one bar, labelled ×k when k > 1."
                                            : "Identical intervals share one bar (too many bars to label their counts).");
  if (!rs.betti.empty()) {
    const BettiRow& last = rs.betti.back();
    std::string s = "Betti numbers at the last birth time " + shortText(last.time) + ":";
    for (size_t d = 0; d < last.values.size(); ++d)
      s += std::string(d == 0 ? " " : ", ") + dimName(static_cast<long>(d)) + " = " + exactText(last.values[d]);
    notes.push_back(s);
  }

  double groupsHeight = 0;
  // Must match the advance of y in the drawing loop: 30 for an empty dimension, else 26 down to
  // the first bar, the bars, and 6 below them. If the two differ, the lower axis cuts through the
  // bars or drifts away from them.
  for (const auto& bd : dims) groupsHeight += bd.bars.empty() ? 30 : 32 + pitch * bd.bars.size();
  if (dims.empty() || !anyValue) groupsHeight = std::max(groupsHeight, 40.0);
  const double groupsTop = topAxisY + 8, axisY = groupsTop + groupsHeight + 4;
  const double notesTop = axisY + 62;
  // Wrapping comes before the height, since each resulting line takes 18 pixels. Notes start at x
  // = 20 and keep 10 free on the right, which leaves 770.
  notes = wrapNotes(notes, width - (barX0 - 50) - 10);
  const double height = notesTop + 18.0 * notes.size() + 6;

  const std::string heading = title.empty() ? "Barcode of " + name : title;
  SvgWriter svg(width, height, heading);
  svg.text(barX0, 30, heading, {{"font-size", "17"}, {"font-weight", "bold"}});
  svg.text(barX0, 50,
           anyValue ? plural(total, "interval", "intervals") + " in " +
                          plural(static_cast<long>(rs.dims.size()), "dimension", "dimensions") +
                          "; a bar from birth to death per interval, an arrow for a class that never dies"
                    : "No intervals in any dimension",
           {{"font-size", "12"}, {"fill", "#444"}, {"class", "subtitle"}});

  svg.open("g", {{"class", "axes"}, {"font-size", "11"}, {"fill", "#333"}});
  // SVG paints in document order, so the grid goes first and the bars cover it.
  for (double t : xs.ticks()) {
    const double x = xs.toPixel(t);
    svg.line(x, topAxisY, x, axisY, {{"stroke", "#e6e6e6"}});
    svg.text(x, topAxisY - 6, xs.label(t), {{"text-anchor", "middle"}, {"class", "tick"}});
    svg.text(x, axisY + 17, xs.label(t), {{"text-anchor", "middle"}, {"class", "tick"}});
    svg.line(x, axisY, x, axisY + 5, {{"stroke", "#333"}});
  }
  // Both axis lines run on past the value scale, which ends at barX1, to take in the never-dies
  // column.
  svg.line(barX0, axisY, arrowX + 12, axisY, {{"stroke", "#333"}});
  svg.line(barX0, topAxisY, arrowX + 12, topAxisY, {{"stroke", "#333"}});
  svg.line(arrowX, topAxisY, arrowX, axisY, {{"stroke", "#bbb"}, {"stroke-dasharray", "4,4"}});
  svg.text(arrowX, topAxisY - 6, "never dies", {{"text-anchor", "middle"}, {"font-size", "10"}});
  svg.text((barX0 + barX1) / 2, axisY + 40, "birth / death", {{"text-anchor", "middle"}, {"font-size", "13"}});
  if (!anyValue)
    svg.text((barX0 + barX1) / 2, groupsTop + 24, "No intervals to show",
             {{"text-anchor", "middle"}, {"font-size", "16"}, {"fill", "#777"}, {"class", "empty-note"}});
  svg.close();

  double y = groupsTop;
  for (size_t d = 0; d < dims.size(); ++d) {
    const detail::BarDimension& bd = dims[d];
    const std::string colour = dimColour(static_cast<long>(d));
    svg.open("g", {{"class", "dim"}, {"data-dim", std::to_string(d)}, {"data-intervals", countText(bd.intervals)},
                   {"data-never-dies", countText(bd.neverDies)}, {"data-drawn", countText(bd.drawnIntervals)}});
    std::string header = dimName(static_cast<long>(d)) + ": ";
    if (bd.intervals == 0) header += "no intervals";
    else header += plural(bd.intervals, "interval", "intervals") + ", " +
                   (bd.neverDies == 1 ? "1 never dies" : countText(bd.neverDies) + " never die");
    svg.text(barX0 - 50, y + 16, header,
             {{"font-size", "13"}, {"font-weight", "bold"}, {"fill", bd.intervals == 0 ? "#777" : colour}});
    double by = y + 26;
    for (const IntervalGroup& g : bd.bars) {
      const double cy = by + pitch / 2;
      const double x1 = xs.toPixel(g.birth);
      // A finite bar is at least 1.5 wide, so one with equal birth and death can still be seen. A
      // never-dying bar stops 8 short of the dashed line, where its arrowhead begins.
      const double x2 = g.infinite() ? arrowX - 8 : std::max(xs.toPixel(g.death), x1 + 1.5);
      const std::string cls = "bar dim-" + std::to_string(d) + (g.infinite() ? " inf" : "");
      // The data attributes carry the values as text, independent of the rounded pixel geometry,
      // with -1 as the death of a never-dying class.
      svg.empty("rect", {{"class", cls}, {"x", coordText(x1)}, {"y", coordText(cy - thick / 2)},
                         {"width", coordText(x2 - x1)}, {"height", coordText(thick)}, {"fill", colour},
                         {"data-dim", std::to_string(d)}, {"data-birth", exactText(g.birth)},
                         {"data-death", g.infinite() ? "-1" : exactText(g.death)},
                         {"data-count", countText(g.count)}});
      double labelX = x2 + 4;
      if (g.infinite()) {
        // Half the arrowhead's height; the minimum of 3 keeps the head recognisable on thin bars,
        // such as those 1.625 thick at pitch 2.5.
        const double h = std::max(thick, 3.0);
        svg.empty("polygon", {{"class", "arrow"},
                              {"points", coordText(x2) + "," + coordText(cy - h) + " " + coordText(arrowX) + "," +
                                             coordText(cy) + " " + coordText(x2) + "," + coordText(cy + h)},
                              {"fill", colour}});
        labelX = arrowX + 4;
      }
      // Uses the same labelCounts flag as the opening note, so the text and the picture agree.
      if (g.count > 1 && labelCounts)
        svg.text(labelX, cy + 3.5, "×" + countText(g.count),
                 {{"class", "count"}, {"font-size", pitch >= 8 ? "10" : "8"}, {"fill", "#222"}});
      by += pitch;
    }
    // The same arithmetic as in groupsHeight; change both together.
    y += bd.bars.empty() ? 30 : 32 + pitch * bd.bars.size();
    svg.close();
  }

  svg.open("g", {{"class", "notes"}, {"font-size", "11"}, {"fill", "#444"}});
  for (size_t i = 0; i < notes.size(); ++i) svg.text(barX0 - 50, notesTop + 18.0 * i, notes[i], {{"class", "note"}});
  svg.close();
  return svg.finish();
}

}  // namespace plot
}  // namespace morsehom
