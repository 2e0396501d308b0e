#pragma once
// FlagInput lives below the readers and the fast paths.
#include "base/flag_input.h"
