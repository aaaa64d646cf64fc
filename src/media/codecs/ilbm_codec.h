// IFF ILBM pictures (Amiga interleaved bitmaps): the reader for the
// built-in loader, the 24-plane ByteRun1 writer, and the planar and HAM
// conversions the IFF ANIM and CDXL readers share.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcFileStream;

// Decodes from the stream's position (the loader rewinds it to 0) into
// width x height 0x00RRGGBB words (FreeHostMem). palette (256 words or
// null) is the caller's: its entries before the first -1 win. penColour,
// wantPen1 and wantPen2 pick the transparent pen; *outTransparent is -1 or
// the RGB colour that marks transparent pixels. outPalette (or null) gets
// a 256-word copy of a paletted picture's palette. sizeOnly reports the
// size only. 0, ERR_MEM or ERR_LOADPICTURE2 (also for bodies of 9-23 or
// more than 24 planes, which no conversion fills).
vcErrorCode LoadIlbmImage(vcFileStream* stream, int sizeOnly, uint32_t* palette, int32_t penColour, int wantPen1,
                          int wantPen2, int32_t* outTransparent, int32_t* outWidth, int32_t* outHeight,
                          uint32_t** outPixels, uint32_t** outPalette);

// Searches the tag byte by byte from offset 12 up to "BODY", and on a
// second pass on from there; 1 with the stream just after the tag, else 0.
int FindIffChunk(vcFileStream* stream, const char* tag);

// Whether the rest of the file from the stream's position (a body's
// length is not trusted either way) can hold the rows the header
// declares: every plane row and, with masking 1, the mask row, stored or
// (compression not 0) in ByteRun1 runs.
bool IlbmBodyFits(vcFileStream* stream, int32_t width, int32_t height, int32_t planeCount, int32_t masking,
                  int32_t compression);

// ByteRun1 and uncompressed bodies into a plane buffer (plane-major up to
// 8 planes, the file's row order above), skipping mask rows with masking
// 1; 1, or 0 when the data ends early.
int ReadIlbmBodyByteRun1(vcFileStream* stream, uint8_t* planes, uint32_t bodyLength, int32_t width, int32_t height,
                         int32_t planeCount, int32_t masking);
int ReadIlbmBodyRaw(vcFileStream* stream, uint8_t* planes, int32_t width, int32_t height, int32_t planeCount,
                    int32_t masking);

// Up to 8 planes: ORs the bits into the zeroed chunky buffer; 24 planes:
// 0x00RRGGBB words into `out` rows outStride bytes apart; other counts:
// nothing.
void PlanarToChunky(const uint8_t* planes, int32_t width, int32_t height, int32_t planeCount, int32_t rowBytes,
                    void* out, int32_t outStride);
void ChunkyToARGB(const uint8_t* chunky, uint32_t* out, const uint32_t* palette, int32_t width, int32_t height);
void ConvertHam6ToARGB(const uint8_t* chunky, uint32_t* out, const uint32_t* palette, int32_t width, int32_t height);
void ConvertHam8ToARGB(const uint8_t* chunky, uint32_t* out, const uint32_t* palette, int32_t width, int32_t height);

// Writes a 24-plane ByteRun1 ILBM. 0, ERR_WRITEFILE (name in the message
// buffer), ERR_MEM, ERR_WRITE, or ERR_WRONGUSAGE for sides outside
// 1..65535 (nothing written).
vcErrorCode SaveIlbmImage(const char* fileName, const uint32_t* pixels, int32_t width, int32_t height);
