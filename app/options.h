#pragma once
// The command line's options: one entry each in optionTable() (its name,
// whether it takes a value, its help line and how it is stored); the input
// types say which they take by the entry's bit.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/output_options.h"
#include "base/modulus.h"
#include "base/parallel.h"
#include "formats/grid_options.h"
#include "formats/raw_options.h"
#include "formats/rips_options.h"

#ifndef MORSEHOM_VERSION
#define MORSEHOM_VERSION "unknown"
#endif

namespace morsehom {

// One bit per option, for the input types' lists and to refuse a repeat.
enum OptionBit : unsigned {
  kOptDim = 1u << 0,
  kOptThreshold = 1u << 1,
  kOptVertices = 1u << 2,
  kOptThreads = 1u << 3,
  kOptShape = 1u << 4,
  kOptDtype = 1u << 5,
  kOptByteOrder = 1u << 6,
  kOptSuperlevel = 1u << 7,
  kOptBetti = 1u << 8,
  kOptInfinity = 1u << 9,
  kOptFormat = 1u << 10,
  kOptProgress = 1u << 11,
  kOptQuiet = 1u << 12,
  kOptModulus = 1u << 13,
  kOptLocations = 1u << 14,
  kOptPeriodic = 1u << 15,
  kOptCycles = 1u << 16,
  kOptCocycles = 1u << 17,
};

// Options every input type takes.
constexpr unsigned kOptEveryType =
    kOptThreads | kOptBetti | kOptInfinity | kOptFormat | kOptProgress | kOptQuiet | kOptModulus;

struct Options {
  unsigned given = 0;  // OptionBit of every option on the line
  long dim = 1;
  double threshold = HUGE_VAL;
  std::string thresholdText;  // as given, for messages
  OutputOptions output;
  GridLimits gridLimits() const {
    GridLimits l;
    l.superlevel = output.superlevel;
    l.thresholdGiven = (given & kOptThreshold) != 0;
    l.threshold = threshold;
    return l;  // periodic: periodicAxes() once the grid's axes are known
  }
  bool vertices = false;
  bool locations = false;
  std::size_t cycles = 0;      // --cycles: how many per dimension (SIZE_MAX: all), 0 when not asked
  bool cocycles = false;
  std::vector<char> periodic;  // --periodic per axis as given; empty: every axis
  RawOptions raw;  // --shape, --dtype, --byte-order
  unsigned threads = 0;  // 0: MORSEHOM_THREADS, else the cores this process may use
  long modulus = 2;      // coefficients in Z/modulus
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

struct OptionEntry {
  const char* name;       // with its dashes
  unsigned bit;
  const char* valueName;  // nullptr: the option takes no value
  const char* help;       // its line in --help, after the types that take it; "\n" continues it
  // Stores the value; false with a message when it is not one.
  bool (*set)(Options& o, const std::string& value, std::string& error);
  // Set for an option whose value may be left out: whether the next
  // argument is its value rather than a positional one.
  bool (*isValue)(const std::string& next) = nullptr;
};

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

inline bool setDim(Options& o, const std::string& v, std::string& error) {
  long k = 0;
  if (!wholeNumber(v, k) || k < 0 || k > 64) {
    error = "--dim takes a whole number from 0 to 64, not \"" + v + "\"";
    return false;
  }
  o.dim = k;
  return true;
}

// Any number here: a grid's threshold may be negative; a distance's is
// checked against its input type.
inline bool setThreshold(Options& o, const std::string& v, std::string& error) {
  double t = 0;
  if (!formats::parseReal(v, t) || std::isnan(t)) {
    error = "--threshold takes a number, not \"" + v + "\"";
    return false;
  }
  o.threshold = t;
  o.thresholdText = v;
  return true;
}

inline bool setVertices(Options& o, const std::string&, std::string&) {
  o.vertices = true;
  return true;
}

inline bool setLocations(Options& o, const std::string&, std::string&) {
  o.locations = true;
  return true;
}

inline bool setCycles(Options& o, const std::string& v, std::string& error) {
  long k = 0;
  if (v.empty()) {
    o.cycles = SIZE_MAX;
    return true;
  }
  if (!wholeNumber(v, k) || k < 1) {
    error = "--cycles takes a whole number of at least 1, or nothing for every interval, not \"" + v + "\"";
    return false;
  }
  o.cycles = static_cast<std::size_t>(k);
  return true;
}

// What --cycles takes from the next argument: digits alone (an output name
// of digits needs --cycles=K or another place on the line).
inline bool countLike(const std::string& v) {
  return !v.empty() && v.find_first_not_of("0123456789") == std::string::npos;
}

inline bool setCocycles(Options& o, const std::string&, std::string&) {
  o.cocycles = true;
  return true;
}

// "1,0,1": a 0 or 1 per axis, at least two (one axis is --periodic alone),
// so that an output name "1" after --periodic stays an output name.
inline bool periodicList(const std::string& v) {
  if (v.size() < 3 || v.size() % 2 == 0) return false;
  for (std::size_t i = 0; i < v.size(); ++i)
    if (i % 2 == 0 ? (v[i] != '0' && v[i] != '1') : v[i] != ',') return false;
  return true;
}

// What --periodic takes from the next argument: digits with a comma, so that
// a list with a wrong entry ("2,0") is refused as one rather than read as
// the engine.
inline bool axisListLike(const std::string& v) {
  return v.find(',') != std::string::npos && v.find_first_not_of("0123456789,") == std::string::npos;
}

inline bool setPeriodic(Options& o, const std::string& v, std::string& error) {
  o.periodic.clear();
  if (v.empty()) return true;
  if (v == "0" || v == "1" || periodicList(v)) {
    for (std::size_t i = 0; i < v.size(); i += 2) o.periodic.push_back(v[i] == '1' ? 1 : 0);
    return true;
  }
  error = "--periodic takes a 0 or 1 per axis separated by commas (\"1,0,1\"), or nothing for every axis, not \"" + v +
          "\"";
  return false;
}

inline bool setShape(Options& o, const std::string& v, std::string& error) {
  if (formats::parseRawShape(v, o.raw.shape)) return true;
  error = "--shape takes 1 to 4 extents separated by commas, not \"" + v + "\"";
  return false;
}

inline bool setDtype(Options& o, const std::string& v, std::string& error) {
  if (formats::parseRawDtype(v, o.raw)) return true;
  error = "--dtype takes uint8, uint16, uint32, uint64, int8, int16, int32, int64, float32 or float64, not \"" + v +
          "\"";
  return false;
}

inline bool setByteOrder(Options& o, const std::string& v, std::string& error) {
  if (v != "little" && v != "big") {
    error = "--byte-order takes little or big, not \"" + v + "\"";
    return false;
  }
  o.raw.bigEndian = v == "big";
  return true;
}

inline bool setFlag(Options& o, const std::string& name) {
  return outputFlag(name, o.output);
}
inline bool setSuperlevel(Options& o, const std::string&, std::string&) { return setFlag(o, "--superlevel"); }
inline bool setProgress(Options& o, const std::string&, std::string&) { return setFlag(o, "--progress"); }
inline bool setQuiet(Options& o, const std::string&, std::string&) { return setFlag(o, "--quiet"); }
inline bool setBetti(Options& o, const std::string& v, std::string& error) {
  return parseOutputOption("--betti", v, o.output, error);
}
inline bool setInfinity(Options& o, const std::string& v, std::string& error) {
  return parseOutputOption("--infinity", v, o.output, error);
}
inline bool setFormat(Options& o, const std::string& v, std::string& error) {
  return parseOutputOption("--format", v, o.output, error);
}

inline bool setThreads(Options& o, const std::string& v, std::string& error) {
  if (!parseThreadCount(v, o.threads)) {
    error = "--threads takes a whole number from 1 to " + std::to_string(kMaxThreads) + ", not \"" + v + "\"";
    return false;
  }
  return true;
}

inline bool setModulus(Options& o, const std::string& v, std::string& error) {
  if (!parseModulus(v, o.modulus)) {
    error = "--modulus takes a prime below 65536, not \"" + v + "\"";
    return false;
  }
  return true;
}

}  // namespace optdetail

inline const std::vector<OptionEntry>& optionTable() {
  static const std::vector<OptionEntry> all = {
      {"--dim", kOptDim, "K", "report H0 .. HK (default 1)", optdetail::setDim},
      {"--threshold", kOptThreshold, "T", "no edge longer than T (default none)",
       optdetail::setThreshold},
      {"--vertices", kOptVertices, nullptr,
       "a value per vertex, a cell born at the largest of its vertices\n"
       "(default: a value per top cube, a face born at the least of its cofaces)",
       optdetail::setVertices},
      {"--locations", kOptLocations, nullptr,
       "also the cube (vertex) whose value is each birth and each death, or the\n"
       "simplex's vertices (\"0 3 ; 0 3 5\"), in NAME_k_locations.txt, csv\n"
       "columns birth_x,..,death_x,.. or birth_vertices,death_vertices (engine a only)",
       optdetail::setLocations},
      {"--cycles", kOptCycles, "[K]",
       "also a representative cycle of every finite interval, or of the K most\n"
       "persistent of each dimension, in NAME_k_cycles.txt (with --modulus P\n"
       "above 2 each cell ends with its coefficient)",
       optdetail::setCycles, optdetail::countLike},
      {"--cocycles", kOptCocycles, nullptr,
       "also a representative cocycle of each H1 interval, a line each in\n"
       "NAME_1_cocycles.txt: its edges as \"i j c\" (engine a only)",
       optdetail::setCocycles},
      {"--shape", kOptShape, "S", "the extents, slowest axis first (\"256,256,256\")", optdetail::setShape},
      {"--dtype", kOptDtype, "T", "uint8|uint16|uint32|uint64|int8|int16|int32|int64|float32|float64",
       optdetail::setDtype},
      {"--byte-order", kOptByteOrder, "B", "little (default) or big", optdetail::setByteOrder},
      {"--superlevel", kOptSuperlevel, nullptr, "the filtration by decreasing values, births shown as read",
       optdetail::setSuperlevel},
      {"--periodic", kOptPeriodic, "[1,0,..]",
       "the last cubes meet the first along every axis, or along those marked 1\n"
       "(cubtop: in the file's order; npy: as its shape; image: row first)",
       optdetail::setPeriodic, optdetail::axisListLike},
      {"--betti", kOptBetti, "every|changes|none",
       "Betti rows at every birth, where a number changes, or no Betti file\n"
       "(default: changes for the formats other tools read, else every)",
       optdetail::setBetti},
      {"--infinity", kOptInfinity, "inf|-1",
       "death of a class that never dies (default: inf for the formats other\n"
       "tools read; else -1, or inf where -1 is a birth)",
       optdetail::setInfinity},
      {"--format", kOptFormat, "text|csv|dipha",
       "a file per dimension (default), NAME.csv (dim,birth,death) or\n"
       "NAME.diagram (DIPHA's persistence diagram)",
       optdetail::setFormat},
      {"--progress", kOptProgress, nullptr, "a live stage line on standard error (default: when it is a terminal)",
       optdetail::setProgress},
      {"--quiet", kOptQuiet, nullptr, "no progress messages, no stage line", optdetail::setQuiet},
      {"--threads", kOptThreads, "N",
       "worker threads (default: MORSEHOM_THREADS, else the cores this process may\n"
       "use); every count writes the same results",
       optdetail::setThreads},
      {"--modulus", kOptModulus, "P",
       "coefficients in Z/P, P a prime below 65536 (default 2); above 2 the\n"
       "default engine a runs the explicit store (as e) for now, but for the\n"
       "grids, the simplicial complexes and the flag complexes",
       optdetail::setModulus},
  };
  return all;
}

inline const OptionEntry* findOption(const std::string& name) {
  for (const OptionEntry& e : optionTable())
    if (name == e.name) return &e;
  return nullptr;
}

// The names of the options in `bits`, in table order, separated by ", ".
inline std::string optionNames(unsigned bits) {
  std::string s;
  for (const OptionEntry& e : optionTable())
    if ((bits & e.bit) != 0) s += (s.empty() ? "" : ", ") + std::string(e.name);
  return s;
}

// The option lines of --help; typesTaking(bit) names the input types that
// take the option.
template <class TypesTaking>
std::string optionHelp(TypesTaking typesTaking) {
  std::string s;
  for (const OptionEntry& e : optionTable()) {
    std::string head = std::string("  ") + e.name + (e.valueName != nullptr ? std::string(" ") + e.valueName : "");
    if (head.size() >= 17) head += "\n";  // a long value list: the help starts below
    head.resize(head.back() == '\n' ? head.size() + 17 : 17, ' ');
    std::string help = typesTaking(e.bit) + ": " + e.help;
    for (std::size_t nl = help.find('\n'); nl != std::string::npos; nl = help.find('\n', nl + 1))
      help.insert(nl + 1, 17, ' ');
    s += head + help + "\n";
  }
  return s;
}

struct ParsedArgs {
  std::vector<std::string> positional;
  Options options;
  bool help = false, version = false;
};

// Options may stand anywhere, as "--name value" or "--name=value". A lone
// "-" is an argument (standard input or output). An option given twice is
// refused: which of the two was meant is not ours to guess.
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
    const OptionEntry* opt = findOption(name);
    if (opt == nullptr) {
      error = "unknown option " + name + " (morsehom --help lists the options)";
      return false;
    }
    if (opt->valueName == nullptr && hasValue) {
      error = name + " takes no value";
      return false;
    }
    if (opt->isValue != nullptr && !hasValue) {
      if (i + 1 < argc && opt->isValue(argv[i + 1])) value = argv[++i];
    } else if (opt->valueName != nullptr && !hasValue) {
      if (i + 1 >= argc) {
        error = name + " needs a value";
        return false;
      }
      value = argv[++i];
    }
    if ((out.options.given & opt->bit) != 0) {
      error = name + " is given twice";
      return false;
    }
    if (!opt->set(out.options, value, error)) return false;
    out.options.given |= opt->bit;
  }
  return true;
}

inline std::string versionText() { return std::string("morsehom ") + MORSEHOM_VERSION + "\n"; }

}  // namespace morsehom
