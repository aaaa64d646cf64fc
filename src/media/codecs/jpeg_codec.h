// JPEG through libjpeg: files or memory blocks read into 32-bit pixels
// (CMYK converted, Exif orientation applied), and 32-bit pixels encoded as
// a baseline RGB JPEG into memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"

struct vcFileStream;

// Reads the JPEG from the stream's position, or from `data` when byteCount
// is nonzero. Pixels: width x height 0x00RRGGBB words, rows top to bottom,
// from AllocHostMem for the caller. Orientation 1-8 is applied to RGB
// output (5-8 exchange the sides, in identifyOnly's report too); CMYK
// pictures stay as stored. 0, ERR_MEM or ERR_LOADPICTURE2 (any libjpeg
// error, an empty source); nothing stays allocated on failure.
vcErrorCode LoadJpegImage(vcFileStream* stream, const void* data, size_t byteCount, int identifyOnly,
                          int32_t orientation, int32_t* outWidth, int32_t* outHeight, uint32_t** outPixels);

// The encoded data; FreeJpegBuffer frees both.
struct vcJpegBuffer {
    uint8_t* data;
    size_t size;
};

struct vcJpegSaveParams {
    const void* pixels;
    uint32_t bytesPerRow;
    uint32_t width;
    uint32_t height;
    uint32_t quality;    // 0-100, as jpeg_set_quality takes it
    uint32_t byteOrder;  // 0: each pixel the bytes A, R, G, B; else B, G, R, A
    vcJpegBuffer* buffer;  // out
    uint8_t* data;         // out
    size_t size;           // out
    vcErrorCode result;    // out: 0 or ERR_MEM
};

// Encodes the pixels; on success the record gets a buffer the caller frees
// with FreeJpegBuffer. Any failure, libjpeg's included, is ERR_MEM with
// nothing left allocated.
void SaveJpegImage(vcJpegSaveParams* params);
void FreeJpegBuffer(vcJpegBuffer* buffer);
