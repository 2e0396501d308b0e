// The explicit store for cells of int coefficients and int births.
#include "morse/store_instance.h"

namespace morsehom {

MORSEHOM_STORE_INSTANCE(int, int)

}  // namespace morsehom
