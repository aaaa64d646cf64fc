// The picture a display shows, as a bitmap for snapshots.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBitMap;
struct vcDisplay;

// The display's picture at the shown bgpic's size: *owned says whether the
// caller frees the bitmap (0: it is one of the display's own). 0 or
// ERR_BITMAP when the display has no picture.
vcErrorCode GetBGPicSnapshotBitMap(vcDisplay* display, vcBitMap** bitmap, int32_t* width, int32_t* height,
                                   int* owned);
