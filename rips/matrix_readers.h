#pragma once
// Rips complexes from a distance or correlation matrix (abstract vertices,
// edge births counted in steps beyond `distScale`) and from a scalar time
// series embedded by sliding windows (growing balls with one radius).
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <istream>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "base/input_stream.h"
#include "base/memory_budget.h"
#include "rips/growing_balls.h"
#include "rips/number_reader.h"
#include "rips/rips_complex.h"

namespace morsehom {

namespace ripsdetail {

// Generous cost of one vertex: its point, its simplex, its row slot, its birth.
constexpr std::uint64_t kVertexBytes = 512;

inline bool fitsInMemory(std::uint64_t count, std::uint64_t bytesEach) {
  std::uint64_t total = 0;
  return mulFits(count, bytesEach, total) && total <= memoryBudgetBytes();
}

}  // namespace ripsdetail

template <class C, class PS, class BT>
typename RIPS<C, PS, BT>::ReadResult RIPS<C, PS, BT>::makeFromDistMatrixFile(std::istream& in,
                                                                             bool corr) {
  using ripsdetail::Token;
  using ripsdetail::readHeaderValue;
  if (!in.good()) return {0, false};
  long n = 0;
  if (readHeaderValue(in, n) != Token::Read) return {0, false};
  long maxDim = 0;
  // A header that ends early keeps the defaults; a token that is no number is bogus.
  if (readHeaderValue(in, distScale) == Token::Bad) return {0, false};
  if (readHeaderValue(in, step) == Token::Bad) return {0, false};
  if (readHeaderValue(in, maxSteps) == Token::Bad) return {0, false};
  if (readHeaderValue(in, maxDim) == Token::Bad) return {0, false};
  if (distScale < 0 || step <= 0 || maxSteps < 0 || maxDim < 0) return {0, false};
  // Every row makes a vertex even when its entries are missing, so the count
  // alone decides the memory needed.
  if (n > 0 && !ripsdetail::fitsInMemory(static_cast<std::uint64_t>(n), ripsdetail::kVertexBytes))
    throw MemoryBudgetExceeded(static_cast<std::uint64_t>(n));

  bool reading = true;
  NumberReader numbers(in);
  for (long i = 0; i < n; ++i) {
    addVertex(BT(0));
    nbrMatrix.emplace_back();
    for (long j = 0; j < n && reading; ++j) {
      double x = 0;
      if (!numbers.next(x)) {
        reading = false;
        break;
      }
      if (j >= i) continue;
      if (corr) x = 1 - x;
      if (x < distScale) {
        addEdge(i, j, BT(0));
        continue;
      }
      BT c = 0;
      if (ripsdetail::stepBirth(std::ceil((x - distScale) / step), maxSteps, c)) addEdge(i, j, c);
    }
  }
  setHashParams(std::max(n, 0L), maxDim);
  maxDimUsed = maxDim;
  if (storeCliques && !incRIPS(maxDim)) refuseExpansion();
  return {n, true};
}

template <class C, class PS, class BT>
typename RIPS<C, PS, BT>::ReadResult RIPS<C, PS, BT>::makeFromTimeSeriesFile(std::istream& in) {
  using ripsdetail::Token;
  using ripsdetail::readHeaderValue;
  if (!in.good()) return {0, false};
  long b = 0;
  if (readHeaderValue(in, b) != Token::Read) return {0, false};
  distScale = 1;
  double r = 0;
  long maxDim = 0;
  if (readHeaderValue(in, step) != Token::Read) return {0, false};  // nothing after b is bogus too
  if (readHeaderValue(in, maxSteps) == Token::Bad) return {0, false};
  if (readHeaderValue(in, r) == Token::Bad) return {0, false};
  if (readHeaderValue(in, maxDim) == Token::Bad) return {0, false};
  if (step <= 0 || maxSteps < 0 || maxDim < 0 || r < 0 || b < 0) return {0, false};

  std::vector<double> xs;
  for (double x; in >> x;) xs.push_back(x);
  if (static_cast<long>(xs.size()) < b) return {0, false};
  const std::uint64_t windows = xs.size() - static_cast<std::uint64_t>(b) + 1;
  std::uint64_t perWindow = 0;
  if (!mulFits(static_cast<std::uint64_t>(b), sizeof(PS), perWindow) ||
      !ripsdetail::fitsInMemory(windows, perWindow + ripsdetail::kVertexBytes))
    throw MemoryBudgetExceeded(windows);

  std::set<PointT*, ptcomplex<PS>> distinct;
  for (std::uint64_t s = 0; s < windows; ++s) {
    auto p = std::make_unique<PointT>();
    p->hashKey = rand();
    p->coords.reserve(static_cast<size_t>(b));
    for (long k = 0; k < b; ++k) p->coords.push_back(static_cast<PS>(xs[s + k]));
    if (distinct.count(p.get()) != 0) continue;  // an earlier equal window wins
    distinct.insert(this->ownPoint(p.release()));
  }
  pointsPooled = true;
  for (PointT* p : distinct) {
    points.push_back(p);
    radii.push_back(r);
  }
  setHashParams(numPoints(), maxDim);
  maxDimUsed = maxDim;
  makeNbrMatrix_GrowBalls();
  if (storeCliques && !incRIPS_GrowBalls(maxDim, 1)) refuseExpansion();
  return {numPoints(), true};
}

// "distmat" (corr false) and "corrmat" (corr true).
inline bool buildBRIPSFromDistMatrixFile(std::istream& in, MComplex<int, int>& mc,
                                         RIPS<int, double, int>& r, bool corr) {
  const std::pair<long, bool> res = r.makeFromDistMatrixFile(in, corr);
  closeIfFile(in);
  if (!res.second) return false;
  std::cout << "\nRead " << res.first << " point/distance pairs!";
  r.writeComplex(mc);
  std::cout << "\nDone!";
  return true;
}

// "timeser"
inline bool buildBRIPSFromTimeSeriesFile(std::istream& in, MComplex<int, int>& mc,
                                         RIPS<int, double, int>& r) {
  const std::pair<long, bool> res = r.makeFromTimeSeriesFile(in);
  closeIfFile(in);
  if (!res.second) return false;
  std::cout << "\nRead " << res.first << " time series points!";
  r.writeComplex(mc);
  std::cout << "\nDone!";
  return true;
}

}  // namespace morsehom
