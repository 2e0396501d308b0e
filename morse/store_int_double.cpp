// The explicit store for cells of int coefficients and double births.
#include "morse/store_instance.h"

namespace morsehom {

MORSEHOM_STORE_INSTANCE(int, double)

}  // namespace morsehom
