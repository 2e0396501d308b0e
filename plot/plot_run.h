/*
 * Turns a command line into two SVG files. plotMain answers help and version requests or parses
 * the options into a PlotOptions; runPlot then loads the result set, trims it to the wanted
 * dimensions, renders both documents in memory, rescales them if asked and writes them out.
 * Trouble ends the run with a line on the error stream and a PlotStatus, so the exit status tells
 * bad input, bad usage and failed writing apart.
 */
#pragma once
// The whole of morsehom-plot: read every result file of one output name,
// draw both pictures, and only then write them, so that bad input leaves
// nothing behind.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>

#include "plot/barcode.h"
#include "plot/diagram.h"
#include "plot/result_files_reader.h"

namespace morsehom {
namespace plot {

enum PlotStatus { kPlotOk = 0, kPlotBadInput = 1, kPlotUsage = 2, kPlotCannotWrite = 3 };

// A path ending in a slash has nothing after it and comes back whole: "runs/a" gives "a", "runs/"
// stays "runs/".
inline std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string s = slash == std::string::npos ? path : path.substr(slash + 1);
  return s.empty() ? path : s;
}

namespace detail {

inline bool writeWhole(const std::string& name, const std::string& text) {
  std::ofstream out(name, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!out) return false;
  out << text;
  // Closing flushes the buffer, so a full disk may show up only here; that is why the stream is
  // tested again afterwards.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace detail

struct PlotOptions {
  long maxDim = -1;   // dimensions above are not drawn; -1: all
  std::string title;  // empty: "Persistence diagram of NAME", "Barcode of NAME"
  double width = 0;   // pixels; 0: the layout's own
};

// Messages are one line each, on `err`.
inline int runPlot(const std::string& base, std::ostream& err, const PlotOptions& opt = PlotOptions()) {
  ResultSet rs;
  std::string error;
  if (!readResultFiles(base, rs, error)) {
    err << "morsehom-plot: " << error << "\n";
    return kPlotBadInput;
  }
  for (const std::string& w : rs.warnings) err << "morsehom-plot: warning: " << w << "\n";
  // Dimensions start at 0, so maxDim 1 keeps two entries. Betti rows are cut only when longer,
  // since resize would pad a shorter row with zeros.
  if (opt.maxDim >= 0 && static_cast<long>(rs.dims.size()) > opt.maxDim + 1) {
    rs.dims.resize(static_cast<std::size_t>(opt.maxDim + 1));
    for (BettiRow& row : rs.betti)
      if (static_cast<long>(row.values.size()) > opt.maxDim + 1) row.values.resize(static_cast<std::size_t>(opt.maxDim + 1));
  }

  const std::string name = baseName(base);
  std::string diagram = renderDiagram(rs, name, DiagramLimits(), opt.title),
              barcode = renderBarcode(rs, name, BarcodeLimits(), opt.title);
  if (opt.width > 0) {
    diagram = scaledToWidth(diagram, opt.width);
    barcode = scaledToWidth(barcode, opt.width);
  }
  const std::string diagramName = base + "_diagram.svg", barcodeName = base + "_barcode.svg";
  // Written beside the targets first and renamed, so a failure halfway
  // leaves neither picture half-made.
  const std::string diagramTmp = diagramName + ".part", barcodeTmp = barcodeName + ".part";
  // The chain runs in order and stops at the first failure: both texts are on disk before the
  // first rename, and success means all four steps worked.
  if (!detail::writeWhole(diagramTmp, diagram) || !detail::writeWhole(barcodeTmp, barcode) ||
      std::rename(diagramTmp.c_str(), diagramName.c_str()) != 0 ||
      std::rename(barcodeTmp.c_str(), barcodeName.c_str()) != 0) {
    std::remove(diagramTmp.c_str());
    std::remove(barcodeTmp.c_str());
    err << "morsehom-plot: cannot write " << diagramName << " and " << barcodeName << "\n";
    return kPlotCannotWrite;
  }
  return kPlotOk;
}

#ifndef MORSEHOM_VERSION
#define MORSEHOM_VERSION "unknown"
#endif

inline int plotMain(int argc, char** argv, std::ostream& out, std::ostream& err) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    out << "Usage: morsehom-plot OUTPUT-NAME [--dim K] [--title TEXT] [--size PIXELS]\n"
           "Draws the result files of a morsehom run (OUTPUT-NAME_0.txt, OUTPUT-NAME_1.txt, ... and\n"
           "OUTPUT-NAME_betti.txt) as a persistence diagram, OUTPUT-NAME_diagram.svg, and a barcode,\n"
           "OUTPUT-NAME_barcode.svg. A death of inf, or of -1 in a run where -1 is no birth, marks a\n"
           "class that never dies.\n"
           "\nOptions:\n  --dim K        draw H0 .. HK only\n  --title TEXT   the pictures' heading\n"
           "  --size PIXELS  the pictures' width (the height follows)\n"
           "  -h, --help     this text\n  --version      the version\n"
           "\nExit status: 0 done, 1 missing or bad result file (nothing written), 2 usage,\n"
           "3 pictures cannot be written.\n";
    return kPlotOk;
  }
  if (argc == 2 && std::string(argv[1]) == "--version") {
    out << "morsehom-plot " << MORSEHOM_VERSION << "\n";
    return kPlotOk;
  }
  const char* usage = "usage: morsehom-plot output-name [--dim K] [--title TEXT] [--size PIXELS]  (reads output-name_0.txt, ... and output-name_betti.txt)\n";
  std::string base;
  PlotOptions opt;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--dim" || a == "--title" || a == "--size") {
      if (i + 1 >= argc) {
        err << "morsehom-plot: " << a << " needs a value\n";
        return kPlotUsage;
      }
      // Taking the value here moves i past it, so it is not read as an option or a name: --title
      // --dim sets the title to "--dim".
      const std::string v = argv[++i];
      char* end = nullptr;
      if (a == "--title") {
        opt.title = v;
      } else if (a == "--dim") {
        opt.maxDim = std::strtol(v.c_str(), &end, 10);
        // end stops at the first character that is not part of the number, so "2x" is refused; an
        // empty value leaves end on the terminator and needs its own test. Numbers too large for
        // long come back clamped and fail the range check.
        if (v.empty() || *end != '\0' || opt.maxDim < 0 || opt.maxDim > 64) {
          err << "morsehom-plot: --dim takes a whole number from 0 to 64, not \"" << v << "\"\n";
          return kPlotUsage;
        }
      } else {
        opt.width = std::strtod(v.c_str(), &end);
        // Written as a negated range so that "nan", which strtod accepts, is refused too: both
        // comparisons with it are false.
        if (v.empty() || *end != '\0' || !(opt.width >= 50 && opt.width <= 20000)) {
          err << "morsehom-plot: --size takes a width in pixels from 50 to 20000, not \"" << v << "\"\n";
          return kPlotUsage;
        }
      }
      continue;
    }
    // base stays empty until the first name arrives, so a second name, like an empty one, ends in
    // the usage line.
    if (!base.empty() || a.empty()) {
      err << usage;
      return kPlotUsage;
    }
    base = a;
  }
  if (base.empty()) {
    err << usage;
    return kPlotUsage;
  }
  const int status = runPlot(base, err, opt);
  if (status == kPlotOk)
    out << "Wrote " << base << "_diagram.svg and " << base << "_barcode.svg\n";
  return status;
}

}  // namespace plot
}  // namespace morsehom
