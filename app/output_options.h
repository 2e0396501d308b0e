#pragma once
// The options that shape what a run writes and shows, the cubical limits,
// and the defaults that follow the input type: the field's formats (whose
// users parse the files with other tools) get "inf" and the Betti rows
// where something changes; the program's own types keep -1 and every row.
#include <string>

#include "cubical/grid_limits.h"
#include "persistence/result_form.h"

namespace morsehom {

struct OutputOptions {
  bool bettiGiven = false, neverGiven = false, superlevel = false, progress = false, quiet = false;
  BettiRows betti = BettiRows::Every;
  NeverDies never = NeverDies::MinusOneUnlessBirth;
  ResultFormat format = ResultFormat::Text;
};

inline bool isFieldFormat(const std::string& type) {
  for (const char* t : {"points", "lower-distance", "distance", "npy", "image", "sparse-distance", "dipha-distance",
                        "binary-lower-distance", "dipha-image", "perseus", "tiff", "raw", "off"})
    if (type == t) return true;
  return false;
}

// The types whose grid takes --dim, --threshold and --superlevel.
inline bool takesGridLimits(const std::string& type) {
  return type == "cubtop" || type == "npy" || type == "image";
}

// The options without a value this header owns.
inline bool outputFlag(const std::string& name, OutputOptions& o) {
  if (name == "--superlevel") o.superlevel = true;
  else if (name == "--progress") o.progress = true;
  else if (name == "--quiet") o.quiet = true;
  else return false;
  return true;
}

inline bool isOutputOption(const std::string& name) {
  return name == "--betti" || name == "--infinity" || name == "--format";
}

inline bool parseOutputOption(const std::string& name, const std::string& value, OutputOptions& o,
                              std::string& error) {
  bool ok = false;
  if (name == "--betti") {
    ok = parseBettiRows(value, o.betti);
    o.bettiGiven = true;
  } else if (name == "--infinity") {
    ok = parseNeverDies(value, o.never);
    o.neverGiven = true;
  } else {
    ok = parseResultFormat(value, o.format);
  }
  if (!ok) {
    const char* words = name == "--betti" ? "every, changes or none" : name == "--infinity" ? "inf or -1" : "text, csv or dipha";
    error = name + " takes " + words + ", not \"" + value + "\"";
  }
  return ok;
}

// `maxDim` -1: every dimension of the complex.
inline ResultForm resultFormOf(const std::string& type, const OutputOptions& o, long maxDim) {
  ResultForm f;
  const bool field = isFieldFormat(type);
  f.betti = o.bettiGiven ? o.betti : field ? BettiRows::Changes : BettiRows::Every;
  f.never = o.neverGiven ? o.never : field ? NeverDies::Inf : NeverDies::MinusOneUnlessBirth;
  f.format = o.format;
  // DIPHA's own files mark never with the largest double, unless asked.
  if (o.format == ResultFormat::Dipha && !o.neverGiven) f.never = NeverDies::MinusOneUnlessBirth;
  f.negated = o.superlevel;
  f.maxDim = maxDim;
  return f;
}

// What the result files hold, for the run's closing lines.
inline std::string resultsLegend(const std::string& base, long lastDim, bool inf, const ResultForm& f) {
  const std::string never = std::string("death ") + (inf ? "inf" : "-1") + ": never dies";
  std::string s;
  if (f.format == ResultFormat::Csv)
    s = base + ".csv: a row \"dim,birth,death\" per interval (" + (f.never == NeverDies::MinusOne ? "-1" : "inf") +
        ": never dies).\n";
  else if (f.format == ResultFormat::Dipha)
    s = base + ".diagram: DIPHA's persistence diagram, dimension, birth and death per interval.\n";
  else if (lastDim >= 0)
    s = base + "_0.txt" + (lastDim > 0 ? " .. " + base + "_" + std::to_string(lastDim) + ".txt" : "") +
        ": a line \"birth death\" per interval of that dimension (" + never + ").\n";
  if (f.betti != BettiRows::None)
    s += base + "_betti.txt: a line \"t b0 b1 ..\", the Betti numbers at " +
         (f.betti == BettiRows::Every ? "every birth t" : "each birth t where one changes") + ".\n";
  return s;
}

}  // namespace morsehom
