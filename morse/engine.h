#pragma once
// Everything the discrete-Morse engine offers.
#include "morse/ace_search.h"
#include "morse/direction.h"
#include "morse/engine_drivers.h"
#include "morse/morse_complex.h"
#include "morse/sweep.h"
