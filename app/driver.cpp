/*
 * Turns the command line into one run of an input type. The arguments are parsed into a Run,
 * checked against the tables of input types, engine letters and options, and completed with the
 * result form, thread count and modulus; then the input is opened, the first result file reserved,
 * and the type's own run function called, whose return value is the exit status. A refusal on the
 * way prints one message on standard error and returns its status at once. Progress text goes
 * through std::cout, so two scoped guards swap that stream's buffer when results need standard
 * output or the run is quiet.
 */
#include "app/driver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/input_types.h"
#include "app/options.h"
#include "base/input_stream.h"
#include "app/statuses.h"
#include "base/memory_budget.h"
#include "base/progress.h"
#include "persistence/result_set.h"

namespace morsehom {

namespace {

std::string folded(const std::string& s) {
  std::string r(s);
  // tolower is defined only for EOF and values that fit an unsigned char, so a byte above 127 in a
  // signed char has to be cast first.
  for (char& ch : r) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return r;
}

// The input types that take any of the options `bits` (all: every type).
std::string inputTypeList(unsigned bits = ~0u) {
  std::string s;
  // The default mask is tested by itself because a type that takes no options has no bit in common
  // with it and would drop out of the full list.
  for (const InputType& t : inputTypes())
    if (bits == ~0u || (t.options & bits) != 0) s += (s.empty() ? "" : ", ") + std::string(t.name);
  return s;
}

std::string engineLetterList() {
  std::size_t n = 0;
  const EngineLetter* all = engineLetters(n);
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += (s.empty() ? "" : ", ") + std::string(all[i].letter);
  return s;
}

std::string helpText() {
  std::string s =
      "Usage: morsehom INPUT-TYPE INPUT-FILE [OUTPUT-NAME] [ENGINE] [OPTIONS]\n"
      "Persistent homology over Z/2 (--modulus: Z/p) of a filtered complex read from INPUT-FILE\n"
      "('-': standard input).\n"
      "Results: OUTPUT-NAME_0.txt, OUTPUT-NAME_1.txt, ... (\"birth death\" lines) and OUTPUT-NAME_betti.txt\n"
      "(default OUTPUT-NAME: output). OUTPUT-NAME '-': every interval as a \"dim birth death\" line on\n"
      "standard output (inf: never dies), progress on standard error.\n"
      "\nInput types (case does not matter).\n"
      "Files other tools read or write; births are the file's own values (distances, array values):\n";
  const auto list = [&s](bool field) {
    for (const InputType& t : inputTypes()) {
      // The list is made twice, once for each value of field, so every type lands under exactly
      // one of the two headings.
      if (isFieldFormat(t.name) != field) continue;
      std::string name = std::string("  ") + t.name;
      // Pads to the column where the descriptions start. resize also cuts: with the indent of two,
      // a type name longer than 24 characters would touch its description, and one longer than 25
      // would lose its end.
      name.resize(27, ' ');
      s += name + t.about + "\n";
    }
  };
  list(true);
  s += "  (a point cloud or distances: points and the distance types give Vietoris-Rips persistence;\n"
       "  an array, an image or a volume of values: npy and the other grids give cubical persistence\n"
       "  of its sublevel sets; a mesh: off gives the lower star of its values)\n";
  s += "This program's own formats (cubical grids, films and complexes, growing balls; births as read\n"
       "or step numbers):\n";
  list(false);
  s += "\nEngines (case does not matter):\n";
  std::size_t n = 0;
  const EngineLetter* letters = engineLetters(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::string name = std::string("  ") + letters[i].letter;
    name.resize(5, ' ');
    s += name + letters[i].about + "\n";
  }
  s += "  Every letter writes the same result files; with --cycles the same intervals get a\n"
       "  cycle, but the chains may differ from one letter to the next (a cycle is not unique).\n";
  // optionHelp gets a callback from an option's bit to the text naming the types that take it, so
  // the help follows the same table that checkRun enforces.
  s += "\nOptions:\n" + optionHelp([](unsigned bit) { return (bit & kOptEveryType) != 0 ? std::string("every type") : inputTypeList(bit); }) +
       "  -h, --help     this text\n"
       "  --version      the version\n"
       "\nExit status: 0 done, 255 usage, 254 input cannot be opened, 253 bad input data,\n"
       "252 results cannot be written, 251 not enough memory, 250 internal error.\n";
  return s;
}

int usageError(const std::string& message) {
  // Text still buffered for standard output is written first, so that the message comes after it
  // when both streams share a terminal.
  std::cout.flush();
  std::cerr << "morsehom: " << message << "\n";
  return kUsage;
}

// The run's arguments checked against the tables: the input type, the
// engine letter, the options the type takes.
int checkRun(const Run& run, const InputType*& type) {
  // The result is handed back through the reference, and is null when the lookup fails: the caller
  // may use it only after a return of 0.
  type = findInputType(run.type);
  if (type == nullptr)
    return usageError("unknown input type \"" + run.type + "\"; the input types are: " + inputTypeList());
  if (findEngineLetter(run.engine) == nullptr)
    return usageError("unknown engine \"" + run.engine + "\"; the engines are: " + engineLetterList());
  // Bits given, less those the type or every type takes. With given 0110, type options 0010 and
  // nothing common to all, 0100 is left and refused.
  const unsigned refused = run.options.given & ~(type->options | kOptEveryType);
  if (refused != 0) {
    std::string first = optionNames(refused);
    // Only the first refused option is named. With a single name there is no comma, find gives
    // npos, and substr keeps the whole string.
    first = first.substr(0, first.find(','));
    return usageError(std::string("input type ") + run.type + " takes no option " + first);
  }
  if (run.options.locations && run.choice != EngineChoice::Fast)
    return usageError("--locations takes the default engine a only, for now");
  if (run.options.locations && run.options.modulus > 2 && !fastPathOverZp(*type))
    return usageError("--locations takes modulus 2 only, for now");
  if (run.options.cycles > 0 && run.outName == "-")
    return usageError("--cycles writes files: give an output name, not -");
  if (run.options.cocycles && run.choice != EngineChoice::Fast)
    return usageError("--cocycles takes the default engine a only");
  if (run.options.cocycles && run.outName == "-")
    return usageError("--cocycles writes a file: give an output name, not -");
  const bool gridLimits = (type->options & kOptSuperlevel) != 0;
  // Types with the superlevel option take a threshold on values, which may be negative; for the
  // others it is a distance. Written as a negated >= so that NaN is refused too.
  if ((run.options.given & kOptThreshold) != 0 && !gridLimits && !(run.options.threshold >= 0))
    return usageError("--threshold takes a distance (a number, at least 0), not \"" + run.options.thresholdText + "\"");
  const unsigned missing = type->required & ~run.options.given;
  if (missing != 0) {
    // One missing option is enough to refuse, but the message lists all the required ones. The
    // last comma becomes a word: "x, y, z" reads "x, y and z".
    std::string names = optionNames(type->required);
    const std::size_t comma = names.rfind(", ");
    if (comma != std::string::npos) names.replace(comma, 2, " and ");
    return usageError(std::string("input type ") + run.type + " needs " + names);
  }
  return 0;
}


// Inputs whose axes are listed slowest first (an array's index, an image's
// row and column): their locations are written in that order.
bool slowestAxisFirst(const std::string& type) {
  // Compared exactly, so the type must already be in lower case, as runArguments makes it.
  for (const char* t : {"npy", "image", "tiff", "raw"})
    if (type == t) return true;
  return false;
}

// Inputs whose first bytes are data, never a byte-order mark.
bool binaryInput(const std::string& type) {
  for (const char* t : {"npy", "image", "tiff", "raw", "dipha-image", "dipha-distance", "binary-lower-distance"})
    if (type == t) return true;
  return false;
}

// --quiet: the progress messages go nowhere (errors still reach standard
// error, results standard output).
class QuietProgress {
 public:
  explicit QuietProgress(bool on) : saved_(on ? std::cout.rdbuf(&none_) : nullptr) {}
  // The body runs before the members are destroyed, so std::cout has left none_ by the time that
  // buffer goes away.
  ~QuietProgress() {
    if (saved_ != nullptr) std::cout.rdbuf(saved_);
  }
  QuietProgress(const QuietProgress&) = delete;
  QuietProgress& operator=(const QuietProgress&) = delete;

