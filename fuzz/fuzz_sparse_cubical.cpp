// Fuzz target: the sparse_cubical readers, engine and persistence, in-process.
#define MORSEHOM_FUZZ_FAMILY "sparse_cubical"
#include "fuzz/fuzz_target.h"
