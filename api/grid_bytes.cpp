// The grid views of bool and signed byte arrays.
#include "api/grid_views.h"

namespace morsehom {
namespace api {

MORSEHOM_API_GRID_OF(, bool)
MORSEHOM_API_GRID_OF(, std::int8_t)

}  // namespace api
}  // namespace morsehom
