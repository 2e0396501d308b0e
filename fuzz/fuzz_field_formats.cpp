// Fuzz target: the sparse, DIPHA, binary, Perseus, TIFF, raw and OFF readers, engine and persistence, in-process.
#define MORSEHOM_FUZZ_FAMILY "field_formats"
#include "fuzz/fuzz_target.h"
