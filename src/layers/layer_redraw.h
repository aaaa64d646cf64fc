// Redrawing areas of a display from its picture, its layers and the
// on-screen entries standing on it. Until the layer engine shows layers no
// picture holds any: a redraw copies the picture and draws the entries.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBGPic;
struct vcBitMap;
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
// background, then the layers, then the on-screen entries. A bad area or
// no destination is reported on the console and draws nothing.
void RedrawLayerArea(vcState* L, vcDisplay* display, vcBGPic* bgpic, vcBitMap* dest, int32_t x, int32_t y,
                     int32_t width, int32_t height, uint32_t flags);
// The area of the current target composed into the current display's
// composition buffer and presented; areas outside the target are ignored.
void RedrawDisplayRect(vcState* L, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags);
