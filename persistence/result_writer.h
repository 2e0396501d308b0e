#pragma once
// Writes a Diagram as the result files: NAME_k.txt for every dimension k of
// the complex (one "birth death" line per interval) and NAME_betti.txt. Each
// file is written under a temporary name in its folder and renamed once every
// file is complete, so a failed or interrupted run never leaves a truncated
// file under a result name.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "persistence/diagram.h"
#include "persistence/result_set.h"

namespace morsehom {

// Shortest text that reads back as the same value.
template <class BT>
std::string birthText(const BT& v) {
  if constexpr (std::is_floating_point<BT>::value) {
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    if (std::isnan(v)) return "nan";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
  } else {
    return std::to_string(v);
  }
}

// A class that never dies is written with death -1, unless -1 is itself a
// birth of the run: then "inf", so that the two cannot be confused.
template <class BT>
std::string neverDiesText(const Diagram<BT>& d) {
  return d.hasBirth(BT(-1)) ? "inf" : "-1";
}

template <class BT>
std::string intervalFileText(const Diagram<BT>& d, long dim) {
  const std::string never = neverDiesText(d);
  std::string text;
  for (const auto& iv : d.intervals[static_cast<std::size_t>(dim)]) {
    text += birthText(iv.birth);
    text += ' ';
    text += iv.finite ? birthText(iv.death) : never;
    text += '\n';
  }
  return text;
}

template <class BT>
std::string bettiFileText(const Diagram<BT>& d) {
  std::string text;
  const auto table = d.bettiTable();
  for (std::size_t r = 0; r < table.size(); ++r) {
    text += "\n ";
    text += birthText(d.births[r]);
    text += ' ';
    for (long v : table[r]) {
      text += std::to_string(v);
      text += ' ';
    }
  }
  return text;
}

// Every interval as a "dim birth death" line, "inf" for a class that never
// dies (the layout of the common persistence-file format).
template <class BT>
void writeIntervalLines(const Diagram<BT>& d, std::ostream& out) {
  for (std::size_t k = 0; k < d.intervals.size(); ++k)
    for (const auto& iv : d.intervals[k])
      out << k << ' ' << birthText(iv.birth) << ' ' << (iv.finite ? birthText(iv.death) : "inf") << '\n';
}

struct WriteResult {
  bool ok = true;
  std::string error;    // one line naming the file and the system's reason
  std::string warning;  // files of an earlier run beside the new set
};

namespace detail {

inline bool sameFile(const std::string& a, const struct stat& b) {
  struct stat sa;
  return ::stat(a.c_str(), &sa) == 0 && sa.st_dev == b.st_dev && sa.st_ino == b.st_ino;
}

}  // namespace detail

// The names the result files of `base` take, in writing order.
template <class BT>
std::vector<std::string> resultFileNames(const Diagram<BT>& d, const std::string& base) {
  std::vector<std::string> names;
  for (long k = 0; k <= d.topDim; ++k) names.push_back(base + "_" + std::to_string(k) + ".txt");
  names.push_back(base + "_betti.txt");
  return names;
}

// Refuses before anything is written when a result file would be the input
// itself (inputPath empty: standard input, nothing to protect).
template <class BT>
WriteResult writeResultFiles(const Diagram<BT>& d, const std::string& base, const std::string& inputPath = "") {
  WriteResult res;
  const std::vector<std::string> names = resultFileNames(d, base);
  struct stat input;
  if (!inputPath.empty() && ::stat(inputPath.c_str(), &input) == 0)
    for (const std::string& n : names)
      if (detail::sameFile(n, input)) {
        res.ok = false;
        res.error = "Refusing to write output file " + n + ": it is the input file";
        return res;
      }
  ResultSet set;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string text = i + 1 < names.size() ? intervalFileText(d, static_cast<long>(i)) : bettiFileText(d);
    if (!set.add(names[i], text, res.error) || (i + 1 == names.size() && !set.commit(res.error))) {
      res.ok = false;
      return res;
    }
  }
  res.warning = staleResultFiles(base, d.topDim);
  return res;
}

}  // namespace morsehom
