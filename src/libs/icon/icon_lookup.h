// Finding an icon by id, and what other libraries read of its images.
#pragma once

#include <cstdint>

#include "brush/icon_images.h"
#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcIcon;

// 0 with *out; ERR_FINDICON (the number as %d) or ERR_FINDARRAY.
vcErrorCode FindIconById(vcObjectId id, vcIcon** out);

// The 1-based n-th image of the icon; ERR_ICONENTRY outside 1 .. entries.
vcErrorCode GetIconImage(const vcIcon* icon, int32_t n, vcIconImage* out);
// FindIconById then GetIconImage: the finder brushes read icons through.
vcErrorCode FindIconImageById(vcObjectId id, int32_t n, vcIconImage* out);
