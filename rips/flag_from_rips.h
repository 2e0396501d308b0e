#pragma once
// The Rips readers, stopped once they know the vertices and the neighbour
// matrix, handed to the flag fast path. The births are those the explicit
// builders give:
// - a vertex: the reader's birth ("rips", the matrices), or 1 (growing
//   balls and time series);
// - an edge: its stored birth, raised to its later vertex; a stored 0 means
//   "not set" and becomes the later vertex's birth (a vertex's own 0 is a
//   real birth and stays);
// - a higher simplex: its latest edge (the fast path's rule).
// A pair listed twice keeps its first listing, as the builders do.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <istream>

#include "base/input_stream.h"
#include "base/memory_budget.h"
#include "base/memory_error.h"
#include "rips/flag_input.h"
#include "rips/growing_balls.h"
#include "rips/matrix_readers.h"
#include "rips/rips_complex.h"

namespace morsehom {

enum class RipsVertexBirths {
  Read,  // the births the reader stored
  One    // every vertex at 1
};

template <class C, class PS, class BT>
FlagInput<BT> flagInputOf(const RIPS<C, PS, BT>& r, RipsVertexBirths births) {
  FlagInput<BT> f;
  const long n = r.numPoints();
  if (n < 0 || static_cast<std::uint64_t>(n) >= UINT32_MAX) throw MemoryBudgetExceeded(static_cast<std::uint64_t>(n));
  std::uint64_t edges = 0;
  for (const auto& row : r.nbrMatrix)
    if (row) edges += row->size();
  std::uint64_t bytes = 0;
  if (!mulFits(edges, sizeof(typename FlagInput<BT>::Edge), bytes) || bytes > memoryBudgetBytes())
    throw MemoryBudgetExceeded(edges + static_cast<std::uint64_t>(n));
  f.vertexBirth.resize(static_cast<std::size_t>(n));
  for (long i = 0; i < n; ++i)
    f.vertexBirth[static_cast<std::size_t>(i)] =
        births == RipsVertexBirths::One ? BT(1)
                                        : (i < static_cast<long>(r.vertBirths.size()) ? r.vertBirths[static_cast<std::size_t>(i)] : BT(0));
  f.maxDim = std::max(0L, r.maxDimUsed);
  // Classes of the cut-off dimension that never die are artefacts of the cut.
  f.dropTopEssential = r.maxDimUsed >= 1;
  if (f.maxDim < 1) return f;
  f.edges.reserve(static_cast<std::size_t>(edges));
  for (long b = 1; b < n && b - 1 < static_cast<long>(r.nbrMatrix.size()); ++b) {
    const auto* row = r.nbrMatrix[static_cast<std::size_t>(b - 1)].get();
    if (row == nullptr) continue;
    for (const auto& e : *row) {
      const long a = e.first;
      if (a < 0 || a >= b) continue;  // the rows hold lower neighbours only
      const BT later = std::max(f.vertexBirth[static_cast<std::size_t>(a)], f.vertexBirth[static_cast<std::size_t>(b)]);
      const BT birth = e.second != BT(0) ? std::max(e.second, later) : later;
      f.edges.push_back({static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), birth});
    }
  }
  return f;
}

namespace ripsdetail {

inline bool flagAfterRead(std::istream& in, RIPS<int, double, int>& r, const std::pair<long, bool>& res,
                          const char* what, RipsVertexBirths births, FlagInput<int>& out) {
  closeIfFile(in);
  if (!res.second) return false;
  std::cout << "\nRead " << res.first << " " << what << "!";
  out = flagInputOf(r, births);
  r.clear();  // the neighbour matrix is copied
  return true;
}

}  // namespace ripsdetail

// "rips"
inline bool flagFromRIPSFile(std::istream& in, RIPS<int, double, int>& r, FlagInput<int>& out) {
  r.storeCliques = false;
  return ripsdetail::flagAfterRead(in, r, r.makeFromFile(in), "point/radius pairs and birth times",
                                   RipsVertexBirths::Read, out);
}

// The "brips" family.
inline bool flagFromBRIPSFile(std::istream& in, RIPS<int, double, int>& r, FlagInput<int>& out, bool commonRadius,
                              bool capped, bool doWitness) {
  r.storeCliques = false;
  return ripsdetail::flagAfterRead(in, r, r.makeFromFile_GrowBalls(in, commonRadius, capped, doWitness),
                                   "point/radius pairs and birth times", RipsVertexBirths::One, out);
}

// "distmat" and "corrmat"
inline bool flagFromDistMatrixFile(std::istream& in, RIPS<int, double, int>& r, FlagInput<int>& out, bool corr) {
  r.storeCliques = false;
  return ripsdetail::flagAfterRead(in, r, r.makeFromDistMatrixFile(in, corr), "point/distance pairs",
                                   RipsVertexBirths::Read, out);
}

// "timeser"
inline bool flagFromTimeSeriesFile(std::istream& in, RIPS<int, double, int>& r, FlagInput<int>& out) {
  r.storeCliques = false;
  return ripsdetail::flagAfterRead(in, r, r.makeFromTimeSeriesFile(in), "time series points",
                                   RipsVertexBirths::One, out);
}

}  // namespace morsehom
