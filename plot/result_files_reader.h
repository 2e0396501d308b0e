#pragma once
// Reads the result files of one output name back: base_0.txt, base_1.txt, ...
// (one "birth death" line per interval; death "inf", or -1 in a run where -1
// is no birth, for a class that never dies) and base_betti.txt (lines
// " t b0 b1 ... "). Integer and real births alike.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <string>
#include <utility>
#include <vector>

namespace morsehom {
namespace plot {

struct PlotInterval {
  double birth = 0;
  double death = 0;  // +infinity: the class never dies
  bool infinite() const { return std::isinf(death); }
};

struct BettiRow {
  double time = 0;
  std::vector<double> values;  // dimensions 0, 1, ... in order
};

struct ResultSet {
  std::vector<std::vector<PlotInterval>> dims;  // dims[d]: the intervals of dimension d
  std::vector<BettiRow> betti;
  std::vector<std::string> warnings;
  bool integral = true;  // every birth and death is a whole number
  bool descending = false;  // a superlevel run: births fall, a class dies at a lower value

  // Smallest and largest birth or finite death; false when there is none.
  bool valueRange(double& lo, double& hi) const {
    bool any = false;
    for (const auto& d : dims)
      for (const PlotInterval& iv : d)
        for (int k = 0; k < (iv.infinite() ? 1 : 2); ++k) {
          const double v = k == 0 ? iv.birth : iv.death;
          if (!any || v < lo) lo = v;
          if (!any || v > hi) hi = v;
          any = true;
        }
    return any;
  }

  long total() const {
    long n = 0;
    for (const auto& d : dims) n += static_cast<long>(d.size());
    return n;
  }
};

namespace detail {

// Values beyond this would overflow the axis arithmetic.
constexpr double kLargestValue = 1e300;

inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Splits a line at blanks; nothing else counts as a separator.
inline std::vector<std::string> tokens(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) ++i;
    size_t j = i;
    while (j < line.size() && !isBlank(line[j])) ++j;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// A whole token as one finite decimal number; strtod alone would also take
// "inf", "nan", hexadecimal and trailing garbage.
inline bool parseNumber(const std::string& t, double& v) {
  if (t.empty()) return false;
  for (char c : t)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return false;
  char* end = nullptr;
  v = std::strtod(t.c_str(), &end);
  return end == t.c_str() + t.size() && std::isfinite(v) && std::fabs(v) <= kLargestValue;
}

// The offending text, short and printable, for a one-line message.
inline std::string shown(const std::string& line) {
  std::string s;
  for (char c : line) {
    if (s.size() >= 40) {
      s += "...";
      break;
    }
    s += (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) ? '?' : c;
  }
  return "\"" + s + "\"";
}

inline bool fileExists(const std::string& name) { return std::ifstream(name).good(); }

}  // namespace detail

// One interval file. `name` only labels messages. `minusOneIsDeath`: the
// run wrote "inf" for never dies, so a death of -1 is a real one.
inline bool readIntervalStream(std::istream& in, const std::string& name, std::vector<PlotInterval>& out,
                               std::string& error, bool minusOneIsDeath = false, bool descending = false) {
  std::string line;
  long number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::vector<std::string> t = detail::tokens(line);
    PlotInterval iv;
    const bool never = t.size() == 2 && t[1] == "inf";
    if (never) iv.death = HUGE_VAL;
    if (t.size() != 2 || !detail::parseNumber(t[0], iv.birth) ||
        (!never && !detail::parseNumber(t[1], iv.death))) {
      error = name + " line " + std::to_string(number) + ": expected two numbers \"birth death\", found " +
              detail::shown(line);
      return false;
    }
    if (iv.death == -1 && !minusOneIsDeath) iv.death = HUGE_VAL;
    if (!iv.infinite() && (descending ? iv.birth < iv.death : iv.death < iv.birth)) {
      error = name + " line " + std::to_string(number) + ": death before birth in " + detail::shown(line) +
              (descending ? " (a superlevel run)" : "");
      return false;
    }
    out.push_back(iv);
  }
  if (in.bad()) {
    error = "cannot read " + name;
    return false;
  }
  return true;
}

// The Betti file: rows in ascending birth time, all of one length.
// `descending` non-null: rows in descending order (a superlevel run) are
// taken too, and said so.
inline bool readBettiStream(std::istream& in, const std::string& name, std::vector<BettiRow>& out,
                            std::string& error, bool* descending = nullptr) {
  std::string line;
  long number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::vector<std::string> t = detail::tokens(line);
    if (t.empty()) continue;  // the file opens with a line break
    const std::string where = name + " line " + std::to_string(number) + ": ";
    BettiRow row;
    bool ok = t.size() >= 2 && detail::parseNumber(t[0], row.time);
    for (size_t i = 1; ok && i < t.size(); ++i) {
      double v = 0;
      ok = detail::parseNumber(t[i], v) && v >= 0;
      row.values.push_back(v);
    }
    if (!ok) {
      error = where + "expected a birth time and Betti numbers, found " + detail::shown(line);
      return false;
    }
    if (!out.empty() && row.values.size() != out.front().values.size()) {
      error = where + "expected " + std::to_string(out.front().values.size()) + " Betti numbers, found " +
              std::to_string(row.values.size());
      return false;
    }
    if (out.size() == 1 && descending != nullptr) *descending = row.time < out.back().time;
    const bool down = descending != nullptr && *descending;
    if (!out.empty() && !(down ? row.time < out.back().time : out.back().time < row.time)) {
      error = where + "birth times are not in " + (down ? "descending" : "ascending") + " order";
      return false;
    }
    out.push_back(std::move(row));
  }
  if (in.bad()) {
    error = "cannot read " + name;
    return false;
  }
  return true;
}

