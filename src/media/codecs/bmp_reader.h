// Windows BMP files with a 40-byte information header, bottom-up, 1, 4, 8
// (plain or RLE8), 16 (5-6-5) and 24 bits per pixel.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcFileStream;

// Reads from the stream's start (the caller rewinds it). Pixels: width x
// height 0x00RRGGBB words, top row first, from AllocHostMem for the
// caller. sizeOnly reports the header's size only (BmpHeaderSize). 0, ERR_READ (no signature), ERR_LOADPICTURE2
// (not "BM", a height or width below 1, a depth not decoded), ERR_MEM.
vcErrorCode LoadBmpImage(vcFileStream* stream, int sizeOnly, int32_t* outWidth, int32_t* outHeight,
                         uint32_t** outPixels);

// The size a header stands for: a top-down file's height turned positive.
// false for a negative width or a height no positive number can hold.
bool BmpHeaderSize(int32_t width, int32_t height, int32_t* outWidth, int32_t* outHeight);
