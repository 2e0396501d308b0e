// The flat store's path for the birth types the readers give, compiled here
// once instead of in every file that runs it.
#include "simplicial/flat_persistence.h"

namespace morsehom {

template FlatSimplices<int> buildFlatSimplices<int>(const TopSimplices<int>&);
template FlatSimplices<double> buildFlatSimplices<double>(const TopSimplices<double>&);
template OwnedGradient ownedGradient<int>(const FlatSimplices<int>&);
template OwnedGradient ownedGradient<double>(const FlatSimplices<double>&);
template Diagram<int> flatDiagram<int>(const FlatSimplices<int>&, OwnedGradient&, bool, CycleSources*);
template Diagram<double> flatDiagram<double>(const FlatSimplices<double>&, OwnedGradient&, bool, CycleSources*);

}  // namespace morsehom
