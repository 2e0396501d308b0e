// A simplicial complex from simplices held by the caller, on the flat store:
// every face of a listed simplex, born with the least of the listed
// simplices it lies in, paired by the owned gradient before persistence, over
// any field. Locations and cycles name the vertices by the caller's ids.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "api/common.h"
#include "simplicial/flat_cycles.h"
#include "simplicial/flat_persistence.h"
#include "simplicial/flat_simplices.h"
#include "simplicial/flat_simplicial_reader.h"
#include "simplicial/owned_gradient.h"

namespace morsehom {
namespace api {

namespace {

// The caller's ids of the vertices the store numbers 0 .. n-1, and the store's
// number of each: in the order first listed, as a simplex file's points are
// numbered, so that ties are broken as the command line breaks them.
struct VertexIds {
  bool direct = false;                // ids index `dense` (they are below twice their count)
  std::vector<std::int64_t> sorted;   // otherwise the distinct ids, increasing
  std::vector<std::uint32_t> dense;   // the store's number of id i, or of sorted[i]
  std::vector<std::int64_t> names;    // the caller's id of store vertex v

  explicit VertexIds(const std::vector<std::int64_t>& listed) {
    std::int64_t top = 0;
    for (std::int64_t v : listed) {
      if (v < 0) throw InputError("vertex id " + std::to_string(v) + " is negative");
      top = std::max(top, v);
    }
    // The table is then no larger than the sorted copy, and no search is made.
    direct = static_cast<std::uint64_t>(top) < 2 * static_cast<std::uint64_t>(listed.size()) + 1024;
    constexpr std::uint32_t unset = std::numeric_limits<std::uint32_t>::max();
    if (direct) {
      dense.assign(static_cast<std::size_t>(top) + 1, unset);
    } else {
      sorted = listed;
      std::sort(sorted.begin(), sorted.end());
      sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
      sorted.shrink_to_fit();  // held while the top simplices are listed
      dense.assign(sorted.size(), unset);
    }
    for (std::int64_t v : listed) {
      std::uint32_t& d = dense[place(v)];
      if (d != unset) continue;
      if (names.size() + 1 >= unset) throw OutOfMemory(names.size());
      d = static_cast<std::uint32_t>(names.size());
      names.push_back(v);
    }
  }
  std::size_t place(std::int64_t v) const {
    if (direct) return static_cast<std::size_t>(v);
    return static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin());
  }
  std::uint32_t of(std::int64_t v) const { return dense[place(v)]; }
};

// A simplex by the caller's ids, increasing; -1 stays -1 (a class that never dies).
void named(const std::vector<std::int64_t>& names, const std::uint64_t* v, std::size_t n, std::int64_t* out) {
  for (std::size_t i = 0; i < n; ++i)
    out[i] = v[i] == Diagram<double>::kNoSlot ? -1 : names[static_cast<std::size_t>(v[i])];
  std::sort(out, out + n);
}

// Per dimension k, per interval, the k + 1 vertices of the birth simplex,
// then the k + 2 of the death one, by the caller's ids.
template <class BT>
void addLocations(const Diagram<BT>& d, const std::vector<std::int64_t>& names, Result& r) {
  r.vertexLocations.resize(d.at.size());
  for (std::size_t k = 0; k < d.at.size(); ++k) {
    const std::size_t stride = d.locationStride(k);
    auto& rows = r.vertexLocations[k];
    rows.reserve(d.at[k].size() / stride);
    for (std::size_t at = 0; at + stride <= d.at[k].size(); at += stride) {
      std::vector<std::int64_t> v(stride);
      named(names, d.at[k].data() + at, k + 1, v.data());
      named(names, d.at[k].data() + at + k + 1, k + 2, v.data() + k + 1);
      rows.push_back(std::move(v));
    }
  }
}

// The cycles as chains of simplices by the caller's ids: each simplex's
// vertices increasing, the simplices in increasing order (as the command
// line writes a labelled complex's). Over Z/p a coefficient is for the
// vertices in the store's order: negated where sorting the ids is odd.
template <class BT>
void addCycles(const Diagram<BT>& d, const std::vector<std::int64_t>& names, Result& r) {
  r.cycles.resize(d.cycles.size());
  const std::int64_t p = d.cycleModulus;
  for (std::size_t k = 0; k < d.cycles.size(); ++k) {
    const std::size_t n = k + 1;
    for (const auto& c : d.cycles[k]) {
      const std::size_t count = c.cells.size() / n;
      std::vector<std::int64_t> cells(c.cells.size()), coefs(count, 1);  // over Z/2 each is 1
      for (std::size_t i = 0; i < count; ++i) {
        std::int64_t* x = cells.data() + i * n;
        bool odd = false;
        for (std::size_t a = 0; a < n; ++a) {
          x[a] = names[static_cast<std::size_t>(c.cells[i * n + a])];
          for (std::size_t b = 0; b < a; ++b) odd = odd != (x[a] < x[b]);
        }
        std::sort(x, x + n);
        if (!c.coefs.empty()) coefs[i] = odd ? p - c.coefs[i] : c.coefs[i];
      }
      std::vector<std::size_t> order(count);
      for (std::size_t i = 0; i < count; ++i) order[i] = i;
      const auto row = [&](std::size_t i) { return cells.begin() + static_cast<std::ptrdiff_t>(i * n); };
      std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::lexicographical_compare(row(a), row(a) + static_cast<std::ptrdiff_t>(n), row(b),
                                            row(b) + static_cast<std::ptrdiff_t>(n));
      });
      Chain ch;
      ch.interval = c.interval;
      ch.width = n;
      ch.cells.reserve(cells.size());
      ch.coefficients.reserve(count);
      for (std::size_t i : order) {
        ch.cells.insert(ch.cells.end(), row(i), row(i) + static_cast<std::ptrdiff_t>(n));
        ch.coefficients.push_back(coefs[i]);
      }
      r.cycles[k].push_back(std::move(ch));
    }
  }
}

