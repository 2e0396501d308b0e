#pragma once
// What a grid read whole onto the grid fast path costs at its peak, known
// from its extents before a value is read. The runs that need every cell at
// once (representative cycles: a cycle may span a whole film) read films,
// slab-ordered volumes and scattered sparse cubes whole, which the window
// and cluster paths never do; this says beforehand whether that fits.
#include <cstdint>
#include <string>
#include <vector>

#include "base/memory_budget.h"
#include "cubical/grid_lattice.h"

namespace morsehom {

// Bytes for a grid of `extents` (values per axis: on top cubes, or on
// vertices), `valueBytes` a value as the reader holds it: the values and
// their presence, then the grid path's ranks and their sort, gradient,
// vertex roots and cube targets, and the cycles' flood marks. UINT64_MAX
// when it leaves 64 bits.
inline std::uint64_t wholeGridBytes(const std::vector<long>& extents, bool onVertices, std::uint64_t valueBytes) {
  std::uint64_t slots = 1;
  std::vector<long> cubes;
  for (long e : extents) {
    if (e <= 0) return 0;  // no value: nothing is planned
    if (!mulFits(slots, static_cast<std::uint64_t>(e), slots)) return UINT64_MAX;
    if (!onVertices)
      cubes.push_back(e);
    else if (e > 1)
      cubes.push_back(e - 1);
  }
  GridLattice g;
  if (cubes.size() > static_cast<std::size_t>(kGridMaxAxes) || !g.init(cubes)) return UINT64_MAX;
  std::uint64_t total = 0;
  const auto add = [&total](std::uint64_t count, std::uint64_t each) {
    std::uint64_t b;
    return mulFits(count, each, b) && addFits(total, b, total);
  };
  const bool fits = add(slots, 2 * valueBytes + 5) && add(g.cells, 2) && add(g.vertexCount, 4) &&
                    add(g.cubeCount, 16);
  return fits ? total : UINT64_MAX;
}

// Why a grid of `need` bytes is not read whole: "reads WHAT whole onto the
// grid path (about N MiB): more than the memory budget of M MiB".
inline std::string wholeGridTooLarge(const std::string& what, std::uint64_t need, std::uint64_t budget) {
  const auto mib = [](std::uint64_t b) { return std::to_string(b / (1u << 20) + (b % (1u << 20) != 0)) + " MiB"; };
  return "reads " + what + " whole onto the grid path (about " +
         (need == UINT64_MAX ? std::string("2^64 bytes or more") : mib(need)) + "): more than the memory budget of " +
         mib(budget);
}

}  // namespace morsehom
