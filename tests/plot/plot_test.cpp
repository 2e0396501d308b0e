/*
 * Tests the plotting side from result files to finished pictures: the readers, the axis scale, the
 * two SVG renderers and the plotter executable. A picture is parsed by the small XML reader below,
 * and its classes, data attributes and coordinates are compared with the intervals it was drawn
 * from. checkDiagram and checkBarcode hold these comparisons and serve hand-made, random and
 * program-written results alike. The executable runs against a scratch directory and is judged by
 * exit status, error text and the files left behind. Checks with a real renderer depend on
 * rsvg-convert being installed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "persistence/diagram.h"
#include "persistence/result_writer.h"
#include "plot/plot_run.h"
#include "support/run_program.h"

using namespace morsehom;
using namespace morsehom::plot;
using PlotResults = morsehom::plot::ResultSet;

namespace {

// ---- A small XML reader: enough to prove well-formedness and to read the
// elements back. Any unbalanced tag, bad entity or stray '<' fails it.
struct Element {
  std::string name;
  // Values are stored with their entities decoded, so tests compare them with plain text.
  std::map<std::string, std::string> attrs;
  std::string text;  // direct text content (leaf elements)
  bool has(const std::string& a) const { return attrs.count(a) > 0; }
  // A missing attribute reads as an empty string; has tells it from one that is present but empty.
  std::string get(const std::string& a) const {
    auto it = attrs.find(a);
    return it == attrs.end() ? "" : it->second;
  }
  // Compares whole words, so class="point inf" matches both point and inf, but not poin.
  bool hasClass(const std::string& c) const {
    std::istringstream s(get("class"));
    std::string w;
    while (s >> w)
      if (w == c) return true;
    return false;
  }
  // A missing or non-numeric attribute yields 0, because strtod finds nothing to convert.
  double num(const std::string& a) const { return std::strtod(get(a).c_str(), nullptr); }
};

// Accepts the five named XML entities and nothing else; a numeric reference such as &#9; counts as
// bad. On failure why holds the reason.
bool entitiesOk(const std::string& s, std::string& why) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '<') {
      why = "raw '<' in text or attribute";
      return false;
    }
    if (s[i] != '&') continue;
    const size_t semi = s.find(';', i);
    // Without a semicolon ent stays empty and fails the test below. In "a & b;" it becomes "& b;",
    // which fails as well.
    const std::string ent = semi == std::string::npos ? "" : s.substr(i, semi - i + 1);
    if (ent != "&amp;" && ent != "&lt;" && ent != "&gt;" && ent != "&quot;" && ent != "&apos;") {
      why = "bad entity near " + s.substr(i, 10);
      return false;
    }
  }
  return true;
}

std::string unescape(std::string s) {
  // The ampersand is decoded last, so &amp;lt; ends as the text &lt; and not as a bare less-than
  // sign.
  const std::pair<const char*, const char*> ents[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& e : ents)
    for (size_t p; (p = s.find(e.first)) != std::string::npos;) s.replace(p, std::string(e.first).size(), e.second);
  return s;
}

// Parses `doc`; returns false with a reason when it is not well-formed XML.
bool parseXml(const std::string& doc, std::vector<Element>& out, std::string& why) {
  // Names of the tags still open, innermost last. Elements go to out when they open, so out is in
  // document order with the root first.
  std::vector<std::string> stack;
  size_t i = 0;
  bool sawRoot = false;
  while (i < doc.size()) {
    const size_t lt = doc.find('<', i);
    const std::string text = doc.substr(i, lt == std::string::npos ? std::string::npos : lt - i);
    if (!entitiesOk(text, why)) return false;
    // Before and after the root just white space may appear.
    if (stack.empty() && text.find_first_not_of(" \n\t\r") != std::string::npos) {
      why = "text outside the root";
      return false;
    }
    // Text goes to the element opened last, not to the innermost one still open. Text that follows
    // a closed child therefore lands on that child, which is why text is meant for leaf elements.
    if (!out.empty() && !stack.empty()) out.back().text += unescape(text);
    if (lt == std::string::npos) break;
    if (doc.compare(lt, 5, "<?xml") == 0) {
      i = doc.find("?>", lt) + 2;
      continue;
    }
    // A tag ends at the first '>', so a raw one inside an attribute value cuts the tag short and
    // is reported as an unterminated attribute.
    const size_t gt = doc.find('>', lt);
    if (gt == std::string::npos) {
      why = "unterminated tag";
      return false;
    }
    std::string tag = doc.substr(lt + 1, gt - lt - 1);
    i = gt + 1;
    if (!tag.empty() && tag[0] == '/') {
      // A closing tag must name the innermost open element; this catches crossed tags as well as
      // surplus ones.
      if (stack.empty() || stack.back() != tag.substr(1)) {
        why = "mismatched </" + tag.substr(1) + ">";
        return false;
      }
      stack.pop_back();
      continue;
    }
    const bool selfClosing = !tag.empty() && tag.back() == '/';
    // Without its slash the tag parses like any other; it is recorded below but not pushed, as no
    // closing tag will follow.
    if (selfClosing) tag.pop_back();
    Element e;
    size_t p = 0;
    while (p < tag.size() && tag[p] != ' ' && tag[p] != '\n') ++p;
    e.name = tag.substr(0, p);
    if (e.name.empty()) {
      why = "empty tag name";
      return false;
    }
    while (p < tag.size()) {
      while (p < tag.size() && (tag[p] == ' ' || tag[p] == '\n')) ++p;
      if (p >= tag.size()) break;
      const size_t eq = tag.find('=', p);
      // Expects key="value" with double quotes and nothing between the equals sign and the quote.
      if (eq == std::string::npos || eq + 1 >= tag.size() || tag[eq + 1] != '"') {
        why = "bad attribute in <" + e.name + ">";
        return false;
      }
      const size_t close = tag.find('"', eq + 2);
      if (close == std::string::npos) {
        why = "unterminated attribute";
        return false;
      }
      const std::string key = tag.substr(p, eq - p), value = tag.substr(eq + 2, close - eq - 2);
      if (!entitiesOk(value, why)) return false;
      if (e.attrs.count(key)) {
        why = "duplicate attribute " + key;
        return false;
      }
      e.attrs[key] = unescape(value);
      p = close + 1;
    }
    // An empty stack means this element would be a root: it must be svg, and a second one is
    // refused.
    if (stack.empty()) {
      if (sawRoot || e.name != "svg") {
        why = "not a single <svg> root";
        return false;
      }
      sawRoot = true;
    }
    out.push_back(e);
    if (!selfClosing) stack.push_back(e.name);
  }
  if (!stack.empty()) {
    why = "unclosed <" + stack.back() + ">";
    return false;
  }
  if (!sawRoot) why = "no root";
  // An empty document comes this far without an error and fails here for want of a root.
  return sawRoot;
}

// A parse error marks the test as failed but does not stop it; the caller then gets the elements
// read up to the error.
std::vector<Element> elements(const std::string& svg) {
  std::vector<Element> out;
  std::string why;
  EXPECT_TRUE(parseXml(svg, out, why)) << why;
  return out;
}

std::vector<Element> withClass(const std::vector<Element>& els, const std::string& cls) {
  std::vector<Element> out;
  for (const auto& e : els)
    if (e.hasClass(cls)) out.push_back(e);
  return out;
}

// Centre of a marker of any shape.
std::pair<double, double> centre(const Element& e) {
  if (e.name == "circle") return {e.num("cx"), e.num("cy")};
  if (e.name == "rect") return {e.num("x") + e.num("width") / 2, e.num("y") + e.num("height") / 2};
  // Polygons: the centre of their bounding box.
  std::istringstream s(e.get("points"));
  std::string pt;
  // The start values lie far outside any picture, so the first point replaces them. Points "10,20
  // 30,20 20,40" give the centre (20, 30).
  double x0 = 1e18, x1 = -1e18, y0 = 1e18, y1 = -1e18;
  while (s >> pt) {
    // strtod stops at the comma for x and starts just after it for y.
    const double x = std::strtod(pt.c_str(), nullptr), y = std::strtod(pt.c_str() + pt.find(',') + 1, nullptr);
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  return {(x0 + x1) / 2, (y0 + y1) / 2};
}

// Death -1 in the tables: never dies, as the reader hands it on.
PlotResults makeSet(const std::vector<std::vector<PlotInterval>>& dims) {
  PlotResults rs;
  rs.dims = dims;
  for (auto& d : rs.dims)
    for (auto& iv : d) {
      // Done before the integral test, so the marker is not taken for a value. A set built here
      // therefore cannot hold a real death at -1.
      if (iv.death == -1) iv.death = HUGE_VAL;
      if (iv.birth != std::floor(iv.birth) || (!iv.infinite() && iv.death != std::floor(iv.death)))
        rs.integral = false;
    }
  return rs;
}

// Per dimension: intervals in the set, and how many never die.
std::map<long, long> countsOf(const PlotResults& rs, bool onlyInfinite) {
  // Dimensions without a matching interval get no key. summedCounts leaves them out in the same
  // way, so the two maps can be compared directly.
  std::map<long, long> c;
  for (size_t d = 0; d < rs.dims.size(); ++d)
    for (const auto& iv : rs.dims[d])
      if (!onlyInfinite || iv.infinite()) ++c[static_cast<long>(d)];
  return c;
}

std::map<long, long> summedCounts(const std::vector<Element>& els, bool onlyInfinite) {
  std::map<long, long> c;
  // Adds up data-count instead of counting elements, since one marker or bar may stand for several
  // equal intervals.
  for (const auto& e : els)
    if (!onlyInfinite || e.hasClass("inf")) c[std::atol(e.get("data-dim").c_str())] += std::atol(e.get("data-count").c_str());
  return c;
}

// Checks everything the diagram must show about `rs`.
void checkDiagram(const PlotResults& rs, const std::string& svg, const DiagramLimits& lim) {
  const auto els = elements(svg);
  const auto points = withClass(els, "point");
  EXPECT_EQ(summedCounts(points, false), countsOf(rs, false)) << "every interval is counted by one marker";
  EXPECT_EQ(summedCounts(points, true), countsOf(rs, true)) << "never-dying classes are on their own line";
  long distinct = 0;
  // Grouping is done per dimension: the same point in H0 and H1 needs two markers.
  for (const auto& d : rs.dims) distinct += static_cast<long>(groupIdentical(d).size());
  const bool binned = distinct > lim.maxMarkers;
  if (!binned) {
    EXPECT_EQ(static_cast<long>(points.size()), distinct) << "one marker per distinct point";
  } else {
    // Per dimension there can be one marker for each cell of the square grid, plus one for each
    // bin along the line of never-dying classes.
    EXPECT_LE(points.size(), rs.dims.size() * (lim.bins * lim.bins + lim.bins));
  }
  EXPECT_EQ(binned, svg.find("Binned:") != std::string::npos) << "binning is announced in the picture";

  // Positions agree with values: x grows with birth, y falls with death,
  // the never-dies line lies above every finite point, and finite points lie
  // on or above the diagonal.
  double infY = -1, topFinite = 1e18;
  std::vector<std::pair<double, double>> byBirth, byDeath;
  for (const auto& p : points) {
    const auto c = centre(p);
    // Pairs of data value and pixel position, so that sorting by value shows whether the positions
    // follow.
    byBirth.push_back({p.num("data-birth"), c.first});
    if (p.hasClass("inf")) {
      if (infY < 0) infY = c.second;
      EXPECT_NEAR(c.second, infY, 0.01);
    } else {
      // SVG y grows downward. Negating it makes a later death a larger number, and one rising
      // check below serves both axes.
      byDeath.push_back({p.num("data-death"), -c.second});
      topFinite = std::min(topFinite, c.second);
      // On the diagonal x + y is 684 pixels, and points above it have a smaller sum. Half a pixel
      // allows for rounding; binned markers get 16 more because they need not sit at the exact
      // value.
      EXPECT_LE(c.second + c.first, 80 + 604 + 0.5 + (binned ? 8.0 * 2 : 0)) << "below the diagonal";
    }
  }
  if (infY >= 0 && topFinite < 1e18) {
    EXPECT_LT(infY, topFinite);
  }
  // Neighbours with equal values are skipped; where the value rises, the position may not fall by
  // more than the rounding slack.
  for (auto* v : {&byBirth, &byDeath}) {
    std::sort(v->begin(), v->end());
    for (size_t i = 1; i < v->size(); ++i)
      if ((*v)[i].first > (*v)[i - 1].first) {
        EXPECT_GE((*v)[i].second, (*v)[i - 1].second - 0.01);
      }
  }
  // The legend tells the counts, also of empty dimensions.
  const auto legend = withClass(els, "legend-entry");
  // Ends the check on a wrong size, because legend is indexed by dimension below.
  ASSERT_EQ(legend.size(), rs.dims.size());
  for (size_t d = 0; d < rs.dims.size(); ++d) {
    EXPECT_EQ(legend[d].get("data-intervals"), std::to_string(rs.dims[d].size()));
    // The subscript on the map gives 0 for a dimension that has no never-dying class.
    EXPECT_EQ(legend[d].get("data-never-dies"), std::to_string(countsOf(rs, true)[static_cast<long>(d)]));
  }
  EXPECT_EQ(rs.total() == 0, !withClass(els, "empty-note").empty());
}

void checkBarcode(const PlotResults& rs, const std::string& svg, const BarcodeLimits& lim) {
  const auto els = elements(svg);
  const auto bars = withClass(els, "bar");
  const auto groups = withClass(els, "dim");
  ASSERT_EQ(groups.size(), rs.dims.size());
  // Up to maxBars every interval gets its own bar; beyond that equal ones may share a bar and
  // short ones may be dropped.
  const bool capped = rs.total() > lim.maxBars;
  std::map<long, long> drawn = summedCounts(bars, false);
  for (size_t d = 0; d < rs.dims.size(); ++d) {
    const long n = static_cast<long>(rs.dims[d].size());
    EXPECT_EQ(groups[d].get("data-intervals"), std::to_string(n));
    // The number stated on the group must agree with the sum over the bars actually drawn in it.
    EXPECT_EQ(groups[d].get("data-drawn"), std::to_string(drawn[static_cast<long>(d)]));
    if (!capped) {
      EXPECT_EQ(drawn[static_cast<long>(d)], n) << "one bar per interval in dimension " << d;
    }
  }
  if (!capped) {
    EXPECT_EQ(static_cast<long>(bars.size()), rs.total());
    for (const auto& b : bars) EXPECT_EQ(b.get("data-count"), "1");
  } else {
    // Leaves room for one bar per dimension beyond the limit.
    EXPECT_LE(static_cast<long>(bars.size()), lim.maxBars + static_cast<long>(rs.dims.size()));
  }
  EXPECT_EQ(withClass(els, "arrow").size(), withClass(bars, "inf").size()) << "an arrow per never-dying bar";

  // Bars start at their birth and end at their death: same birth, same x;
  // longer finite bars are wider; never-dying bars all reach the same right
  // edge beyond every finite bar.
  std::map<std::string, double> xOfBirth;
  double infEnd = -1, finiteEnd = 0;
  std::vector<std::pair<double, double>> widths;
  for (const auto& b : bars) {
    // emplace keeps the first x seen for a birth, so each later bar with that birth is compared
    // with the first one.
    const auto it = xOfBirth.emplace(b.get("data-birth"), b.num("x")).first;
    EXPECT_NEAR(it->second, b.num("x"), 0.01);
    const double end = b.num("x") + b.num("width");
    if (b.hasClass("inf")) {
      // The first never-dying bar sets the common right end for the others.
      if (infEnd < 0) infEnd = end;
      EXPECT_NEAR(end, infEnd, 0.01);
    } else {
      finiteEnd = std::max(finiteEnd, end);
      widths.push_back({b.num("data-death") - b.num("data-birth"), b.num("width")});
    }
  }
  if (infEnd >= 0) {
    EXPECT_GT(infEnd, finiteEnd);
  }
  std::sort(widths.begin(), widths.end());
  for (size_t i = 1; i < widths.size(); ++i)
    if (widths[i].first > widths[i - 1].first && widths[i].second > 1.6) {
      EXPECT_GT(widths[i].second, widths[i - 1].second - 0.011);
    }
}

// A zero status means the command was found and ran; its output is thrown away.
bool haveRenderer() { return std::system("rsvg-convert --version >/dev/null 2>&1") == 0; }

// Renders with a real SVG renderer; true when it produced a picture.
bool renders(const std::string& svgFile) {
  const std::string png = svgFile + ".png";
  const std::string cmd = "rsvg-convert " + reftest::quoted(svgFile) + " -o " + reftest::quoted(png) + " 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return false;
  struct stat st;
  // A zero exit status is not enough: the picture must exist and exceed 100 bytes.
  const bool ok = stat(png.c_str(), &st) == 0 && st.st_size > 100;
  std::remove(png.c_str());
  return ok;
}

struct PlotRun {
  int status = -1;
  std::string err;
};

// What the plotter prints on standard error.
PlotRun runPlotBinary(const reftest::ScratchDir& dir, const std::vector<std::string>& args) {
  // The order of the redirections matters: standard error first joins the captured output, then
  // standard output alone is discarded. The other way round both would be lost.
  const reftest::ProgramRun run = reftest::runCommand(dir, MORSEHOM_PLOT_BIN, args, "2>&1 >/dev/null");
  PlotRun r;
  r.status = run.status;
  r.err = run.out;
  return r;
}

std::vector<PlotInterval> randomIntervals(std::mt19937& rng, int n, bool real, double infShare, int range) {
  std::vector<PlotInterval> out;
  std::uniform_int_distribution<int> pick(1, range);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < n; ++i) {
    // Integer births fall in 1 to range, real ones on multiples of 0.001. The coarse steps let
    // equal values turn up.
    double b = real ? std::round(u(rng) * range * 1000) / 1000 : pick(rng);
    // Lengths stay above zero: 1 to 7 for integers, at least 0.001 for reals.
    double len = real ? std::round(u(rng) * range * 100) / 1000 + 0.001 : pick(rng) % 7 + 1;
    // The death -1 is a marker that makeSet later turns into HUGE_VAL.
    out.push_back({b, u(rng) < infShare ? -1.0 : b + len});
  }
  return out;
}

}  // namespace

// ---- Reading the result files ----

struct LineCase {
  const char* text;
  bool ok;
  // Looked at just for lines that are accepted.
  double birth, death;
};

TEST(PlotReader, IntervalLines) {
  // A zero-length interval, a trailing carriage return and the word inf are accepted. A death
  // before the birth is refused, except for -1, which marks a class that never dies.
  const LineCase cases[] = {
      {"1 2", true, 1, 2},          {"0.5 -1", true, 0.5, HUGE_VAL},   {"1e-07 0.25", true, 1e-7, 0.25},
      {" 3\t4 \r", true, 3, 4},     {"-3 -2", true, -3, -2},     {"2 2", true, 2, 2},
      {"", false, 0, 0},            {"1", false, 0, 0},          {"1 2 3", false, 0, 0},
      {"a b", false, 0, 0},         {"1 inf", true, 1, HUGE_VAL},      {"nan 2", false, 0, 0},
      {"0x10 20", false, 0, 0},     {"1,2", false, 0, 0},        {"1 2x", false, 0, 0},
      {"3 2", false, 0, 0},         {"1 1e999", false, 0, 0},    {"1 - 2", false, 0, 0},
  };
  for (const auto& c : cases) {
    std::istringstream in(std::string("0 1\n") + c.text + "\n5 -1\n");
    std::vector<PlotInterval> got;
    std::string err;
    const bool ok = readIntervalStream(in, "out_1.txt", got, err);
    EXPECT_EQ(ok, c.ok) << "line \"" << c.text << "\": " << err;
    if (ok) {
      ASSERT_EQ(got.size(), 3u);
      EXPECT_EQ(got[1].birth, c.birth);
      EXPECT_EQ(got[1].death, c.death);
    } else {
      EXPECT_NE(err.find("out_1.txt line 2"), std::string::npos) << err;
      EXPECT_EQ(err.find('\n'), std::string::npos) << "one-line message";
    }
  }
}

// A run whose births include -1 writes "inf" for never dies; -1 is then a
// real death, told apart through the Betti file's rows.
TEST(PlotReader, MinusOneIsADeathWhereItIsABirth) {
  reftest::ScratchDir dir;
  dir.write("out_0.txt", "-5 -1\n-5 inf\n");
  // The row at -1 makes -1 a birth time of this run, so "-5 -1" is a real interval and the inf
  // line is the never-dying one.
  dir.write("out_betti.txt", "\n -5 2 \n -1 1 ");
  PlotResults rs;
  std::string err;
  ASSERT_TRUE(readResultFiles(dir.file("out"), rs, err)) << err;
  ASSERT_EQ(rs.dims.size(), 1u);
  ASSERT_EQ(rs.dims[0].size(), 2u);
  EXPECT_FALSE(rs.dims[0][0].infinite());
  EXPECT_EQ(rs.dims[0][0].death, -1);
  EXPECT_TRUE(rs.dims[0][1].infinite());

  // The interval file is unchanged and still holds an inf line; with Betti rows present it is the
  // rows that decide.
  dir.write("out_betti.txt", "\n -5 2 \n 3 1 ");
  ASSERT_TRUE(readResultFiles(dir.file("out"), rs, err)) << err;
  EXPECT_TRUE(rs.dims[0][0].infinite()) << "where -1 is no birth it marks never dies";
}

TEST(PlotReader, BettiFiles) {
  const std::pair<const char*, bool> cases[] = {
      {"", true},
      {"\n 1 1 0 \n 3 1 1 ", true},
      {"\n 0.5 2 \n 1e-07 1 ", false},  // times not ascending
      {"\n 1 1 0 \n 3 1 ", false},      // rows of different length
      {"\n 1 -1 0 ", false},
      {"\n 1 ", false},
      {"\n 1 1 x ", false},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.first);
    std::vector<BettiRow> rows;
    std::string err;
    EXPECT_EQ(readBettiStream(in, "b.txt", rows, err), c.second) << "\"" << c.first << "\": " << err;
  }
  std::istringstream in("\n 1 1 0 \n 3 1 1 ");
  std::vector<BettiRow> rows;
  std::string err;
  ASSERT_TRUE(readBettiStream(in, "b.txt", rows, err));
  // The text starts with a newline, and that empty first line must not count as a row.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].time, 3);
  EXPECT_EQ(rows[1].values, (std::vector<double>{1, 1}));
}

// The reader takes back exactly what the program writes, integer and real.
// Death -1: a class that never dies; the Betti rows are at the births given.
template <class BT>
void roundTrip(const std::map<long, std::vector<std::pair<BT, BT>>>& intervals,
               const std::map<BT, std::vector<BT>>& betti, bool integral) {
  reftest::ScratchDir dir;
  Diagram<BT> d;
  // Needs at least one dimension in intervals, even if its list is empty; the largest key is the
  // top dimension.
  d.setTopDim(intervals.rbegin()->first);
  // Of betti, the keys serve as births, and the number of rows and their times are checked at the
  // end. The counts inside the rows are not compared.
  for (const auto& b : betti) d.births.push_back(b.first);
  for (const auto& dim : intervals)
    for (const auto& iv : dim.second) {
      // -1 is taken as the marker here, so callers cannot pass it as a real death.
      if (iv.second == BT(-1))
        d.addEssential(dim.first, iv.first);
      else
        d.addFinite(dim.first, iv.first, iv.second);
    }
  d.finish();
  ASSERT_TRUE(writeResultFiles(d, dir.file("out")).ok);
  PlotResults rs;
  std::string err;
  ASSERT_TRUE(readResultFiles(dir.file("out"), rs, err)) << err;
  EXPECT_TRUE(rs.warnings.empty());
  EXPECT_EQ(rs.integral, integral);
  ASSERT_EQ(rs.dims.size(), intervals.size());
  // Compares with the finished diagram and not with the argument, whose order may differ from the
  // order written.
  for (std::size_t k = 0; k < d.intervals.size(); ++k) {
    ASSERT_EQ(rs.dims[k].size(), d.intervals[k].size());
    for (size_t i = 0; i < d.intervals[k].size(); ++i) {
      const auto& iv = d.intervals[k][i];
      EXPECT_EQ(rs.dims[k][i].birth, static_cast<double>(iv.birth));
      EXPECT_EQ(rs.dims[k][i].death, iv.finite ? static_cast<double>(iv.death) : HUGE_VAL);
    }
  }
  ASSERT_EQ(rs.betti.size(), betti.size());
  size_t k = 0;
  for (const auto& b : betti) {
    EXPECT_EQ(rs.betti[k].time, static_cast<double>(b.first));
    EXPECT_EQ(rs.betti[k].values.size(), intervals.size());
    ++k;
  }
}

TEST(PlotReader, ReadsWhatTheProgramWrites) {
  roundTrip<int>({{0, {{1, 2}, {0, -1}}}, {1, {}}, {2, {{3, 7}}}}, {{0, {1, 0, 0}}, {1, {2, 0, 0}}, {3, {1, 0, 1}}},
                 true);
  roundTrip<double>({{0, {{0.5, -1}, {1e-07, 0.25}}}, {1, {{2, 3.125}}}}, {{1e-07, {1, 0}}, {0.5, {2, 1}}}, false);
  // 4000000000 does not fit 32 bits but is exact in a double, so the value must come back
  // unchanged.
  roundTrip<long>({{0, {{4000000000L, -1}}}}, {{4000000000L, {1}}}, true);
  roundTrip<int>({{0, {}}}, {}, true);  // an empty complex
}

TEST(PlotReader, WhichFilesAreRead) {
  // The steps below share this directory and change its files in turn, so their order matters.
  reftest::ScratchDir dir;
  PlotResults rs;
  std::string err;
  const std::string base = dir.file("r");

  EXPECT_FALSE(readResultFiles(base, rs, err));
  EXPECT_NE(err.find("r_betti.txt"), std::string::npos) << err;

  // No Betti file (a run with --betti none): -1 never dies, unless the run
  // wrote inf for that.
  dir.write("r_0.txt", "-2 -1\n");
  ASSERT_TRUE(readResultFiles(base, rs, err)) << err;
  EXPECT_TRUE(rs.dims[0][0].infinite());
  // With no Betti rows to ask, the inf line shows that this run marks never-dying classes that
  // way, which leaves -1 as a real death.
  dir.write("r_0.txt", "-2 -1\n-3 inf\n");
  ASSERT_TRUE(readResultFiles(base, rs, err)) << err;
  EXPECT_EQ(rs.dims[0][0].death, -1);
  // Removed so that the next step finds a Betti file but no interval file at all.
  std::remove(dir.file("r_0.txt").c_str());

  dir.write("r_betti.txt", "");
  EXPECT_FALSE(readResultFiles(base, rs, err));
  EXPECT_NE(err.find("r_0.txt"), std::string::npos) << err;

  // Without Betti rows: every consecutive file from _0 on, a gap ends it.
  dir.write("r_0.txt", "1 -1\n");
  dir.write("r_1.txt", "");
  dir.write("r_3.txt", "1 2\n");
  ASSERT_TRUE(readResultFiles(base, rs, err)) << err;
  // Files 0 and 1 are read; the empty one still counts as a dimension. The missing _2 ends the
  // search, so _3 is not reached.
  EXPECT_EQ(rs.dims.size(), 2u);

  // The Betti file knows the run's dimensions: a leftover _2 from an
  // earlier, higher-dimensional run is not shown.
  dir.write("r_2.txt", "5 -1\n");
  dir.write("r_betti.txt", "\n 1 1 0 ");
  ASSERT_TRUE(readResultFiles(base, rs, err)) << err;
  EXPECT_EQ(rs.dims.size(), 2u);
  // The row has two counts, hence dimensions 0 and 1. The surplus files bring one warning, naming
  // _2, and no failure.
  ASSERT_EQ(rs.warnings.size(), 1u);
  EXPECT_NE(rs.warnings[0].find("r_2.txt"), std::string::npos);

  // ... and a missing one is an error.
  dir.write("r_betti.txt", "\n 1 1 0 0 0 0 ");
  // Five counts ask for files 0 to 4, of which _4 is missing. Once _3 is removed too, the message
  // names that lower one.
  EXPECT_FALSE(readResultFiles(base, rs, err));
  EXPECT_NE(err.find("r_4.txt"), std::string::npos) << err;
  std::remove(dir.file("r_3.txt").c_str());
  EXPECT_FALSE(readResultFiles(base, rs, err));
  EXPECT_NE(err.find("r_3.txt"), std::string::npos) << err;

  // Three counts match files 0 to 2, which all exist, so the failure below can come just from the
  // blank line.
  dir.write("r_betti.txt", "\n 1 1 0 0 ");
  dir.write("r_1.txt", "1 2\n\n");
  EXPECT_FALSE(readResultFiles(base, rs, err)) << "a blank line is not an interval";
  EXPECT_NE(err.find("r_1.txt line 2"), std::string::npos) << err;
}

// ---- Axes ----

TEST(PlotAxis, RoundTicksCoverTheData) {
  struct Case {
    double lo, hi;
    bool integral;
  };
  // Several ranges have zero width, such as 4 to 4; the axis must still widen to hi > lo and offer
  // two ticks. The last one asks for whole ticks although its upper end is 2.4.
  const Case cases[] = {{1, 3, true},    {0, 5300, true}, {0.001, 2.9, false}, {-7.5, -2, false},
                        {4, 4, true},    {0, 0, false},   {0.25, 0.25, false}, {1e-7, 3e-7, false},
                        {-1e6, 1e9, false}, {2, 2.4, true}};
  for (const auto& c : cases) {
    // The last two arguments are the pixel ends: lo() must map to 100 and hi() to 500, after
    // rounding outward from the data.
    const AxisScale a(c.lo, c.hi, c.integral, 100, 500);
    SCOPED_TRACE(std::to_string(c.lo) + " " + std::to_string(c.hi));
    EXPECT_LE(a.lo(), c.lo);
    EXPECT_GE(a.hi(), c.hi);
    EXPECT_GT(a.hi(), a.lo());
    EXPECT_NEAR(a.toPixel(a.lo()), 100, 1e-9);
    EXPECT_NEAR(a.toPixel(a.hi()), 500, 1e-9);
    const auto t = a.ticks();
    EXPECT_GE(t.size(), 2u);
    EXPECT_LE(t.size(), 13u);
    std::set<std::string> labels;
    for (double v : t) {
      if (c.integral) {
        EXPECT_EQ(v, std::round(v));
      }
      // A set drops repeats, so fewer labels than ticks means two ticks read the same.
      labels.insert(a.label(v));
    }
    EXPECT_EQ(labels.size(), t.size()) << "tick labels are distinct";
  }
  // The product is slightly above 0.3 in binary; the step decides how many digits are shown, which
  // hides that.
  EXPECT_EQ(tickText(0.1 * 3, 0.1), "0.3");
  EXPECT_EQ(tickText(-0.5, 0.5), "-0.5");
  // A tick that misses zero by rounding noise is shown as zero, with the two decimals of its step.
  EXPECT_EQ(tickText(1e-17, 0.25), "0.00");
  EXPECT_EQ(tickText(2500000, 500000), "2500000");
  EXPECT_EQ(tickText(2e-7, 1e-7), "2e-07");
  EXPECT_EQ(exactText(0.1), "0.1");
  // exactText has the opposite aim of tickText: reading its text back must give the identical
  // double.
  EXPECT_EQ(std::strtod(exactText(1.0 / 3).c_str(), nullptr), 1.0 / 3);
}

TEST(PlotBarcode, BarsAreSharedFairly) {
  const std::vector<std::pair<std::vector<long>, long>> cases = {
      {{10, 1000, 5}, 100}, {{0, 500, 500}, 100}, {{3, 4}, 100}, {{1000}, 30}};
  for (const auto& c : cases) {
    const auto got = plot::detail::shareBars(c.first, c.second);
    long sum = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_LE(got[i], c.first[i]);
      sum += got[i];
    }
    long want = 0;
    for (long w : c.first) want += w;
    // With {3, 4} and a budget of 100 the sum is 7; with {1000} and 30 it is 30.
    EXPECT_EQ(sum, std::min(want, c.second)) << "the whole budget is used when needed";
  }
  // The small dimensions keep all their bars, 10 + 5 = 15, and the large one gets the remaining
  // 85.
  EXPECT_EQ(plot::detail::shareBars({10, 1000, 5}, 100), (std::vector<long>{10, 85, 5}));
}

// ---- What the pictures show ----

struct PictureCase {
  const char* what;
  std::vector<std::vector<PlotInterval>> dims;
};

TEST(PlotPictures, ShowWhatTheFilesHold) {
  // The "coinciding" case has 8 intervals at 4 distinct points, so the diagram shows 4 markers
  // while the barcode shows 8 bars. "empty result" has one dimension without intervals, which
  // still needs its legend entry.
  const PictureCase cases[] = {
      {"annulus", {{{1, -1}}, {{3, -1}}}},
      {"coinciding", {{{1, 2}, {1, 2}, {1, 2}, {0, -1}, {0, -1}}, {{1, 2}, {1, 2}, {2, 5}}}},
      {"empty dimensions", {{{1, 4}, {2, -1}}, {}, {{3, 4}}, {}}},
      {"empty result", {{}}},
      {"real and tiny", {{{1e-07, 0.25}, {0.5, -1}, {0.125, 0.125}}}},
      {"negative births", {{{-5, -2}, {-3, -1}, {-4, 7}}}},
      {"one point", {{{2, 3}}}},
      {"many dimensions", {{{0, 1}}, {{0, 2}}, {{0, 3}}, {{0, 4}}, {{0, 5}}, {{0, 6}}, {{0, -1}}, {{0, 8}}, {{1, 2}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PlotResults rs = makeSet(c.dims);
    checkDiagram(rs, renderDiagram(rs, c.what), DiagramLimits());
    checkBarcode(rs, renderBarcode(rs, c.what), BarcodeLimits());
  }
}

TEST(PlotPictures, RandomResultsWithSmallLimits) {
  std::mt19937 rng(20240611);
  DiagramLimits dl;
  // Limits are set low so that small inputs reach both sides of them. Round 0 has no intervals;
  // round 3 has 21 + 34 + 47 + 60 = 162, well above the 40 bars.
  dl.maxMarkers = 60;
  dl.bins = 12;
  BarcodeLimits bl;
  bl.maxBars = 40;
  for (int round = 0; round < 30; ++round) {
    std::vector<std::vector<PlotInterval>> dims;
    const int nd = 1 + round % 4;
    const bool real = round % 2 == 1;
    for (int d = 0; d < nd; ++d) dims.push_back(randomIntervals(rng, (round * 7 + d * 13) % 90, real, 0.1, 20));
    const PlotResults rs = makeSet(dims);
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(rs.total()) + " intervals");
    checkDiagram(rs, renderDiagram(rs, "r", dl), dl);
    checkBarcode(rs, renderBarcode(rs, "r", bl), bl);
  }
}

TEST(PlotPictures, CappedBarcodeKeepsTheMostPersistent) {
  PlotResults rs;
  rs.dims.resize(2);
  for (int i = 0; i < 500; ++i) rs.dims[0].push_back({1, 2});  // one bar ×500
  // The lengths are i + 1, so they run from 1 to 200 without repeats and it is clear which ones
  // should survive.
  for (int i = 0; i < 200; ++i) rs.dims[1].push_back({static_cast<double>(i), static_cast<double>(2 * i + 1)});
  rs.dims[1].push_back({3, HUGE_VAL});
  BarcodeLimits bl;
  // One bar for the 500 equal intervals leaves 20 for H1: the never-dying one and 19 finite ones.
  bl.maxBars = 21;
  const std::string svg = renderBarcode(rs, "c", bl);
  checkBarcode(rs, svg, bl);
  const auto bars = withClass(elements(svg), "bar");
  std::vector<double> lengths;
  for (const auto& b : bars) {
    if (b.get("data-dim") == "0") {
      EXPECT_EQ(b.get("data-count"), "500");
    } else if (!b.hasClass("inf")) lengths.push_back(b.num("data-death") - b.num("data-birth"));
  }
  ASSERT_EQ(lengths.size(), 19u) << "one bar for H0, the never-dying one and 19 finite ones for H1";
  // The 19 longest of the lengths 1 to 200 are 182 to 200.
  EXPECT_EQ(*std::min_element(lengths.begin(), lengths.end()), 182) << "the longest intervals survive";
  EXPECT_NE(svg.find("H1: only the 20 most persistent of 201"), std::string::npos);
  EXPECT_NE(svg.find("×500"), std::string::npos);
}

TEST(PlotPictures, LabelsAreEscaped) {
  const PlotResults rs = makeSet({{{1, 2}}});
  // Characters with a meaning in XML, plus a tab; either picture must stay well-formed with them
  // in its label.
  for (const std::string name : {"a&b", "<x>", "q\"'", "tab\there"}) {
    std::vector<Element> els;
    std::string why;
    EXPECT_TRUE(parseXml(renderDiagram(rs, name), els, why)) << name << ": " << why;
    EXPECT_TRUE(parseXml(renderBarcode(rs, name), els, why)) << name << ": " << why;
  }
}

// ---- The executable ----

TEST(PlotProgram, BadInputWritesNothing) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> files;
    std::vector<std::string> args;
    int status;
    const char* mentions;
  };
  // Status 2 stands for wrong usage and 1 for input that is missing or malformed.
  const Case cases[] = {
      {"no argument", {}, {}, 2, "usage"},
      {"two arguments", {}, {"a", "b"}, 2, "usage"},
      {"nothing there", {}, {"out"}, 1, "out_betti.txt"},
      {"no interval file", {{"out_betti.txt", ""}}, {"out"}, 1, "out_0.txt"},
      {"bad line", {{"out_0.txt", "1 -1\n"}, {"out_1.txt", "1 2\n3 x\n"}, {"out_betti.txt", "\n 1 1 0 "}}, {"out"}, 1,
       "out_1.txt line 2"},
      {"bad Betti", {{"out_0.txt", "1 -1\n"}, {"out_betti.txt", "\n 1 one "}}, {"out"}, 1, "out_betti.txt line 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reftest::ScratchDir dir;
    for (const auto& f : c.files) dir.write(f.first, f.second);
    const PlotRun r = runPlotBinary(dir, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
    // Exactly one newline, so the message is neither empty nor spread over lines.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
    EXPECT_FALSE(dir.exists("out_diagram.svg"));
    EXPECT_FALSE(dir.exists("out_barcode.svg"));
  }
}

TEST(PlotProgram, UnwritablePictureLeavesNoHalf) {
  reftest::ScratchDir dir;
  dir.write("out_0.txt", "1 -1\n");
  dir.write("out_betti.txt", "\n 1 1 ");
  ASSERT_EQ(mkdir(dir.file("out_barcode.svg").c_str(), 0755), 0);  // a directory cannot be replaced by a file
  const PlotRun r = runPlotBinary(dir, {"out"});
  // A failed write has its own status, apart from 1 for bad input and 2 for usage.
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
  // No partly written file may stay behind, neither for the blocked picture nor for the other one.
  EXPECT_FALSE(dir.exists("out_diagram.svg.part"));
  EXPECT_FALSE(dir.exists("out_barcode.svg.part"));
}

TEST(PlotProgram, PicturesOfARealRunRender) {
  if (!haveRenderer()) GTEST_SKIP() << "rsvg-convert (Debian: librsvg2-bin) is not installed";
  reftest::ScratchDir dir;
  // A random 6 x 5 image gives intervals in both dimensions, with repeats.
  std::mt19937 rng(7);
  std::ostringstream grid;
  grid << "2\n6 5\n";
  // 30 values fill the 6 by 5 grid. Drawing from just six values makes equal intervals likely.
  for (int i = 0; i < 30; ++i) grid << std::uniform_int_distribution<int>(1, 6)(rng) << " ";
  dir.write("grid.txt", grid.str());
  const std::vector<std::pair<std::string, std::string>> runs = {
      {std::string(MORSEHOM_EXAMPLES) + "/cubtop_annulus.txt", "annulus"}, {"grid.txt", "grid"}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.second);
    // Writes the result files under the name run.second, which the plotter and readResultFiles
    // then pick up.
    reftest::runProgram(dir, {"cubtop", run.first, run.second});
    const PlotRun r = runPlotBinary(dir, {run.second});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    PlotResults rs;
    std::string err;
    ASSERT_TRUE(readResultFiles(dir.file(run.second), rs, err)) << err;
    EXPECT_GT(rs.total(), 0);
    checkDiagram(rs, dir.read(run.second + "_diagram.svg"), DiagramLimits());
    checkBarcode(rs, dir.read(run.second + "_barcode.svg"), BarcodeLimits());
    EXPECT_TRUE(renders(dir.file(run.second + "_diagram.svg")));
    EXPECT_TRUE(renders(dir.file(run.second + "_barcode.svg")));
  }
}

TEST(PlotProgram, OddNamesAndEmptyResultsRender) {
  if (!haveRenderer()) GTEST_SKIP() << "rsvg-convert (Debian: librsvg2-bin) is not installed";
  reftest::ScratchDir dir;
  const std::string names[] = {"empty", "a&b <c>"};
  for (const auto& n : names) {
    // The odd name passes through the command line, the file names and the picture's label, each
    // with its own quoting rules. The empty case has one dimension without intervals and no Betti
    // rows.
    dir.write(n + "_0.txt", n == "empty" ? "" : "1 2\n0.5 -1\n");
    dir.write(n + "_betti.txt", n == "empty" ? "" : "\n 0.5 1 \n 1 2 \n 2 1 ");
    ASSERT_EQ(runPlotBinary(dir, {n}).status, 0) << n;
    EXPECT_TRUE(renders(dir.file(n + "_diagram.svg"))) << n;
    EXPECT_TRUE(renders(dir.file(n + "_barcode.svg"))) << n;
  }
  EXPECT_NE(dir.read("empty_diagram.svg").find("No intervals"), std::string::npos);
  EXPECT_NE(dir.read("empty_barcode.svg").find("No intervals"), std::string::npos);
}

// Many intervals must give a small picture that still counts them all.
TEST(PlotProgram, LargeResultsStaySmall) {
  reftest::ScratchDir dir;
  std::mt19937 rng(99);
  PlotResults rs;
  rs.dims.resize(2);
  {
    // The inner block closes both streams at its end, so the files are complete before the plotter
    // reads them.
    std::ofstream f0(dir.file("big_0.txt")), f1(dir.file("big_1.txt"));
    for (int i = 0; i < 60000; ++i) {
      const int b = std::uniform_int_distribution<int>(1, 3000)(rng);
      const int len = std::uniform_int_distribution<int>(1, 400)(rng);
      // Every third interval goes to H1, and every thousandth never dies, 60 in all.
      const int d = i % 3 == 0 ? 1 : 0;
      (d ? f1 : f0) << b << " " << (i % 1000 == 0 ? -1 : b + len) << "\n";
    }
  }
  // The rows tell the reader that there are two dimensions. As -1 is not among their times, a
  // death of -1 means never dies.
  dir.write("big_betti.txt", "\n 1 1 0 \n 3400 40 0 ");
  const PlotRun r = runPlotBinary(dir, {"big"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string err;
  ASSERT_TRUE(readResultFiles(dir.file("big"), rs, err)) << err;
  const std::string diagram = dir.read("big_diagram.svg"), barcode = dir.read("big_barcode.svg");
  // For 60000 intervals this allows about 33 bytes each, too little for a marker of its own per
  // interval.
  EXPECT_LT(diagram.size(), 2000000u);
  EXPECT_LT(barcode.size(), 400000u);
  checkDiagram(rs, diagram, DiagramLimits());
  checkBarcode(rs, barcode, BarcodeLimits());
  if (haveRenderer()) {
    EXPECT_TRUE(renders(dir.file("big_diagram.svg")));
    EXPECT_TRUE(renders(dir.file("big_barcode.svg")));
  }
}

// Notes are wrapped to the picture's width, and their numbers carry the
// digits a reader compares, not seventeen.
TEST(PlotPictures, NotesFitAndShowShortNumbers) {
  std::mt19937 rng(7);
  std::vector<std::vector<PlotInterval>> dims(3);
  for (auto& d : dims)
    for (int i = 0; i < 400; ++i) {
      const double b = std::uniform_real_distribution<double>(0, 1)(rng);
      d.push_back({b, b + std::uniform_real_distribution<double>(0, 1)(rng) / 3});
    }
  PlotResults rs = makeSet(dims);
  // Set by hand so that the picture treats its numbers as real whatever makeSet concluded.
  rs.integral = false;
  // A long birth time that must not show up in a note with nine or more decimals.
  rs.betti = {{0.1234567890123, {1, 2, 3}}};
  BarcodeLimits bl;
  // 1200 intervals against 30 bars and 10 markers force both pictures to explain what they left
  // out or merged.
  bl.maxBars = 30;
  DiagramLimits dl;
  dl.maxMarkers = 10;
  for (const std::string& svg : {renderBarcode(rs, "a rather long output name", bl), renderDiagram(rs, "n", dl)}) {
    const auto els = elements(svg);
    const double width = elements(svg).front().num("width");
    const auto notes = withClass(els, "note");
    ASSERT_FALSE(notes.empty());
    for (const auto& n : notes) {
      // Cuts trailing blanks and newlines, which take no visible room. Text made of nothing else
      // becomes empty.
      const std::string text = n.text.substr(0, n.text.find_last_not_of(" \n") + 1);
      // Estimates 6.6 pixels per byte, so a note of 100 bytes needs 660. A character of several
      // bytes counts as more than one, which errs on the strict side.
      EXPECT_LE(n.num("x") + 6.6 * static_cast<double>(text.size()), width + 1) << text;
      EXPECT_EQ(text.find("0.123456789"), std::string::npos) << text;
    }
  }
}

// Binned, the dimensions of one cell keep apart: no two markers of one
// cell share a centre, and no marker reaches into the next cell.
TEST(PlotPictures, BinnedDimensionsStayApart) {
  std::vector<std::vector<PlotInterval>> dims(2);
  for (int i = 0; i < 4000; ++i) {
    dims[0].push_back({i / 4000.0, i / 4000.0 + 0.25});
    // The two dimensions differ by at most 0.000006 in death, so their points crowd the same
    // cells.
    dims[1].push_back({i / 4000.0, i / 4000.0 + 0.25 + 1e-6 * (i % 7)});
  }
  const PlotResults rs = makeSet(dims);
  const DiagramLimits dl;
  const auto points = withClass(elements(renderDiagram(rs, "b", dl)), "point");
  std::map<std::pair<long, long>, int> at;
  for (const auto& p : points) {
    const auto c = centre(p);
    // Tenths of a pixel as whole numbers, so that 12.34 and 12.33 count as the same place.
    const std::pair<long, long> place(std::lround(c.first * 10), std::lround(c.second * 10));
    EXPECT_EQ(++at[place], 1) << "markers on one another";
    // Just markers with a radius are measured; the diameter must stay below the width of one cell.
    if (p.has("r")) {
      EXPECT_LT(2 * p.num("r"), 480.0 / dl.bins);
    }
  }
}

TEST(PlotProgram, DimTitleAndSize) {
  reftest::ScratchDir dir;
  dir.write("o_0.txt", "0 -1\n");
  dir.write("o_1.txt", "1 2\n");
  dir.write("o_2.txt", "");
  dir.write("o_betti.txt", "\n 0 1 0 0 \n 1 1 1 0 \n 2 1 0 0 ");
  // --dim gives the highest dimension drawn, so H0 and H1 stay and H2 goes although its file
  // exists.
  ASSERT_EQ(runPlotBinary(dir, {"o", "--dim", "1", "--title", "Two <dims>", "--size", "410"}).status, 0);
  for (const char* f : {"o_diagram.svg", "o_barcode.svg"}) {
    const auto els = elements(dir.read(f));
    // The first element is the root, whose width must be the size asked for.
    EXPECT_EQ(els.front().num("width"), 410) << f;
    EXPECT_NE(dir.read(f).find("<title>Two &lt;dims&gt;</title>"), std::string::npos) << f;
  }
  const auto legend = withClass(elements(dir.read("o_diagram.svg")), "legend-entry");
  EXPECT_EQ(legend.size(), 2u) << "H2 is not drawn";
  struct Bad {
    std::vector<std::string> args;
    const char* says;
  };
  // An option with a bad value or none at all counts as wrong usage, and the message names the
  // option.
  const Bad bad[] = {{{"o", "--dim", "x"}, "--dim takes"}, {{"o", "--size", "3"}, "--size takes"},
                     {{"o", "--title"}, "--title needs a value"}};
  for (const Bad& b : bad) {
    const PlotRun r = runPlotBinary(dir, b.args);
    EXPECT_EQ(r.status, 2) << b.says;
    EXPECT_NE(r.err.find(b.says), std::string::npos) << r.err;
  }
}

// A superlevel run (Betti rows and deaths falling) is read and drawn with
// its values falling to the right and downward: points above the diagonal,
// bars of positive length; a run whose order turns is refused.
TEST(PlotPictures, SuperlevelRunsAreDrawnMirrored) {
  reftest::ScratchDir dir;
  dir.write("s_0.txt", "9 3\n9 -1\n");
  dir.write("s_1.txt", "5 1\n");
  // The times fall from 9 to 1, which makes the run a descending one: "9 3" is then a valid
  // interval, and -1 still means never dies.
  dir.write("s_betti.txt", "\n 9 2 0 \n 5 2 1 \n 3 1 1 \n 1 1 0 ");
  PlotResults rs;
  std::string err;
  ASSERT_TRUE(readResultFiles(dir.file("s"), rs, err)) << err;
  EXPECT_TRUE(rs.descending);
  const auto points = withClass(elements(renderDiagram(rs, "s")), "point");
  ASSERT_EQ(points.size(), 3u);
  std::vector<std::pair<double, double>> byBirth;
  for (const auto& p : points) {
    const auto c = centre(p);
    if (!p.hasClass("inf")) {
      // The same diagonal bound as in checkDiagram, which itself cannot be used here because it
      // expects x to grow with the birth value.
      EXPECT_LE(c.second + c.first, 80 + 604 + 0.5) << "below the diagonal";
    }
    byBirth.push_back({p.num("data-birth"), c.first});
  }
  std::sort(byBirth.begin(), byBirth.end());
  // Sorted by value, the front is birth 5 and the back is birth 9; the lower value must have the
  // larger x.
  EXPECT_GT(byBirth.front().second, byBirth.back().second) << "a later birth (lower value) lies to the right";
  const auto bars = withClass(elements(renderBarcode(rs, "s")), "bar");
  ASSERT_EQ(bars.size(), 3u);
  for (const auto& bar : bars) EXPECT_GT(bar.num("width"), 1.5);

  // The rows fall from 9 to 5 and then rise to 7, so neither direction fits.
  dir.write("s_betti.txt", "\n 9 2 0 \n 5 2 1 \n 7 1 1 ");
  EXPECT_FALSE(readResultFiles(dir.file("s"), rs, err));
  EXPECT_NE(err.find("not in descending order"), std::string::npos) << err;
  // Rising rows make the run an ordinary one, in which "9 3" dies before it is born.
  dir.write("s_betti.txt", "\n 1 1 0 \n 9 2 0 ");
  EXPECT_FALSE(readResultFiles(dir.file("s"), rs, err));
  EXPECT_NE(err.find("death before birth"), std::string::npos) << err;
}
