// The flag path's reduction over Z/p for whole-number births, compiled here once:
// the four instances build in parallel.
#include "rips/flag_persistence.h"

namespace morsehom {
namespace flagdetail {

template Diagram<int> flagPersistenceOver<int, FlagZp>(const FlagInput<int>&, NeighbourLists<int>&,
                                                        std::ostream&, bool, FlagCocycles<int>*,
                                                        FlagCycleLog<int>*, FlagZp);

}  // namespace flagdetail
}  // namespace morsehom
