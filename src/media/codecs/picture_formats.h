// The picture formats the player knows, one row each: the bytes that mark
// a file of the format, the test that reads its size from the headers
// alone, and the reader that decodes it. Identification
// (IdentifyImageStream) and loading (LoadBuiltinImage) both find a file's
// format here, so a format added to the table is known to both.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_codes.h"

struct vcFileStream;
struct vcLoadedImage;

// A header test's head: the file's first bytes from where identification
// started, zero-filled past the end of the data.
constexpr size_t PICTURE_HEAD_BYTES = 1024;
// Fields read behind a tag found near the end of the head stay inside the
// zeros.
constexpr size_t PICTURE_HEAD_SLACK = 32;

// Where a header test writes what it finds. It writes only the results its
// format tells, and may write some before it fails.
struct vcPictureHeader {
    int32_t* width;
    int32_t* height;
    int32_t* hasAlpha;
    int32_t* transparent;  // may be null; 1 when the file declares a transparent colour
    int32_t* orientation;  // read and written: the JPEG Exif orientation found so far
};

// Reads the size from the head (PICTURE_HEAD_BYTES + PICTURE_HEAD_SLACK
// bytes) and, where the format needs more, from the stream, which stood at
// `start` when the head was read. 0 or ERR_LOADPICTURE2.
using vcPictureHeaderFn = vcErrorCode (*)(vcFileStream* s, int64_t start, const uint8_t* head,
                                          const vcPictureHeader* out);

// One decoding: what the caller asks, and what the reader hands back
// besides the pixels (which go to the holder).
struct vcPictureDecode {
    vcFileStream* stream;  // rewound to 0; a reader that takes it over sets it null
    int sizeOnly;
    const uint32_t* palette;  // 256 words or null (ILBM)
    int32_t penColour;        // (ILBM)
    int32_t mode;             // 1 and 2 ask for a transparent pen, 2 the GIF's transparency too
    bool wantPalette;         // a paletted picture's palette is copied to `paletteCopy`
    int32_t width, height, hasAlpha;
    int32_t transparent;    // -1 none, -2 the GIF is transparent, else the transparent RGB colour
    uint32_t* paletteCopy;  // 256 words from AllocHostMem
};

// Decodes into holder->pixels (or, with sizeOnly, reports the size only).
// 0, ERR_MEM, ERR_LOADPICTURE2 or another reader's code.
using vcPictureDecodeFn = vcErrorCode (*)(vcPictureDecode* d, vcLoadedImage* holder);

struct vcPictureFormat {
    uint32_t kind;                        // IMAGEKIND_*
    bool (*marks)(const uint8_t* head);   // the file's first 12 bytes are the format's mark
    vcPictureHeaderFn readHeader;         // null: the size needs the reader
    vcPictureDecodeFn decode;             // null: identified only, never decoded
};

// The row whose mark the first 12 bytes of `head` carry, or null.
const vcPictureFormat* FindPictureFormat(const uint8_t* head);
// Every row, for the checks that each format has its test files.
const vcPictureFormat* PictureFormatRows(size_t* count);
