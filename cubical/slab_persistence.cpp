// The slab path's persistence for whole-number and real grids, compiled here once.
#include "cubical/slab_persistence.h"

namespace morsehom {

template Diagram<int> SlabMorseComplex<int>::persistence(std::ostream&);
template Diagram<double> SlabMorseComplex<double>::persistence(std::ostream&);

}  // namespace morsehom
