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

#include "base/work_meter.h"
#include "persistence/betti_sweep.h"
#include "persistence/cycle_text.h"
#include "persistence/birth_text.h"
#include "persistence/diagram.h"
#include "persistence/diagram_formats.h"
#include "persistence/result_form.h"
#include "persistence/result_set.h"
#include "persistence/text_pieces.h"

namespace morsehom {

// A class that never dies is written with death -1, unless -1 is itself a
// birth of the run: then "inf", so that the two cannot be confused; or as
// the form asks.
template <class BT>
std::string neverDiesText(const Diagram<BT>& d, const ResultForm& form = ResultForm()) {
  return neverDiesAsInf(d, form) ? "inf" : "-1";
}

// The lines of NAME_k.txt, handed to put in order (made on all threads).
template <class BT, class Put>
bool writeIntervalRows(const Diagram<BT>& d, long dim, const ResultForm& form, Put&& put) {
  const std::string never = neverDiesText(d, form);
  const auto& v = d.intervals[static_cast<std::size_t>(dim)];
  return writeInPieces(
      v.size(),
      [&](std::string& text, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
          appendInterval(text, v[i], form, never.c_str(), ' ');
          text += '\n';
        }
        countWork(to - from);
      },
      put);
}

template <class BT>
std::string intervalFileText(const Diagram<BT>& d, long dim, const ResultForm& form = ResultForm()) {
  std::string text;
  writeIntervalRows(d, dim, form, [&text](const std::string& piece) {
    text += piece;
    return true;
  });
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
  const bool located = writesLocations(d, form);
  for (std::size_t k = 0; k < dimsWritten(d, form); ++k) {
    const std::string dim = std::to_string(k) + ' ';
    writeInPieces(
        d.intervals[k].size(),
        [&](std::string& text, std::size_t from, std::size_t to) {
          for (std::size_t i = from; i < to; ++i) {
            text += dim;
            appendInterval(text, d.intervals[k][i], form, never, ' ');
            if (located) appendLocationColumns(text, d, k, i, form, ' ');
            text += '\n';
          }
        },
        [&out](const std::string& piece) {
          out << piece;
          return true;
        });
  }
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
  if (form.format == ResultFormat::Text && writesLocations(d, form))
    for (long k = 0; k <= lastDimWritten(d, form); ++k)
      names.push_back(base + "_" + std::to_string(k) + "_locations.txt");
  for (std::size_t k = 0; k < cycleFileCount(d, form); ++k)
    names.push_back(base + "_" + std::to_string(k) + "_cycles.txt");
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
  const std::size_t cycleFiles = cycleFileCount(d, form);
  const std::size_t intervalFiles = names.size() - (form.betti != BettiRows::None ? 1 : 0) - cycleFiles;
  struct stat input;
  if (!inputPath.empty() && ::stat(inputPath.c_str(), &input) == 0)
    for (const std::string& n : names)
      if (detail::sameFile(n, input)) {
        res.ok = false;
        res.error = "Refusing to write output file " + n + ": it is the input file";
        return res;
      }
  std::uint64_t intervals = 0;  // counted once by each pass: the interval files, locations, Betti rows
  for (std::size_t k = 0; k < dimsWritten(d, form); ++k) intervals += d.intervals[k].size();
  const std::uint64_t passes = 1 + (form.format == ResultFormat::Text && writesLocations(d, form)) +
                               (form.betti != BettiRows::None);
  const WorkStage stage("writing intervals", passes * intervals, "intervals");
  ResultSet set;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const bool ok = set.addStreamed(
        names[i],
        [&](auto put) {
          if (i == intervalFiles + cycleFiles) return writeBettiRows(d, form, put);
          if (i >= intervalFiles)
            return put(cycleFileText(d, static_cast<long>(i - intervalFiles), form, neverDiesText(d, form)));
          if (form.format == ResultFormat::Csv) return writeCsvRows(d, form, put);
          if (form.format == ResultFormat::Dipha) return put(diphaDiagramBytes(d, form));
          const long dims = lastDimWritten(d, form) + 1;
          if (static_cast<long>(i) >= dims) return writeLocationRows(d, static_cast<long>(i) - dims, form, put);
          return writeIntervalRows(d, static_cast<long>(i), form, put);
        },
        res.error);
    if (!ok || (i + 1 == names.size() && !set.commit(res.error))) {
      res.ok = false;
      return res;
    }
  }
  if (form.format == ResultFormat::Text) res.warning = staleResultFiles(base, lastDimWritten(d, form));
  return res;
}

// The birth types of the paths, compiled once (persistence/reductions.cpp).
extern template std::string intervalFileText<int>(const Diagram<int>&, long, const ResultForm&);
extern template std::string intervalFileText<long>(const Diagram<long>&, long, const ResultForm&);
extern template std::string intervalFileText<double>(const Diagram<double>&, long, const ResultForm&);
extern template WriteResult writeResultFiles<int>(const Diagram<int>&, const std::string&, const std::string&,
                                                  const ResultForm&);
extern template WriteResult writeResultFiles<long>(const Diagram<long>&, const std::string&, const std::string&,
                                                   const ResultForm&);
extern template WriteResult writeResultFiles<double>(const Diagram<double>&, const std::string&, const std::string&,
                                                     const ResultForm&);

}  // namespace morsehom
