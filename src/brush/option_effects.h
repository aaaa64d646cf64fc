// What the display options do to a picture drawn without layers: the
// display routine (brush/display_object.h) turns, filters and fades a
// private copy of the part; other libraries filter and fade their own
// pictures.
#pragma once

#include <cstdint>

#include "core/errors/error_codes.h"
#include "scene/display_options.h"
#include "scene/shown_object.h"
#include "surface/display_adapter.h"

struct vcState;

// What the blit needs beside the part's pictures: a hardware brush's
// transform and opacity for the adapter, and the faded alpha channel a
// borrowed image is blitted through.
struct vcBlitPlan {
    explicit vcBlitPlan(const vcDisplayTransform& t) : hardwareInfo{nullptr, -1, t.anchorX, t.anchorY} {}
    vcHardwareBlitInfo hardwareInfo;
    bool hardwareTransform = false;
    vcWorkImage faded;
};

// Layers off: the part turned by the matrix (a hardware brush only has its
// box worked out), filtered and faded. The object's own pictures stay
// untouched: whatever changes is a copy this call owns. 0 or an error.
vcErrorCode MakePrivateCopy(vcState* L, vcShownObject* s, const vcDisplayTransform& t, bool identity,
                            const vcLayerOptions* o, vcBlitPlan* plan);
// For objects drawn without layers by other libraries: the enabled filters,
// then the transparency, applied to their own image. Nothing with layers
// on or without options.
vcErrorCode ApplyLayerOptionEffects(const vcLayerOptions* layerOptions, vcBitMap* bitmap, vcBitMap** mask,
                                    vcBitMap** alpha, int32_t width, int32_t height);
// Scales an alpha channel by level / 255, or makes one (from the mask,
// which is freed, else flat). 0 or ERR_ALLOCALPHA.
vcErrorCode ApplyGlobalAlpha(vcBitMap** alpha, vcBitMap** mask, int32_t width, int32_t height, int32_t level);
