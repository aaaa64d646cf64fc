// The work bitmaps a display draws its picture through.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBGPic;
struct vcDisplay;

// Reallocates the display's background and composition bitmaps at the
// bgpic's size and copies its picture into both. 0 or ERR_BITMAP (the
// display then has neither).
vcErrorCode InitDisplayBGBuffers(vcDisplay* display, vcBGPic* bgpic);
// The scaled size and borders for a window of width x height: the largest
// size of the picture's proportions with keepproportions (and a picture
// without mask or alpha), else the whole size.
void UpdateScaledSize(vcDisplay* display, const vcBGPic* bgpic, int32_t width, int32_t height);
// Frees both.
void FreeDisplayBGBuffers(vcDisplay* display);
