// The grid views of 16- and 32-bit signed integer arrays.
#include "api/grid_views.h"

namespace morsehom {
namespace api {

MORSEHOM_API_GRID_OF(, std::int16_t)
MORSEHOM_API_GRID_OF(, std::int32_t)

}  // namespace api
}  // namespace morsehom
