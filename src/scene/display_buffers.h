// The work bitmaps a display draws its picture through.
#pragma once

#include "core/errors/error_codes.h"

struct vcBGPic;
struct vcDisplay;

// Reallocates the display's background and composition bitmaps at the
// bgpic's size and copies its picture into both. 0 or ERR_BITMAP (the
// display then has neither).
vcErrorCode InitDisplayBGBuffers(vcDisplay* display, vcBGPic* bgpic);
// Frees both.
void FreeDisplayBGBuffers(vcDisplay* display);
