// Finding a video object by id for the display routine and the layers.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcVideo;

// *out = the video of the id from the video list. ERR_FINDARRAY
// (automatic id) or ERR_FINDVIDEO (number). flags: the find flags of the
// other object kinds; videos keep no deferred records yet.
vcErrorCode FindVideoById(vcObjectId id, vcVideo** out, uint32_t flags);
