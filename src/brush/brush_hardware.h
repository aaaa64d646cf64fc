// Brushes whose bitmaps are made late or held by the display adapter:
// pictures kept as pixels until the first display opens, and video bitmaps
// carried across their window closing and reopening.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcBitMap;
struct vcBrush;
struct vcDisplay;
struct vcState;

// The (x, y, w, h) area of a fullWidth-pixel-row array and of its alpha
// channel (may be null). The whole image hands back the inputs; else
// *outPixels is a new AllocHostMem block of w x h and *outAlpha a new
// alpha channel (when one was given). 0, ERR_MEM or ERR_ALLOCALPHA
// (nothing new is left then).
vcErrorCode CropPixelArray(const uint32_t* pixels, vcBitMap* alpha, int32_t x, int32_t y, int32_t width,
                           int32_t height, int32_t fullWidth, int32_t fullHeight, uint32_t** outPixels,
                           vcBitMap** outAlpha);
// Makes the bitmaps of every brush still waiting for them. forceSoftware:
// the opening display forbids hardware brushes; keepPerDisplay: a display
// opening later, whose per-display adapter bitmaps wait for their display.
vcErrorCode ConvertHardwareBrushes(int forceSoftware, int keepPerDisplay);
// The display's window is about to close and reopen: its hardware brushes
// keep their pixels in memory instead.
vcErrorCode DetachHardwareBrushes(vcDisplay* display);
// The window is back: brushes with saved pixels get bitmaps again.
vcErrorCode RestoreHardwareBrushes(vcDisplay* display);
// The display closes for good: its hardware brushes go with it.
void FreeDisplayBrushes(vcState* L, vcDisplay* display);
// handle 0: the adapter handle of the hardware brush *id, else 0. Else the
// hardware brush holding that handle: its id into *id and the handle.
void* GetBrushHardwareHandle(vcObjectId* id, void* handle);
