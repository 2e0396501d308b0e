// The flat store's path for whole-number births, compiled here once instead
// of in every file that runs it.
#include "simplicial/flat_persistence.h"

namespace morsehom {

template FlatSimplices<int> buildFlatSimplices<int>(const TopSimplices<int>&);
template OwnedGradient ownedGradient<int>(const FlatSimplices<int>&);
template Diagram<int> flatDiagram<int>(const FlatSimplices<int>&, OwnedGradient&, bool, CycleSources*);

}  // namespace morsehom
