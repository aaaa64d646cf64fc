// Loading anims and sprites from files: an anim file through the anim
// decoders (as frames, or kept open as a disk anim), else a still picture
// as one frame or cut into a grid of frames.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcState;

// The front end of the loading commands for the target kind
// (ANIMTARGET_*): LoadAnim and LoadSprite read id (Nil: automatic),
// file[, options table or transparency colour]; PlayAnimDisk reads the
// file (argument 1) and the transparency colour (argument 6) and makes a
// disk anim with an automatic id. *pushed = 1 when an automatic id was
// pushed; *madeId (may be null) is the new object's id.
vcErrorCode LoadAnimFile(vcState* L, int32_t target, int* pushed, vcObjectId* madeId = nullptr);
