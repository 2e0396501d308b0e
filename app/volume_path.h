#pragma once
// The slab path for a binary volume whose slabs come in order of their
// values (see cubical/volume_slabs.h): the file is read twice, a window of
// slabs at a time, and never held whole.
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "cubical/slab_persistence.h"
#include "cubical/volume_slabs.h"

namespace morsehom {

// True with the diagram when the volume at the stream's position (a file
// that can seek) is slab-ordered; otherwise false with the stream back at
// its position, for the grid path. `claim` and `what` as for readGridValues;
// `slabsPerWindow` 0 for the slab path's own choice; `located` as for the
// grid path (the slabs lie in the file's order, so the same cells).
inline bool slabVolumeDiagram(std::istream& in, const formats::NpyHeader& h, const std::string& claim,
                              const std::string& what, Diagram<double>& d, std::ostream& progress,
                              long slabsPerWindow = 0, bool located = false) {
  using namespace formats;
  const std::istream::pos_type start = in.tellg();
  if (start == std::istream::pos_type(-1) || bytesLeft(in) < 0) {
    in.clear();
    return false;
  }
  const std::vector<long> ext = gridExtents(h);
  std::uint64_t count = 1;
  for (long e : ext)
    if (!mulFits(count, static_cast<std::uint64_t>(e), count)) return false;
  if (!dataFits(in, count, static_cast<std::uint64_t>(h.size), claim + " " + std::to_string(count) + " values"))
    throw FormatError("bytes after the last value of the " + what);
  std::vector<double> births;
  const bool ordered = slabOrderedValues(in, h, births);
  in.clear();
  in.seekg(start);
  if (!ordered) return false;
  const std::uint64_t perSlab = count / static_cast<std::uint64_t>(ext.back());
  SlabMorseComplex<double> mc(ext, births,
                              slabsPerWindow > 0 ? slabsPerWindow : SlabMorseComplex<double>::defaultSlabsPerWindow(ext),
                              located);
  mc.read([&](long, long slabs, std::uint32_t* ranks) { readSlabRanks(in, h, perSlab, slabs, births, ranks); });
  progress << "\nRead " << count << " values from Input File, a window of slabs at a time";
  d = mc.persistence(progress);
  return true;
}

}  // namespace morsehom
