// Redrawing areas of a display from its picture, its layers (with their
// shadows, borders and filters) and the on-screen entries standing on it,
// and how a changed area reaches the window: at once while the display is
// the output, queued while SelectBGPic draws into the shown picture.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBGPic;
struct vcBitMap;
struct vcClipRegion;
struct vcDisplay;
struct vcLayer;
struct vcState;

// Flags of RedrawLayerArea.
enum : uint32_t {
    REDRAW_NOSPRITES = 1,
    REDRAW_SPRITESONLY = 2,
    REDRAW_BGBUFFER = 4,      // background from the display's background buffer
    REDRAW_BGPICTURE = 8,     // background from the picture's current bitmap
    REDRAW_UNSCALED = 16,     // picture coordinates before display scaling
    REDRAW_TAGGEDSPRITES = 32,
    REDRAW_BACKGROUNDONLY = 64,
};

// Composes the area (x, y, width, height) of the picture into dest: the
// background, then the layers back to front (shadow, border, picture) while
// the display's layers are on, then the on-screen entries. A bad area or no
// destination is reported on the console and draws nothing.
void RedrawLayerArea(vcState* L, vcDisplay* display, vcBGPic* bgpic, vcBitMap* dest, int32_t x, int32_t y,
                     int32_t width, int32_t height, uint32_t flags);
// The area of the current target composed into the current display's
// composition buffer and presented; areas outside the target are ignored.
void RedrawDisplayRect(vcState* L, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags);
// RedrawDisplayRect on a display that need not be the current one, with
// its shown picture as the target.
void RedrawDisplayRectOn(vcState* L, vcDisplay* display, int32_t x, int32_t y, int32_t width, int32_t height);
// A change reaches the window at once while the display itself is the
// output, is queued while a bgpic is selected for its layers, and is
// dropped for other outputs.
void RefreshDisplayRect(vcState* L, int32_t x, int32_t y, int32_t width, int32_t height);
// direct 0: the layer's area is refreshed; else a new picture on an
// unchanged layer goes to the window the short way when nothing covers it
// and it needs no mixing.
void RefreshLayer(vcState* L, vcLayer* layer, int direct);
// Draws the picture's rectangle into dest: through its planes when
// transparency is 0, else mixed by 255 - transparency; always through the
// clip region.
void BlitLayerImage(vcState* L, vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* dest, int32_t destX,
                    int32_t destY, int32_t w, int32_t h, int32_t srcW, int32_t srcH, int32_t destW, int32_t destH,
                    vcBitMap* mask, vcBitMap* alpha, int32_t transparency, const vcClipRegion* clipRegion);
