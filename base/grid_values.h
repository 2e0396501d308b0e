#pragma once
// A dense grid of values as a reader hands it to the grid fast path: a value
// per top cube (the default), or per vertex, first axis fastest. `Values` is
// anything with size() and operator[] giving a BT: a borrowed array serves
// as well as the readers' vector, so a caller's array is never copied.
#include <cstdint>
#include <vector>

namespace morsehom {

template <class BT, class Values = std::vector<BT>>
struct GridValues {
  // Top cubes per axis (on vertices: vertices per axis).
  std::vector<long> extents;
  Values values;
  // Empty: everything present; otherwise 0 marks an absent cube or vertex
  // (a cell with an absent vertex is absent too).
  std::vector<std::uint8_t> present;
  // Values on vertices: a cell is born with the latest of its vertices.
  // Otherwise values on top cubes: a face is born with the earliest of them.
  bool onVertices = false;
};

}  // namespace morsehom
