// The shape of a window from a 1-bit mask or an 8-bit alpha channel: the
// set pixels as rectangles (the runs of each row, a row equal to the one
// above joined to its band), made into one XFixes region.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBitMap;

// Rectangles of the set pixels (a mask bit, or a nonzero alpha byte) of
// the top-left width x height pixels, rows are rowBytes apart: banded as
// an X region keeps them (by rows, then columns; runs of equal
// consecutive rows make one band of their height). *rects is an
// AllocHostMem block (null when nothing is set). 0 or ERR_MEM.
vcErrorCode BuildShapeRects(const uint8_t* pixels, int64_t rowBytes, int isMask, int32_t width, int32_t height,
                            XRectangle** rects, int* count);
// Test switch: 1 makes BuildShapeRects take its portable build even where
// the processor has the bit instructions its other build uses.
void SetShapeRectsPortable(int on);
// The region of the plane's set pixels within width x height (the plane's
// own size bounds what is read). 0 or ERR_MEM; the region is the caller's.
vcErrorCode BuildShapeRegion(Display* display, const vcBitMap* plane, int32_t width, int32_t height,
                             XserverRegion* region);
