#pragma once
// The cap of the capped simplicial inputs: the complex handed on is the
// skeleton of the cap dimension of the one the file describes.
#include <limits>
#include <map>
#include <vector>

#include "base/combinatorics.h"

namespace morsehom {

// Runs before any simplex exists, on the vertex sets themselves (a map from
// ordered vertex set to birth). Every cap-dimensional face of a removed
// simplex keeps the least birth of the simplices (removed or listed) that
// give it. Returns how many vertex sets are left.
template <class BirthMap>
long capToDimension(BirthMap& topBirths, long cap) {
  using VertexSet = typename BirthMap::key_type;
  using Vertex = typename VertexSet::value_type;
  if (cap < 0) return static_cast<long>(topBirths.size());  // the reader rejects it before
  // no simplex reaches the largest cap, and cap + 1 would overflow
  if (cap == std::numeric_limits<long>::max()) return static_cast<long>(topBirths.size());
  const long k = cap + 1;
  BirthMap cappedFaces;
  std::vector<typename BirthMap::iterator> removed;
  std::vector<Vertex> V;
  std::vector<long> idx;
  for (auto e = topBirths.begin(); e != topBirths.end(); ++e) {
    const long n = static_cast<long>(e->first.size());
    if (n <= k) continue;
    V.assign(e->first.begin(), e->first.end());
    const long B = nChoosek(n, k);
    for (long r = 1; r <= B; ++r) {
      if (!lexicoPos(n, k, r, idx)) break;
      VertexSet T;
      for (long i : idx) T.insert(V[static_cast<size_t>(i)]);
      auto f = cappedFaces.find(T);
      if (f == cappedFaces.end())
        cappedFaces.emplace(std::move(T), e->second);
      else if (e->second < f->second)
        f->second = e->second;
    }
    removed.push_back(e);
  }
  for (auto& e : removed) topBirths.erase(e);
  for (auto& f : cappedFaces) {
    auto e = topBirths.find(f.first);
    if (e == topBirths.end())
      topBirths.emplace(f.first, f.second);
    else if (f.second < e->second)
      e->second = f.second;
  }
  return static_cast<long>(topBirths.size());
}

}  // namespace morsehom
