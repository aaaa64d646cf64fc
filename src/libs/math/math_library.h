// The math library: libm functions, rounding, 32-bit bit operations, casts
// and random numbers, and the constant PI.
#pragma once

#include "core/errors/error_codes.h"

struct vcState;

// Registers the commands and PI, then seeds drand48 and rand with the time
// in seconds (transition effects and Rnd draw from them).
vcErrorCode OpenMathLibrary(vcState* L);
