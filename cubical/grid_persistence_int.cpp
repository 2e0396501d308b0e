// The grid fast path for whole-number births (the cubical readers), compiled
// here once instead of in every file that runs it.
#include "cubical/grid_persistence.h"

namespace morsehom {

namespace grid_detail {
template void persistenceOfRanks<int>(Diagram<int>&, const GridLattice&, const std::vector<std::uint32_t>&,
                                      const std::vector<long>&, bool, std::ostream&, long, bool, std::size_t);
}  // namespace grid_detail

template Diagram<int> gridPersistence<int, std::vector<int>>(const GridValues<int>&, std::ostream&, long, bool,
                                                            std::size_t);
template Diagram<int> gridsPersistence<int>(std::vector<GridValues<int>>&, std::ostream&, long, bool,
                                            const std::vector<std::vector<long>>&, std::size_t);

}  // namespace morsehom
