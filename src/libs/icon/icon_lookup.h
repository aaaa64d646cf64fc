// Finding an icon by id, and what other libraries read of its images.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcIcon;

// 0 with *out; ERR_FINDICON (the number as %d) or ERR_FINDARRAY.
vcErrorCode FindIconById(vcObjectId id, vcIcon** out);

// One image of an icon as the icon holds it: ARGB words, borrowed.
struct vcIconImage {
    int32_t width, height;
    int32_t hasAlpha;
    const uint32_t* normal;    // null for a vector entry
    const uint32_t* selected;  // null without a selected image
};

// The 1-based n-th image of the icon; ERR_ICONENTRY outside 1 .. entries.
vcErrorCode GetIconImage(const vcIcon* icon, int32_t n, vcIconImage* out);
