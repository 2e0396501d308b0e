// The flag path's reduction over Z/2 for whole-number births, compiled here once:
// the four instances build in parallel.
#include "rips/flag_persistence.h"

namespace morsehom {
namespace flagdetail {

template Diagram<int> flagPersistenceOver<int, FlagZ2>(const FlagInput<int>&, NeighbourLists<int>&,
                                                        std::ostream&, bool, FlagCocycles<int>*,
                                                        FlagCycleLog<int>*, FlagZ2);

}  // namespace flagdetail
}  // namespace morsehom
