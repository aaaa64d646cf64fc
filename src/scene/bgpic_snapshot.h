// A bgpic's picture with its layers, as one bitmap (snapshots, parts of a
// bgpic shown with its layers).
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBGPic;
struct vcBitMap;
struct vcState;

// The rectangle (x, y, width, height) of the bgpic composed with its
// layers and on-screen entries into *bitmap: the current display's
// composition buffer when it shows the bgpic unscaled (*mustFree 0), else
// a new bitmap of the bgpic's scaled size (*mustFree 1). 0 or ERR_BITMAP.
vcErrorCode GetBGPicSnapshotBitMap(vcState* L, vcBGPic* bgpic, int32_t x, int32_t y, int32_t width, int32_t height,
                                   vcBitMap** bitmap, int* mustFree);
