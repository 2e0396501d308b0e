// Fuzz target: the simplicial readers, engine and persistence, in-process.
#define MORSEHOM_FUZZ_FAMILY "simplicial"
#include "fuzz/fuzz_target.h"
