// The grid views of signed integer arrays wider than a byte.
#include "api/grid_views.h"

namespace morsehom {
namespace api {

MORSEHOM_API_GRID_OF(, std::int16_t)
MORSEHOM_API_GRID_OF(, std::int32_t)
MORSEHOM_API_GRID_OF(, std::int64_t)

}  // namespace api
}  // namespace morsehom