// The distinct finite births, increasing.
std::vector<double> distinctBirths(const std::vector<double>& births) {
  std::vector<double> v;
  v.reserve(births.size());
  for (double b : births)
    if (std::isfinite(b)) v.push_back(b + 0.0);  // -0 is 0
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  v.shrink_to_fit();
  return v;
}

// The complex on the flat store with births of type BT: their ranks among
// `*values` (int: 4 bytes a cell where a double takes 8; the flat path only
// compares births), or without values the births themselves.
template <class BT>
Result persistenceOf(const SimplexList& s, SimplexList* owned, const Options& o, const std::vector<double>* values) {
  const std::size_t count = s.births.size();
  const bool located = o.locations, cycled = o.cycles;
  TopSimplices<BT> tops;
  std::vector<std::int64_t> names;  // kept only where the result names vertices
  {
    VertexIds ids(s.vertices);
    tops.numVerts = static_cast<std::uint32_t>(ids.names.size());
    std::vector<std::uint32_t> row;
    for (std::size_t k = 0; k < count; ++k) {
      if (s.starts[k + 1] <= s.starts[k])
        throw InputError("simplex " + std::to_string(k) + " has no vertices");
      const double b = s.births[k] + 0.0;
      if (!std::isfinite(b)) throw InputError("simplex " + std::to_string(k) + ": its birth is not a finite number");
      row.clear();
      for (std::size_t i = s.starts[k]; i < s.starts[k + 1]; ++i) row.push_back(ids.of(s.vertices[i]));
      sortRecord(row);
      if (values == nullptr)
        tops.add(row.data(), row.size(), static_cast<BT>(b));
      else
        tops.add(row.data(), row.size(), static_cast<BT>(std::lower_bound(values->begin(), values->end(), b) - values->begin()));
    }
    if (located || cycled) names = std::move(ids.names);
  }
  if (owned != nullptr) *owned = SimplexList();
  tops.merge();
  // H0 .. H(maxDim) need the simplices of dimension maxDim + 1 at most.
  const std::uint64_t maxVerts = o.maxDim >= 0 ? static_cast<std::uint64_t>(o.maxDim) + 2 : UINT64_MAX;
  planFlatCells(tops, maxVerts);
  if (maxVerts < tops.rows.size()) tops.capAt(static_cast<std::size_t>(maxVerts));
  detail::Progress progress(o);
  FlatSimplices<BT> store = buildFlatSimplices(tops);
  tops = TopSimplices<BT>();
  store.lowerBirthsFromTops();
  progress << "\nBuilt the flat simplicial store. Complex stored with " << store.totalCells() << " cells!";
  // Over any field, as the command line's flat path.
  OwnedGradient g = ownedGradient(store);
  progress << "\nMorse gradient: " << g.critical << " critical cells";
  progress << "\nComputing Persistence Intervals!";
  Diagram<BT> d;
  if (cycled) {
    CycleSources sources;
    d = flatDiagram(store, g, located, &sources);
    findFlatCycles(d, sources, o.mostPersistent > 0 ? o.mostPersistent : SIZE_MAX, store, g);
  } else {
    d = flatDiagram(store, g, located);
  }
  // The top dimension of a cut complex holds only classes that would have
  // died one dimension up (as on the flag path).
  const bool cut = maxVerts != UINT64_MAX && d.topDim == o.maxDim + 1;
  if (cut) {
    d.intervals.back().clear();
    if (located) d.at.back().clear();
    if (cycled) d.cycles.back().clear();
  }
  Result r = detail::resultOf(d, o.betti);
  if (values != nullptr) {  // ranks back to the births they stand for
    const auto value = [&](double rank) { return (*values)[static_cast<std::size_t>(rank)]; };
    for (auto& dim : r.intervals)
      for (Interval& iv : dim) {
        iv.birth = value(iv.birth);
        if (!std::isinf(iv.death)) iv.death = value(iv.death);
      }
    for (double& b : r.births) b = value(b);
  }
  if (located) addLocations(d, names, r);
  if (cycled) addCycles(d, names, r);
  return r;
}

// `owned`: the caller's lists, to free once the top simplices hold them.
Result simplicialOf(const SimplexList& s, SimplexList* owned, const Options& o) {
  return detail::guarded(o, [&] {
    detail::refuseUnsupported(o, detail::Entry::Simplices);
    if (o.threshold != Options::kNone) throw InputError("this version of morsehom does not cut simplices at a threshold yet");
    const std::size_t count = s.births.size();
    if (s.starts.size() != count + 1 || s.starts[0] != 0 || s.starts[count] != s.vertices.size())
      throw InputError("simplices and births do not match: " + std::to_string(count) + " births");
    if (count == 0) throw InputError("no simplices");
    // The K longest cycles are chosen by the lengths of the intervals: there
    // the store keeps the births themselves.
    if (o.cycles && o.mostPersistent > 0) return persistenceOf<double>(s, owned, o, nullptr);
    const std::vector<double> values = distinctBirths(s.births);
    if (values.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max())) throw OutOfMemory(count);
    return persistenceOf<int>(s, owned, o, &values);
  });
}

}  // namespace

Result simplicial(const SimplexList& s, const Options& o) { return simplicialOf(s, nullptr, o); }

Result simplicial(SimplexList&& s, const Options& o) { return simplicialOf(s, &s, o); }

}  // namespace api
}  // namespace morsehom
