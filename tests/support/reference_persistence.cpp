// The reference reductions, compiled once for every test.
#include "support/reference_persistence.h"

namespace reftest {

REFTEST_REFERENCE_INSTANCE(, int)
REFTEST_REFERENCE_INSTANCE(, long)
REFTEST_REFERENCE_INSTANCE(, double)

}  // namespace reftest
