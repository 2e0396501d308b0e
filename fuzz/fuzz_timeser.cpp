// Fuzz target: the timeser readers, engine and persistence, in-process.
#define MORSEHOM_FUZZ_FAMILY "timeser"
#include "fuzz/fuzz_target.h"
