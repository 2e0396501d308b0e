// The grid views of unsigned integer arrays wider than a byte.
#include "api/grid_views.h"

namespace morsehom {
namespace api {

MORSEHOM_API_GRID_OF(, std::uint16_t)
MORSEHOM_API_GRID_OF(, std::uint32_t)
MORSEHOM_API_GRID_OF(, std::uint64_t)

}  // namespace api
}  // namespace morsehom
