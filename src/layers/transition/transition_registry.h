// The effect registry: one row per effect id with the properties the
// engine tests (which ids need the whole picture, draw masks themselves,
// read the old picture, ...) and the step and clean-up functions of the
// families built so far. A family adds itself as a vcEffectFamily in its
// own file under effects/ and one line in the family list.
#pragma once

#include <cstdint>

#include "layers/transition/transition.h"

// When the effect gets the old picture.
enum : uint8_t {
    OLDPIC_NEVER = 0,
    OLDPIC_NOLAYERMODE = 1,  // only when drawing onto the output
    OLDPIC_ALWAYS = 2,
    OLDPIC_LAYERMODE = 3,    // only in layer mode
};

struct vcEffectInfo {
    vcTransitionStepFn step;  // null: not available (113, families not built)
    vcTransitionCleanupFn cleanup;
    uint8_t seekable;
    uint8_t fullPicture;
    uint8_t alphaFamily;
    uint8_t selfCompositing;
    uint8_t oldPicture;  // OLDPIC_*
    uint8_t videoDump;
    int16_t reversePartner;  // the id itself when none
};

// A family's ids and functions.
struct vcEffectFamily {
    int32_t firstId, lastId;
    vcTransitionStepFn step;
    vcTransitionCleanupFn cleanup;
};

// The row of an id in 0..139; null outside.
const vcEffectInfo* GetEffectInfo(int32_t id);
bool IsFullPictureEffect(int32_t id);
bool IsAlphaFamilyEffect(int32_t id);
