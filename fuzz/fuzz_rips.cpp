// Fuzz target: the rips readers, engine and persistence, in-process.
#define MORSEHOM_FUZZ_FAMILY "rips"
#include "fuzz/fuzz_target.h"
