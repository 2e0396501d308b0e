#pragma once
// The whole of morsehom-plot: read every result file of one output name,
// draw both pictures, and only then write them, so that bad input leaves
// nothing behind.
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>

#include "plot/barcode.h"
#include "plot/diagram.h"
#include "plot/result_files_reader.h"

namespace morsehom {
namespace plot {

enum PlotStatus { kPlotOk = 0, kPlotBadInput = 1, kPlotUsage = 2, kPlotCannotWrite = 3 };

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
  out.close();
  return static_cast<bool>(out);
}

}  // namespace detail

// Messages are one line each, on `err`.
inline int runPlot(const std::string& base, std::ostream& err) {
  ResultSet rs;
  std::string error;
  if (!readResultFiles(base, rs, error)) {
    err << "morsehom-plot: " << error << "\n";
    return kPlotBadInput;
  }
  for (const std::string& w : rs.warnings) err << "morsehom-plot: warning: " << w << "\n";

  const std::string name = baseName(base);
  const std::string diagram = renderDiagram(rs, name), barcode = renderBarcode(rs, name);
  const std::string diagramName = base + "_diagram.svg", barcodeName = base + "_barcode.svg";
  // Written beside the targets first and renamed, so a failure halfway
  // leaves neither picture half-made.
  const std::string diagramTmp = diagramName + ".part", barcodeTmp = barcodeName + ".part";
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
    out << "Usage: morsehom-plot OUTPUT-NAME\n"
           "Draws the result files of a morsehom run (OUTPUT-NAME_0.txt, OUTPUT-NAME_1.txt, ... and\n"
           "OUTPUT-NAME_betti.txt) as a persistence diagram, OUTPUT-NAME_diagram.svg, and a barcode,\n"
           "OUTPUT-NAME_barcode.svg. A death of inf, or of -1 in a run where -1 is no birth, marks a\n"
           "class that never dies.\n"
           "\nOptions:\n  -h, --help  this text\n  --version   the version\n"
           "\nExit status: 0 done, 1 missing or bad result file (nothing written), 2 usage,\n"
           "3 pictures cannot be written.\n";
    return kPlotOk;
  }
  if (argc == 2 && std::string(argv[1]) == "--version") {
    out << "morsehom-plot " << MORSEHOM_VERSION << "\n";
    return kPlotOk;
  }
  if (argc != 2 || std::string(argv[1]).empty()) {
    err << "usage: morsehom-plot output-name  (reads output-name_0.txt, ... and output-name_betti.txt)\n";
    return kPlotUsage;
  }
  const int status = runPlot(argv[1], err);
  if (status == kPlotOk)
    out << "Wrote " << argv[1] << "_diagram.svg and " << argv[1] << "_barcode.svg\n";
  return status;
}

}  // namespace plot
}  // namespace morsehom
