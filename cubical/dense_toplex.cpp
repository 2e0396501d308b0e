// The dense cubical toplex for the readers' types, compiled here once.
#include "cubical/dense_toplex.h"

namespace morsehom {

template class DenseCToplex<int, int>;

}  // namespace morsehom
