// Fuzz target: the dense_cubical readers, engine and persistence, in-process.
#define MORSEHOM_FUZZ_FAMILY "dense_cubical"
#include "fuzz/fuzz_target.h"
