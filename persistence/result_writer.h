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
  std::string error;  // one line naming the file and the system's reason
};

namespace detail {

inline bool sameFile(const std::string& a, const struct stat& b) {
  struct stat sa;
  return ::stat(a.c_str(), &sa) == 0 && sa.st_dev == b.st_dev && sa.st_ino == b.st_ino;
}

inline std::string temporaryName(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t from = slash == std::string::npos ? 0 : slash + 1;
  return name.substr(0, from) + "." + name.substr(from) + ".part" + std::to_string(::getpid());
}

// Fills `reason` with the message and the system's reason.
inline bool writeWhole(const std::string& path, const std::string& shown, const std::string& text,
                       std::string& reason) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    reason = "Unable to create output file " + shown + ": " + std::strerror(errno);
    return false;
  }
  bool ok = text.empty() || std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (!ok) reason = "Unable to write output file " + shown + ": " + std::strerror(errno);
  // A full disk may show itself only when the buffer is flushed.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    reason = "Unable to write output file " + shown + ": " + std::strerror(errno);
  }
  return ok;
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
  std::vector<std::string> temps;
  auto fail = [&](const std::string& message) {
    for (const std::string& t : temps) std::remove(t.c_str());
    res.ok = false;
    res.error = message;
    return res;
  };
  try {
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string temp = detail::temporaryName(names[i]);
      temps.push_back(temp);
      const std::string text =
          i + 1 < names.size() ? intervalFileText(d, static_cast<long>(i)) : bettiFileText(d);
      std::string reason;
      if (!detail::writeWhole(temp, names[i], text, reason)) return fail(reason);
    }
  } catch (...) {  // out of memory while making a file's text: no file is left behind
    for (const std::string& t : temps) std::remove(t.c_str());
    throw;
  }
  for (std::size_t i = 0; i < names.size(); ++i)
    if (std::rename(temps[i].c_str(), names[i].c_str()) != 0) {
      const std::string reason = std::strerror(errno);
      temps.erase(temps.begin(), temps.begin() + static_cast<long>(i));
      return fail("Unable to create output file " + names[i] + ": " + reason);
    }
  return res;
}

}  // namespace morsehom
