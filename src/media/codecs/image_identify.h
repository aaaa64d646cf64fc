// Picture files told apart by their headers alone: format, size, alpha and
// transparency without decoding.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcFileStream;

// Reads the first 1024 bytes from the current position and recognises
// IFF ILBM, JPEG, PNG, BMP, TIFF and GIF (IMAGEKIND_*). *transparent (may
// be null) is written by the ILBM and GIF tests only; *orientation is the
// JPEG Exif orientation found so far (the caller starts it at 0): above 4
// the reported width and height are exchanged. 0 or ERR_LOADPICTURE2.
vcErrorCode IdentifyImageStream(vcFileStream* stream, uint32_t* kind, int32_t* width, int32_t* height,
                                int32_t* hasAlpha, int32_t* transparent, int32_t* orientation);
