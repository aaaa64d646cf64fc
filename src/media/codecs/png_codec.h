// PNG files through libpng: any PNG read into ARGB words plus an alpha
// flag, and ARGB words written as an 8-bit RGB or RGBA PNG. Gamma and
// colour-profile chunks never change the stored samples.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcFileStream;

// Reads the PNG at the stream's position. Pixels: width x height native
// 0xAARRGGBB words (alpha 0 without an alpha channel), rows top to bottom,
// from AllocHostMem; the caller frees them. With identifyOnly only width,
// height and hasAlpha are reported. *result: 0, ERR_MEM, or
// ERR_LOADPICTURE2 for anything libpng refuses (a short file included);
// nothing stays allocated on failure.
void LoadPngImage(vcFileStream* stream, int identifyOnly, int32_t* width, int32_t* height, uint32_t** pixels,
                  int32_t* hasAlpha, vcErrorCode* result);

// What SavePngImage writes.
struct vcPngSaveParams {
    const char* fileName;
    const uint32_t* pixels;  // native 0xAARRGGBB words
    uint32_t bytesPerRow;
    uint32_t width;
    uint32_t height;
    uint32_t withAlpha;
    vcErrorCode result;  // out: 0, ERR_MEM or ERR_WRITEFILE
};
void SavePngImage(vcPngSaveParams* params);
