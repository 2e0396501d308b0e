#pragma once
// Growing-ball Rips complexes: balls grow by `step` per unit of time, and two
// points are joined at the first step at which their balls touch, if that is
// no later than `maxSteps`. Optionally the points are first thinned to a
// well-separated subset (witnesses).
#include <cmath>
#include <iostream>
#include <istream>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "rips/rips_complex.h"

namespace morsehom {

template <class C, class PS, class BT>
typename RIPS<C, PS, BT>::ReadResult RIPS<C, PS, BT>::makeFromFile_GrowBalls(std::istream& in,
                                                                             bool commonRadius,
                                                                             bool capped,
                                                                             bool doWitness) {
  using ripsdetail::Token;
  using ripsdetail::readHeaderValue;
  maxSteps = -1;
  if (!in.good()) return {0, false};
  long D = 0;
  if (readHeaderValue(in, D) == Token::Bad || D < 1) return {0, false};
  long maxDim = D;
  double common = 0;
  if (in.good()) {
    // A header that ends early keeps what it has (and maxSteps at -1, which
    // is bogus when it ends before maxSteps); a token that is no number is bogus.
    if (readHeaderValue(in, distScale) == Token::Bad) return {0, false};
    if (readHeaderValue(in, step) == Token::Bad) return {0, false};
    if (readHeaderValue(in, maxSteps) == Token::Bad) return {0, false};
    if (commonRadius && readHeaderValue(in, common) == Token::Bad) return {0, false};
    if (capped && readHeaderValue(in, maxDim) == Token::Bad) return {0, false};
  }
  if (distScale < 0 || step <= 0 || maxSteps < 0) return {0, false};

  srand(static_cast<unsigned>(time(nullptr)));
  std::map<PointT*, double, ptcomplex<PS>> read;  // first occurrence of each position wins
  for (;;) {
    auto p = std::make_unique<PointT>();
    bool ok = true;
    for (long k = 0; k < D && ok; ++k) {
      double x = 0;
      ok = static_cast<bool>(in >> x);
      if (ok) p->coords.push_back(static_cast<PS>(x));
    }
    double radius = common;
    if (!ok || (!commonRadius && !(in >> radius))) break;
    if (radius < 0) continue;
    p->hashKey = rand();
    if (read.find(p.get()) != read.end()) continue;  // the duplicate dies with p
    read.emplace(p.release(), radius);
  }
  for (const auto& e : read) {
    points.push_back(e.first);
    radii.push_back(e.second);
  }
  read.clear();
  std::cout << "\n #points read: " << numPoints();
  if (doWitness) {
    witness(4 * step);
    std::cout << ", and #witnesses: " << numPoints();
  }
  adoptPoints();
  setHashParams(numPoints(), D);
  maxDimUsed = std::max(maxDim, 0L);  // a negative maxDim still builds the vertices
  makeNbrMatrix_GrowBalls();
  std::cout << "\nnbr matrix made: ";
  if (storeCliques && !incRIPS_GrowBalls(maxDim, 1)) refuseExpansion();
  return {numPoints(), true};
}

// Two balls touch at the first step at which they have grown over the
// distance between them, if that is no later than maxSteps.
template <class C, class PS, class BT>
void RIPS<C, PS, BT>::makeNbrMatrix_GrowBalls() {
  fillNbrMatrix([this](long i, long j, BT& birth) {
    const double d = points[i]->dist(*points[j], 2);
    // In double throughout: huge distances or tiny steps leave the int
    // range, and NaN or infinite counts give no edge.
    const double t = std::ceil((1.0 / step) * 0.5 * (d / distScale - (radii[i] + radii[j])));
    return ripsdetail::stepBirth(t, maxSteps, birth);
  });
}

template <class C, class PS, class BT>
void RIPS<C, PS, BT>::getLowerNbrs_GrowBalls(long i, NbrList& nbrs, BirthList& births,
                                             bool withBirths) const {
  births.clear();
  lowerNbrs(i, nbrs, withBirths ? &births : nullptr);
}

// Every vertex born at vertexBirth.
template <class C, class PS, class BT>
bool RIPS<C, PS, BT>::incRIPS_GrowBalls(long maxDim, const int& vertexBirth) {
  return expandCliques(maxDim, [&vertexBirth](long, BT& birth) {
    birth = static_cast<BT>(vertexBirth);
    return true;
  });
}

template <class C, class PS, class BT>
bool RIPS<C, PS, BT>::AddRIPSCofaces_GrowBalls(SimplexT* tau, const NbrList& nbrs,
                                               const BirthList& births, long maxDim,
                                               PendingMap& pending) {
  return addCofaces(tau, nbrs, births, maxDim, pending);
}

template <class C, class PS, class BT>
long RIPS<C, PS, BT>::witness(double r) {
  std::cout << "\n    witnessing with radius: " << r;
  if (r <= 0) return 0;
  std::vector<PointT*> keptPoints;
  std::vector<double> keptRadii;
  std::vector<PointT*> rejected;
  for (size_t i = 0; i < points.size(); ++i) {
    bool accept = true;
    for (const PointT* a : keptPoints) {
      if (points[i]->dist(*a, 2) < r) {  // an unordered distance does not reject
        accept = false;
        break;
      }
    }
    if (accept) {
      keptPoints.push_back(points[i]);
      keptRadii.push_back(i < radii.size() ? radii[i] : 0.0);
    } else {
      rejected.push_back(points[i]);
    }
  }
  points.swap(keptPoints);
  radii.swap(keptRadii);
  // Points the pool already owns are freed with it; the reader's own go now.
  if (!pointsPooled) {
    for (PointT* p : rejected) {
      p->clear();
      delete p;
    }
  }
  return numPoints();
}

// "brips" and its variants; the three flags go to makeFromFile_GrowBalls unchanged.
inline bool buildBRIPSFromFile(std::istream& in, MComplex<int, int>& mc, RIPS<int, double, int>& r,
                               bool commonRadius, bool capped, bool doWitness) {
  const std::pair<long, bool> res = r.makeFromFile_GrowBalls(in, commonRadius, capped, doWitness);
  return ripsdetail::closeReportAndWrite(in, mc, r, res);
}

}  // namespace morsehom
