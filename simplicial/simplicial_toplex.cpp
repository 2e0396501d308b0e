// The simplicial toplex for the readers' types (Ricci's births are real),
// compiled here once.
#include "simplicial/ricci.h"  // makeRicci
#include "simplicial/simplicial_toplex.h"

namespace morsehom {

template class SToplex<int, double, int>;
template class SToplex<int, long, double>;

}  // namespace morsehom
