// A simplicial complex from simplices held by the caller, on the flat store:
// every face of a listed simplex, born with the least of the listed
// simplices it lies in, paired by the owned gradient before persistence.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "api/common.h"
#include "app/run.h"
#include "simplicial/flat_store.h"
#include "simplicial/flat_persistence.h"
#include "simplicial/flat_simplices.h"
#include "simplicial/flat_simplicial_reader.h"
#include "simplicial/owned_gradient.h"

namespace morsehom {
namespace api {

Result simplicial(const SimplexList& s, const Options& o) {
  return detail::guarded(o, [&] {
    detail::refuseUnsupported(o, detail::Entry::Simplices);
    if (o.threshold != Options::kNone) throw InputError("this version of morsehom does not cut simplices at a threshold yet");
    const std::size_t count = s.births.size();
    if (s.starts.size() != count + 1 || s.starts[0] != 0 || s.starts[count] != s.vertices.size())
      throw InputError("simplices and births do not match: " + std::to_string(count) + " births");
    if (count == 0) throw InputError("no simplices");
    // Vertex ids become dense, in their order (the flat store numbers them 0 .. n-1).
    std::vector<std::int64_t> ids(s.vertices);
    for (std::int64_t v : ids)
      if (v < 0) throw InputError("vertex id " + std::to_string(v) + " is negative");
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (ids.size() >= std::numeric_limits<std::uint32_t>::max()) throw OutOfMemory(ids.size());
    TopSimplices<double> tops;
    tops.numVerts = static_cast<std::uint32_t>(ids.size());
    std::vector<std::uint32_t> row;
    for (std::size_t k = 0; k < count; ++k) {
      if (s.starts[k + 1] <= s.starts[k])
        throw InputError("simplex " + std::to_string(k) + " has no vertices");
      const double b = s.births[k] + 0.0;
      if (!std::isfinite(b)) throw InputError("simplex " + std::to_string(k) + ": its birth is not a finite number");
      row.clear();
      for (std::size_t i = s.starts[k]; i < s.starts[k + 1]; ++i)
        row.push_back(static_cast<std::uint32_t>(std::lower_bound(ids.begin(), ids.end(), s.vertices[i]) - ids.begin()));
      sortRecord(row);
      tops.add(row.data(), row.size(), b);
    }
    ids = std::vector<std::int64_t>();
    tops.merge();
    // H0 .. H(maxDim) need the simplices of dimension maxDim + 1 at most.
    const std::uint64_t maxVerts = o.maxDim >= 0 ? static_cast<std::uint64_t>(o.maxDim) + 2 : UINT64_MAX;
    planFlatCells(tops, maxVerts);
    if (maxVerts < tops.rows.size()) tops.capAt(static_cast<std::size_t>(maxVerts));
    detail::Progress progress(o);
    FlatSimplices<double> store = buildFlatSimplices(tops);
    tops = TopSimplices<double>();
    store.lowerBirthsFromTops();
    progress << "\nBuilt the flat simplicial store. Complex stored with " << store.totalCells() << " cells!";
    Diagram<double> d;
    if (o.modulus > 2) {  // the owned gradient pairs over Z/2: other fields take the explicit store
      const detail::LentStreams lent(progress.rdbuf(), std::cerr.rdbuf());
      auto mc = std::make_unique<MComplex<int, double>>();
      buildStoreFromFlat(store, *mc);
      store = FlatSimplices<double>();
      d = explicitDiagram(mc, EngineChoice::Alternate, -1, std::cout);
    } else {
      OwnedGradient g = ownedGradient(store);
      progress << "\nMorse gradient: " << g.critical << " critical cells";
      progress << "\nComputing Persistence Intervals!";
      d = flatDiagram(store, g);
    }
    // The top dimension of a cut complex holds only classes that would have
    // died one dimension up (as on the flag path).
    const bool cut = maxVerts != UINT64_MAX && d.topDim == o.maxDim + 1;
    if (cut) d.intervals.back().clear();
    return detail::resultOf(d, o.betti);
  });
}

}  // namespace api
}  // namespace morsehom
