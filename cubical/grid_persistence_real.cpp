// The grid fast path for real births (images, arrays, the library), compiled
// here once instead of in every file that runs it.
#include "cubical/grid_persistence.h"

namespace morsehom {

namespace grid_detail {
template void persistenceOfRanks<double>(Diagram<double>&, const GridLattice&, const std::vector<std::uint32_t>&,
                                         const std::vector<long>&, bool, std::ostream&, long, bool, std::size_t);
}  // namespace grid_detail

template Diagram<double> gridPersistence<double, std::vector<double>>(const GridValues<double>&, std::ostream&, long,
                                                                     bool, std::size_t);
template Diagram<double> gridsPersistence<double>(std::vector<GridValues<double>>&, std::ostream&, long, bool,
                                                  const std::vector<std::vector<long>>&, std::size_t);

}  // namespace morsehom
