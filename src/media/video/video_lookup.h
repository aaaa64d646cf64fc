// Finding a video object by id for the display routine and the layers.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcVideo;

// *out = the video of the id from the video list. ERR_FINDARRAY
// (automatic id), ERR_FINDVIDEO (number), ERR_LOCKEDOBJ. flags: FIND_MODIFY
// refuses a locked video and, without FIND_NODETACH, first gives the layers
// that show it a private copy; FIND_DEFERRED also finds closed videos that
// layers still show.
vcErrorCode FindVideoById(vcObjectId id, vcVideo** out, uint32_t flags);
