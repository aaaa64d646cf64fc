// What a brush made from an icon reads of it. Icons are the icon library's,
// which sets the finder when it opens.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

// One image of an icon as the icon holds it: ARGB words, borrowed.
struct vcIconImage {
    int32_t width, height;
    int32_t hasAlpha;
    const uint32_t* normal;    // null for a vector entry
    const uint32_t* selected;  // null without a selected image
};

// 0 with the 1-based n-th image of the icon; the icon's lookup error
// (ERR_FINDICON, ERR_FINDARRAY), else ERR_ICONENTRY outside 1 .. entries.
using vcIconImageFn = vcErrorCode (*)(vcObjectId id, int32_t n, vcIconImage* out);
void SetIconImageFinder(vcIconImageFn find);
// Through the finder; without one there is no icon (ERR_FINDICON).
vcErrorCode FindIconImage(vcObjectId id, int32_t n, vcIconImage* out);
