// The grid views of 8- and 16-bit unsigned integer arrays.
#include "api/grid_views.h"

namespace morsehom {
namespace api {

MORSEHOM_API_GRID_OF(, std::uint8_t)
MORSEHOM_API_GRID_OF(, std::uint16_t)

}  // namespace api
}  // namespace morsehom
