// Picture files told apart by their headers alone: format, size, alpha and
// transparency without decoding.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "media/codecs/picture_formats.h"

struct vcFileStream;

// Reads the first 1024 bytes from the current position and recognises
// the formats of the picture format table (IMAGEKIND_*) whose headers tell
// their size. *transparent (may be null) is written by the ILBM and GIF
// tests only; *orientation is the JPEG Exif orientation found so far (the
// caller starts it at 0): above 4 the reported width and height are
// exchanged. 0 or ERR_LOADPICTURE2.
vcErrorCode IdentifyImageStream(vcFileStream* stream, uint32_t* kind, int32_t* width, int32_t* height,
                                int32_t* hasAlpha, int32_t* transparent, int32_t* orientation);

// The header tests of the formats' rows (vcPictureHeaderFn).
// ILBM: the BMHD chunk within the head, its masking byte for transparency.
vcErrorCode ReadIlbmHeader(vcFileStream* s, int64_t start, const uint8_t* head, const vcPictureHeader* out);
// JPEG: the segments up to the first frame header; an Exif segment on the
// way gives the orientation.
vcErrorCode ReadJpegHeader(vcFileStream* s, int64_t start, const uint8_t* head, const vcPictureHeader* out);
// PNG: IHDR within the head; a palette picture walks its chunks for tRNS.
vcErrorCode ReadPngHeader(vcFileStream* s, int64_t start, const uint8_t* head, const vcPictureHeader* out);
vcErrorCode ReadBmpHeader(vcFileStream* s, int64_t start, const uint8_t* head, const vcPictureHeader* out);
// TIFF: the first directory's size, photometric and samples tags.
vcErrorCode ReadTiffHeader(vcFileStream* s, int64_t start, const uint8_t* head, const vcPictureHeader* out);
// GIF: the screen size, and the transparency of the first graphic control
// block within the head.
vcErrorCode ReadGifHeader(vcFileStream* s, int64_t start, const uint8_t* head, const vcPictureHeader* out);
