// The pipeline for stores of MComplex<long, long>, compiled once for every test.
#include "support/pipeline.h"

namespace reftest {

REFTEST_PIPELINE_INSTANCE(, long, long)

}  // namespace reftest