 private:
  struct None : std::streambuf {
    // There is no put area, so characters arrive here and are dropped. The return value must
    // differ from EOF, or std::cout would go into a failed state.
    int overflow(int c) override { return traits_type::not_eof(c); }
  } none_;
  std::streambuf* saved_;
};

// Progress to standard error while the results take standard output.
class ProgressToStderr {
 public:
  explicit ProgressToStderr(bool on) : saved_(on ? std::cout.rdbuf(std::cerr.rdbuf()) : nullptr) {}
  ~ProgressToStderr() {
    if (saved_ != nullptr) std::cout.rdbuf(saved_);
  }
  ProgressToStderr(const ProgressToStderr&) = delete;
  ProgressToStderr& operator=(const ProgressToStderr&) = delete;
  // The buffer std::cout had before the switch, or null when the results do not go to standard
  // output.
  std::streambuf* results() const { return saved_; }

 private:
  std::streambuf* saved_;
};

// MORSEHOM_MEMORY_BUDGET=BYTES lowers the memory budget of a run.
void budgetFromEnvironment() {
  const char* v = std::getenv("MORSEHOM_MEMORY_BUDGET");
  if (v == nullptr || *v == '\0') return;
  char* end = nullptr;
  const unsigned long long b = std::strtoull(v, &end, 10);
  // The whole text must be a positive decimal number: "1000000" sets the ceiling, while "4G" stops
  // at the G and leaves it as it was.
  if (end != nullptr && *end == '\0' && b > 0) memoryBudgetCeiling() = b;
}

// MORSEHOM_PROGRESS_TICK_MS=N redraws the live line every N ms (a stage
// shows after two), so that the tests see short stages.
std::chrono::milliseconds progressTick() {
  const char* v = std::getenv("MORSEHOM_PROGRESS_TICK_MS");
  char* end = nullptr;
  const long ms = v != nullptr ? std::strtol(v, &end, 10) : 0;
  // "250" gives 250 ms; unset, "0", "20ms" and "60001" all give 500. The test of v comes first
  // because end is still null when the variable is unset.
  return std::chrono::milliseconds(v != nullptr && *v != '\0' && *end == '\0' && ms > 0 && ms <= 60000 ? ms : 500);
}

int runArguments(int argc, const char* const* argv) {
  ParsedArgs args;
  std::string error;
  if (!parseArguments(argc, argv, args, error)) return usageError(error);
  if (args.help) {
    std::cout << helpText();
    return 0;
  }
  if (args.version) {
    std::cout << versionText();
    return 0;
  }
  if (args.positional.size() < 2 || args.positional.size() > 4) {
    printUsage();
    return kUsage;
  }
  // The rows read argv[3] themselves (ricci, debug): they see the positional
  // arguments only.
  std::vector<const char*> positional{argc > 0 ? argv[0] : "morsehom"};
  for (const std::string& p : args.positional) positional.push_back(p.c_str());
  Run run;
  run.argc = static_cast<int>(positional.size());
  // Points into the vector, whose entries point into args.positional: neither may change from here
  // until the run is over.
  run.argv = positional.data();
  run.type = folded(args.positional[0]);
  run.file = args.positional[1];
  // Index 0 is the program name, so "npy in.npy out b" makes argc 5, with the output name at 3 and
  // the engine at 4.
  run.outName = run.argc > 3 ? positional[3] : "output";
  run.engine = folded(run.argc > 4 ? positional[4] : "a");
  run.choice = engineFromLetter(run.engine);
  run.options = args.options;
  const InputType* type = nullptr;
  if (const int status = checkRun(run, type)) return status;
  run.variant = type->variant;
  // --dim of a grid only when given: without it every dimension is written.
  const bool dimCut = (type->options & kOptDim) != 0 &&
                      ((type->options & kOptSuperlevel) == 0 || (run.options.given & kOptDim) != 0);
  // -1 stands for no cut. A type with both the dim and superlevel options gets it unless --dim was
  // given; a type with dim alone passes its setting even when that is the default.
  run.form = resultFormOf(run.type, run.options.output, dimCut ? run.options.dim : -1);
  run.form.locations = run.options.locations;
  run.form.slowestFirst = slowestAxisFirst(run.type);
  budgetFromEnvironment();
  if (!setThreadCount(run.options.threads, error)) return usageError(error);
  // A fast path that computes over Z/2 only leaves an odd modulus to the explicit store.
  modulusSetting() = run.options.modulus;
  // Has to follow checkRun, which compares the user's own choice: switched earlier, --cocycles
  // with an odd modulus would be refused here as if another engine had been asked for.
  if (run.options.modulus > 2 && run.choice == EngineChoice::Fast && !fastPathOverZp(*type))
    run.choice = EngineChoice::Alternate;

  const bool fromStdin = run.file == "-";
  std::ifstream file;
  std::string unreadable;
  if (!inputReadable(run.file, file, unreadable)) {
    std::cout.flush();
    std::cerr << "\nUnable to Open File " << run.file << " for reading!" << unreadable << "\n";
    return kCannotOpen;
  }
  // The result folder is tried before the input is read.
  tempfiles::removeOnSignals();
  tempfiles::Guard unpublished;
  // Output "-" has no file to reserve, and debug is left out as well. For other types the betti
  // file stands for the whole set: "out" tries "out_betti.txt".
  if (run.type != "debug" && run.outName != "-") {
    const std::string first = run.type == "bary" ? baryName(run.file) : run.outName + "_betti.txt";
    if (!reserveResultFile(first, error)) {
      std::cout.flush();
      std::cerr << "\n" << error << "\n";
      return kOutputFailed;
    }
  }
  std::istream& in = fromStdin ? std::cin : file;
  if (!binaryInput(run.type)) skipByteOrderMark(in);
  // Must come before QuietProgress: it saves the real standard output buffer for the results, and
  // would save the discarding one if the order were reversed. Destruction runs backwards, so
  // std::cout ends on its original buffer.
  ProgressToStderr progress(run.outName == "-");
  run.resultsOut = progress.results();
  QuietProgress quiet(run.options.output.quiet);
  // A pipe sees each progress message as it is written.
  std::cout << std::unitbuf;
  const OutputOptions& shown = run.options.output;
  // --quiet wins over --progress; without either, the live line depends on standard error being a
  // terminal. Standard input is passed as an empty file name.
  ProgressLine line(!shown.quiet && (shown.progress || ::isatty(STDERR_FILENO)), ::isatty(STDERR_FILENO),
                    fromStdin ? "" : run.file, &std::cout, progressTick());
  run.progress = &line;
  return type->run(in, run);
}

}  // namespace

// The stream guards are locals of runArguments, so std::cout has its own buffer again when
// withStatuses receives the status.
int runMorsehom(int argc, const char* const* argv) {
  return withStatuses([&] { return runArguments(argc, argv); });
}

}  // namespace morsehom
