// Turns the runs of one layout into a finished image: a colour bitmap with
// a 1-bit mask, or with an 8-bit alpha channel when the text is
// anti-aliased or some colour is translucent. Bold, italic and underline
// that the font cannot draw itself, drop shadows and borders are made here
// from the glyph shapes. Lines are aligned or justified on the way.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBitMap;
struct vcTextRecord;
struct vcTextRun;

struct vcTextRenderResult {
    vcBitMap* bitmap;
    vcBitMap* mask;   // or null
    vcBitMap* alpha;  // or null
    int32_t xOffset, yOffset;  // the block's left and top (zero or negative)
    int32_t width, width2, height;
    int32_t startOffset;  // the start pen x taken off a single line, else 0
};

// startOffset: the pen x the text began at; wrapLimit: 0 or the width the
// image is cut at; alignment: TEXTALIGN_*; measureOnly: geometry and
// alignment only, no image. The runs are moved in place. 0, ERR_BITMAP
// (the colour bitmap), ERR_MEM (any other picture), or the font layer's
// error (everything made is freed).
vcErrorCode RenderTextRuns(const vcTextRecord* record, int32_t startOffset, int32_t wrapLimit, int antiAlias,
                           int32_t alignment, int measureOnly, vcTextRun* runs, vcTextRenderResult* result,
                           int32_t blankWidth, uint32_t flags);
void FreeTextRenderResult(vcTextRenderResult* result);
