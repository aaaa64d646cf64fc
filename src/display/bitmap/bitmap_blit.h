// Blits between colour bitmaps: plain, through a 1-bit mask, or blended
// through an 8-bit alpha channel, and colours or textures drawn through a
// coverage channel. A destination that is an adapter video bitmap, or an
// adapter that announces the blit's capability, gets the blit as a request;
// else both bitmaps are locked and a pixel kernel copies raw pixels (the
// two share the default format). A failed lock, or two bitmaps of different
// pixel sizes, skips the work, and the blit answers ERR_LOCKBMAP. Nothing
// clips except the *Clipped wrappers: rectangles lie inside both bitmaps.
#pragma once

#include <cstdint>

#include "display/bitmap/pixel_format.h"

struct vcBitMap;
struct vcClipRegion;

// The adapter's result, else 0 or ERR_LOCKBMAP.
int32_t BltColorBitMap(vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* dst, int32_t dstX, int32_t dstY,
                       int32_t width, int32_t height);
// True when BltColorBitMap from src to dst writes every pixel of its
// rectangle with the source's: software copies between two bitmaps of one
// 16- or 32-bit pixel size.
bool BltColorBitMapWritesAll(const vcBitMap* src, const vcBitMap* dst);
// Copies the pixels whose mask bit (at the source position) is set.
int32_t BltColorBitMapMasked(vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* dst, int32_t dstX, int32_t dstY,
                             int32_t width, int32_t height, vcBitMap* mask);
// BltColorBitMap of the under rectangle to the destination, then
// BltColorBitMapMasked of the source over it, as one pass over the rows
// where both run in software. The destination is neither source.
int32_t BltColorBitMapMaskedOver(vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* under, int32_t underX,
                                 int32_t underY, vcBitMap* dst, int32_t dstX, int32_t dstY, int32_t width,
                                 int32_t height, vcBitMap* mask);
// Blends the source onto the destination by its alpha channel (at the
// source position).
int32_t BltColorBitMapAlpha(vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* dst, int32_t dstX, int32_t dstY,
                            int32_t width, int32_t height, vcBitMap* alpha);
// Software blend through the source alpha (mode 0 blend, 1 copy where the
// alpha is not 0, 2 blend over the destination alpha channel). False when
// the pair could not be locked as one pixel size.
bool BlendBitMapSoft(vcBitMap* src, int32_t srcX, int32_t srcY, vcBitMap* dst, int32_t dstX, int32_t dstY,
                     int32_t width, int32_t height, vcBitMap* srcAlpha, vcBitMap* dstAlpha, int32_t mode);
// The kernel of BlendBitMapSoft on raw buffers of one format (plugins
// reach it too); other sizes and modes, or missing alpha planes, run nothing.
void SelectPixelRoutine(const void* srcPixels, int32_t srcX, int32_t srcY, void* dstPixels, int32_t dstX,
                        int32_t dstY, int32_t width, int32_t height, int32_t srcRowLength, int32_t dstRowLength,
                        const uint8_t* srcAlphaPixels, int32_t srcAlphaRowBytes, uint8_t* dstAlphaPixels,
                        int32_t dstAlphaRowBytes, vcPixelFormat format, int32_t bytesPerPixel, int32_t mode);
// Raw rectangle copy between buffers of one 16- or 32-bit format.
void SoftBltBitMap(const void* srcPixels, int32_t srcX, int32_t srcY, void* dstPixels, int32_t dstX, int32_t dstY,
                   int32_t width, int32_t height, int32_t srcRowLength, int32_t dstRowLength, int32_t bytesPerPixel);
// The same through a mask lying over the source.
void SoftBltMasked(const void* srcPixels, int32_t srcX, int32_t srcY, void* dstPixels, int32_t dstX, int32_t dstY,
                   int32_t width, int32_t height, int32_t srcRowLength, int32_t dstRowLength,
                   const uint8_t* maskPixels, int32_t maskRowBytes, int32_t bytesPerPixel);

// Fills the destination pixels whose mask bit is set with one colour;
// maskBits/maskRowBytes replace the mask's own when nonzero.
void FillThroughMask(vcBitMap* mask, int32_t maskX, int32_t maskY, vcBitMap* dst, int32_t dstX, int32_t dstY,
                     int32_t width, int32_t height, uint32_t color, const uint8_t* maskBits, int32_t maskRowBytes);

// A colour (or texture bitmap) drawn through an 8-bit coverage channel (or
// alphaPixels/alphaRowBytes, or a 16-bit coverage plane) onto a colour
// bitmap, with the modes of BltAlphaPixels.
void BltAlphaChannel(vcBitMap* alpha, int32_t srcX, int32_t srcY, vcBitMap* dst, int32_t dstX, int32_t dstY,
                     int32_t width, int32_t height, uint32_t color, int32_t mode, vcBitMap* dstAlpha, int32_t level,
                     const uint16_t* coverage16, int32_t coverage16Stride, vcBitMap* texture,
                     const uint8_t* alphaPixels, int32_t alphaRowBytes);
// Clips to the source (srcW x srcH) and destination (dstW x dstH) first.
void BltAlphaChannelToBitMapClipped(vcBitMap* alpha, int32_t srcX, int32_t srcY, vcBitMap* dst, int32_t dstX,
                                    int32_t dstY, int32_t width, int32_t height, int32_t srcW, int32_t srcH,
                                    int32_t dstW, int32_t dstH, uint32_t color, int32_t mode, vcBitMap* dstAlpha,
                                    int32_t level, const uint16_t* coverage16, int32_t coverage16Stride,
                                    vcBitMap* texture);

// The clipping of every clipped blit: a destination position left of or
// above the limits (the region's rectangle with useRegion and a region,
// else 0 and dstW x dstH) moves the source along; the size shrinks to the
// source and then to the limits. False when nothing is left, also when the
// source position is still negative (it would be read before the source).
struct vcBlitRect {
    int32_t srcX, srcY, dstX, dstY, width, height;
};
bool ClipBlitRect(vcBlitRect* rect, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH,
                  const vcClipRegion* region = nullptr, int useRegion = 0);
