// The grid views of floating-point arrays.
#include "api/grid_views.h"

namespace morsehom {
namespace api {

MORSEHOM_API_GRID_OF(, float)
MORSEHOM_API_GRID_OF(, double)

}  // namespace api
}  // namespace morsehom
