// The explicit store for cells of long coefficients and long births.
#include "morse/store_instance.h"

namespace morsehom {

MORSEHOM_STORE_INSTANCE(long, long)

}  // namespace morsehom
