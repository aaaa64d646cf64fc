// Icon files: a PNG strip with alpha. Row 0 starts with the marker (the
// letters VELLACORT, three a pixel in the red, green and blue bytes, alpha
// 0); each entry follows as a header row (pixels 0, 1, 2: width, height and
// ICONFILE_* flags as whole words) and its rows, the normal image at x = 0
// and the selected one at x = width. Widths never decrease.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcIcon;
struct vcIconEntry;

enum : uint32_t {
    ICONFILE_SELECTED = 0x1,  // a selected image follows the normal one
    ICONFILE_ALPHA = 0x2,
    ICONFILE_STANDARD = 0x4,
};

// The marker's three pixel words.
extern const uint32_t kIconFileMarker[3];

// Size of the strip for these entries: width the largest entry width
// (doubled with a selected image), at least 3; height 1 + the sum of each
// entry's height + 1. 0 with *width and *height untouched when the strip
// would not fit one allocation.
int IconFileSize(const vcIconEntry* entries, int32_t* width, int32_t* height);
// The strip of the icon as width x height words (unwritten pixels 0), or
// null without memory. ERR_WRONGUSAGE for a vector entry goes through err.
uint32_t* BuildIconStrip(const vcIcon* icon, int32_t* width, int32_t* height, vcErrorCode* err);
// Writes the icon as an icon file. ERR_WRONGUSAGE for a vector entry,
// ERR_MEM, or the PNG writer's errors.
vcErrorCode WriteIconFile(const vcIcon* icon, const char* path);

// Parses a strip of rowLength words a row into entries in file order.
// ERR_LOADICON (name in the message buffer) for a strip that breaks the
// layout, ERR_MEM; nothing is left allocated on failure.
vcErrorCode ParseIconStrip(const uint32_t* pixels, int32_t width, int32_t height, int32_t rowLength,
                           const char* name, vcIconEntry** out);
// Opens the file through the image loaders (loader and adapter lists may
// be null) and parses it: the loaders' error, ERR_LOADICON for a picture
// without alpha or without the marker, ParseIconStrip's errors.
vcErrorCode ReadIconFile(const char* name, const char* loaders, const char* adapters, vcIconEntry** out);
