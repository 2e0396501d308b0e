/*
 * Draws the points as one SVG string by turning intervals into a flat list of markers, each with a
 * pixel position, a count and the values to report. Intervals are first grouped per dimension, and
 * the number of groups over all dimensions decides whether markers stand for exact points or for
 * grid cells. Everything after that works on the marker list: its counts choose the notes, labels
 * and size key, and it is sorted just before drawing. Two scales over one value range keep the
 * diagonal at birth = death. Notes are wrapped before the writer is constructed, because its
 * height depends on them.
 */
#pragma once
// The persistence diagram: one marker per interval at (birth, death), never-
// dying classes on a line of their own above the square, coinciding
// intervals merged into one larger marker. Very many distinct points are
// binned so the file stays small.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "plot/axis_scale.h"
#include "plot/multiplicity.h"
#include "plot/number_text.h"
#include "plot/palette.h"
#include "plot/result_files_reader.h"
#include "plot/svg_writer.h"

namespace morsehom {
namespace plot {

struct DiagramLimits {
  // Compared with the sum over all dimensions, so one crowded dimension switches every dimension
  // to cells.
  long maxMarkers = 3000;  // distinct points beyond this are binned
  // Has to be positive, as it divides the plot width.
  int bins = 60;           // cells per axis when binned
  // Counts the markers that stand for several intervals. Beyond this none is labelled, and the
  // note's wording changes to match.
  long maxCountLabels = 60;
};

namespace detail {

// In a binned plot x and y include the dimension's shift within the cell, while birth and death
// describe the unshifted centre. A never-dying cell has death -1.
struct DiagramMarker {
  long dim;
  double x, y;
  long count;
  double birth, death;  // exact values, or the cell's centre when binned
  bool infinite;
};

// Grows with the logarithm, so large counts do not swamp the plot: counts 1, 10 and 100 give radii
// 4, 6.2 and 8.4, or 1, 1.6 and 2.2 when binned, where 2.2 is the cap. The count must be at least
// 1, since smaller values have a negative or undefined logarithm.
inline double markerRadius(long count, bool binned) {
  const double lg = std::log10(static_cast<double>(count));
  // Binned: within a quarter of a cell (8 pixels), so that cells and
  // dimensions do not run into one mass.
  return binned ? std::min(2.2, 1.0 + 0.6 * lg) : 4.0 + 2.2 * lg;
}

}  // namespace detail

inline std::string renderDiagram(const ResultSet& rs, const std::string& name,
                                 const DiagramLimits& limits = DiagramLimits(), const std::string& title = "") {
  const double width = 820, plotX0 = 80, plotX1 = 560, plotY0 = 124, plotY1 = 604, infY = 94;
  const double legendX = 590;

  double lo = 0, hi = 1;
  const bool anyValue = rs.valueRange(lo, hi);
  double axisLo = lo, axisHi = hi;
  if (anyValue) padRange(axisLo, axisHi, 0.01);
  // A superlevel run's values fall to the right and downward, so that its
  // points too lie above the diagonal.
  const bool down = rs.descending;
  const AxisScale xs(axisLo, axisHi, rs.integral, down ? plotX1 : plotX0, down ? plotX0 : plotX1);
  // SVG's y grows downward, so an ascending run maps its low end to plotY1, the bottom. Range and
  // rounding are those of xs, which gives both axes the same ticks; the plot area is a 480 by 480
  // square.
  const AxisScale ys(axisLo, axisHi, rs.integral, down ? plotY0 : plotY1, down ? plotY1 : plotY0);

  std::vector<std::vector<IntervalGroup>> groups;
  long distinct = 0;
  for (const auto& d : rs.dims) {
    groups.push_back(groupIdentical(d));
    distinct += static_cast<long>(groups.back().size());
  }
  // Known only after every dimension has been grouped, hence the separate loop below.
  const bool binned = distinct > limits.maxMarkers;

  std::vector<detail::DiagramMarker> markers;
  for (size_t d = 0; d < groups.size(); ++d) {
    if (!binned) {
      for (const IntervalGroup& g : groups[d])
        markers.push_back({static_cast<long>(d), xs.toPixel(g.birth), g.infinite() ? infY : ys.toPixel(g.death),
                           g.count, g.birth, g.death, g.infinite()});
      continue;
    }
    // Cells of equal size in pixels; row -1 is the never-dies line.
    const double cell = (plotX1 - plotX0) / limits.bins;
    // Made anew for each dimension, so intervals of different dimensions are not added together
    // even in the same cell.
    std::map<std::pair<int, int>, long> cells;
    for (const IntervalGroup& g : groups[d]) {
      // Works on pixels, so a reversed axis needs no special case. With cells of 8, a birth at
      // pixel 203 gives (203 - 80) / 8 = 15.375, column 15. A birth right on the edge at 560 would
      // give column 60; the minimum puts it in the last one, 59.
      const int cx = std::min(limits.bins - 1, static_cast<int>((xs.toPixel(g.birth) - plotX0) / cell));
      // Rows count upward from the bottom edge, with the same clamp at the top.
      const int cy = g.infinite() ? -1
                                  : std::min(limits.bins - 1, static_cast<int>((plotY1 - ys.toPixel(g.death)) / cell));
      // A cell starts at 0 on first access and adds up intervals, not groups.
      cells[{cx, cy}] += g.count;
    }
    // Each dimension takes its own place in a cell, along the diagonal (so
    // a point stays as far above it), so that dimensions sharing cells stay
    // apart.
    const double q = (static_cast<double>(d % 4) - 1.5) * cell / 4;
    for (const auto& c : cells) {
      const bool inf = c.first.second < 0;
      // Never-dying markers shift sideways only, which keeps them on their line. Elsewhere y moves
      // opposite to x because the diagonal climbs to the right.
      const double qx = q, qy = inf ? 0 : -q;
      const double x = plotX0 + (c.first.first + 0.5) * cell + qx;
      const double y = inf ? infY : plotY1 - (c.first.second + 0.5) * cell + qy;
      // The shift is removed before converting back, so dimensions sharing a cell report the same
      // birth and death.
      const double b = xs.fromPixel(x - qx);
      const double dd = inf ? -1.0 : ys.fromPixel(y - qy);
      markers.push_back({static_cast<long>(d), x, y, c.second, b, dd, inf});
    }
  }
  // Both depend on the final markers: in a binned plot they describe cells, otherwise groups.
  long maxCount = 1, multiples = 0;
  for (const auto& m : markers) {
    maxCount = std::max(maxCount, m.count);
    if (m.count > 1) ++multiples;
  }

  std::vector<std::string> notes;
  if (down) notes.push_back("A superlevel run: values fall to the right and downward; a class dies at a lower value.");
  // One sentence is split over two notes, the first ending in a comma, so the two pushes must stay
  // adjacent and in this order.
  if (binned)
    notes.push_back("Binned: " + plural(rs.total(), "interval", "intervals") + " at " + countText(distinct) +
                    " distinct places; one marker per cell of a " + std::to_string(limits.bins) + " × " +
                    std::to_string(limits.bins) + " grid and dimension,");
  if (binned) notes.push_back("placed at the cell's centre, its size showing how many intervals fall in the cell.");
  else if (multiples > 0)
    notes.push_back(multiples <= limits.maxCountLabels
                        ? "Coinciding intervals share one marker; its size and the label ×k show how many."
                        : "Coinciding intervals share one marker; its size shows how many.");

  notes = wrapNotes(notes, width - (plotX0 - 60) - 10);
  // 676 is the baseline of the first note and is used again where the notes are drawn; change both
  // together.
  const double height = 676 + 18.0 * notes.size();
  const std::string heading = title.empty() ? "Persistence diagram of " + name : title;
  SvgWriter svg(width, height, heading);
  svg.text(plotX0, 30, heading, {{"font-size", "17"}, {"font-weight", "bold"}});
  svg.text(plotX0, 50,
           anyValue ? plural(rs.total(), "interval", "intervals") + " in " +
                          plural(static_cast<long>(rs.dims.size()), "dimension", "dimensions") +
                          "; a point at (birth, death) per interval"
                    : "No intervals in any dimension",
           {{"font-size", "12"}, {"fill", "#444"}, {"class", "subtitle"}});

  // Grid, axes and the diagonal.
  svg.open("g", {{"class", "axes"}, {"font-size", "11"}, {"fill", "#333"}});
  // One loop can serve both axes because the scales have identical ticks. Each tick's vertical and
  // horizontal grid lines therefore cross on the diagonal.
  for (double t : xs.ticks()) {
    const double x = xs.toPixel(t), y = ys.toPixel(t);
    svg.line(x, plotY0, x, plotY1, {{"stroke", "#e6e6e6"}});
    svg.line(plotX0, y, plotX1, y, {{"stroke", "#e6e6e6"}});
    svg.line(x, plotY1, x, plotY1 + 5, {{"stroke", "#333"}});
    svg.line(plotX0 - 5, y, plotX0, y, {{"stroke", "#333"}});
    svg.text(x, plotY1 + 19, xs.label(t), {{"text-anchor", "middle"}, {"class", "tick"}});
    svg.text(plotX0 - 8, y + 4, ys.label(t), {{"text-anchor", "end"}, {"class", "tick"}});
  }
  svg.empty("rect", {{"x", coordText(plotX0)}, {"y", coordText(plotY0)}, {"width", coordText(plotX1 - plotX0)},
                     {"height", coordText(plotY1 - plotY0)}, {"fill", "none"}, {"stroke", "#333"}});
  // Corner to corner is birth = death in both directions: the low end lies at the bottom left in
  // an ascending run and at the top right in a descending one, since both scales flip together.
  svg.line(plotX0, plotY1, plotX1, plotY0, {{"stroke", "#888"}, {"stroke-width", "1.2"}, {"class", "diagonal"}});
  svg.line(plotX0, infY, plotX1, infY,
           {{"stroke", "#888"}, {"stroke-dasharray", "5,4"}, {"class", "never-dies-line"}});
  svg.text(plotX0 - 8, infY + 4, "never dies", {{"text-anchor", "end"}, {"font-size", "10"}});
  svg.text((plotX0 + plotX1) / 2, plotY1 + 42, "birth", {{"text-anchor", "middle"}, {"font-size", "13"}});
  svg.text(26, (plotY0 + plotY1) / 2, "death",
           {{"text-anchor", "middle"}, {"font-size", "13"},
            {"transform", "rotate(-90 26 " + coordText((plotY0 + plotY1) / 2) + ")"}});
  if (!anyValue)
    svg.text((plotX0 + plotX1) / 2, (plotY0 + plotY1) / 2, "No intervals to show",
             {{"text-anchor", "middle"}, {"font-size", "16"}, {"fill", "#777"}, {"class", "empty-note"}});
  svg.close();

  // Larger markers first so that smaller ones stay visible on top.
  std::stable_sort(markers.begin(), markers.end(),
                   [](const detail::DiagramMarker& a, const detail::DiagramMarker& b) { return a.count > b.count; });
  // The sort above is stable, so markers of equal count stay in dimension order. Partial opacity
  // lets covered markers show through.
  svg.open("g", {{"class", "points"}, {"fill-opacity", "0.6"}, {"stroke-width", "1"}});
  for (const auto& m : markers) {
    const std::string cls = "point dim-" + std::to_string(m.dim) + (m.infinite ? " inf" : "");
    drawMarker(svg, m.dim, m.x, m.y, detail::markerRadius(m.count, binned),
               {{"class", cls}, {"data-dim", std::to_string(m.dim)}, {"data-birth", exactText(m.birth)},
                {"data-death", m.infinite ? "-1" : exactText(m.death)}, {"data-count", countText(m.count)}});
  }
  svg.close();
  // The same condition under which the note promises a ×k label.
  if (!binned && multiples > 0 && multiples <= limits.maxCountLabels) {
    // Labels of different dimensions at one place are stacked, not overlaid.
    std::map<std::pair<long, long>, int> placed;
    svg.open("g", {{"class", "counts"}, {"font-size", "10"}});
    for (const auto& m : markers)
      if (m.count > 1) {
        const double r = detail::markerRadius(m.count, false);
        // Positions are rounded to whole pixels to find markers that share a place. The first
        // label there gets k = 0, and each later one sits 11 lower.
        const int k = placed[{std::lround(m.x), std::lround(m.y)}]++;
        svg.text(m.x + r + 1.5, m.y - r + 2 + 11.0 * k, "×" + countText(m.count),
                 {{"class", "count"}, {"fill", dimColour(m.dim)}, {"data-dim", std::to_string(m.dim)}});
      }
    svg.close();
  }

  // Legend: one entry per dimension, then a size key.
  svg.open("g", {{"class", "legend"}, {"font-size", "12"}});
  // A running position: each entry advances it by its own height, and the size key continues from
  // where the last entry ends.
  double y = plotY0 + 6;
  // Goes over the result set, not the markers, so a dimension without intervals is still listed.
  for (size_t d = 0; d < rs.dims.size(); ++d) {
    const long n = static_cast<long>(rs.dims[d].size());
    long inf = 0;
    // Counts single intervals, so the numbers do not change with merging or binning.
    for (const auto& iv : rs.dims[d]) inf += iv.infinite() ? 1 : 0;
    svg.open("g", {{"class", "legend-entry"}, {"data-dim", std::to_string(d)}, {"data-intervals", countText(n)},
                   {"data-never-dies", countText(inf)}});
    drawMarker(svg, static_cast<long>(d), legendX + 6, y, 5, {{"fill-opacity", "0.6"}});
    if (n == 0) {
      svg.text(legendX + 18, y + 4, dimName(static_cast<long>(d)) + ": no intervals",
               {{"fill", "#777"}, {"font-style", "italic"}});
      y += 24;
    } else {
      svg.text(legendX + 18, y + 4, dimName(static_cast<long>(d)) + ": " + plural(n, "interval", "intervals"));
      svg.text(legendX + 18, y + 19, inf == 1 ? "1 never dies" : countText(inf) + " never die",
               {{"fill", "#555"}, {"font-size", "11"}});
      y += 38;
    }
    svg.close();
  }
  // When every marker stands for one interval, all have the same size and a key would say nothing.
  if (maxCount > 1) {
    y += 8;
    svg.text(legendX, y, binned ? "intervals per marker" : "coinciding intervals", {{"fill", "#333"}});
    y += 8;
    // At most four powers of ten, then the largest count unless it is already there: a maximum of
    // 250 gives 1, 10, 100, 250, and 50000 gives 1, 10, 100, 1000, 50000.
    std::vector<long> keys{1};
    for (long k = 10; k <= maxCount && keys.size() < 4; k *= 10) keys.push_back(k);
    if (keys.back() != maxCount && keys.size() < 5) keys.push_back(maxCount);
    for (long k : keys) {
      const double r = detail::markerRadius(k, binned);
      // Half of the row's height is added before drawing and half after, so neighbouring circles
      // keep a gap of at least 3. The minimum of 6 leaves room for the text beside small circles:
      // radius 4 takes 9 above its centre and 6 below.
      y += std::max(r, 6.0) + 3;
      svg.empty("circle", {{"cx", coordText(legendX + 14)}, {"cy", coordText(y)}, {"r", coordText(r)},
                           {"fill", "#999"}, {"fill-opacity", "0.6"}, {"stroke", "#666"}, {"class", "size-key"}});
      svg.text(legendX + 40, y + 4, countText(k), {{"font-size", "11"}});
      y += std::max(r, 6.0);
    }
  }
  svg.close();

  svg.open("g", {{"class", "notes"}, {"font-size", "11"}, {"fill", "#444"}});
  for (size_t i = 0; i < notes.size(); ++i) svg.text(plotX0 - 60, 676 + 18.0 * i, notes[i], {{"class", "note"}});
  svg.close();
  return svg.finish();
}

}  // namespace plot
}  // namespace morsehom
