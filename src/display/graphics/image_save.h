// Pictures written to files from ARGB arrays: BMP by our own writer, PNG,
// JPEG, GIF and ILBM through their codecs, other formats through image-saver
// plugins. A file is written whole beside its target and then put in its
// place, so a failed save never leaves a broken picture behind.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "media/codecs/picture_kinds.h"

struct vcBitMap;
struct vcState;

// Writes width x height native 0xAARRGGBB words as a PNG file, RGBA with
// hasAlpha, else RGB. 0, or the writer's ERR_MEM, ERR_WRITEFILE or
// ERR_WRITE with the path in the message buffer.
vcErrorCode SavePNGFromARGB(const char* path, const uint32_t* argb, int32_t width, int32_t height, int hasAlpha);

// Saves the array in the format. keyColor (-1 none) becomes the
// transparent colour of palette formats; colors and dither steer their
// quantisation; quality is JPEG's and the plugins'. 0, or ERR_WRITEFILE
// (path in the message buffer), ERR_WRITE, ERR_CLOSEFILE, ERR_MEM,
// ERR_UNKNOWNIMGOUT, ERR_SAVEIMAGE, ERR_WRONGUSAGE (GIF and ILBM sides
// above 65535); the old file at the path is unchanged on every error.
vcErrorCode SaveImageFile(int32_t format, const uint32_t* argb, int32_t width, int32_t height, const char* path,
                          int32_t keyColor, int hasAlpha, int32_t quality, int32_t colors, int32_t dither);

// The optional options argument of a save command at argIndex (when the
// call has that many arguments): a number is the quality; a table may
// hold "quality", "colors" and "dither". Missing values keep the defaults.
void ReadImageSaveOptions(vcState* L, int argIndex, int32_t* quality, int32_t* colors, int32_t* dither);

// Saves the top-left width x height of a bitmap: with rawMode its pixels as
// stored (alpha as the bitmap keeps it), else read with the mask or alpha
// channel folded in (keyColor for pixels a mask hides).
vcErrorCode SaveBitMapRegion(int32_t format, const vcBitMap* bitmap, int32_t width, int32_t height,
                             const char* path, const vcBitMap* mask, int32_t keyColor, const vcBitMap* alpha,
                             int32_t quality, int32_t colors, int32_t dither, int rawMode);
