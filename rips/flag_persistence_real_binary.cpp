// The flag path's reduction over Z/2 for real births, compiled here once:
// the four instances build in parallel.
#include "rips/flag_persistence.h"

namespace morsehom {
namespace flagdetail {

template Diagram<double> flagPersistenceOver<double, FlagZ2>(const FlagInput<double>&, NeighbourLists<double>&,
                                                        std::ostream&, bool, FlagCocycles<double>*,
                                                        FlagCycleLog<double>*, FlagZ2);

}  // namespace flagdetail
}  // namespace morsehom
