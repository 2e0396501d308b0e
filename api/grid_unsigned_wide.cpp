// The grid views of 32- and 64-bit unsigned integer arrays.
#include "api/grid_views.h"

namespace morsehom {
namespace api {

MORSEHOM_API_GRID_OF(, std::uint32_t)
MORSEHOM_API_GRID_OF(, std::uint64_t)

}  // namespace api
}  // namespace morsehom
