// The bitmaps of a background picture built from pixels and its fill.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBGPicFill;
struct vcBitMap;
struct vcState;

// A colour bitmap from the pixels (rowLength in pixels), a mask where the
// key colour is not NOTRANSPARENCY (pixels whose low 24 bits equal it are
// transparent), *alpha taken as the picture's alpha channel. With a fill
// (type not FILLNONE) a transparent picture is drawn over it into one
// opaque bitmap (*mask and *alpha null); without pixels the fill alone is
// rendered. 0, ERR_BITMAP, an error of the bitmap core or of the texture
// lookup; on failure nothing made here survives and *alpha is the
// caller's as before.
vcErrorCode MakeBGPicBitMaps(vcState* L, const uint32_t* pixels, const vcBGPicFill* fill, uint32_t keyColor,
                             int32_t width, int32_t height, int32_t rowLength, vcBitMap** bitmap, vcBitMap** mask,
                             vcBitMap** alpha);
// Builds the bitmaps of every bgpic loaded while the resources preloaded
// (an image source and no bitmaps yet). 0 or the first error.
vcErrorCode ReloadBGPics(vcState* L);
// Draws again, in the display's pixel format, the colour bitmaps of every
// bgpic made before that format was known (a display's own picture made
// while the resources preloaded). 0 or the first error.
vcErrorCode ConvertBGPicsToDisplayFormat();
