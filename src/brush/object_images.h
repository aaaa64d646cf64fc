// The pictures of brushes and sprite frames that other libraries draw
// from (pointers, clip-region shapes). Until the sprite library owns its
// records, the only sprites are the ones registered here by the stand-in
// setter.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcBitMap;

// The object's bitmaps, borrowed: the object keeps them.
struct vcObjectImage {
    vcBitMap* bitmap;
    vcBitMap* mask;   // or null
    vcBitMap* alpha;  // or null
    int32_t width, height;
};

// The brush of the id (not one freed while layers show it): 0, ERR_HWBRUSH,
// ERR_FINDBRUSH (number as message argument) or ERR_FINDARRAY.
vcErrorCode GetBrushImage(vcObjectId id, vcObjectImage* out);
// Frame 1 .. frame count; ERR_FINDSPRITE, ERR_FINDARRAY or ERR_ANIMFRAME.
vcErrorCode GetSpriteFrameImage(vcObjectId id, int32_t frame, vcObjectImage* out);

// Stand-in: a sprite with these frames (count 0 removes it). The images
// are copied, the bitmaps not.
void SetSpriteFramesStandIn(int32_t number, const vcObjectImage* frames, int32_t count);
void ResetObjectImageStandIns();
