#pragma once
// The command line's options: one entry each in optionTable() (its name,
// whether it takes a value, its help line and how it is stored); the input
// types say which they take by the entry's bit.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/modulus.h"
#include "base/parallel.h"
#include "formats/grid_options.h"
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
  kOptModulus = 1u << 4,
};

// Options every input type takes.
constexpr unsigned kOptEveryType = kOptThreads | kOptModulus;

struct Options {
  unsigned given = 0;  // OptionBit of every option on the line
  long dim = 1;
  double threshold = HUGE_VAL;
  bool vertices = false;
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

inline bool setThreshold(Options& o, const std::string& v, std::string& error) {
  double t = 0;
  if (!formats::parseReal(v, t) || std::isnan(t) || t < 0) {
    error = "--threshold takes a distance (a number, at least 0), not \"" + v + "\"";
    return false;
  }
  o.threshold = t;
  return true;
}

inline bool setVertices(Options& o, const std::string&, std::string&) {
  o.vertices = true;
  return true;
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
      {"--threads", kOptThreads, "N",
       "worker threads (default: MORSEHOM_THREADS, else the cores this process may\n"
       "use); every count writes the same results",
       optdetail::setThreads},
      {"--modulus", kOptModulus, "P",
       "coefficients in Z/P, P a prime below 65536 (default 2); above 2 the\n"
       "default engine a runs the explicit store (as e) for now",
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
    head.resize(17, ' ');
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
    if (opt->valueName != nullptr && !hasValue) {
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
