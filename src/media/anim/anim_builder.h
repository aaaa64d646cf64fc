// Building anims and sprites from other objects: an opened anim file (as
// frames, or kept open as a disk anim), a loaded picture or a brush (whole,
// or cut as a grid), the frames of an anim, a text object's picture, or
// (for sprites) a list of sprites whose frames the new sprite links.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcAnimDecoder;
struct vcBitMap;
struct vcImageSource;
struct vcState;

// What is built: an anim, an anim that PlayAnimDisk plays and frees, or a
// sprite.
enum : int32_t { ANIMTARGET_ANIM = 4, ANIMTARGET_PLAYDISK = 20, ANIMTARGET_SPRITE = 32 };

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
    // An opened anim file (sourceKind OBJTYPE_ANIM with a decoder): its
    // frames (`frames` of width x height) are loaded, or with fromDisk
    // the new anim keeps the decoder. The caller closes a decoder the new
    // object does not keep (AnimKeepsDecoder).
    vcAnimDecoder* decoder;
    const char* fileName;
    int32_t fromDisk, loadAlpha, loadTransparency, deinterlace;
    intptr_t loaderKind;
    const char* adapter;
};

// Builds the object. An automatic id is pushed (*pushed = 1) and written
// to *madeId when given. 0 or an error; nothing made survives an error.
vcErrorCode CreateAnimFromObject(vcState* L, const vcAnimSource* source, int* pushed, vcObjectId* madeId = nullptr);
// Whether an object built from the source keeps its decoder: disk anims,
// and anims loaded before any display existed (until their frames become
// bitmaps).
bool AnimKeepsDecoder(const vcAnimSource* source, int preload);
