// The pipeline for stores of MComplex<int, int>, compiled once for every test.
#include "support/pipeline.h"

namespace reftest {

REFTEST_PIPELINE_INSTANCE(, int, int)

}  // namespace reftest
