// Any input type of the command line: the program itself runs on the file,
// writing its result files into a folder of its own, and the files are read
// back. Its progress goes to Options::progress and its message on standard
// error becomes the exception's.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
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
#include "app/input_types.h"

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

// The coordinates of line i of a locations file into out (2 * axes numbers,
// -1 for a death that never comes): every line a birth cell, then a death
// cell when the interval dies.
void readLocations(const std::string& text, const std::vector<Interval>& intervals, Result& r) {
  std::vector<std::int64_t>& out = r.locations.back();
  std::istringstream lines(text);
  std::string line;
  std::vector<std::int64_t> row;
  for (std::size_t i = 0; i < intervals.size() && std::getline(lines, line); ++i) {
    row.clear();
    std::istringstream cells(line);
    for (std::int64_t x; cells >> x;) row.push_back(x);
    const bool dies = !std::isinf(intervals[i].death);
    const std::size_t axes = dies ? row.size() / 2 : row.size();
    if (r.locationAxes == 0) r.locationAxes = axes;
    if (axes != r.locationAxes || row.size() != (dies ? 2 : 1) * axes)
      throw std::runtime_error("the program wrote a locations file this library cannot read");
    out.insert(out.end(), row.begin(), row.end());
    if (!dies) out.insert(out.end(), axes, -1);
  }
}

// A simplex-located type's locations file of dimension k: "b.. ; d.." per
// interval (the k + 1 birth vertices, then the k + 2 death ones), the death
// part absent for a class that never dies.
void readSimplexLocations(const std::string& text, std::size_t k, const std::vector<Interval>& intervals, Result& r) {
  std::vector<std::vector<std::int64_t>>& out = r.vertexLocations.back();
  std::istringstream lines(text);
  std::string line;
  for (std::size_t i = 0; i < intervals.size() && std::getline(lines, line); ++i) {
    std::vector<std::int64_t> v;
    std::istringstream cells(line);
    for (std::string t; cells >> t;)
      if (t != ";") v.push_back(std::strtoll(t.c_str(), nullptr, 10));
    if (v.size() == k + 1) v.insert(v.end(), k + 2, -1);
    if (v.size() != 2 * k + 3) throw std::runtime_error("the program wrote a locations file this library cannot read");
    out.push_back(std::move(v));
  }
}

// NAME_k_cycles.txt into r.cycles.back(): a line per chosen interval, in
// the interval file's order, "birth death x,y x,y .."; over Z/p (zp) each
// cell's last field is its coefficient.
void readCycles(const std::string& text, const std::vector<Interval>& intervals, Result& r, bool zp) {
  std::istringstream lines(text);
  std::string line;
  std::size_t next = 0;
  while (std::getline(lines, line)) {
    std::istringstream row(line);
    std::string b, d, cell;
    if (!(row >> b >> d)) continue;
    const double birth = std::strtod(b.c_str(), nullptr), death = std::strtod(d.c_str(), nullptr);
    while (next < intervals.size() && !(intervals[next].birth == birth && intervals[next].death == death)) ++next;
    if (next == intervals.size()) throw std::runtime_error("the program wrote a cycles file this library cannot read");
    Chain c;
    c.interval = next++;
    while (row >> cell) {
      std::size_t width = 0;
      for (std::size_t at = 0; at <= cell.size(); ++width) {
        const std::size_t comma = std::min(cell.find(',', at), cell.size());
        c.cells.push_back(std::strtoll(cell.substr(at, comma - at).c_str(), nullptr, 10));
        at = comma + 1;
      }
      if (zp) {
        if (width < 2) throw std::runtime_error("the program wrote a cycles file this library cannot read");
        c.coefficients.push_back(c.cells.back());
        c.cells.pop_back();
        --width;
      } else {
        c.coefficients.push_back(1);
      }
      if (c.width == 0) c.width = width;
    }
    r.cycles.back().push_back(std::move(c));
  }
}

