// The low-pass filter on the summed voices of the module player.
#pragma once

#include <cstdint>

// Each of the n summed samples of both sides is shifted down by 7, run
// through two first-order sections in single precision,
//   y1 = a (x + x') + b y1',  y2 = a (y1 + y1') + b y2'
// (primes: the values of the sample before, which each side's state holds
// as x', y1', y2' and gets back for the next run), and clamped to 16 bits,
// in place.
void FilterModuleSamples(float a, float b, float leftState[3], float rightState[3], int32_t* left, int32_t* right,
                         uint32_t n);
