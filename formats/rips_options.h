#pragma once
// What the distance formats share: the options of a Vietoris-Rips run and
// the flag input built from a distance between every two points.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "base/memory_budget.h"
#include "base/memory_error.h"
#include "base/flag_input.h"
#include "rips/neighbour_lists.h"

namespace morsehom {

struct RipsOptions {
  long dim = 1;  // report H0 .. H(dim)
  double threshold = std::numeric_limits<double>::infinity();  // no edge longer
};

// A Rips complex whose edges went straight into their neighbour lists:
// `input` has the vertices and the dimensions, no edge list.
struct RipsGraph {
  FlagInput<double> input;
  NeighbourLists<double> graph;
};

namespace formats {

// Every vertex born at 0, an edge at its length when that is within the
// threshold; the complex is built one dimension past the last one reported,
// whose never-dying classes are then left out. `dist(i, j)` for j < i.
template <class Dist>
FlagInput<double> flagFromDistances(std::uint64_t n, const RipsOptions& opt, Dist dist) {
  FlagInput<double> f;
  using Edge = FlagInput<double>::Edge;
  const std::uint64_t budget = memoryBudgetBytes();
  std::uint64_t bytes = 0;
  if (!mulFits(n, sizeof(double), bytes) || bytes > budget) throw MemoryBudgetExceeded(n);
  f.vertexBirth.assign(static_cast<std::size_t>(n), 0.0);
  f.maxDim = opt.dim + 1;
  f.dropTopEssential = true;
  for (std::uint64_t i = 1; i < n; ++i)
    for (std::uint64_t j = 0; j < i; ++j) {
      const double d = dist(i, j);
      // an infinite distance is no edge, whatever the threshold (inf <= inf)
      if (!(d <= opt.threshold) || d == HUGE_VAL) continue;
      if (f.edges.size() == f.edges.capacity() &&
          (f.edges.size() + 1) * 2 * sizeof(Edge) + bytes > budget)
        throw MemoryBudgetExceeded(n + f.edges.size() + 1);
      f.edges.push_back({static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(i), d + 0.0});  // -0 is 0
    }
  return f;
}

// As flagFromDistances, the lists filled on the run's threads, each distance
// found where it is stored: no edge list is ever held (`dist` is called from
// several threads at once, twice a pair).
template <class Dist>
RipsGraph ripsGraphFromDistances(std::uint64_t n, const RipsOptions& opt, Dist dist) {
  RipsGraph r;
  std::uint64_t bytes = 0;
  if (n >= std::numeric_limits<std::uint32_t>::max() || !mulFits(n, sizeof(double), bytes) ||
      bytes > memoryBudgetBytes())
    throw MemoryBudgetExceeded(n);
  r.input.vertexBirth.assign(static_cast<std::size_t>(n), 0.0);
  r.input.maxDim = opt.dim + 1;
  r.input.dropTopEssential = true;
  const double threshold = opt.threshold;
  r.graph = NeighbourLists<double>::fromPairs(n, [&dist, threshold](std::uint64_t i, std::uint64_t j, double& birth) {
    const double d = dist(i, j);
    birth = d + 0.0;  // -0 is 0
    return d <= threshold && d != HUGE_VAL;
  });
  return r;
}

// Point counts beyond 32-bit vertex numbers are refused.
inline void checkPointCount(std::uint64_t n) {
  if (n > std::numeric_limits<std::uint32_t>::max()) throw MemoryBudgetExceeded(n);
}

}  // namespace formats
}  // namespace morsehom
