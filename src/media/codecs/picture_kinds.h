// The kinds of picture file, one row each: the kind's number, which is also
// the value of the script constant #IMGFMT_<name> (IsPicture answers it;
// SaveBrush, SaveSnapshot and DumpVideo take it). The graphics library
// registers the constants from these rows, so a new format is one row here
// (with the next free number) and one in kPictureFormats.
#pragma once

#include <cstdint>

#define VC_PICTURE_KINDS(X) \
    X(BMP, 0)               \
    X(PNG, 1)               \
    X(JPEG, 2)              \
    X(GIF, 3)               \
    X(ILBM, 4)              \
    X(TIFF, 5)              \
    X(NATIVE, 6)            \
    X(PLUGIN, 7)            \
    X(UNKNOWN, 8)

// IMAGEKIND_UNKNOWN is also the kind of pixels no file reader produced.
enum : int32_t {
#define VC_PICTURE_KIND_ENUM(name, number) IMAGEKIND_##name = number,
    VC_PICTURE_KINDS(VC_PICTURE_KIND_ENUM)
#undef VC_PICTURE_KIND_ENUM
};
