// Background pictures made from a fill rather than loaded: a display's own
// picture and the colour backfill around a full-screen display.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcBGPic;
struct vcBGPicFill;
struct vcBitMap;
struct vcState;

// Fills width x height of the bitmap with the fill: a colour (any style but
// gradient and texture), a gradient, or a texture tiled from the fill's own
// copy, else from the brush it names (the brush lookup's error when gone).
vcErrorCode RenderBackfill(vcBitMap* bitmap, const vcBGPicFill* fill, int32_t width, int32_t height);
// A new bgpic of the size rendered from the fill and marked as made from
// it. An id with a pointer word gets an automatic id. 0, ERR_BITMAP,
// ERR_MEM or RenderBackfill's code; nothing is left on failure.
vcErrorCode CreateFillBGPic(vcObjectId id, const vcBGPicFill* fill, int32_t width, int32_t height,
                            vcBGPic** out);
// A bgpic of one colour (0xRRGGBB).
vcErrorCode CreateBGPic(vcState* L, vcObjectId id, int32_t width, int32_t height, uint32_t color, vcBGPic** out);
// The brush drawn onto the bgpic's picture at (x, y), through its alpha
// channel or mask when it has one; x and y may be symbolic positions
// (#CENTER, ...) within the picture. The lookups' errors.
vcErrorCode DrawBrushOntoBGPic(vcState* L, vcObjectId brush, vcObjectId bgpic, int32_t x, int32_t y);
// Frees the bgpic of the id (deferred while a display shows it); the
// lookup's error when there is none.
vcErrorCode FreeBGPic(vcState* L, vcObjectId id);
