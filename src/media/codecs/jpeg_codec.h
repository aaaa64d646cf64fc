// JPEG writing through libjpeg: 32-bit pixels encoded as a baseline RGB
// JPEG into memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"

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
