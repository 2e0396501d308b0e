#pragma once
// One step of a gradient path over Z/p on the flat store: a (k-1)-cell h met
// with coefficient l, paired upwards with the k-simplex `up`, is replaced by
// -l / <d up, h> times d up without h. With the (-1)^i incidences <d up, h>
// is its own inverse, so up takes `even` when h is facet `at` of up, and the
// other facets i of up take `even` (i even) or `odd` (i odd).
#include <cstddef>
#include <cstdint>

#include "base/modulus.h"
#include "simplicial/flat_simplices.h"
#include "simplicial/owned_gradient.h"

namespace morsehom {

struct SignedFlowStep {
  std::uint32_t up;
  const std::uint32_t* row;  // up's k + 1 facets
  std::size_t at;            // h's place among them
  std::uint32_t even, odd;
};

template <class BT>
inline SignedFlowStep signedFlowStep(const FlatSimplices<BT>& s, const OwnedGradient& g, std::size_t k,
                                     std::uint32_t h, std::uint32_t l, const PrimeField& f) {
  const std::size_t m = k + 1;
  SignedFlowStep step;
  step.up = g.partner[k - 1][h];
  step.row = s.levels[k].bd.data() + static_cast<std::size_t>(step.up) * m;
  step.at = 0;
  while (step.row[step.at] != h) ++step.at;
  step.even = step.at % 2 == 0 ? f.neg(l) : l;
  step.odd = f.neg(step.even);
  return step;
}

}  // namespace morsehom
