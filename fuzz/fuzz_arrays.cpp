// Fuzz target: the npy and image (PNG, PGM) readers, engine and persistence, in-process.
#define MORSEHOM_FUZZ_FAMILY "arrays"
#include "fuzz/fuzz_target.h"
