// Changing an anim's frames: inserting and removing frames, and scaling
// every frame to a new size; showing a frame.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcAnim;
struct vcDisplayTransform;
struct vcLayer;
struct vcLayerOptions;
struct vcShownObject;
struct vcState;

// count > 0 inserts black frames, count < 0 removes -count frames, at the
// 1-based position (0: at the end). New frames get a fully set mask when
// frame 0 has a mask, an opaque alpha channel when frame 0 has one, and
// delay -1. fromLayer finds anims only layers keep and skips the lock.
// ERR_ANIMDISK, ERR_WRONGUSAGE, an allocation error (the anim unchanged)
// or a lookup error.
vcErrorCode InsertRemoveAnimFrames(vcState* L, vcObjectId id, int32_t count, int32_t position, int fromLayer);
// The 0-based frame on the current output (as a layer when layers are
// on) with the display options table at optionsIndex (0: none).
vcErrorCode ShowAnimOnDisplay(vcState* L, vcObjectId id, int32_t x, int32_t y, int32_t frame, int optionsIndex);
// A disk anim records the size (its frames are scaled when decoded); a
// memory anim gets every frame scaled, installed only when all of them
// succeeded. 0 or the scaler's error, the anim unchanged.
vcErrorCode ScaleAnimFrames(vcAnim* anim, int32_t width, int32_t height, int32_t smooth);

// The display routine's row for anims (scene/layer_sources.h): the frame's
// pictures (a disk anim's decoded ones owned by the call), its size and
// delay; ERR_ANIMFRAME or the lookup's error. Its layer takes over the
// decoded pictures.
vcErrorCode FindShownAnimFrame(vcState* L, vcShownObject* shown);
vcErrorCode AddShownAnimLayer(vcState* L, vcShownObject* shown, vcDisplayTransform* transform,
                              vcLayerOptions* layerOptions, int32_t insertPos, uint32_t flags, vcLayer** outLayer);
