// Any input type of the command line: the program itself runs on the file,
// writing its result files into a folder of its own, and the files are read
// back. Its progress goes to Options::progress and its message on standard
// error becomes the exception's.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "api/common.h"
#include "app/driver.h"

namespace morsehom {
namespace api {
namespace {

// A folder for one run's files, removed with all it holds.
class ScratchFolder {
 public:
  ScratchFolder() {
    const char* t = std::getenv("TMPDIR");
    std::string pattern = std::string(t != nullptr && *t != '\0' ? t : "/tmp") + "/morsehom-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("cannot make a folder for the result files in " + pattern);
    path_ = buf.data();
  }
  ~ScratchFolder() {
    if (DIR* d = ::opendir(path_.c_str())) {
      while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") ::unlink((path_ + "/" + n).c_str());
      }
      ::closedir(d);
    }
    ::rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The program's standard streams, lent to one run at a time.
class LentStreams {
 public:
  LentStreams(std::streambuf* out, std::streambuf* err)
      : lock_(mutex()), out_(std::cout.rdbuf(out)), err_(std::cerr.rdbuf(err)), mask_(std::cout.exceptions()) {
    std::cout.exceptions(std::ios::badbit);  // Interrupted from the progress buffer reaches us
  }
  ~LentStreams() {
    std::cout.exceptions(std::ios::goodbit);
    std::cout.clear();
    std::cout.rdbuf(out_);
    std::cerr.rdbuf(err_);
    std::cout.exceptions(mask_);
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  std::lock_guard<std::mutex> lock_;
  std::streambuf* out_;
  std::streambuf* err_;
  std::ios::iostate mask_;
};

std::string realText(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

bool readFile(const std::string& name, std::string& text) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

// The result files of base NAME as a Result: births from the Betti table,
// intervals per dimension; a death of -1 never dies unless -1 is a birth.
Result readResultFiles(const std::string& base, bool withBetti, bool superlevel) {
  Result r;
  r.superlevel = superlevel;
  std::string text;
  if (!readFile(base + "_betti.txt", text)) throw std::runtime_error("the program wrote no Betti table");
  {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream row(line);
      double t;
      if (row >> t) r.births.push_back(t);
    }
  }
  bool minusOneIsBirth = false;
  for (double b : r.births) minusOneIsBirth = minusOneIsBirth || b == -1;
  for (long k = 0; readFile(base + "_" + std::to_string(k) + ".txt", text); ++k) {
    r.intervals.emplace_back();
    std::istringstream lines(text);
    std::string b, d;
    while (lines >> b >> d) {
      const double birth = std::strtod(b.c_str(), nullptr);
      double death = std::strtod(d.c_str(), nullptr);
      if (d == "inf" || (d == "-1" && !minusOneIsBirth)) death = std::numeric_limits<double>::infinity();
      r.intervals.back().push_back({birth, death});
    }
  }
  r.topDim = static_cast<long>(r.intervals.size()) - 1;
  if (withBetti) r.betti = detail::diagramOf(r).bettiTable();
  return r;
}

// The line the program wrote on standard error, without its blank lines.
std::string messageOf(const std::string& err) {
  std::string m;
  std::istringstream lines(err);
  std::string line;
  while (std::getline(lines, line))
    if (!line.empty()) m += (m.empty() ? "" : " ") + line;
  return m.empty() ? std::string("the run failed") : m;
}

}  // namespace

Result run(const std::string& inputType, const std::string& path, const Options& o) {
  return detail::guarded(o, [&]() -> Result {
    std::string folded = inputType;
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (folded == "bary" || folded == "debug")
      throw InputError("input type " + folded + " writes no result files: run the program for it");
    detail::refuseUnsupported(o, detail::Entry::Run);
    ScratchFolder scratch;
    std::string base = scratch.path() + "/result";
    std::vector<std::string> args{"morsehom", inputType, path};
    if (folded == "ricci") {
      // The program names the results after the edge-birth file, its third argument.
      if (o.edgeFile.empty()) throw InputError("the ricci input type needs the edge-birth file (edges)");
      char* full = ::realpath(o.edgeFile.c_str(), nullptr);
      if (full == nullptr) throw FileError("Unable to Open File " + o.edgeFile + " for reading!");
      base = scratch.path() + "/edges";
      const int linked = ::symlink(full, base.c_str());
      std::free(full);
      if (linked != 0) throw std::runtime_error("cannot link the edge-birth file into " + scratch.path());
    } else if (!o.edgeFile.empty()) {
      throw InputError("only the ricci input type takes an edge-birth file");
    }
    args.push_back(base);
    args.push_back(o.engine);
    if (o.maxDim >= 0) args.push_back("--dim=" + std::to_string(o.maxDim));
    if (o.threshold != Options::kNone) args.push_back("--threshold=" + realText(o.threshold));
    if (o.vertices) args.push_back("--vertices");
    if (o.superlevel) args.push_back("--superlevel");
    if (o.threads != 0) args.push_back("--threads=" + std::to_string(o.threads));
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());

    detail::WatchedBuf progress(o.progress, o.interrupt);
    std::ostringstream err;
    int status;
    {
      LentStreams lent(&progress, err.rdbuf());
      status = runMorsehom(static_cast<int>(argv.size()), argv.data());
    }
    switch (status) {
      case 0: return readResultFiles(base, o.betti, o.superlevel);
      case -2: throw FileError(messageOf(err.str()));
      case -5: throw OutOfMemory(0);
      case -4: throw std::runtime_error(messageOf(err.str()));
      default: throw InputError(messageOf(err.str()));
    }
  });
}

}  // namespace api
}  // namespace morsehom
