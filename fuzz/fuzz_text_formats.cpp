// Fuzz target: the points, lower-distance and distance readers, engine and persistence, in-process.
#define MORSEHOM_FUZZ_FAMILY "text_formats"
#include "fuzz/fuzz_target.h"
