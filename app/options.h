#pragma once
// The command line: positional arguments and options, the input-type table
// with a line about each, and which options each type takes.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/output_options.h"
#include "formats/grid_options.h"
#include "formats/rips_options.h"

#ifndef MORSEHOM_VERSION
#define MORSEHOM_VERSION "unknown"
#endif

namespace morsehom {

struct Options {
  bool dimGiven = false, thresholdGiven = false, vertices = false;
  long dim = 1;
  double threshold = HUGE_VAL;
  std::string thresholdText;
  OutputOptions output;
  GridLimits gridLimits() const {
    GridLimits l;
    l.superlevel = output.superlevel;
    l.thresholdGiven = thresholdGiven;
    l.threshold = threshold;
    return l;
  }
  RipsOptions rips() const {
    RipsOptions r;
    r.dim = dim;
    r.threshold = threshold;
    return r;
  }
  GridOptions grid() const {
    GridOptions g;
    g.onVertices = vertices;
    return g;
  }
};

struct ParsedArgs {
  std::vector<std::string> positional;
  Options options;
  bool help = false, version = false;
};

struct InputType {
  const char* name;
  const char* about;
  bool rips, grid;  // takes --dim/--threshold, --vertices
};

inline const std::vector<InputType>& inputTypes() {
  static const std::vector<InputType> all = {
      {"points", "point cloud, one point a line (CSV, tabs or blanks; a header line is skipped); births are distances", true, false},
      {"lower-distance", "lower triangle of a distance matrix, row i holding i distances; births are distances", true, false},
      {"distance", "full n x n distance matrix, no header; births are distances", true, false},
      {"npy", "NumPy .npy array of 1 to 4 axes, a value per top cube (--vertices: per vertex); NaN, inf: absent", false, true},
      {"image", "grayscale PNG (8 or 16 bits) or PGM, a value per pixel as for npy", false, true},
      {"cubtop", "dense cubical grid: axes, extents, an integer birth per top cube (-1 absent)", false, false},
      {"scubtop", "sparse cubes: lattice dimension, then anchor coordinates and a birth per cube", false, false},
      {"cubmov", "cubical movie: as scubtop, a cube's birth its frame number", false, false},
      {"simtop", "top simplices of one dimension, with births", false, false},
      {"simtop_static", "as simtop without births", false, false},
      {"nmfsimtop", "top simplices of mixed dimension, with births", false, false},
      {"nmfsimtop_static", "as nmfsimtop without births", false, false},
      {"nmfsimtop_capped", "as nmfsimtop with a cap dimension", false, false},
      {"nmfsimtop_static_capped", "as nmfsimtop_static with a cap dimension", false, false},
      {"rips", "weighted points with radii and births; births are step numbers", false, false},
      {"brips", "growing balls with their own radii; births are step numbers", false, false},
      {"brips_capped", "as brips with a maximum dimension", false, false},
      {"brips2", "growing balls of a common radius", false, false},
      {"brips_comrad", "as brips2", false, false},
      {"brips_comrad_capped", "as brips2", false, false},
      {"brips_capped_comrad", "as brips2", false, false},
      {"brips_witness", "witness complex of growing balls", false, false},
      {"distmat", "distance matrix with scale, step and step count; births are step numbers", false, false},
      {"corrmat", "correlation matrix, as distmat", false, false},
      {"timeser", "time series as a point cloud of windows; births are step numbers", false, false},
      {"ricci", "labelled tetrahedra; the third argument names the edge-birth file", false, false},
      {"bary", "reads nmfsimtop_static, writes a matrix file named after the input", false, false},
      {"debug", "random edge-shuffle experiment on n vertices, n the third argument", false, false},
  };
  return all;
}

inline const InputType* findInputType(const std::string& folded) {
  for (const InputType& t : inputTypes())
    if (folded == t.name) return &t;
  return nullptr;
}

inline bool knownInputType(const std::string& folded) { return findInputType(folded) != nullptr; }

inline std::string inputTypeList() {
  std::string s;
  for (const InputType& t : inputTypes()) {
    if (!s.empty()) s += ", ";
    s += t.name;
  }
  return s;
}

inline std::string versionText() { return std::string("morsehom ") + MORSEHOM_VERSION + "\n"; }

inline std::string helpText() {
  std::string s =
      "Usage: morsehom INPUT-TYPE INPUT-FILE [OUTPUT-NAME] [ENGINE] [OPTIONS]\n"
      "Persistent homology over Z/2 of a filtered complex read from INPUT-FILE ('-': standard input).\n"
      "Results: OUTPUT-NAME_0.txt, OUTPUT-NAME_1.txt, ... (\"birth death\" lines) and OUTPUT-NAME_betti.txt\n"
      "(default OUTPUT-NAME: output). OUTPUT-NAME '-': every interval as a \"dim birth death\" line on\n"
      "standard output (inf: never dies), progress on standard error.\n"
      "\nInput types (case does not matter).\n"
      "Files other tools read or write; births are the file's own values (distances, array values):\n";
  auto list = [&s](bool field) {
    for (const InputType& t : inputTypes()) {
      if (isFieldFormat(t.name) != field) continue;
      std::string name = std::string("  ") + t.name;
      name.resize(27, ' ');
      s += name + t.about + "\n";
    }
  };
  list(true);
  s += "  (a point cloud or distances: points, lower-distance, distance give Vietoris-Rips persistence;\n"
       "  an array or an image of values: npy, image give cubical persistence of its sublevel sets)\n";
  s += "This program's own formats (cubical grids, films and complexes, growing balls; births as read\n"
       "or step numbers):\n";
  list(false);
  s +=
      "\nEngines (case does not matter):\n"
      "  a  default: the input type's fast path where it has one, else e\n"
      "  e  explicit store, coreduction and reduction passes in turn\n"
      "  s  explicit store, no reduction\n"
      "  r  explicit store, reduction passes\n"
      "  c  explicit store, coreduction passes\n"
      "\nOptions:\n"
      "  --dim K        points, lower-distance, distance: report H0 .. HK (default 1);\n"
      "                 cubtop, npy, image: report H0 .. HK only\n"
      "  --threshold T  points, lower-distance, distance: no edge longer than T (default none);\n"
      "                 cubtop, npy, image: no cube born after T (classes alive at T never die)\n"
      "  --superlevel   cubtop, npy, image: the filtration by decreasing values, births as read\n"
      "  --vertices     npy, image: a value per vertex, a cell born at the largest of its vertices\n"
      "                 (default: a value per top cube, a face born at the least of its cofaces)\n"
      "  --betti every|changes|none  Betti rows at every birth, where a number changes, or no\n"
      "                 Betti file (default: changes for the formats other tools read, else every)\n"
      "  --infinity inf|-1  death of a class that never dies (default: inf for the formats other\n"
      "                 tools read; else -1, or inf where -1 is a birth)\n"
      "  --format text|csv|dipha  a file per dimension (default), NAME.csv (dim,birth,death)\n"
      "                 or NAME.diagram (DIPHA's persistence diagram)\n"
      "  --progress     a live stage line on standard error (default: when it is a terminal)\n"
      "  --quiet        no progress messages, no stage line\n"
      "  -h, --help     this text\n"
      "  --version      the version\n"
      "\nExit status: 0 done, 255 usage, 254 input cannot be opened, 253 bad input data,\n"
      "252 results cannot be written, 251 not enough memory.\n";
  return s;
}

namespace optdetail {

inline bool wholeNumber(const std::string& v, long& out) {
  if (v.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long x = std::strtol(v.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  out = x;
  return true;
}

}  // namespace optdetail

// Options may stand anywhere, as "--name value" or "--name=value". A lone
// "-" is an argument (standard input or output).
inline bool parseArguments(int argc, const char* const* argv, ParsedArgs& out, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      out.help = true;
      continue;
    }
    if (a == "--version") {
      out.version = true;
      continue;
    }
    if (a.size() < 3 || a.compare(0, 2, "--") != 0) {
      out.positional.push_back(a);
      continue;
    }
    std::string name = a, value;
    bool hasValue = false;
    const std::size_t eq = a.find('=');
    if (eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      hasValue = true;
    }
    if (name == "--vertices" || outputFlag(name, out.options.output)) {
      if (hasValue) {
        error = name + " takes no value";
        return false;
      }
      out.options.vertices = out.options.vertices || name == "--vertices";
      continue;
    }
    if (name != "--dim" && name != "--threshold" && !isOutputOption(name)) {
      error = "unknown option " + name + " (morsehom --help lists the options)";
      return false;
    }
    if (!hasValue) {
      if (i + 1 >= argc) {
        error = name + " needs a value";
        return false;
      }
      value = argv[++i];
    }
    if (isOutputOption(name)) {
      if (!parseOutputOption(name, value, out.options.output, error)) return false;
    } else if (name == "--dim") {
      long k = 0;
      if (!optdetail::wholeNumber(value, k) || k < 0 || k > 64) {
        error = "--dim takes a whole number from 0 to 64, not \"" + value + "\"";
        return false;
      }
      out.options.dim = k;
      out.options.dimGiven = true;
    } else {
      double t = 0;
      if (!formats::parseReal(value, t) || std::isnan(t)) {
        error = "--threshold takes a number, not \"" + value + "\"";
        return false;
      }
      out.options.threshold = t;
      out.options.thresholdText = value;
      out.options.thresholdGiven = true;
    }
  }
  return true;
}

// An option the input type does not take is an error, not ignored.
inline bool optionsFit(const std::string& folded, const Options& o, std::string& error) {
  const InputType* t = findInputType(folded);
  if (t == nullptr) return false;
  const char* refused = nullptr;
  const bool limits = takesGridLimits(folded);
  if (!t->rips && !limits && o.dimGiven) refused = "--dim";
  if (!t->rips && !limits && o.thresholdGiven) refused = "--threshold";
  if (!limits && o.output.superlevel) refused = "--superlevel";
  if (!t->grid && o.vertices) refused = "--vertices";
  if (t->rips && o.thresholdGiven && !(o.threshold >= 0)) {
    error = "--threshold takes a distance (a number, at least 0), not \"" + o.thresholdText + "\"";
    return false;
  }
  if (refused == nullptr) return true;
  error = std::string("input type ") + folded + " takes no option " + refused;
  return false;
}

}  // namespace morsehom
