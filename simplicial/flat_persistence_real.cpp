// The flat store's path for real births, compiled here once instead of in
// every file that runs it.
#include "simplicial/flat_persistence.h"

namespace morsehom {

template FlatSimplices<double> buildFlatSimplices<double>(const TopSimplices<double>&);
template OwnedGradient ownedGradient<double>(const FlatSimplices<double>&);
template Diagram<double> flatDiagram<double>(const FlatSimplices<double>&, OwnedGradient&, bool, CycleSources*);

}  // namespace morsehom
