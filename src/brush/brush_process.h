// The frame shared by the commands that change a brush's picture in place
// (effects, planes, pixels, transforms): the active-brush test, the lookup
// with its access flags, and the swap of a brush's bitmaps once an
// operation has made new ones.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "core/runtime/object_registry.h"

struct vcBitMap;
struct vcBrush;
struct vcState;

// ERR_MODIFYABR when the current display draws into the brush (its colour,
// mask or alpha channel is the output device), else 0.
vcErrorCode CheckBrushNotOutput(vcObjectId id);
// The active-brush test, then FindBrushById with the flags (by default
// FIND_MODIFY | FIND_NOVECTOR: 1388 for vector brushes, 1497 for hardware
// ones; layers that show the brush get a private copy first).
vcErrorCode FindBrushToChange(vcState* L, vcObjectId id, vcBrush** out, uint32_t flags);
vcErrorCode FindBrushToChange(vcState* L, vcObjectId id, vcBrush** out);

// The brush takes the new bitmaps and size; its old bitmap, mask and alpha
// channel are freed (a hardware brush whose image became software loses its
// hardware fields). Key colour and image source stay.
void ReplaceBrushBitMaps(vcBrush* brush, vcBitMap* bitmap, vcBitMap* mask, vcBitMap* alpha, int32_t width,
                         int32_t height);

// For plugins: 1 with the brush's own bitmaps and size in the given outputs
// (each may be null), 0 for a missing, hardware or vector brush.
int32_t GetBrushBitMaps(vcState* L, vcObjectId id, vcBitMap** bitmap, vcBitMap** mask, vcBitMap** alpha,
                        int32_t* width, int32_t* height);
