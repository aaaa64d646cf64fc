// The bitmaps of a background picture or brush built from an image
// source's pixels.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBGPicFill;
struct vcBitMap;
struct vcState;

// A colour bitmap from the pixels (rowLength in pixels), and a mask where
// the key colour is not NOTRANSPARENCY (pixels whose low 24 bits equal it
// are transparent); *alpha is taken as the picture's alpha channel and
// handed back. Fills under a transparent picture come with the bgpic
// library: until then a fill is not drawn and pixels are required
// (ERR_BITMAP without them). 0 or an error of the bitmap core; on failure
// nothing made here survives and *alpha is the caller's as before.
vcErrorCode MakeBGPicBitMaps(vcState* L, const uint32_t* pixels, const vcBGPicFill* fill, uint32_t keyColor,
                             int32_t width, int32_t height, int32_t rowLength, vcBitMap** bitmap, vcBitMap** mask,
                             vcBitMap** alpha);