// The result files of base NAME as a Result: births from the Betti table (if
// written), intervals per dimension, locations if asked; `neverDies` marks a
// class that never dies.
Result readResultFiles(const std::string& base, const Options& o, const std::string& neverDies, bool simplices) {
  Result r;
  r.superlevel = o.superlevel;
  std::string text;
  if (readFile(base + "_betti.txt", text)) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream row(line);
      double t;
      if (row >> t) r.births.push_back(t);
    }
  } else if (o.bettiRows != "none") {
    throw std::runtime_error("the program wrote no Betti table");
  }
  for (long k = 0; readFile(base + "_" + std::to_string(k) + ".txt", text); ++k) {
    r.intervals.emplace_back();
    std::istringstream lines(text);
    std::string b, d;
    while (lines >> b >> d) {
      const double birth = std::strtod(b.c_str(), nullptr);
      const double death = d == neverDies ? std::numeric_limits<double>::infinity() : std::strtod(d.c_str(), nullptr);
      r.intervals.back().push_back({birth, death});
    }
    if (o.cycles) {
      r.cycles.emplace_back();
      if (readFile(base + "_" + std::to_string(k) + "_cycles.txt", text))
        readCycles(text, r.intervals.back(), r, o.modulus > 2);
    }
    if (o.locations && simplices) {
      r.vertexLocations.emplace_back();
      if (readFile(base + "_" + std::to_string(k) + "_locations.txt", text))
        readSimplexLocations(text, static_cast<std::size_t>(k), r.intervals.back(), r);
    } else if (o.locations) {
      r.locations.emplace_back();
      if (readFile(base + "_" + std::to_string(k) + "_locations.txt", text)) readLocations(text, r.intervals.back(), r);
    }
  }
  r.topDim = static_cast<long>(r.intervals.size()) - 1;
  if (o.betti && !r.births.empty()) r.betti = detail::diagramOf(r).bettiTable();
  return r;
}

// Whether a type's locations are simplices (the grids' are cells).
bool simplexLocated(const std::string& type) {
  const InputType* t = findInputType(type);
  return t != nullptr && (t->options & kOptCycles) == 0 && type != "scubtop" && type != "cubmov";
}

std::string periodicText(const Options& o) {
  if (o.periodicEvery) return "--periodic";
  std::string v = "--periodic=";
  for (std::size_t i = 0; i < o.periodic.size(); ++i) v += std::string(i > 0 ? "," : "") + (o.periodic[i] ? "1" : "0");
  return v;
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
    if (!o.periodic.empty() || o.periodicEvery) args.push_back(periodicText(o));
    if (o.locations) args.push_back("--locations");
    if (o.cycles) args.push_back(o.mostPersistent > 0 ? "--cycles=" + std::to_string(o.mostPersistent) : "--cycles");
    if (o.modulus != 2) args.push_back("--modulus=" + std::to_string(o.modulus));
    if (!o.bettiRows.empty()) args.push_back("--betti=" + o.bettiRows);
    // A marker that is never a birth, unless the caller names one.
    args.push_back("--infinity=" + (o.infinity.empty() ? std::string("inf") : o.infinity));
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());

    detail::WatchedBuf progress(o.progress, o.interrupt);
    std::ostringstream err;
    int status;
    {
      detail::LentStreams lent(&progress, err.rdbuf());
      status = runMorsehom(static_cast<int>(argv.size()), argv.data());
    }
    switch (status) {
      case 0: return readResultFiles(base, o, o.infinity.empty() ? "inf" : o.infinity, simplexLocated(folded));
      case -2: throw FileError(messageOf(err.str()));
      case -5: throw OutOfMemory(0);
      case -4: throw std::runtime_error(messageOf(err.str()));
      default: throw InputError(messageOf(err.str()));
    }
  });
}

}  // namespace api
}  // namespace morsehom
