// The built-in end of the picture loader chain: recognises a file by its
// first bytes and decodes it into ARGB words with the built-in readers of
// the picture format table (picture_formats.h), else offers it to the
// platform's native loader (which takes nothing here). Built-in readers:
// BMP, PNG, JPEG, GIF (first frame), IFF ILBM; TIFF is identified only.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "media/codecs/picture_kinds.h"

// A decoded picture: width x height 0xAARRGGBB words, rows without gaps.
struct vcLoadedImage {
    uint32_t kind;  // the reader that produced it (IMAGEKIND_*)
    uint32_t* pixels;    // owned
    void* nativeHandle;  // kind 6 only
};

// Decodes `fileName` (opened through OpenFileStream with `adapters`) when
// the loader list allows "inbuilt", else or when no built-in reader takes
// it, through the native loader when "native" is allowed. A null outImage
// asks for the size and alpha only (the headers alone when they tell).
// palette (256 words or null) and penColour go to the ILBM reader; mode 1
// and 2 ask for a transparent pen, 2 the GIF's transparency too.
// outTransparent gets -1 (none), -2 (the GIF is transparent) or the RGB
// colour that marks transparent pixels; when the headers alone tell the
// size, 1 for a file that declares transparency, else -1. outPalette gets a 256-word copy of a paletted
// ILBM's palette (FreeHostMem), else null. outLoader 0 (built in) or 1
// (native). 0, ERR_MEM,
// ERR_READFILE or ERR_LOADPICTURE2 (both with the name in the message
// buffer); nothing stays allocated on failure.
vcErrorCode LoadBuiltinImage(const char* fileName, const char* loaders, const char* adapters, const uint32_t* palette,
                             int32_t penColour, int32_t mode, vcLoadedImage** outImage, uint32_t** outPalette,
                             int32_t* outTransparent, int32_t* outWidth, int32_t* outHeight, int32_t* outHasAlpha,
                             int32_t* outLoader, uint32_t* outKind);

uint32_t* GetLoadedImagePixels(vcLoadedImage* image);
void FreeLoadedImagePixels(vcLoadedImage* image);
// The decoded words for the caller to own (FreeHostMem), the holder left
// without them; null for a native picture, whose pixels stay its own.
uint32_t* TakeLoadedImagePixels(vcLoadedImage* image);
// Takes the pixels in place of the old ones (kind 8).
void SetLoadedImagePixels(vcLoadedImage* image, uint32_t* pixels);
// The pixels, then the holder; null does nothing.
void FreeLoadedImage(vcLoadedImage* image);
