#pragma once
// The "raw" reader: a volume as bare values, of the shape, type and byte
// order the options give, the last axis of the shape fastest (the bytes
// NumPy's tofile writes). The file's size must be that of the values.
//
// Memory: 9 bytes per value (GridValues), read in blocks.
#include <istream>

#include "formats/npy.h"
#include "formats/raw_options.h"

namespace morsehom {

namespace formats {

inline NpyHeader rawHeader(const RawOptions& raw) {
  NpyHeader h;
  h.kind = raw.kind;
  h.size = raw.size;
  h.bigEndian = raw.bigEndian && raw.size > 1;
  h.shape = raw.shape;
  return h;
}

}  // namespace formats

inline GridValues<double> readRawVolume(std::istream& in, const RawOptions& raw, const GridOptions& opt) {
  return formats::readGridValues(in, formats::rawHeader(raw), opt, "--shape and --dtype announce", "volume");
}

}  // namespace morsehom
