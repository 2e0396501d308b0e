// The slab path for whole-number and real grids, compiled here once.
#include "cubical/slab_persistence.h"

namespace morsehom {

template class SlabMorseComplex<int>;
template class SlabMorseComplex<double>;

}  // namespace morsehom
