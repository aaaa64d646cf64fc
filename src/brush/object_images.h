// The pictures of brushes and sprite frames that other libraries draw
// from (pointers, clip-region shapes). Until the brush and sprite
// libraries own their records, the only brushes and sprites are the ones
// registered here by their stand-in setters.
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

// 0, ERR_FINDBRUSH (number as message argument) or ERR_FINDARRAY.
vcErrorCode GetBrushImage(vcObjectId id, vcObjectImage* out);
// Frame 1 .. frame count; ERR_FINDSPRITE, ERR_FINDARRAY or ERR_ANIMFRAME.
vcErrorCode GetSpriteFrameImage(vcObjectId id, int32_t frame, vcObjectImage* out);

// Stand-ins: a brush of the number (null removes it), a sprite with these
// frames (count 0 removes it). The images are copied, the bitmaps not.
void SetBrushImageStandIn(int32_t number, const vcObjectImage* image);
void SetSpriteFramesStandIn(int32_t number, const vcObjectImage* frames, int32_t count);
void ResetObjectImageStandIns();
