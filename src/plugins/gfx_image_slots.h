// vcGfxBase slots 0-3: pictures through the built-in codecs for plugins.
#pragma once

#include <cstdint>

#include "core/abi/vcplugin.h"

struct vcLoadedImage;

// Slot 0: 1 with the image and its size, else 0.
int32_t GfxLoadBuiltinImage(const char* fileName, vcLoadedImage** outImage, int32_t* outWidth, int32_t* outHeight);
// Slot 1: tag 1 keeps 0xAARRGGBB (else 0xRRGGBBAA, alpha 0xFF without an
// alpha channel), tag 2 points at a scale factor above 0, tag 3 smooths.
vcLoadedImage* GfxLoadImagePixels(const char* fileName, const vcTagItem* tags, int32_t* outWidth, int32_t* outHeight,
                                  int32_t* outHasAlpha);
// Slots 2 and 3.
uint32_t* GfxGetLoadedImagePixels(vcLoadedImage* image);
void GfxFreeLoadedImage(vcLoadedImage* image);