// All result files of `base`. Interval files are read from _0 up to the first
// missing one; when the Betti file says how many dimensions the run had,
// files beyond those are leftovers of an earlier run under the same name.
inline bool readResultFiles(const std::string& base, ResultSet& rs, std::string& error) {
  rs = ResultSet();
  const std::string bettiName = base + "_betti.txt";
  std::ifstream bin(bettiName);
  bool minusOneIsDeath = false;
  if (bin) {
    if (!readBettiStream(bin, bettiName, rs.betti, error, &rs.descending)) return false;
    // The result writer says "-1" for never only when -1 is no birth.
    for (const BettiRow& row : rs.betti) minusOneIsDeath = minusOneIsDeath || row.time == -1;
  } else if (detail::fileExists(base + "_0.txt")) {
    // A run without a Betti file (--betti none): a run that writes "inf"
    // for never anywhere writes it everywhere, and then -1 is a value.
    for (long d = 0; !minusOneIsDeath && detail::fileExists(base + "_" + std::to_string(d) + ".txt"); ++d) {
      std::ifstream in(base + "_" + std::to_string(d) + ".txt");
      for (std::string tok; !minusOneIsDeath && in >> tok;) minusOneIsDeath = tok == "inf";
    }
  } else {
    error = "cannot open result file " + bettiName;
    return false;
  }
  const long known = rs.betti.empty() ? -1 : static_cast<long>(rs.betti.front().values.size());

  for (long d = 0;; ++d) {
    const std::string name = base + "_" + std::to_string(d) + ".txt";
    if (known >= 0 && d >= known) {
      if (detail::fileExists(name))
        rs.warnings.push_back("ignoring " + name + " and later: " + bettiName + " lists " +
                              std::to_string(known) + (known == 1 ? " dimension" : " dimensions"));
      break;
    }
    std::ifstream in(name);
    if (!in) {
      if (d == 0) {
        error = "cannot open result file " + name;
        return false;
      }
      if (known >= 0) {
        error = "cannot open result file " + name + " (" + bettiName + " lists " + std::to_string(known) +
                " dimensions)";
        return false;
      }
      break;
    }
    rs.dims.emplace_back();
    if (!readIntervalStream(in, name, rs.dims.back(), error, minusOneIsDeath, rs.descending)) return false;
  }
  for (const auto& dim : rs.dims)
    for (const PlotInterval& iv : dim)
      if (iv.birth != std::floor(iv.birth) || (!iv.infinite() && iv.death != std::floor(iv.death))) {
        rs.integral = false;
        return true;
      }
  return true;
}

}  // namespace plot
}  // namespace morsehom
