// The flag path for the birth types the readers give, compiled here once
// instead of in every file that runs it.
#include "rips/flag_persistence.h"

namespace morsehom {
namespace flagdetail {

template Diagram<int> flagPersistenceOf<int>(const FlagInput<int>&, NeighbourLists<int>&, std::ostream&, bool,
                                             FlagCocycles<int>*, std::size_t);
template Diagram<double> flagPersistenceOf<double>(const FlagInput<double>&, NeighbourLists<double>&, std::ostream&,
                                                   bool, FlagCocycles<double>*, std::size_t);

}  // namespace flagdetail
}  // namespace morsehom
