/*
 * Ends a run: it turns a finished diagram into result files or standard-output lines, prints the
 * closing message and hands back the status. The finish functions first call writeResults and stop
 * with kOutputFailed if it fails, so the closing message is printed only after a successful write.
 * Run carries the shared state, and its resultsOut pointer selects between the stream and files.
 * The remaining helpers report bad input, rewind it for a second reader, and keep side files from
 * overwriting it.
 */
#include "app/run.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

#include <unistd.h>

#include "base/input_stream.h"
#include "base/progress.h"
#include "persistence/result_set.h"
#include "persistence/result_writer.h"

namespace morsehom {

// Standard output is flushed first so that buffered progress text comes out before the error.
int bogus(const std::string& file, const std::string& why) {
  std::cout.flush();
  std::cerr << "\nFile " << file << " exists but contains bogus data" << (why.empty() ? "" : ": ") << why << "\n";
  return kBogus;
}

void computing(const Run& run) {
  if (run.progress != nullptr) run.progress->stage("computing");
}

template <class BT>
bool writeResults(const Diagram<BT>& d, const Run& run) {
  if (run.progress != nullptr) run.progress->stage("writing", run.resultsOut == nullptr);
  if (run.resultsOut != nullptr) {
    std::ostream out(run.resultsOut);
    // Cleared so that a nonzero value below stems from this write and not from an earlier call.
    errno = 0;
    writeIntervalLines(d, out, run.form);
    out.flush();
    // A full disk may show itself only when the buffer is flushed.
    const bool ok = static_cast<bool>(out) && std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!ok) {
      // Saved before printing, since output to cerr may change errno; zero falls back to "write
      // error".
      const int e = errno;
      std::cerr << "\nUnable to write to standard output: " << (e != 0 ? std::strerror(e) : "write error") << "\n";
    }
    return ok;
  }
  const WriteResult w = writeResultFiles(d, run.outName, run.file == "-" ? "" : run.file, run.form);
  if (!w.ok) {
    std::cout.flush();
    std::cerr << "\n" << w.error << "\n";
  }
  // A warning does not affect the status, which follows w.ok alone.
  if (!w.warning.empty()) std::cerr << "warning: " << w.warning << "\n";
  return w.ok;
}

namespace {

// The closing message, and for a user at a terminal what the files hold
// (a pipe gets the message alone, as scripts expect it).
template <class BT>
void closingLines(const Diagram<BT>& d, const Run& run) {
  std::cout << "\n\nDone!!! Please consult [" << run.outName << "*.txt] for results.\n\n";
  if (run.resultsOut == nullptr && ::isatty(STDOUT_FILENO))
    std::cout << resultsLegend(run.outName, lastDimWritten(d, run.form), neverDiesAsInf(d, run.form), run.form);
}

}  // namespace

template <class BT>
int finish(const Diagram<BT>& d, const Run& run) {
  if (!writeResults(d, run)) return kOutputFailed;
  if (run.resultsOut != nullptr)
    std::cout << "\n\nDone!!!\n\n";
  else
    closingLines(d, run);
  return 0;
}

template <class BT>
int finishWithCocycles(const Diagram<BT>& d, const FlagCocycles<BT>& cocycles, const Run& run) {
  if (!writeResults(d, run)) return kOutputFailed;
  ResultSet file;
  std::string error;
  // The && runs commit only if addStreamed succeeded. The result files are already written by now,
  // so a failure here returns kOutputFailed but leaves them in place.
  const bool ok = file.addStreamed(run.outName + "_1_cocycles.txt",
                                   [&cocycles](auto put) {
                                     std::ostringstream text;
                                     cocycles.write(text);
                                     return put(text.str());
                                   },
                                   error) &&
                  file.commit(error);
  if (!ok) {
    std::cout.flush();
    std::cerr << "\n" << error << "\n";
    return kOutputFailed;
  }
  closingLines(d, run);
  return 0;
}

template <class BT>
int finishWithBetti(const Diagram<BT>& d, const Run& run) {
  if (!writeResults(d, run)) return kOutputFailed;
  std::cout << bettiFileText(d, run.form);
  closingLines(d, run);
  return 0;
}

// The template bodies are visible only in this source file, so a birth type not instantiated here
// fails to link.
#define MORSEHOM_RESULTS(BT)                                   \
  template bool writeResults(const Diagram<BT>&, const Run&); \
  template int finish(const Diagram<BT>&, const Run&);        \
  template int finishWithBetti(const Diagram<BT>&, const Run&);     \
  template int finishWithCocycles(const Diagram<BT>&, const FlagCocycles<BT>&, const Run&);
MORSEHOM_RESULTS(int)
MORSEHOM_RESULTS(long)
MORSEHOM_RESULTS(double)
#undef MORSEHOM_RESULTS

bool rewind(std::istream& in) {
  // A reader that hit the end leaves failure bits set, and seekg does nothing until they are
  // cleared. Input that cannot seek, such as a pipe, yields false.
  in.clear();
  in.seekg(0);
  skipByteOrderMark(in);
  return static_cast<bool>(in);
}

bool isInputFile(const std::string& name, const std::string& input) {
  struct stat in;
  // An empty or unreachable input counts as no match, so false lets the caller go on writing.
  if (input.empty() || ::stat(input.c_str(), &in) != 0 || !detail::sameFile(name, in)) return false;
  std::cout.flush();
  std::cerr << "\nRefusing to write output file " << name << ": it is the input file\n";
  return true;
}

bool writeSideFile(const std::string& name, const std::string& text, const std::string& input) {
  struct stat held;
  // lstat does not follow a symbolic link, so the link itself is seen and refused; a name not yet
  // in use makes it fail and passes.
  if (::lstat(name.c_str(), &held) == 0 && !S_ISREG(held.st_mode)) {
    std::cout.flush();
    std::cerr << "\nRefusing to write output file " << name << ": it is not a regular file\n";
    return false;
  }
  if (isInputFile(name, input)) return false;
  const std::string temp = detail::temporaryName(name);
  std::string reason;
  // The text goes to a temporary file first, and rename then replaces the target in one step, so a
  // failed write leaves the old file untouched.
  if (!detail::writeWhole(temp, name, text, reason) || std::rename(temp.c_str(), name.c_str()) != 0) {
    // An empty reason means rename failed; errno must be read before std::remove can overwrite it.
    if (reason.empty()) reason = "Unable to write output file " + name + ": " + std::strerror(errno);
    std::remove(temp.c_str());
    std::cout.flush();
    std::cerr << "\n" << reason << "\n";
    return false;
  }
  return true;
}

// Only prints; the caller returns kUsage itself, as runRicci does.
void printUsage() {
  std::cout.flush();
  std::cerr << "\nIncorrect number of arguments!"
            << "\nUsage: <Program Name> <Input Type> <Input Filename> (optional)<Output Filename> "
               "(optional)<Engine>\n"
            << "Where: \n  1. The acceptable <Input Type> is SimTop, CubTop, Rips, etc... \n"
            << "  2. If <Output Filename> is unspecified, \"output\" will be used with suffixes.\n"
            << "  3. The legal <engine> values are R, C and A for reduction, coreduction and "
               "alternation.\n"
            << "Run morsehom --help for the input types and options.\n";
}

}  // namespace morsehom
