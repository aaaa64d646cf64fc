// Building anims and sprites from other objects: a brush (whole, or cut
// as a grid), the frames of an anim, a text object's picture, or (for
// sprites) a list of sprites whose frames the new sprite links.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcBitMap;
struct vcImageSource;
struct vcState;

enum : int32_t { ANIMTARGET_ANIM = 4, ANIMTARGET_SPRITE = 32 };

struct vcAnimSource {
    int32_t sourceKind;   // OBJTYPE_BRUSH, OBJTYPE_ANIM, OBJTYPE_TEXTOBJECT, OBJTYPE_SPRITE
    int32_t targetKind;   // ANIMTARGET_*
    vcObjectId sourceId;
    // Grid cutting of a brush.
    int32_t frameWidth, frameHeight, frames, framesPerRow, x, y;
    // Arguments of the building command; above 3 asks for a grid.
    int32_t argumentCount;
    uint32_t transparentColour;
    vcObjectId id;                // the new object's id (pointer word set: automatic)
    const vcObjectId* spriteIds;  // sourceKind OBJTYPE_SPRITE
    int32_t spriteCount;
    // A loaded picture instead of a brush (sourceKind OBJTYPE_BRUSH with
    // hasPicture): its pixels (rowPixels a row) while no display exists,
    // else its bitmaps. Without a grid the new object takes the bitmaps
    // and the alpha channel; a grid copies them.
    int32_t hasPicture;
    vcImageSource* imageSource;
    vcBitMap *bitmap, *mask, *alpha;
    int32_t width, height, rowPixels;
};

// Builds the object. An automatic id is pushed (*pushed = 1). 0 or an
// error; nothing made survives an error.
vcErrorCode CreateAnimFromObject(vcState* L, const vcAnimSource* source, int* pushed);
