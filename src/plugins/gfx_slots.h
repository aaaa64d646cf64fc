// vcGfxBase: brushes, bitmaps, displays and plain pixel buffers for
// plugins. Adapters lock and read the player's bitmaps into the plugin's
// records, supply the main VM state, and draw into buffers a plugin owns.
#pragma once

#include <cstdint>

#include "core/abi/vcplugin.h"
#include "core/errors/error_codes.h"

struct vcDisplayCallback;

// Slot 4: a handle for slot 5, null when the brush is missing or its
// pixels cannot be locked.
void* GfxLockBrush(const vcPluginObjectId* id, const vcTagItem* tags, vcPluginBrushLock* out);
void GfxUnlockBrush(void* handle);
// Slot 6: a new array of width x height 0xAARRGGBB words (slot 7 frees it);
// out tags 1 width, 2 height, 3 opaque (pointers to int32_t).
uint32_t* GfxReadBrush(const vcPluginObjectId* id, const vcTagItem* tags);
void GfxFreeARGB(uint32_t* pixels);
vcDisplayCallback* GfxAddDisplayCallback(const vcPluginObjectId* display, void* function, void* userData,
                                         const vcTagItem* tags);
vcErrorCode GfxRefreshByWindow(void* handle);
vcErrorCode GfxResizeFromAdapter(vcDisplayCallback* node, int32_t width, int32_t height, const vcTagItem* tags);
void* GfxLockBitMap(void* handle, const vcTagItem* tags, vcPluginBitMapLock* out);
void GfxUnlockBitMap(void* lock);
vcErrorCode GfxRefreshDisplayById(const vcPluginObjectId* id);
void* GfxFindDisplay(vcPluginObjectId* id, void* handle);
// Slot 21: 1 when something was copied, 0 for bad arguments or an empty
// clipped area. Tag 1: the destination clipping rectangle {x, y, w, h}.
int32_t GfxBlit(const vcPluginBlit* blit, const vcTagItem* tags);
// Slots 22-24 and 31: 1 when drawn, 0 without a row length (tag 2) or
// for bad arguments.
int32_t GfxFillRect(void* buffer, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t color, int32_t flags,
                    const vcTagItem* tags);
int32_t GfxWritePixel(void* buffer, int32_t x, int32_t y, uint32_t color, int32_t flags, const vcTagItem* tags);
int32_t GfxDrawLine(void* buffer, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color, int32_t flags,
                    const vcTagItem* tags);
int32_t GfxFillPolygon(void* buffer, const int32_t* points, int32_t count, uint32_t color, int32_t flags,
                       const vcTagItem* tags);
// Slot 25: tags 1 x, 2 y, 3 width, 4 height (defaults: the whole bitmap).
uint32_t* GfxReadBitMap(void* handle, const vcTagItem* tags);
vcErrorCode GfxDeleteBrush(const vcPluginObjectId* id);
// Slot 35: a new array of dstWidth x dstHeight words; flag 0x1 smooths.
uint32_t* GfxScalePixels(const uint32_t* source, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                         int32_t dstHeight, uint32_t flags);
