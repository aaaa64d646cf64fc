// The distortion driver behind BarrelDistortBrush, PolarDistortBrush,
// ArcDistortBrush and PerspectiveDistortBrush.
#pragma once

#include <cstdint>

struct vcBitMap;

// Renders the w x h source (mask and alpha may be null) through the method
// (DISTORT_*) into new bitmaps. The flag selects area resampling and, for a
// source with neither mask nor alpha channel, an alpha channel instead of a
// mask in the output; a source mask gives an output mask, a source alpha
// channel alone an output alpha channel. On success the outputs receive the
// new bitmap, mask or null, alpha or null, width and height.
// Errors: the engine's (1000, 1055), 1522, 1565, 1564, 1152; nothing new
// survives them and the outputs are left alone.
int32_t DistortBitMap(const vcBitMap* bitmap, const vcBitMap* mask, const vcBitMap* alpha, int32_t width,
                      int32_t height, int32_t method, int32_t argCount, const double* args, int32_t flag,
                      vcBitMap** outBitMap, vcBitMap** outMask, vcBitMap** outAlpha, int32_t* outWidth,
                      int32_t* outHeight);
