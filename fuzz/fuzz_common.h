#pragma once
// One fuzz input, one in-process run of the program. Shared by the fuzz
// targets and by the test that replays their regression inputs.
//
// Input layout: the first byte picks the input type of the target's family
// and the engine letter; the rest is the input file. Two-file targets split
// the rest at the first kSeparator byte (tetrahedra, then edge births).
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/driver.h"
#include "base/memory_budget.h"

namespace morsehom {
namespace fuzz {

constexpr char kSeparator = '|';

// Large enough that the readers' plans are tested against real allocations
// (a tiny budget refuses every big header before it can do harm); small
// enough that what a plan admits is quick to build under the sanitizers and
// to reduce with every engine letter (engine "s" on one simplex of dimension
// 14 already takes seconds in persistence).
constexpr std::uint64_t kBudgetBytes = std::uint64_t(16) << 20;

struct Family {
  const char* name;
  std::vector<std::string> types;
  bool twoFiles;
  // The readers that plan against the memory budget and say so (status 251).
  bool budgetStatus = false;
};

inline const std::vector<Family>& families() {
  static const std::vector<Family> all = {
      {"dense_cubical", {"cubtop"}, false},
      {"sparse_cubical", {"scubtop", "cubmov"}, false},
      {"simplicial",
       {"simtop", "simtop_static", "nmfsimtop", "nmfsimtop_static", "nmfsimtop_capped",
        "nmfsimtop_static_capped", "bary"},
       false},
      {"rips",
       {"rips", "brips", "brips_capped", "brips2", "brips_comrad", "brips_comrad_capped",
        "brips_capped_comrad", "brips_witness"},
       false},
      {"matrix", {"distmat", "corrmat"}, false},
      {"timeser", {"timeser"}, false},
      {"ricci", {"ricci"}, true},
      {"text_formats", {"points", "lower-distance", "distance"}, false, true},
      {"arrays", {"npy", "image"}, false, true},
      {"field_formats",
       {"sparse-distance", "dipha-distance", "binary-lower-distance", "dipha-image", "perseus", "tiff", "raw", "off"},
       false,
       true},
  };
  return all;
}

inline const Family* findFamily(const std::string& name) {
  for (const Family& f : families())
    if (name == f.name) return &f;
  return nullptr;
}

struct Choice {
  std::string type, engine;
};

inline Choice choose(const Family& f, std::uint8_t first) {
  static const char* const kEngines[] = {"s", "a", "r", "c"};
  const size_t n = f.types.size();
  return {f.types[first % n], kEngines[(first / n) % 4]};
}

// A private directory for the input, edge and result files of this process.
class Scratch {
 public:
  Scratch() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "morsehom-fuzz-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) != nullptr) dir = buf.data();
  }
  ~Scratch() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::string path(const std::string& leaf) const { return dir + "/" + leaf; }
  bool ok() const { return !dir.empty(); }

  // Removes every file, and reports one that no run may write.
  bool clean(const std::vector<std::string>& allowedPrefixes) const {
    bool good = true;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
      const std::string leaf = e.path().filename().string();
      bool allowed = false;
      for (const std::string& p : allowedPrefixes)
        if (leaf.compare(0, p.size(), p) == 0) allowed = true;
      if (!allowed) {
        std::fprintf(stderr, "unexpected file written: %s\n", leaf.c_str());
        good = false;
      }
      std::filesystem::remove_all(e.path(), ec);
    }
    return good;
  }

 private:
  std::string dir;
};

inline bool writeFile(const std::string& name, const char* data, size_t size) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

// What one run did; `sane` is false when it broke a promise of the program
// (an exit status or a file it must not write).
struct Outcome {
  int status = 0;
  bool sane = true;
  std::string type;
};

// "raw" takes its shape and type from the two bytes after the first: a
// dtype, then 1 to 3 extents of 1 to 5.
inline std::vector<std::string> rawOptions(const char*& body, size_t& size) {
  static const char* const kTypes[] = {"uint8", "uint16", "uint32", "uint64", "int8",
                                       "int16", "int32",  "int64",  "float32", "float64"};
  const unsigned char t = size > 0 ? static_cast<unsigned char>(body[0]) : 0;
  const unsigned char s = size > 1 ? static_cast<unsigned char>(body[1]) : 0;
  const size_t used = size < 2 ? size : 2;
  body += used;
  size -= used;
  std::string shape = std::to_string(1 + s % 5);
  if (s >= 5) shape += "," + std::to_string(1 + (s / 5) % 5);
  if (s >= 25) shape += "," + std::to_string(1 + (s / 25) % 5);
  return {"--shape", shape, "--dtype", kTypes[t % 10], "--byte-order", t >= 128 ? "big" : "little"};
}

// Runs the program on the input; standard output is dropped and standard
// input is empty, so the diagnostic waits return at once.
inline Outcome runOne(const Family& f, const Scratch& scratch, const std::uint8_t* data, size_t size) {
  Outcome out;
  if (size == 0 || !scratch.ok()) return out;
  const Choice c = choose(f, data[0]);
  out.type = c.type;
  const char* body = reinterpret_cast<const char*>(data + 1);
  size_t bodySize = size - 1;
  const std::vector<std::string> options = c.type == "raw" ? rawOptions(body, bodySize) : std::vector<std::string>();
  const std::string in = scratch.path("in.txt");
  const std::string edges = scratch.path("edges.txt");
  const std::string outName = f.twoFiles ? edges : scratch.path("out");
  if (f.twoFiles) {
    size_t cut = 0;
    while (cut < bodySize && body[cut] != kSeparator) ++cut;
    writeFile(in, body, cut);
    if (cut < bodySize) writeFile(edges, body + cut + 1, bodySize - cut - 1);
    else writeFile(edges, body, 0);
  } else {
    writeFile(in, body, bodySize);
  }

  std::vector<const char*> argv = {"morsehom", c.type.c_str(), in.c_str(), outName.c_str(), c.engine.c_str()};
  for (const std::string& o : options) argv.push_back(o.c_str());
  std::ostringstream sink;
  std::istringstream empty;
  std::streambuf* oldOut = std::cout.rdbuf(sink.rdbuf());
  std::streambuf* oldIn = std::cin.rdbuf(empty.rdbuf());
  std::cin.clear();
  out.status = runMorsehom(static_cast<int>(argv.size()), argv.data());
  std::cout.rdbuf(oldOut);
  std::cin.rdbuf(oldIn);
  std::cin.clear();

  // -5: a complex planned too large for the memory budget, said on standard error
  if (c.type == "bary")
    out.sane = out.status == 0 || out.status == -1 || out.status == -5;
  else
    out.sane = out.status == 0 || out.status == -3 || out.status == -5;
  if (!out.sane) std::fprintf(stderr, "%s returned %d\n", c.type.c_str(), out.status);
  // The input, the edge births, the result files and the bary matrix (named
  // after the input); a failed run leaves no result file.
  const std::string base = f.twoFiles ? "edges.txt" : "out";
  std::vector<std::string> allowed = {"in.txt", "in_bmat.txt", "edges.txt"};
  if (out.status == 0) allowed.push_back(base + "_");
  if (!scratch.clean(allowed)) out.sane = false;
  return out;
}

}  // namespace fuzz
}  // namespace morsehom
