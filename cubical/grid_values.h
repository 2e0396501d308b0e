#pragma once
// GridValues lives below the readers and the fast paths.
#include "base/grid_values.h"
