// The grid views of 64-bit signed integer arrays.
#include "api/grid_views.h"

namespace morsehom {
namespace api {

MORSEHOM_API_GRID_OF(, std::int64_t)

}  // namespace api
}  // namespace morsehom
