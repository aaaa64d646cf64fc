// Loading anims and sprites from files. Still pictures only for now: a
// picture becomes one frame, or a grid of frames cut from it; anim files
// join with the anim decoders.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"

struct vcState;

// The front end of the loading commands for the target kind
// (ANIMTARGET_*): arguments id (Nil: automatic), file[, options table or
// transparency colour]. *pushed = 1 when an automatic id was pushed.
vcErrorCode LoadAnimFile(vcState* L, int32_t target, int* pushed);
