// Fresh copies of (part of) an image, the ARGB read-out of 32-bit and
// adapter-owned bitmaps, and masks made from a colour key.
#pragma once

#include <cstdint>

struct vcBitMap;
struct vcDisplay;

// Copies the area (x, y, width, height) of the bitmap, mask and alpha
// channel (each may be null) into new bitmaps; the outputs (each may be
// null) receive them, or null for what was not given. With videoFlag the
// display adapter is asked for a video bitmap first (flag 16 added with
// videoOption; a video source shown on another display than targetDisplay
// goes to it as ARGB pixels); its bitmap comes without mask or alpha. A
// refusal gives 1522 unless the adapter allows software replacements
// (flag 0x4) or no adapter is installed. A video bitmap software cannot
// read is read back, with the alpha it reports. Errors: 1055 for an area
// not inside a source, 1522, 1565, 1564, 1000, 1152, 1524; nothing made
// survives them.
int32_t CopyBitMapArea(const vcBitMap* bitmap, const vcBitMap* mask, const vcBitMap* alpha, int32_t x, int32_t y,
                       int32_t width, int32_t height, int32_t videoFlag, int32_t videoOption,
                       vcDisplay* sourceDisplay, vcDisplay* targetDisplay, vcBitMap** outBitMap,
                       vcBitMap** outMask, vcBitMap** outAlpha);

// A new array of the area's pixels as 0xAARRGGBB words, rows without gaps
// (free with FreeHostMem). Locked when software can read the bitmap, else
// read through the adapter's ReadVideoPixels. 32-bit formats keep their
// alpha; other formats give alpha 0. *hasAlpha (when given): the bitmap's
// or the adapter's alpha flag. 0, 1055 (area outside the bitmap), 1000,
// 1152, 1524; the array is freed on each error.
int32_t CopyBitMapToARGB(const vcBitMap* bitmap, int32_t x, int32_t y, int32_t width, int32_t height,
                         uint32_t* hasAlpha, uint32_t** pixels);

// A new mask of width x height for the bitmap: clear where the pixel equals
// the colour (alpha never compared), set elsewhere. Null on any failure.
vcBitMap* SetColorKeyMask(const vcBitMap* bitmap, int32_t width, int32_t height, uint32_t color);
