// ARGB arrays (one native 0xAARRGGBB word a pixel, rows without gaps unless
// a row length is given) to and from bitmaps: the exchange format of
// loaders, savers, the clipboard, pointers and plugins.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcBitMap;
struct vcDisplay;
struct vcFileStream;

// The key colour that means "no transparency".
constexpr uint32_t NOTRANSPARENCY = 0xFFFFFFFF;

// A new w x h array of the rectangle's pixels (lockFlags | read); alpha
// bytes as stored by the 32-bit formats, 0 for the others. Null when the
// size is not positive, memory runs out or the lock fails.
uint32_t* ReadBitMapARGBRect(const vcBitMap* bitmap, int32_t x, int32_t y, int32_t width, int32_t height,
                             uint32_t lockFlags);
// The rectangle with transparency folded into the alpha bytes: from the
// alpha channel when given (an alpha-0 pixel becomes the key colour's RGB
// unless the key is -1); else from the mask (maskAsAlpha: 0xFF / 0; else a
// clear bit replaces the pixel by the key colour, unless the key is -1);
// else every alpha byte 0xFF. Planes are read at (x + i, y + j).
uint32_t* ReadBitMapARGB(const vcBitMap* bitmap, int32_t x, int32_t y, int32_t width, int32_t height,
                         const vcBitMap* mask, const vcBitMap* alpha, uint32_t keyColor, int maskAsAlpha,
                         uint32_t lockFlags);
// The top-left w x h pixels with alpha 0xFF / 0 from the mask, else from
// the alpha channel, else 0xFF.
uint32_t* ReadBitMapARGBWithMask(const vcBitMap* bitmap, const vcBitMap* mask, const vcBitMap* alpha, int32_t width,
                                 int32_t height);

// A colour bitmap from the array (rowLength in pixels); a mask when the
// key colour is not NOTRANSPARENCY (clear where the RGB equals it); an
// alpha channel of the array's alpha bytes with flag 8 (or 2 with
// tryAdapter). With tryAdapter ArgbToBitMap may make a video bitmap instead
// (no mask; *alpha is then read as an alpha channel handed in). Outputs
// whose pointer is null are not made. 0, or ERR_BITMAP, ERR_ALLOCMASK,
// ERR_ALLOCALPHA, ERR_MEM with everything made so far freed.
vcErrorCode CreateBitMapsFromARGB(const uint32_t* argb, uint32_t keyColor, int32_t width, int32_t height,
                                  int32_t rowLength, int tryAdapter, uint32_t flags, vcDisplay* display,
                                  vcBitMap** bitmap, vcBitMap** mask, vcBitMap** alpha);
// CreateBitMapsFromARGB without an adapter, for a block from AllocHostMem
// that the caller hands over: when its rows are laid out as the colour
// bitmap's own (CanTakeColorPixels) the bitmap takes the block instead of
// a copy, and *argb becomes null (the block then goes with the bitmap, on
// failure too); else *argb stays the caller's.
vcErrorCode CreateBitMapsFromOwnedARGB(uint32_t** argb, uint32_t keyColor, int32_t width, int32_t height,
                                       int32_t rowLength, uint32_t flags, vcBitMap** bitmap, vcBitMap** mask,
                                       vcBitMap** alpha);
// Copies a rectangle of an array (srcRowBytes: bytes a row) into a 16- or
// 32-bit bitmap; other bitmaps and failed locks get nothing.
void WriteARGBToBitMap(const uint32_t* argb, int32_t srcX, int32_t srcY, int32_t srcRowBytes, vcBitMap* bitmap,
                       int32_t dstX, int32_t dstY, int32_t width, int32_t height);
// A new alpha channel of the array's alpha bytes, or null.
vcBitMap* BuildAlphaFromPixels(const uint32_t* argb, int32_t width, int32_t height, int32_t rowLength);
// The two parts of an icon image: the pixels as words in B, G, R, A byte
// order, rows bottom-up, then a 1-bit mask (set where alpha is 0), rows of
// ((w + 31) >> 3) & ~3 bytes, bottom-up. Into buffer + 40 (the caller
// writes the 40-byte header) or else the stream. 0 or ERR_WRITE.
vcErrorCode WriteIconBitmapData(const uint32_t* argb, int32_t width, int32_t height, int32_t rowLength,
                                uint8_t* buffer, vcFileStream* stream);
