// The pipeline for stores of MComplex<int, double>, compiled once for every test.
#include "support/pipeline.h"

namespace reftest {

REFTEST_PIPELINE_INSTANCE(, int, double)

}  // namespace reftest
