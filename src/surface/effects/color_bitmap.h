// The colour-model drivers: brightness / saturation / hue, gamma,
// solarising, sepia, two-colour output and the histogram level stretch.
// Same frame as the filter drivers: 0, 1152 when the bitmap cannot be
// locked, 1000 when work memory runs out (pixels unchanged); 24-bit pixels
// pass unchanged with 0.
#pragma once

#include <cstdint>

struct vcBitMap;
struct vcBitMapLock;

// Factors (1.0 = unchanged; below 0 become 0).
int32_t ModulateBitMap(vcBitMap* bitmap, int32_t width, int32_t height, double brightness, double saturation,
                       double hue);
// Per-channel gammas (1.0 leaves a channel; below 0 become 0).
int32_t GammaBitMap(vcBitMap* bitmap, int32_t width, int32_t height, double red, double green, double blue);
int32_t SolarizeBitMap(vcBitMap* bitmap, int32_t width, int32_t height, int32_t threshold);
int32_t SepiaBitMap(vcBitMap* bitmap, int32_t width, int32_t height, int32_t threshold);
// dither 0: black and white by the grey threshold; else two colours by the
// quantiser with dithering, the darker one black and the other white.
int32_t MonochromeBitMap(vcBitMap* bitmap, int32_t width, int32_t height, int32_t dither);
// Level stretch with 2 % of the area below the black point and 99 % below
// the white point.
int32_t AutoStretchLevels(vcBitMap* bitmap, int32_t width, int32_t height, vcBitMapLock* lock);
int32_t StretchLevelsBitMap(vcBitMap* bitmap, int32_t width, int32_t height, int32_t blackCount,
                            int32_t whiteCount, vcBitMapLock* lock);
