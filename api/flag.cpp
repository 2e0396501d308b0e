// Vietoris-Rips complexes from points or distances held by the caller, on the
// flag fast path (the clique complex is never built).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "api/common.h"
#include "app/format_paths.h"
#include "base/memory_budget.h"
#include "formats/point_cloud.h"
#include "formats/rips_options.h"
#include "rips/flag_persistence.h"

namespace morsehom {
namespace api {
namespace {

// Each entry point below calls this first inside guarded, so bad options are refused before the
// input is read.
RipsOptions ripsOptions(const Options& o) {
  detail::refuseUnsupported(o, detail::Entry::Flag);
  if (std::isnan(o.threshold) || o.threshold < 0) throw InputError("the threshold is a distance (a number, at least 0)");
  if (o.maxDim > 64) throw InputError("maxdim takes a whole number from 0 to 64");
  RipsOptions r;
  // Without a given maxDim the result goes up to H1.
  r.dim = o.maxDim < 0 ? 1 : o.maxDim;
  r.threshold = o.threshold;
  return r;
}

std::string entry(std::size_t i, std::size_t j) {
  return "entry (" + std::to_string(i) + ", " + std::to_string(j) + ")";
}

void checkDistance(double v, std::size_t i, std::size_t j) {
  // NaN needs its own test, as v < 0 is false for it.
  if (std::isnan(v)) throw InputError(entry(i, j) + " is not a number (nan)");
  if (v < 0) throw InputError(entry(i, j) + " is negative");
}

void check2d(const ArrayRef& a, const char* what) {
  // The callers cast data to const double*, so the element type has to be settled here. The axis
  // lengths are also checked while still signed, before they become size_t.
  if (a.dtype != DType::Float64 || a.shape.size() != 2 || a.data == nullptr)
    throw InputError(std::string(what) + " must be a 2-axis float64 array");
  if (a.shape[0] <= 0 || a.shape[1] <= 0) throw InputError(std::string("no ") + what);
}

// k + 1 vertices of the birth simplex, then k + 2 of the death one (-1: never dies)
void addVertexLocations(const Diagram<double>& d, Result& r) {
  r.vertexLocations.resize(d.at.size());
  for (std::size_t k = 0; k < d.at.size(); ++k) {
    // One row holds both simplices of an interval: for k = 1, 2 birth vertices and 3 death ones, 5
    // numbers.
    const std::size_t stride = d.locationStride(k);
    for (std::size_t at = 0; at + stride <= d.at[k].size(); at += stride) {
      std::vector<std::int64_t> v;
      v.reserve(stride);
      for (std::size_t i = 0; i < stride; ++i) {
        const std::uint64_t x = d.at[k][at + i];
        // The unsigned marker for "no vertex" becomes -1, so a row keeps its full length when the
        // class never dies.
        v.push_back(x == Diagram<double>::kNoSlot ? -1 : static_cast<std::int64_t>(x));
      }
      r.vertexLocations[k].push_back(std::move(v));
    }
  }
}

// The H1 co-cycles (--cocycles) in Result::cycles[1], a chain of edges per
// interval in the interval file's order. The flag path takes any field here,
// as the command line's does, so the intervals are those of its files.
void addCocycles(const FlagCocycles<double>& cc, Result& r) {
  // Slot 0 stays empty, so that the index into cycles is the dimension.
  r.cycles.resize(2);
  r.cycles[1].reserve(cc.cocycles.size());
  for (std::size_t i = 0; i < cc.cocycles.size(); ++i) {
    const auto& c = cc.cocycles[i];
    Chain ch;
    ch.interval = i;
    ch.width = 2;
    ch.cells.reserve(2 * (c.end - c.begin));
    ch.coefficients.reserve(c.end - c.begin);
    // begin and end bound this co-cycle's part of the one terms array that all co-cycles share.
    // Each term gives two cells and one coefficient, so 3 terms make 6 cells and 3 coefficients.
    for (std::size_t k = c.begin; k < c.end; ++k) {
      ch.cells.push_back(cc.terms[k].u);
      ch.cells.push_back(cc.terms[k].v);
      ch.coefficients.push_back(cc.terms[k].coef);
    }
    r.cycles[1].push_back(std::move(ch));
  }
}

// The cycles (--cycles) in Result::ripsCycles: the path lists each simplex's
// vertices increasing and the simplices increasing, as its files do.
void addCycles(const Diagram<double>& d, Result& r) {
  r.ripsCycles.resize(d.cycles.size());
  for (std::size_t k = 0; k < d.cycles.size(); ++k)
    for (const auto& c : d.cycles[k]) {
      Chain ch;
      ch.interval = c.interval;
      ch.width = k + 1;
      ch.cells.assign(c.cells.begin(), c.cells.end());
      // No coefficients means that each is 1. The count is that of simplices, not of vertices: for
      // k = 1, 6 cells are 3 edges and get 3 ones.
      if (c.coefs.empty())
        ch.coefficients.assign(c.cells.size() / (k + 1), 1);
      else
        ch.coefficients.assign(c.coefs.begin(), c.coefs.end());
      r.ripsCycles[k].push_back(std::move(ch));
    }
}

// The number of cycles to compute: 0 for none, SIZE_MAX for no limit. mostPersistent has an effect
// here only when ripsCycles is set.
std::size_t cyclesAsked(const Options& o) {
  if (!o.ripsCycles) return 0;
  return o.mostPersistent > 0 ? o.mostPersistent : SIZE_MAX;
}

// compute(progress, located, cocycles, cycles): the diagram of the input.
template <class Compute>
Result persistenceWith(const Options& o, Compute compute) {
  detail::Progress progress(o);
  // A flag that is already set stops the call before any computing, without waiting for the first
  // progress line.
  progress.check();
  FlagCocycles<double> cc;
  // The null pointer tells the computation that no co-cycles are wanted; cc then stays empty and
  // is not read below.
  const Diagram<double> d = compute(progress, o.locations, o.cycles ? &cc : nullptr, cyclesAsked(o));
  Result r = detail::resultOf(d, o.betti);
  if (o.locations) addVertexLocations(d, r);
  if (o.cycles) addCocycles(cc, r);
  if (o.ripsCycles) addCycles(d, r);
  return r;
}

// Takes the edges over, to free them once the neighbour lists hold them.
Result persistence(FlagInput<double>&& f, const Options& o) {
  // The Betti table is built from the diagram's births, so asking for it asks for the full list of
  // births too.
  f.everyBirth = o.births || o.betti;
  // f is captured by reference and moved from inside, which holds because persistenceWith calls
  // compute once.
  return persistenceWith(o, [&f](std::ostream& progress, bool located, FlagCocycles<double>* cc, std::size_t cycles) {
    return flagPersistence(std::move(f), progress, located, cc, cycles);
  });
}

// The same path for an input that comes with its graph. Both are passed on together and live until
// the computation returns.
Result persistence(RipsGraph&& g, const Options& o) {
  g.input.everyBirth = o.births || o.betti;
  return persistenceWith(o, [&g](std::ostream& progress, bool located, FlagCocycles<double>* cc, std::size_t cycles) {
    return flagGraphPersistence(g.input, g.graph, progress, located, cc, cycles);
  });
}

}  // namespace

Result rips(const ArrayRef& a, const Options& o) {
  return detail::guarded(o, [&] {
    const RipsOptions r = ripsOptions(o);
    check2d(a, "points");
    const std::size_t n = static_cast<std::size_t>(a.shape[0]), d = static_cast<std::size_t>(a.shape[1]);
    const double* x = static_cast<const double*>(a.data);
    std::vector<double> rows;
    // With a single point or a single coordinate both orders lay the values out alike, so no copy
    // is made. Otherwise, for n = 3 and d = 2, coordinate 1 of point 1 moves from x[4] to rows[3].
    if (a.fortranOrder && n > 1 && d > 1) {  // coordinates point after point, as the distances want them
      rows.resize(n * d);
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = 0; k < d; ++k) rows[i * d + k] = x[k * n + i];
      x = rows.data();
    }
    // x is in point order by now, so i / d names the point: with d = 2, value 3 belongs to point
    // 1.
    for (std::size_t i = 0; i < n * d; ++i)
      if (!std::isfinite(x[i])) throw InputError("point " + std::to_string(i / d) + ": a coordinate is not a finite number");
    RipsGraph g = ripsGraphFromPoints(x, n, d, r);
    // Assigning an empty vector gives the copy's memory back before the costly part, which clear()
    // would not do. x may point into rows, so it must not be read from here on.
    rows = std::vector<double>();
    return persistence(std::move(g), o);
  });
}

Result ripsFromDistances(const ArrayRef& a, const Options& o) {
  return detail::guarded(o, [&] {
    const RipsOptions r = ripsOptions(o);
    check2d(a, "a distance matrix");
    const std::size_t n = static_cast<std::size_t>(a.shape[0]);
    if (static_cast<std::size_t>(a.shape[1]) != n)
      throw InputError(std::to_string(n) + " rows of " + std::to_string(a.shape[1]) +
                       " entries: the matrix is not square");
    const double* m = static_cast<const double*>(a.data);  // symmetric: either order reads the same
    for (std::size_t i = 0; i < n; ++i) {
      // NaN is refused here as well, since it compares unequal to 0.
      if (m[i * n + i] != 0) throw InputError(entry(i, i) + " is on the diagonal and not 0");
      // Checking the entries below the diagonal is enough: a negative or NaN entry above it
      // differs from its checked partner and fails the symmetry test.
      for (std::size_t j = 0; j < i; ++j) {
        checkDistance(m[i * n + j], i, j);
        if (m[i * n + j] != m[j * n + i])
          throw InputError(entry(i, j) + " differs from " + entry(j, i) + ": the matrix is not symmetric");
      }
    }
    formats::checkPointCount(n);
    // The distances are read through the lambda from the caller's own array, without a copy of the
    // matrix, so i * n + j must stay in step with the checks above.
    return persistence(
        formats::ripsGraphFromDistances(n, r, [m, n](std::uint64_t i, std::uint64_t j) { return m[i * n + j]; }), o);
  });
}

Result ripsFromDistances(const SparseDistances& s, const Options& o) {
  return detail::guarded(o, [&] {
    const RipsOptions r = ripsOptions(o);
    if (s.points <= 0) throw InputError("no points");
    if (s.rows.size() != s.values.size() || s.cols.size() != s.values.size())
      throw InputError("a sparse matrix needs as many rows and columns as values");
    formats::checkPointCount(static_cast<std::uint64_t>(s.points));
    const std::size_t n = static_cast<std::size_t>(s.points);
    FlagInput<double> f;
    f.vertexBirth.assign(n, 0.0);
    // Classes of dimension dim die by simplices one dimension higher: for dim 1, triangles, so the
    // limit is 2. Classes that never die at that top dimension come from stopping there, and are
    // dropped.
    f.maxDim = r.dim + 1;
    f.dropTopEssential = true;
    struct Entry {
      std::uint32_t u, v;
      double d;
    };
    std::uint64_t bytes = 0;
    // The factor 2 leaves room for es and the edge list, which are held together while the second
    // loop runs. An Entry is 16 bytes, so 1000 values ask for 32000. A product that overflows is
    // refused like one over the budget, and guarded turns either into OutOfMemory.
    if (!mulFits(s.values.size(), 2 * sizeof(Entry), bytes) || bytes > memoryBudgetBytes())
      throw MemoryBudgetExceeded(n + s.values.size());
    std::vector<Entry> es;
    es.reserve(s.values.size());
    for (std::size_t k = 0; k < s.values.size(); ++k) {
      const std::int64_t i = s.rows[k], j = s.cols[k];
      if (i < 0 || j < 0 || i >= s.points || j >= s.points)
        throw InputError(entry(static_cast<std::size_t>(i), static_cast<std::size_t>(j)) + " lies outside the " +
                         std::to_string(n) + " points");
      const double v = s.values[k] + 0.0;  // -0 is 0
      // A diagonal entry sets the point's birth and may be negative. A point without one keeps 0,
      // and if it is given twice the later value stands.
      if (i == j) {
        if (!std::isfinite(v)) throw InputError(entry(i, j) + ", a point's birth, is not a finite number");
        f.vertexBirth[static_cast<std::size_t>(i)] = v;
        continue;
      }
      checkDistance(v, static_cast<std::size_t>(i), static_cast<std::size_t>(j));
      if (!(v <= r.threshold)) continue;  // also +inf: no edge
      // Ordering the ends makes (i, j) and (j, i) the same edge, so the caller may give one
      // triangle of the matrix or both.
      es.push_back({static_cast<std::uint32_t>(std::min(i, j)), static_cast<std::uint32_t>(std::max(i, j)), v});
    }
    std::sort(es.begin(), es.end(), [](const Entry& a, const Entry& b) { return std::tie(a.u, a.v, a.d) < std::tie(b.u, b.v, b.d); });
    f.edges.reserve(es.size());
    // Births are applied only in this second pass, because a diagonal entry may come after the
    // edges of its point. The sort has put equal pairs side by side with the least distance first:
    // of (2, 5) at 0.7 and (5, 2) at 0.4, the edge 2-5 is kept with 0.4.
    for (std::size_t k = 0; k < es.size(); ++k) {
      if (k > 0 && es[k].u == es[k - 1].u && es[k].v == es[k - 1].v) continue;  // the least counts
      // an edge is born no earlier than either end
      const double b = std::max({es[k].d, f.vertexBirth[es[k].u], f.vertexBirth[es[k].v]});
      f.edges.push_back({es[k].u, es[k].v, b});
    }
    // The work list is freed before the persistence run, so that the two do not add up in memory.
    es = std::vector<Entry>();
    return persistence(std::move(f), o);
  });
}

}  // namespace api
}  // namespace morsehom
