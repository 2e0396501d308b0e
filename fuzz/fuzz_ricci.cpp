// Fuzz target: the ricci readers, engine and persistence, in-process.
#define MORSEHOM_FUZZ_FAMILY "ricci"
#include "fuzz/fuzz_target.h"
