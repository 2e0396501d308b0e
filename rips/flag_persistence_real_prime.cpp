// The flag path's reduction over Z/p for real births, compiled here once:
// the four instances build in parallel.
#include "rips/flag_persistence.h"

namespace morsehom {
namespace flagdetail {

template Diagram<double> flagPersistenceOver<double, FlagZp>(const FlagInput<double>&, NeighbourLists<double>&,
                                                        std::ostream&, bool, FlagCocycles<double>*,
                                                        FlagCycleLog<double>*, FlagZp);

}  // namespace flagdetail
}  // namespace morsehom
