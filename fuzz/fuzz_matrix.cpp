// Fuzz target: the matrix readers, engine and persistence, in-process.
#define MORSEHOM_FUZZ_FAMILY "matrix"
#include "fuzz/fuzz_target.h"
