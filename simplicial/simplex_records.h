#pragma once
// The token reading of the simplicial file formats, shared by the explicit
// toplex and the flat store so that both accept and reject exactly the same
// files. A reader hands in a sink; the loops here decide what a header, a
// record, a skipped record and the end of the records are.
#include <cstdint>
#include <istream>
#include <vector>

#include "base/memory_budget.h"
#include "base/number_tokens.h"

namespace morsehom {

// The header of the simtop / nmfsimtop family.
struct ToplexHeader {
  long dim = 0;     // the fixed dimension of every record ("simtop" forms)
  long coords = 0;  // coordinates of a point
  long cap = 0;     // the skeleton kept (capped forms)
};

// Numbers read from a stream, as the record loops below take them: read(x)
// as `in >> x`, and good() as the stream's. Another source of the same
// numbers (simplicial/text_words.h) stands in for it.
class StreamTokens {
 public:
  explicit StreamTokens(std::istream& in) : in_(in), tok_(in) {}
  bool good() const { return in_.good(); }
  template <class T>
  bool read(T& v) {
    return tok_.read(v);
  }

 private:
  std::istream& in_;
  NumberTokens tok_;
};

// Reads the records of the simtop / nmfsimtop family. The sink gets
// point(coords) for every point read whole, then record(birth) when a record
// is complete (birth 0 for the static forms); the points of a record cut off
// at the end were handed over but belong to no record. False: the header is
// rejected (nothing was handed to the sink).
template <class Sink, class Tokens>
bool readToplexTokens(Tokens& tok, bool readBirths, bool fixedDim, bool capped, ToplexHeader& h, Sink& sink) {
  if (!tok.good()) return false;
  long D = 0, N = 0, cap = 0;
  if (fixedDim) {
    tok.read(D);
    if (!tok.good()) return false;
  }
  tok.read(N);
  if (capped) {
    if (!tok.good()) return false;
    tok.read(cap);
  }
  // A negative cap names no skeleton; a negative coordinate count no point.
  if (D < 0 || N <= 0 || cap < 0) return false;
  // N is not planned for: a point holds the coordinates the file really has.
  h.dim = D;
  h.coords = N;
  h.cap = cap;

  std::vector<double> coords;
  while (tok.good()) {
    long d = D;
    if (!fixedDim && !tok.read(d)) break;
    if (d < 0) continue;
    bool complete = true;
    for (long i = 0; i <= d && complete; ++i) {
      coords.clear();
      for (long j = 0; j < N; ++j) {
        double x = 0;
        if (!tok.read(x)) {
          complete = false;
          break;
        }
        coords.push_back(x);
      }
      if (complete) sink.point(coords);
    }
    int b = 0;
    if (complete && readBirths && !tok.read(b)) complete = false;
    if (!complete) break;
    sink.record(b);
  }
  return true;
}

template <class Sink>
bool readToplexRecords(std::istream& in, bool readBirths, bool fixedDim, bool capped, ToplexHeader& h,
                       Sink& sink) {
  if (!in.good()) return false;
  StreamTokens tok(in);
  return readToplexTokens(tok, readBirths, fixedDim, capped, h, sink);
}

// Reads the top simplices of the ricci input: a dimension D, then records of
// D + 1 integer labels. The sink gets label(l) for every label read, then
// record() when a record is complete. False: the header is rejected. An
// unreadable D leaves a failed stream, hence no records.
template <class Sink>
bool readRicciTops(std::istream& in, long& D, Sink& sink) {
  if (!in.good()) return false;
  NumberTokens tok(in);
  D = 0;
  tok.read(D);
  if (D < 0) return false;
  while (in.good()) {
    bool complete = true;
    for (long i = 0; i <= D; ++i) {
      long label = 0;
      if (!tok.read(label)) {
        complete = false;
        break;
      }
      sink.label(label);
    }
    if (!complete) break;
    sink.record();
  }
  return true;
}

// How an edge record of the ricci birth file ended.
enum class EdgeRecord { Read, UnknownLabel };

// Reads the edge births of the ricci input: records "a b birth". The sink
// answers known(label) for each label as soon as it is read (an unknown label
// ends the file with UnknownLabel, after its message), and gets edge(a, b,
// birth) for every complete record; the first incomplete record ends the
// file. The caller checks that the stream is good first.
template <class Sink>
EdgeRecord readRicciEdges(std::istream& edges, Sink& sink) {
  NumberTokens tok(edges);
  while (edges.good()) {
    long ab[2] = {0, 0};
    bool complete = true;
    for (int i = 0; i < 2; ++i) {
      long label = 0;
      if (!tok.read(label)) {
        complete = false;
        break;
      }
      if (!sink.known(label)) return EdgeRecord::UnknownLabel;
      ab[i] = label;
    }
    double b = 0;
    if (!complete || !tok.read(b)) break;
    sink.edge(ab[0], ab[1], b);
  }
  return EdgeRecord::Read;
}

}  // namespace morsehom
