#pragma once
// Writes a Diagram as the result files: NAME_k.txt for every dimension k of
// the complex (one "birth death" line per interval), or NAME.csv or
// NAME.diagram, and NAME_betti.txt. Each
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

#include "persistence/betti_sweep.h"
#include "persistence/birth_text.h"
#include "persistence/diagram.h"
#include "persistence/diagram_formats.h"
#include "persistence/result_form.h"

namespace morsehom {

// A class that never dies is written with death -1, unless -1 is itself a
// birth of the run: then "inf", so that the two cannot be confused; or as
// the form asks.
template <class BT>
std::string neverDiesText(const Diagram<BT>& d, const ResultForm& form = ResultForm()) {
  return neverDiesAsInf(d, form) ? "inf" : "-1";
}

template <class BT>
std::string intervalFileText(const Diagram<BT>& d, long dim, const ResultForm& form = ResultForm()) {
  const std::string never = neverDiesText(d, form);
  std::string text;
  for (const auto& iv : d.intervals[static_cast<std::size_t>(dim)]) {
    appendBirthText(text, shownValue(form, iv.birth));
    text += ' ';
    if (iv.finite)
      appendBirthText(text, shownValue(form, iv.death));
    else
      text += never;
    text += '\n';
  }
  return text;
}

// Every interval as a "dim birth death" line, "inf" for a class that never
// dies unless -1 was asked for (the layout of the common persistence-file
// format); or the one-file form the form names.
template <class BT>
void writeIntervalLines(const Diagram<BT>& d, std::ostream& out, const ResultForm& form = ResultForm()) {
  if (form.format == ResultFormat::Csv) {
    out << csvText(d, form);
    return;
  }
  if (form.format == ResultFormat::Dipha) {
    out << diphaDiagramBytes(d, form);
    return;
  }
  const char* never = form.never == NeverDies::MinusOne ? "-1" : "inf";
  for (std::size_t k = 0; k < dimsWritten(d, form); ++k)
    for (const auto& iv : d.intervals[k])
      out << k << ' ' << birthText(shownValue(form, iv.birth)) << ' '
          << (iv.finite ? birthText(shownValue(form, iv.death)) : never) << '\n';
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

// Writes what `fill` hands over (fill(put) calls put(piece) until done, and
// stops when put returns false); fills `reason` with the message and the
// system's reason.
template <class Fill>
bool writeStreamed(const std::string& path, const std::string& shown, Fill fill, std::string& reason) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    reason = "Unable to create output file " + shown + ": " + std::strerror(errno);
    return false;
  }
  bool ok = fill([f](const std::string& piece) {
    return piece.empty() || std::fwrite(piece.data(), 1, piece.size(), f) == piece.size();
  });
  if (!ok) reason = "Unable to write output file " + shown + ": " + std::strerror(errno);
  // A full disk may show itself only when the buffer is flushed.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    reason = "Unable to write output file " + shown + ": " + std::strerror(errno);
  }
  return ok;
}

}  // namespace detail

// The names the result files of `base` take, in writing order: the
// intervals (a file per dimension, or one file), then the Betti file unless
// no Betti row is asked for.
template <class BT>
std::vector<std::string> resultFileNames(const Diagram<BT>& d, const std::string& base,
                                         const ResultForm& form = ResultForm()) {
  std::vector<std::string> names;
  if (form.format == ResultFormat::Csv)
    names.push_back(base + ".csv");
  else if (form.format == ResultFormat::Dipha)
    names.push_back(base + ".diagram");
  else
    for (long k = 0; k <= lastDimWritten(d, form); ++k) names.push_back(base + "_" + std::to_string(k) + ".txt");
  if (form.betti != BettiRows::None) names.push_back(base + "_betti.txt");
  return names;
}

// Refuses before anything is written when a result file would be the input
// itself (inputPath empty: standard input, nothing to protect).
template <class BT>
WriteResult writeResultFiles(const Diagram<BT>& d, const std::string& base, const std::string& inputPath = "",
                             const ResultForm& form = ResultForm()) {
  WriteResult res;
  const std::vector<std::string> names = resultFileNames(d, base, form);
  const std::size_t intervalFiles = names.size() - (form.betti != BettiRows::None ? 1 : 0);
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
      std::string reason;
      const bool ok = detail::writeStreamed(
          temp, names[i],
          [&](auto put) {
            if (i == intervalFiles) return writeBettiRows(d, form, put);
            if (form.format == ResultFormat::Csv) return put(csvText(d, form));
            if (form.format == ResultFormat::Dipha) return put(diphaDiagramBytes(d, form));
            return put(intervalFileText(d, static_cast<long>(i), form));
          },
          reason);
      if (!ok) return fail(reason);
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
