#pragma once
// Everything the persistence stage offers.
#include "persistence/intervals.h"
#include "persistence/pcell.h"
#include "persistence/persistence_complex.h"
